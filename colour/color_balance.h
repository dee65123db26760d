#pragma once

// The colour-balance tool: shifts along the cyan-red, magenta-green and
// yellow-blue axes, separately for shadows, midtones and highlights, through
// three byte tables built from six transfer curves.

#include <gtk/gtk.h>

struct PixelRegion;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct ImageMap;

enum TransferMode
{
  SHADOWS = 0,
  MIDTONES = 1,
  HIGHLIGHTS = 2
};

// Refresh flags of color_balance_update.
enum
{
  CYAN_RED_SLIDER = 1 << 0,
  MAGENTA_GREEN_SLIDER = 1 << 1,
  YELLOW_BLUE_SLIDER = 1 << 2,
  CYAN_RED_TEXT = 1 << 3,
  MAGENTA_GREEN_TEXT = 1 << 4,
  YELLOW_BLUE_TEXT = 1 << 5,
  CB_ALL = 0xFF
};

// One for the whole program (the procedure fills one of its own without
// widgets: only the levels, the flag and the tables are read then).
struct ColorBalanceDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *cyan_red_entry = nullptr;
  GtkWidget *magenta_green_entry = nullptr;
  GtkWidget *yellow_blue_entry = nullptr;
  GtkAdjustment *cyan_red_adjustment = nullptr;
  GtkAdjustment *magenta_green_adjustment = nullptr;
  GtkAdjustment *yellow_blue_adjustment = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  double cyan_red[3] = {};
  double magenta_green[3] = {};
  double yellow_blue[3] = {};
  guchar r_lookup[256] = {};
  guchar g_lookup[256] = {};
  guchar b_lookup[256] = {};
  gboolean preserve_luminosity = TRUE;
  gboolean preview = TRUE;
  int application_mode = SHADOWS;
};

// The transfer curves, filled by color_transfer_init.
extern double shadows_add[256], shadows_sub[256];
extern double midtones_add[256], midtones_sub[256];
extern double highlights_add[256], highlights_sub[256];

// Fills the six transfer curves; start-up calls it once.
void color_transfer_init ();
void color_balance_create_lookup_tables (ColorBalanceDialog *dialog);
// One portion of an RGB or RGBA region pair (an image-map function).
void color_balance (PixelRegion *srcPR, PixelRegion *destPR, void *dialog);

Tool *color_balance_tool_new ();
void color_balance_tool_free (Tool *tool);
void color_balance_tool_control (Tool *tool, int action, VDisplay *display);
void color_balance_initialize (VDisplay *display);
ColorBalanceDialog *color_balance_dialog_new ();
void color_balance_update (ColorBalanceDialog *dialog, int flags);
void color_balance_preview (ColorBalanceDialog *dialog);
void color_balance_ok_clicked (GtkWidget *widget, gpointer data);
void color_balance_cancel_clicked (GtkWidget *widget, gpointer data);
// The dialog, or none before the first use.
ColorBalanceDialog *color_balance_dialog ();
