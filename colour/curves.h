#pragma once

// The curves tool: one 256-entry curve per channel slot (Value, Red, Green,
// Blue, Alpha), a Catmull-Rom spline through up to 17 points or drawn by
// hand, driving a look-up table.

#include <gtk/gtk.h>

struct ImageMap;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskLut;

enum
{
  SMOOTH = 0,
  GFREE = 1
};

// Refresh flags of curves_refresh.
enum
{
  GRAPH = 1 << 0,
  XRANGE_TOP = 1 << 1,
  XRANGE_BOTTOM = 1 << 2,
  YRANGE = 1 << 3,
  CURVES_DRAW = 1 << 4
};

// One for the whole program (the procedures fill one of their own without
// widgets).
struct CurvesDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *channel_menu = nullptr;
  GtkWidget *channel_items[5] = {};
  GtkWidget *xrange = nullptr;
  GtkWidget *yrange = nullptr;
  GtkWidget *graph = nullptr;
  GdkPixmap *pixmap = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  gboolean color = FALSE;
  int channel = 0;
  gboolean preview = TRUE;
  int grab_point = -1;
  int last = 0;
  int leftmost = -1;
  int rightmost = 256;
  int curve_type = SMOOTH;
  int points[5][17][2] = {};
  guchar curve[5][256] = {};
  int picked[5] = {};
  int label_width = -1, label_height = -1, label_ascent = -1;
  int cursor = -1;
  VeskLut *lut = nullptr;
};

using CRMatrix = double[4][4];

// Every slot's curve to the identity and its points to (0, 0) and (255, 255).
void curves_reset_all (CurvesDialog *dialog);
// Smooth mode: the current slot's curve from its points; then the table.
void curves_calculate_curve (CurvesDialog *dialog);
// One spline segment between points p2 and p3 of the current slot.
void curves_plot_curve (CurvesDialog *dialog, int p1, int p2, int p3, int p4);
// The table function: the channel's own slot, then Value (not for alpha).
float curves_lut_func (void *dialog, int nchannels, int channel, float value);
// Rebuilds the table from the curves as they stand.
void curves_build_lut (CurvesDialog *dialog);

Tool *curves_tool_new ();
void curves_tool_free (Tool *tool);
void curves_tool_control (Tool *tool, int action, VDisplay *display);
void curves_initialize (VDisplay *display);
// At exit: cancels a pending preview and destroys the dialog.
void curves_free ();
void curves_preview (CurvesDialog *dialog);
void curves_cancel_clicked (GtkWidget *widget, gpointer data);
CurvesDialog *curves_dialog ();
