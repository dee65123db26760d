// Marching ants: stipples, point buckets, segment conversion, the timer
// states and which buckets are drawn white after each tick.

#include "display_support.h"

#include "display/vdisplay_ops.h"
#include "model/channel_mask.h"
#include "pixels/boundary.h"

#include <set>

using namespace display_test;

namespace {

// Tests the marching outline from its pure arithmetic to the pixels on the canvas. Segments are
// turned into points, each point goes into one of eight buckets, and every tick shifts by one
// which four buckets are white. The fixture tests run the timer's states: 0 is stopped, 1 is
// waiting to start and 2 is marching. Tests that need finished segments wait for state 2, and
// those that read pixels then pause the timer and advance the ants by hand.
TEST (SelectionStipple, RowsAreTheDiagonalStartingOneRowLaterPerStipple)
{
  const guchar first[8] = { 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78 };
  for (int k = 0; k < 8; k++)
    for (int r = 0; r < 8; r++)
      EXPECT_EQ (selection_stipple_row (k, r), first[(r + k) % 8]) << k << " " << r;
}

TEST (SelectionBuckets, PointsGoByXMinusYModEight)
{
  EXPECT_EQ (selection_point_bucket (10, 2), 0);
  // 0 - 1 is -1, which has to wrap to 7. The plain remainder in C++ would stay at -1 and be no
  // valid bucket.
  EXPECT_EQ (selection_point_bucket (0, 1), 7);
  EXPECT_EQ (selection_point_bucket (-3, 0), 5);
  EXPECT_EQ (selection_point_bucket (3, 0), 3);
}

// Returns the points that one segment adds. They come out bucket by bucket, not in walking order,
// so they are sorted to compare with a fixed list. A zeroed Selection is enough to start with, and
// g_free accepts the null array of an empty bucket.
std::vector<std::pair<int, int>>
walk (int x1, int y1, int x2, int y2)
{
  Selection select = {};
  selection_render_segment_points (&select, x1, y1, x2, y2);
  std::vector<std::pair<int, int>> points;
  for (int j = 0; j < 8; j++)
    {
      for (int i = 0; i < select.num_points_in[j]; i++)
        points.emplace_back (select.points_in[j][i].x, select.points_in[j][i].y);
      g_free (select.points_in[j]);
    }
  std::sort (points.begin (), points.end ());
  return points;
}

TEST (SelectionBuckets, SegmentsAreWalkedWithoutTheirEndPoint)
{
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ (walk (0, 0, 4, 0), (P{ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }));
  // Walked upwards from (3, 3): the end (3, 0) is left out, and sorting turns the order round.
  EXPECT_EQ (walk (3, 3, 3, 0), (P{ { 3, 1 }, { 3, 2 }, { 3, 3 } }));
  // The longer side x gives one point per step, and y first rises at x = 3.
  EXPECT_EQ (walk (0, 0, 4, 2), (P{ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 1 } }));
  // Equal steps both ways add the first point only.
  EXPECT_EQ (walk (2, 2, 5, 5), (P{ { 2, 2 } }));
  // The points spread evenly, 3000 / 8 = 375 to a bucket, so the arrays have to grow well past a
  // few entries.
  EXPECT_EQ (walk (0, 0, 3000, 0).size (), 3000u);
}

class SelectionTest : public DisplayTest
{
};

TEST_F (SelectionTest, ClosedSegmentsMoveUpOrLeftAndStayNearTheCanvas)
{
  VDisplay *d = display (image (40, 40));
  ASSERT_NE (d->select, nullptr);
  // The fifth value marks an open segment. The first and third differ only in it: closed, x = 10
  // becomes 9; open, it stays 10.
  const BoundSeg segs[] = {
    { 10, 0, 10, 20, 0, 0 },
    { 0, 10, 20, 10, 0, 0 },
    { 10, 0, 10, 20, 1, 0 },
    { 0, 5, 100000, 5, 1, 0 },
  };
  GdkSegment *out = selection_transform_segments (d->select, segs, 4);
  // The window may be wider than the image, which is then centred.
  const int ox = d->canvas_xoffset, oy = d->canvas_yoffset;
  EXPECT_EQ (out[0].x1, ox + 9);
  EXPECT_EQ (out[0].x2, ox + 9);
  EXPECT_EQ (out[0].y2, oy + 20);
  EXPECT_EQ (out[1].y1, oy + 9);
  EXPECT_EQ (out[1].x2, ox + 20);
  EXPECT_EQ (out[2].x1, ox + 10);
  // X takes signed 16-bit coordinates, in which 100000 would wrap to -31072, so the far end is
  // held just outside the canvas.
  EXPECT_EQ (out[3].x2, d->canvas_width + 1);
  g_free (out);
}

TEST_F (SelectionTest, PausesNestAndTheLastResumeRestarts)
{
  VDisplay *d = display (image (20, 20));
  Selection *s = d->select;
  selection_pause (s);
  selection_pause (s);
  EXPECT_EQ (s->state, 0);
  // A start during a pause only notes the recalculation; the timer has to wait for the last
  // resume.
  selection_start (s, TRUE);
  EXPECT_EQ (s->state, 0);
  EXPECT_TRUE (s->recalc);
  selection_resume (s);
  EXPECT_EQ (s->state, 0);
  selection_resume (s);
  EXPECT_EQ (s->state, 1);
  EXPECT_EQ (s->paused, 0);
  ASSERT_TRUE (wait_for ([s] { return s->state == 2; }));
  EXPECT_FALSE (s->recalc);

  // An unmatched resume does not leave later pauses without effect.
  selection_resume (s);
  // Were the count to fall to -1, the next pause would bring it to 0 and stop nothing.
  EXPECT_EQ (s->paused, 0);
  selection_pause (s);
  selection_start (s, FALSE);
  EXPECT_EQ (s->state, 0);
  selection_resume (s);
}

TEST_F (SelectionTest, AnEmptySelectionHasNoInsidePointsAndRestartsWhenHidden)
{
  VDisplay *d = display (image (20, 20));
  Selection *s = d->select;
  selection_start (s, TRUE);
  ASSERT_TRUE (wait_for ([s] { return s->state == 2; }));
  EXPECT_EQ (s->segs_in, nullptr);
  EXPECT_EQ (s->points_in[0], nullptr);
  // The outline of the layer has its four sides even when nothing is selected.
  EXPECT_EQ (s->num_segs_layer, 4);
  selection_invisible (s);
  EXPECT_EQ (s->state, 1);
}

// Reads one raw pixel value back from the window, to be compared with the display's own colour
// values. The 1 x 1 image is owned by the caller and its pixel is at (0, 0).
gulong
pixel_at (GdkWindow *win, int x, int y)
{
  GdkImage *image = gdk_drawable_get_image (win, x, y, 1, 1);
  const gulong p = gdk_image_get_pixel (image, 0, 0);
  g_object_unref (image);
  return p;
}

TEST_F (SelectionTest, AfterNTicksBucketsNToNPlusThreeAreWhite)
{
  VeskImage *img = image (40, 40);
  VDisplay *d = display (img);
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 4, 4, 24, 24);
  Selection *s = d->select;
  selection_start (s, TRUE);
  ASSERT_TRUE (wait_for ([s] { return s->state == 2; }));
  // Stops the timer, so that the only ticks from here on are the calls in the loop.
  selection_pause (s);
  ASSERT_NE (s->segs_in, nullptr);
  for (int j = 0; j < 8; j++)
    ASSERT_GT (s->num_points_in[j], 0) << j;

  const gulong white = vdisplay_white (d);
  const gulong black = vdisplay_black (d);
  GdkWindow *win = d->canvas->window;
  for (int n = 0; n <= 9; n++)
    {
      if (n == 0)
        selection_draw (s);
      else
        selection_march_ants (s);
      gdk_flush ();
      // For n = 5 these are buckets 5, 6, 7 and 0. Running to n = 9 covers a full round of eight
      // and the step past it.
      std::set<int> white_buckets;
      for (int k = 0; k < 4; k++)
        white_buckets.insert ((n + k) % 8);
      for (int j = 0; j < 8; j++)
        {
          const GdkPoint p = s->points_in[j][0];
          EXPECT_EQ (pixel_at (win, p.x, p.y), white_buckets.count (j) ? white : black)
            << "tick " << n << " bucket " << j;
        }
    }
}

TEST_F (SelectionTest, AHiddenOutlineDrawsNothingButKeepsMarching)
{
  VeskImage *img = image (40, 40);
  VDisplay *d = display (img);
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 4, 4, 24, 24);
  Selection *s = d->select;
  selection_toggle (s);
  EXPECT_TRUE (s->hidden);
  ASSERT_TRUE (wait_for ([s] { return s->state == 2; }));
  selection_pause (s);

  GdkWindow *win = d->canvas->window;
  const GdkPoint p = s->points_in[0][0];
  GdkGC *gc = gdk_gc_new (win);
  // Grey is neither of the two ant colours, so drawing the point in black or white would show.
  // Only the pixel field is filled because gdk_gc_set_foreground uses that alone.
  GdkColor grey = {};
  grey.pixel = guint32 (vdisplay_gray (d));
  gdk_gc_set_foreground (gc, &grey);
  gdk_draw_point (win, gc, p.x, p.y);
  g_object_unref (gc);
  selection_march_ants (s);
  selection_draw (s);
  gdk_flush ();
  // The tick was counted although nothing was drawn, so the ants are in step when the outline is
  // shown again.
  EXPECT_EQ (s->index_in, 1);
  EXPECT_EQ (pixel_at (win, p.x, p.y), grey.pixel);
}

} // namespace
