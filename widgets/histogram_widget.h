#pragma once

// A view of one channel of a 256-bin histogram: one vertical line per bin
// on a logarithmic scale, with a range of bins that the user picks by
// dragging with the first mouse button.  The range is shown inverted; a
// finished drag, a new histogram and a new channel report it through
// "rangechanged" (lower bin, upper bin), setting it from the program does
// not.

#include <gtk/gtk.h>

struct Histogram;

#define HISTOGRAM_WIDGET_TYPE          (histogram_widget_get_type ())
#define HISTOGRAM_WIDGET(obj)          (G_TYPE_CHECK_INSTANCE_CAST ((obj), HISTOGRAM_WIDGET_TYPE, HistogramWidget))
#define HISTOGRAM_WIDGET_CLASS(klass)  (G_TYPE_CHECK_CLASS_CAST ((klass), HISTOGRAM_WIDGET_TYPE, HistogramWidgetClass))
#define IS_HISTOGRAM_WIDGET(obj)       (G_TYPE_CHECK_INSTANCE_TYPE ((obj), HISTOGRAM_WIDGET_TYPE))

struct HistogramWidget
{
  GtkDrawingArea drawingarea;

  int channel;              // the channel of the histogram that is shown
  Histogram *histogram;     // not owned, or none
  int start;                // moving end of the range, 0..255 (negative: no range shown)
  int end;                  // fixed end, where the drag began
};

struct HistogramWidgetClass
{
  GtkDrawingAreaClass parent_class;
};

GType histogram_widget_get_type ();

// Requests (width + 2) × (height + 2) pixels; channel 0, range 0..255, no
// histogram.
HistogramWidget *histogram_widget_new (int width, int height);
// Shows the histogram (not owned; none shows an empty view) and reports the
// range.  A channel that the histogram lacks first falls back to 0 as
// histogram_widget_channel does, which reports the range as well.
void histogram_widget_update (HistogramWidget *widget, Histogram *histogram);
// Shows the range start..end (either order); reports nothing.
void histogram_widget_range (HistogramWidget *widget, int start, int end);
// Shows another channel and reports the range.
void histogram_widget_channel (HistogramWidget *widget, int channel);
Histogram *histogram_widget_histogram (HistogramWidget *widget);
