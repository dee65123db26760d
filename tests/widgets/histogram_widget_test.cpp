// Histogram view: the bars on their logarithmic scale and the inverted
// range as drawn into the widget's window, the range dragged with pointer
// events dispatched as the server's would be, and which calls report the
// range.

#include "widgets/histogram_widget.h"
#include "widget_test_support.h"

#include "pixels/histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t BLACK = 0x000000;

// The pixels of a widget's window, drawn afresh off the screen.
class Snapshot
{
public:
  explicit Snapshot (GtkWidget *widget)
  {
    GdkPixmap *pixmap = gtk_widget_get_snapshot (widget, nullptr);
    if (!pixmap)
      return;
    gdk_drawable_get_size (pixmap, &width_, &height_);
    pixbuf_ = gdk_pixbuf_get_from_drawable (nullptr, pixmap, gtk_widget_get_colormap (widget), 0,
                                            0, 0, 0, width_, height_);
    g_object_unref (pixmap);
  }
  ~Snapshot ()
  {
    if (pixbuf_)
      g_object_unref (pixbuf_);
  }
  Snapshot (const Snapshot &) = delete;
  Snapshot &operator= (const Snapshot &) = delete;

  uint32_t at (int x, int y) const
  {
    if (!pixbuf_ || x < 0 || y < 0 || x >= width_ || y >= height_)
      return 0xffffffffu;
    const guchar *p = gdk_pixbuf_get_pixels (pixbuf_) + y * gdk_pixbuf_get_rowstride (pixbuf_)
                      + x * gdk_pixbuf_get_n_channels (pixbuf_);
    return (uint32_t (p[0]) << 16) | (uint32_t (p[1]) << 8) | p[2];
  }

  // The topmost black pixel of a column, or -1.
  int top_of_bar (int x) const
  {
    for (int y = 0; y < height_; y++)
      if (at (x, y) == BLACK)
        return y;
    return -1;
  }

private:
  GdkPixbuf *pixbuf_ = nullptr;
  gint width_ = 0, height_ = 0;
};

struct RangeLog
{
  std::vector<std::pair<int, int>> ranges;

  void connect (HistogramWidget *hw)
  {
    g_signal_connect (hw, "rangechanged", G_CALLBACK (+[] (HistogramWidget *, int lo, int hi,
                                                         gpointer data) {
                        static_cast<RangeLog *> (data)->ranges.emplace_back (lo, hi);
                      }),
                      this);
  }
};

// A one-byte histogram (value and alpha channels) with the given bins of
// channel 0.
Histogram
histogram_of (std::vector<std::pair<int, double>> bins)
{
  Histogram histogram;
  histogram_alloc (&histogram, 1);
  for (auto [bin, value] : bins)
    histogram.values[0][size_t (bin)] = value;
  return histogram;
}

// A shown 256 × 100 view: W = 256, so bin b is drawn at x = b + 1, and the
// baseline lies at y = 101.
class HistogramView : public ::testing::Test
{
protected:
  void SetUp () override
  {
    hw_ = histogram_widget_new (256, 100);
    gtk_container_add (GTK_CONTAINER (top_.widget ()), GTK_WIDGET (hw_));
    top_.show_and_wait ();
    ASSERT_EQ (GTK_WIDGET (hw_)->allocation.width, 258);
    ASSERT_EQ (GTK_WIDGET (hw_)->allocation.height, 102);
  }

  // Queues a pointer event on the view's window and lets the toolkit
  // dispatch it.
  void put (GdkEventType type, double x, guint state = 0)
  {
    GdkEvent *event = gdk_event_new (type);
    GdkWindow *window = GTK_WIDGET (hw_)->window;
    if (type == GDK_MOTION_NOTIFY)
      {
        event->motion.window = GDK_WINDOW (g_object_ref (window));
        event->motion.send_event = TRUE;
        event->motion.time = GDK_CURRENT_TIME;
        event->motion.x = x;
        event->motion.y = 50;
        event->motion.state = state;
        event->motion.device = gdk_device_get_core_pointer ();
      }
    else
      {
        event->button.window = GDK_WINDOW (g_object_ref (window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = 50;
        event->button.state = state;
        event->button.button = 1;
        event->button.device = gdk_device_get_core_pointer ();
      }
    gdk_event_put (event);
    gdk_event_free (event);
    widget_test::process_events ();
  }

  widget_test::Toplevel top_;
  HistogramWidget *hw_ = nullptr;
};

TEST_F (HistogramView, BarsOnALogarithmicScale)
{
  Histogram histogram = histogram_of ({ { 10, 1000 }, { 20, 10 }, { 30, 1 }, { 40, 0.5 } });
  histogram_widget_range (hw_, -1, -1);
  histogram_widget_update (hw_, &histogram);
  widget_test::process_events ();

  Snapshot shot (GTK_WIDGET (hw_));
  const uint32_t background = shot.at (0, 0);
  ASSERT_NE (background, BLACK);

  // The maximum reaches the top row inside the margin; 10 of 1000 is
  // trunc (log 10 · 100 / log 1000) = 33 pixels high.
  EXPECT_EQ (shot.top_of_bar (11), 1);
  EXPECT_EQ (shot.top_of_bar (21), 101 - 33);
  // A count of 1 or less has no height: only the baseline.
  EXPECT_EQ (shot.top_of_bar (31), 101);
  EXPECT_EQ (shot.top_of_bar (41), 101);
  EXPECT_EQ (shot.top_of_bar (12), 101);
  // The baseline runs from x = 1 to W, inside the margin.
  EXPECT_EQ (shot.at (1, 101), BLACK);
  EXPECT_EQ (shot.at (256, 101), BLACK);
  EXPECT_EQ (shot.at (0, 101), background);
  EXPECT_EQ (shot.at (257, 101), background);
  EXPECT_EQ (shot.at (11, 0), background);
}

TEST_F (HistogramView, RangeIsShownInverted)
{
  Histogram histogram = histogram_of ({ { 55, 100 } });
  histogram_widget_update (hw_, &histogram);
  histogram_widget_range (hw_, 60, 50);
  widget_test::process_events ();

  Snapshot shot (GTK_WIDGET (hw_));
  const uint32_t background = shot.at (0, 0);
  const uint32_t inverted = ~background & 0xffffff;
  // Bins 50..60 cover x = 51..61 from y = 1 for H = 100 rows.
  EXPECT_EQ (shot.at (50, 50), background);
  EXPECT_EQ (shot.at (51, 50), inverted);
  EXPECT_EQ (shot.at (61, 50), inverted);
  EXPECT_EQ (shot.at (62, 50), background);
  EXPECT_EQ (shot.at (51, 1), inverted);
  EXPECT_EQ (shot.at (51, 0), background);
  EXPECT_EQ (shot.at (51, 101), BLACK) << "the baseline lies below the range";
  // The bar inside the range is inverted with it.
  EXPECT_EQ (shot.at (56, 50), 0xffffffu);

  // Set again, the old range goes away entirely.
  histogram_widget_range (hw_, 200, 200);
  widget_test::process_events ();
  Snapshot again (GTK_WIDGET (hw_));
  EXPECT_EQ (again.at (51, 50), background);
  EXPECT_EQ (again.at (56, 50), BLACK);
  EXPECT_EQ (again.at (201, 50), inverted);
  EXPECT_EQ (again.at (202, 50), background);
}

// Every bin at most 1: the logarithmic scale has no room, and nothing but
// the baseline is drawn (the divisor would be log 1 = 0).
TEST_F (HistogramView, MaximumOfOneDrawsNoBars)
{
  Histogram histogram = histogram_of ({ { 3, 1 }, { 4, 1 }, { 5, 0.25 } });
  histogram_widget_range (hw_, -1, -1);
  histogram_widget_update (hw_, &histogram);
  widget_test::process_events ();

  Snapshot shot (GTK_WIDGET (hw_));
  for (int x : { 4, 5, 6 })
    EXPECT_EQ (shot.top_of_bar (x), 101) << x;
}

TEST_F (HistogramView, DraggingSelectsBinsInAscendingOrder)
{
  RangeLog log;
  log.connect (hw_);

  // Bin under x is trunc (256 · (x − 1) / 256) = x − 1, clamped to 0..255.
  struct Case
  {
    double press;
    std::vector<double> motions;
    std::pair<int, int> reported;
  };
  const Case cases[] = {
    { 101, {}, { 100, 100 } },                  // a click selects one bin
    { 101, { 120, 151 }, { 100, 150 } },        // the last motion counts
    { 101, { 51 }, { 50, 100 } },               // leftwards: still ascending
    { 101, { -40 }, { 0, 100 } },               // beyond the left edge
    { 101, { 900 }, { 100, 255 } },             // beyond the right edge
    { -5, {}, { 0, 0 } },
    { 257.5, {}, { 255, 255 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.press);
      log.ranges.clear ();
      put (GDK_BUTTON_PRESS, c.press);
      for (double x : c.motions)
        put (GDK_MOTION_NOTIFY, x, GDK_BUTTON1_MASK);
      EXPECT_TRUE (log.ranges.empty ()) << "reported before the release";
      put (GDK_BUTTON_RELEASE, c.motions.empty () ? c.press : c.motions.back (), GDK_BUTTON1_MASK);
      ASSERT_EQ (log.ranges.size (), 1u);
      EXPECT_EQ (log.ranges[0], c.reported);
    }

  // Moving without the button held changes nothing.
  put (GDK_MOTION_NOTIFY, 31, 0);
  EXPECT_EQ (hw_->start, 255);
  EXPECT_EQ (hw_->end, 255);

  // The dragged range is what the view shows.
  put (GDK_BUTTON_PRESS, 11);
  put (GDK_MOTION_NOTIFY, 21, GDK_BUTTON1_MASK);
  put (GDK_BUTTON_RELEASE, 21, GDK_BUTTON1_MASK);
  Snapshot shot (GTK_WIDGET (hw_));
  const uint32_t background = shot.at (0, 0);
  EXPECT_EQ (shot.at (10, 50), background);
  EXPECT_EQ (shot.at (11, 50), ~background & 0xffffff);
  EXPECT_EQ (shot.at (21, 50), ~background & 0xffffff);
  EXPECT_EQ (shot.at (22, 50), background);
}

TEST_F (HistogramView, WhichCallsReportTheRange)
{
  RangeLog log;
  log.connect (hw_);
  Histogram histogram = histogram_of ({});   // value and alpha: one colour channel

  histogram_widget_range (hw_, 30, 20);
  EXPECT_TRUE (log.ranges.empty ());

  histogram_widget_channel (hw_, 1);
  EXPECT_EQ (log.ranges, (std::vector<std::pair<int, int>>{ { 20, 30 } }));

  // Channel 1 is not below the histogram's one channel: it falls back to
  // 0, which reports once, and the update reports again.
  log.ranges.clear ();
  histogram_widget_update (hw_, &histogram);
  EXPECT_EQ (hw_->channel, 0);
  EXPECT_EQ (log.ranges.size (), 2u);
  EXPECT_EQ (histogram_widget_histogram (hw_), &histogram);

  log.ranges.clear ();
  histogram_widget_update (hw_, nullptr);
  EXPECT_EQ (log.ranges.size (), 1u);
  EXPECT_EQ (histogram_widget_histogram (hw_), nullptr);
}

} // namespace
