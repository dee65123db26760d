#pragma once

// The hue-saturation tool: rotates the hue and changes the lightness and
// saturation of RGB pixels, for all colours (the master range) or per hue
// sector, the master values adding to each sector's own.

#include <gtk/gtk.h>

struct ImageMap;
struct PixelRegion;
struct Tool;
struct VDisplay;
struct VeskDrawable;

enum HueRange
{
  ALL_HUES = 0,
  RED_HUES = 1,
  YELLOW_HUES = 2,
  GREEN_HUES = 3,
  CYAN_HUES = 4,
  BLUE_HUES = 5,
  MAGENTA_HUES = 6
};

// Refresh flags of hue_saturation_update.
enum
{
  HUE_SLIDER = 1 << 0,
  LIGHTNESS_SLIDER = 1 << 1,
  SATURATION_SLIDER = 1 << 2,
  HUE_TEXT = 1 << 3,
  LIGHTNESS_TEXT = 1 << 4,
  SATURATION_TEXT = 1 << 5,
  HS_DRAW = 1 << 6,
  HS_ALL = 0xFF
};

// The transfer tables of the six sectors.  Each record holds its own, so a
// procedure run while a preview is being applied cannot change what the
// rest of that preview does.
struct HueSaturationTransfers
{
  int hue[6][256];
  int lightness[6][256];
  int saturation[6][256];
};

// One for the whole program (the procedure fills one of its own without
// widgets).
struct HueSaturationDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *hue_entry = nullptr;
  GtkWidget *lightness_entry = nullptr;
  GtkWidget *saturation_entry = nullptr;
  GtkWidget *hue_swatches[6] = {};
  GtkAdjustment *hue_adjustment = nullptr;
  GtkAdjustment *lightness_adjustment = nullptr;
  GtkAdjustment *saturation_adjustment = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  double hue[7] = {};
  double lightness[7] = {};
  double saturation[7] = {};
  int hue_partition = ALL_HUES;
  gboolean preview = TRUE;
  HueSaturationTransfers transfers {};
};

// The sector (0 to 5) of an integer hue of rgb_to_hls.
int hue_saturation_sector (int hue);
// Fills the record's tables from its 21 values.
void hue_saturation_calculate_transfers (HueSaturationDialog *dialog);
// One portion of an RGB or RGBA region pair (an image-map function); data
// is the record whose tables apply.
void hue_saturation (PixelRegion *srcPR, PixelRegion *destPR, void *data);

Tool *hue_saturation_tool_new ();
void hue_saturation_tool_free (Tool *tool);
void hue_saturation_tool_control (Tool *tool, int action, VDisplay *display);
void hue_saturation_initialize (VDisplay *display);
// At exit: cancels a pending preview and destroys the dialog.
void hue_saturation_free ();
HueSaturationDialog *hue_saturation_dialog_new ();
void hue_saturation_update (HueSaturationDialog *dialog, int flags);
void hue_saturation_preview (HueSaturationDialog *dialog);
void hue_saturation_ok_clicked (GtkWidget *widget, gpointer data);
void hue_saturation_cancel_clicked (GtkWidget *widget, gpointer data);
HueSaturationDialog *hue_saturation_dialog ();
