#pragma once

// The histogram tool: the active drawable's histogram and the statistics of
// an intensity range dragged out in it.  Its statistics also serve the
// histogram procedure.

#include <gtk/gtk.h>

struct Histogram;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct _HistogramWidget;

// One for the whole program; the procedure fills one of its own without a
// shell.
struct HistogramToolDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *info_labels[7] = {};   // mean, std dev, median, pixels, intensity, count, percentile
  GtkWidget *channel_menu = nullptr;  // the row with the channel menu
  GtkWidget *histogram_widget = nullptr;
  Histogram *histogram = nullptr;
  double mean = 0, std_dev = 0, median = 0, pixels = 0, count = 0, percentile = 0;
  VeskDrawable *drawable = nullptr;
  int channel = 0;                  // 0 Value, 1 Red, 2 Green, 3 Blue
  gboolean color = FALSE;
};

// Fills the histogram from the drawable's selection bounds, each pixel
// weighted by the selection mask when there is a selection.
void histogram_calculate_drawable (Histogram *histogram, VeskDrawable *drawable);

// The statistics of bins start..end of the record's histogram and channel;
// with a shell also shown in its labels.
void histogram_tool_histogram_range (GtkWidget *widget, int start, int end,
                                     HistogramToolDialog *dialog);

Tool *histogram_tool_new ();
void histogram_tool_free (Tool *tool);
void histogram_tool_control (Tool *tool, int action, VDisplay *display);
void histogram_tool_initialize (VDisplay *display);
HistogramToolDialog *histogram_tool_dialog ();
