#pragma once

// The threshold tool: pixels whose value lies within a range become white,
// the others black; alpha is kept.

#include <gtk/gtk.h>

struct Histogram;
struct ImageMap;
struct PixelRegion;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct _HistogramWidget;

// One for the whole program (the procedure fills one of its own with only
// color and the two thresholds).
struct ThresholdDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *low_threshold_entry = nullptr;
  GtkWidget *high_threshold_entry = nullptr;
  GtkWidget *histogram_widget = nullptr;
  Histogram *histogram = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  gboolean color = FALSE;
  int low_threshold = 127;
  int high_threshold = 255;
  gboolean preview = TRUE;
};

// One portion (an image-map function); dialog is a ThresholdDialog.  The
// value is max (r, g, b) when color is set, else the first byte.
void threshold (PixelRegion *srcPR, PixelRegion *destPR, void *dialog);
// The same with the data first, as the region processor calls it.
void threshold_region (ThresholdDialog *dialog, PixelRegion *srcPR, PixelRegion *destPR);

Tool *threshold_tool_new ();
void threshold_tool_free (Tool *tool);
void threshold_tool_control (Tool *tool, int action, VDisplay *display);
void threshold_initialize (VDisplay *display);
ThresholdDialog *threshold_dialog_new ();
void threshold_preview (ThresholdDialog *dialog);
void threshold_ok_clicked (GtkWidget *widget, gpointer data);
void threshold_cancel_clicked (GtkWidget *widget, gpointer data);
ThresholdDialog *threshold_dialog ();
