// The histogram view with range selection.

#include "widgets/histogram_widget.h"

#include "config/vesk_check.h"
#include "pixels/histogram.h"

#include <algorithm>
#include <cmath>

enum
{
  RANGE_CHANGED,
  LAST_SIGNAL
};

static guint histogram_widget_signals[LAST_SIGNAL] = { 0 };

static constexpr int N_BINS = 256;

// The drawing room inside the 1-pixel margin.  A widget squeezed below its
// margin still has one column and row, so bins can be found.
static int
inner_width (GtkWidget *widget)
{
  return std::max (widget->allocation.width - 2, 1);
}

static int
inner_height (GtkWidget *widget)
{
  return widget->allocation.height - 2;
}

static int
bin_x (int width, int bin)
{
  return width * std::clamp (bin, 0, N_BINS - 1) / N_BINS + 1;
}

// The bin under a horizontal pointer position.
static int
bin_at (GtkWidget *widget, double x)
{
  const double bin = std::trunc (N_BINS * (x - 1) / inner_width (widget));
  return int (std::clamp (bin, 0.0, double (N_BINS - 1)));
}

static void
draw_bars (HistogramWidget *hw)
{
  GtkWidget *widget = GTK_WIDGET (hw);
  GdkGC *gc = widget->style->black_gc;
  const int width = inner_width (widget);
  const int height = inner_height (widget);

  gdk_window_clear (widget->window);
  gdk_draw_line (widget->window, gc, 1, height + 1, width, height + 1);
  if (!hw->histogram)
    return;

  // A bin of one count (or a fraction, from a soft mask) has no height on
  // this scale, so only a maximum above 1 gives bars; it also keeps the
  // divisor away from log 1 = 0.
  const double max = histogram_get_maximum (hw->histogram, hw->channel);
  const double divisor = max > 1.0 ? std::log (max) : 1.0;
  for (int bin = 0; bin < N_BINS; bin++)
    {
      const double value = histogram_get_value (hw->histogram, hw->channel, bin);
      if (value <= 1.0)
        continue;
      const int bar = int (std::min (std::trunc (std::log (value) * height / divisor),
                                     double (height)));
      if (bar > 0)
        {
          const int x = bin_x (width, bin);
          gdk_draw_line (widget->window, gc, x, height + 1, x, height + 1 - bar);
        }
    }
}

static void
draw_range (HistogramWidget *hw)
{
  if (hw->start < 0)
    return;
  GtkWidget *widget = GTK_WIDGET (hw);
  GdkGC *gc = widget->style->black_gc;
  const int width = inner_width (widget);
  const int x1 = bin_x (width, std::min (hw->start, hw->end));
  const int x2 = bin_x (width, std::max (hw->start, hw->end));

  gdk_gc_set_function (gc, GDK_INVERT);
  gdk_draw_rectangle (widget->window, gc, TRUE, x1, 1, x2 - x1 + 1, inner_height (widget));
  gdk_gc_set_function (gc, GDK_COPY);
}

// The toolkit paints through a buffer now, so an inverted range drawn
// straight onto the window outside an exposure would be undone by the next
// one: every change repaints the view, bars first, the range inverted over
// them.
static void
histogram_widget_redraw (HistogramWidget *hw)
{
  gtk_widget_queue_draw (GTK_WIDGET (hw));
}

static void
emit_range (HistogramWidget *hw)
{
  g_signal_emit (hw, histogram_widget_signals[RANGE_CHANGED], 0, std::min (hw->start, hw->end),
                 std::max (hw->start, hw->end));
}

static gboolean
histogram_widget_events (GtkWidget *widget, GdkEvent *event, gpointer)
{
  HistogramWidget *hw = HISTOGRAM_WIDGET (widget);

  switch (event->type)
    {
    case GDK_EXPOSE:
      if (gtk_widget_is_drawable (widget))
        {
          draw_bars (hw);
          draw_range (hw);
        }
      break;

    case GDK_BUTTON_PRESS:
      if (event->button.button == 1)
        {
          hw->start = hw->end = bin_at (widget, event->button.x);
          histogram_widget_redraw (hw);
        }
      break;

    case GDK_MOTION_NOTIFY:
      if (event->motion.state & GDK_BUTTON1_MASK)
        {
          hw->start = bin_at (widget, event->motion.x);
          histogram_widget_redraw (hw);
        }
      break;

    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1)
        emit_range (hw);
      break;

    default:
      break;
    }

  return FALSE;
}

G_DEFINE_TYPE (HistogramWidget, histogram_widget, GTK_TYPE_DRAWING_AREA)

static void
histogram_widget_class_init (HistogramWidgetClass *klass)
{
  // No class slot: owners connect to it.  Two int arguments have no
  // ready-made marshaller.
  histogram_widget_signals[RANGE_CHANGED] =
    g_signal_new ("rangechanged", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_FIRST, 0, nullptr,
                  nullptr, g_cclosure_marshal_generic, G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_INT);
}

static void
histogram_widget_init (HistogramWidget *hw)
{
  hw->channel = 0;
  hw->histogram = nullptr;
  hw->start = 0;
  hw->end = N_BINS - 1;
}

HistogramWidget *
histogram_widget_new (int width, int height)
{
  HistogramWidget *hw = HISTOGRAM_WIDGET (g_object_new (HISTOGRAM_WIDGET_TYPE, nullptr));
  GtkWidget *widget = GTK_WIDGET (hw);

  gtk_widget_set_size_request (widget, width + 2, height + 2);
  gtk_widget_set_events (widget, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                   | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
  g_signal_connect (widget, "event", G_CALLBACK (histogram_widget_events), nullptr);
  return hw;
}

void
histogram_widget_update (HistogramWidget *hw, Histogram *histogram)
{
  vesk_return_if_fail (IS_HISTOGRAM_WIDGET (hw));

  hw->histogram = histogram;
  if (histogram && hw->channel >= histogram_nchannels (histogram))
    histogram_widget_channel (hw, 0);
  histogram_widget_redraw (hw);
  emit_range (hw);
}

void
histogram_widget_range (HistogramWidget *hw, int start, int end)
{
  vesk_return_if_fail (IS_HISTOGRAM_WIDGET (hw));

  hw->start = start;
  hw->end = end;
  histogram_widget_redraw (hw);
}

void
histogram_widget_channel (HistogramWidget *hw, int channel)
{
  vesk_return_if_fail (IS_HISTOGRAM_WIDGET (hw));

  hw->channel = channel;
  histogram_widget_redraw (hw);
  emit_range (hw);
}

Histogram *
histogram_widget_histogram (HistogramWidget *hw)
{
  vesk_return_val_if_fail (IS_HISTOGRAM_WIDGET (hw), nullptr);
  return hw->histogram;
}
