// Selection-mask operations: shapes to exact pixels, the four channel
// operations, the cached bounds each operation leaves, the whole-mask
// operations with their undo, the radius rules of grow, shrink and border,
// moving, loading and outlines.

#include "image_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "support/test_support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// The channel_* calls tested here work on one channel's pixels together with its cached bounding
// box, while the vimage_mask_* calls work on img->selection and those that change it record an
// undo step. The shape calls set or extend the cached box when they can and otherwise mark it
// unknown, so that the next channel_bounds scans the pixels. The helpers keep these two sources
// apart: cache reads the stored fields, bounds asks the channel, and scanned_bounds forces a scan.
// Pixels written directly with fill or fill_rect bypass the cache, so a test calls
// channel_invalidate_bounds before it relies on the box.
class SelectionMaskTest : public UndoImageTest
{
protected:
  SelectionMaskTest () : UndoImageTest (50) {}
};

// Returns { found, x1, y1, x2, y2 }. Asking may scan the pixels and store the result in the
// channel, so checks of what an operation cached use cache instead. For an empty mask found is 0
// and the box is the whole channel.
std::vector<int> bounds (VeskChannel *c)
{
  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  const int found = channel_bounds (c, &x1, &y1, &x2, &y2);
  return { found, x1, y1, x2, y2 };
}

// The cached box without a scan: { known, empty, x1, y1, x2, y2 }.
std::vector<int> cache (VeskChannel *c)
{
  return { c->bounds_known, c->empty, c->x1, c->y1, c->x2, c->y2 };
}

// The values of (x, y, w, h), row after row.
std::vector<int> area (VeskChannel *c, int x, int y, int w, int h)
{
  std::vector<int> out;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++)
      out.push_back (byte_at (D (c), i, j));
  return out;
}

// What a fresh scan of the pixels says, the cache left as it was.
std::vector<int> scanned_bounds (VeskChannel *c)
{
  const std::vector<int> kept = cache (c);
  // Without this, channel_bounds could answer from the stored box, and comparing the two would
  // prove nothing.
  channel_invalidate_bounds (c);
  std::vector<int> out = bounds (c);
  // Restores all six fields, so that later checks still see what the tested operation left rather
  // than the result of this scan.
  c->bounds_known = kept[0];
  c->empty = kept[1];
  c->x1 = kept[2];
  c->y1 = kept[3];
  c->x2 = kept[4];
  c->y2 = kept[5];
  return out;
}

} // namespace

TEST_F (SelectionMaskTest, RectanglesAreClampedAndCacheTheirBox)
{
  VeskImage *img = image (50, 40);
  VeskChannel *mask = img->selection;

  channel_combine_rect (mask, ADD, -20, 0, 100, 10);
  // Columns -20 to 79 are clamped to 0 to 49. The right and bottom edges of a box are exclusive,
  // hence 50 and 10.
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 0, 0, 0, 50, 10 }));
  EXPECT_EQ (area (mask, 0, 0, 50, 1), std::vector<int> (50, 255));
  EXPECT_EQ (byte_at (D (mask), 0, 10), 0);

  VeskImage *img2 = image (50, 40);
  channel_combine_rect (img2->selection, ADD, -20, 0, 60, 10);
  // Clamping must not shift the right edge: -20 + 60 = 40, not 60.
  EXPECT_EQ (cache (img2->selection), (std::vector<int>{ 1, 0, 0, 0, 40, 10 }));

  // Adding to a known box extends it.
  channel_combine_rect (mask, ADD, 5, 20, 10, 5);
  // The union of (0, 0)-(50, 10) and (5, 20)-(15, 25), including the unselected rows 10 to 19
  // between them.
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 0, 0, 0, 50, 25 }));

  // A rectangle wholly outside changes nothing.
  channel_combine_rect (mask, SUB, 60, 0, 10, 10);
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 0, 0, 0, 50, 25 }));

  // Subtracting, then intersecting, leaves the bounds to a scan.
  channel_combine_rect (mask, SUB, 0, 0, 50, 10);
  // Removing pixels can shrink the box by an amount that only the pixels tell, so it becomes
  // unknown. The scan on the next line finds just the second rectangle.
  EXPECT_FALSE (mask->bounds_known);
  EXPECT_EQ (bounds (mask), (std::vector<int>{ 1, 5, 20, 15, 25 }));
  channel_combine_rect (mask, INTERSECT, 5, 20, 10, 5);
  EXPECT_FALSE (mask->bounds_known);
  EXPECT_TRUE (channel_is_empty (mask));
}

TEST_F (SelectionMaskTest, SubtractingFromAnEmptyMaskLeavesItEmpty)
{
  VeskImage *img = image (30, 30);
  VeskChannel *mask = img->selection;
  channel_combine_rect (mask, SUB, 2, 2, 10, 10);
  EXPECT_TRUE (channel_is_empty (mask));
  // The last argument turns antialiasing on, so both kinds of ellipse edge are tried on the empty
  // mask.
  channel_combine_ellipse (mask, SUB, 2, 2, 10, 10, TRUE);
  EXPECT_TRUE (channel_is_empty (mask));
  channel_combine_ellipse (mask, INTERSECT, 2, 2, 10, 10, FALSE);
  EXPECT_TRUE (channel_is_empty (mask));
  // Nothing found: the flag is 0 and the box is the whole 30 × 30 channel.
  EXPECT_EQ (bounds (mask), (std::vector<int>{ 0, 0, 0, 30, 30 }));
}

// A REPLACE shape over a selection whose box is known leaves the old pixels
// in place: the box must cover them too, or the mask undo (which saves only
// the box) loses them.
TEST_F (SelectionMaskTest, ReplaceOverAKnownSelectionKeepsEveryPixelUndoable)
{
  VeskImage *img = image (60, 60);
  VeskChannel *mask = img->selection;
  channel_combine_rect (mask, ADD, 2, 2, 5, 5);
  // The case needs a known box that is not empty; with an unknown one the call below would not
  // exercise the merging of boxes.
  ASSERT_TRUE (mask->bounds_known);
  channel_combine_ellipse (mask, REPLACE, 40, 40, 10, 10, FALSE);
  // The union of the old box (2, 2)-(7, 7) and the ellipse's (40, 40)-(50, 50).
  EXPECT_EQ (bounds (mask), (std::vector<int>{ 1, 2, 2, 50, 50 }));

  const std::vector<guchar> before = pixels_of (D (mask));
  vimage_mask_clear (img);
  EXPECT_TRUE (channel_is_empty (mask));
  ASSERT_TRUE (undo_pop (img));
  // Both the old square and the ellipse must return, as both lay inside the box when the clear was
  // recorded.
  EXPECT_EQ (pixels_of (D (mask)), before);

  // On a mask known to be empty REPLACE sets the box directly.
  VeskImage *img2 = image (60, 60);
  channel_combine_rect (img2->selection, REPLACE, 10, 20, 5, 6);
  // No union with the empty mask's full-size box: the result is the rectangle itself, 10 + 5 = 15
  // and 20 + 6 = 26.
  EXPECT_EQ (cache (img2->selection), (std::vector<int>{ 1, 0, 10, 20, 15, 26 }));
}

TEST_F (SelectionMaskTest, EllipsesToExactPixels)
{
  VeskImage *img = image (20, 20);
  VeskChannel *mask = img->selection;

  channel_combine_ellipse (mask, ADD, 3, 4, 4, 4, FALSE);
  // A circle of radius 2. The centres of the corner pixels lie about 2.12 from its centre, so they
  // stay out.
  EXPECT_EQ (area (mask, 3, 4, 4, 4), (std::vector<int>{ 0,   255, 255, 0,     //
                                                         255, 255, 255, 255,   //
                                                         255, 255, 255, 255,   //
                                                         0,   255, 255, 0 }));
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 0, 3, 4, 7, 8 }));
  // The cached box must agree with what the pixels say.
  EXPECT_EQ (scanned_bounds (mask), (std::vector<int>{ 1, 3, 4, 7, 8 }));

  // Antialiased edges; added twice they saturate.
  VeskImage *img2 = image (20, 20);
  VeskChannel *aa = img2->selection;
  channel_combine_ellipse (aa, ADD, 10, 10, 4, 4, TRUE);
  // The value falls from 255 to 0 as the pixel centre moves from half a pixel inside the edge to
  // half a pixel outside. A corner lies 0.121 outside: 255 * (0.5 - 0.121) gives 96. Its neighbour
  // lies 0.419 inside: 255 * (0.5 + 0.419) gives 234.
  const std::vector<int> once = { 96,  234, 234, 96,    //
                                  234, 255, 255, 234,   //
                                  234, 255, 255, 234,   //
                                  96,  234, 234, 96 };
  EXPECT_EQ (area (aa, 10, 10, 4, 4), once);
  // The row above the ellipse stays 0, so antialiasing does not spill out of the given rectangle.
  EXPECT_EQ (area (aa, 9, 9, 6, 1), std::vector<int> (6, 0));
  channel_combine_ellipse (aa, ADD, 10, 10, 4, 4, TRUE);
  // 96 + 96 = 192, while 234 + 234 is held at 255.
  EXPECT_EQ (area (aa, 10, 10, 4, 1), (std::vector<int>{ 192, 255, 255, 192 }));
  channel_combine_ellipse (aa, SUB, 10, 10, 4, 4, TRUE);
  // What was lost by saturating does not come back: 255 - 234 = 21, not 234. The corners never
  // saturated and return to 96.
  EXPECT_EQ (area (aa, 10, 10, 4, 1), (std::vector<int>{ 96, 21, 21, 96 }));

  // One pixel high, antialiased: the centre row rule selects it all.
  VeskImage *img3 = image (20, 20);
  // The centre of the row lies exactly on the ellipse's axis, where the distance formula would
  // divide by zero.
  channel_combine_ellipse (img3->selection, ADD, 2, 5, 9, 1, TRUE);
  EXPECT_EQ (area (img3->selection, 1, 5, 11, 1),
             (std::vector<int>{ 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0 }));

  // Partly outside the channel: clipped rows and spans, box clamped.
  VeskImage *img4 = image (20, 20);
  channel_combine_ellipse (img4->selection, ADD, -2, -2, 4, 4, FALSE);
  // The circle's centre is the channel's corner (0, 0), so just its lower right quarter of three
  // pixels is visible.
  EXPECT_EQ (area (img4->selection, 0, 0, 3, 3),
             (std::vector<int>{ 255, 255, 0, 255, 0, 0, 0, 0, 0 }));
  EXPECT_EQ (cache (img4->selection), (std::vector<int>{ 1, 0, 0, 0, 2, 2 }));
}

// The antialiased walk as plainly stated: every column of every row, runs
// of equal values added, the inner run jumped over to its mirror.
static void reference_ellipse (std::vector<int> &plane, int width, int height, int x, int y,
                               int w, int h)
{
  const float a = float (w) / 2.0f, b = float (h) / 2.0f;
  // Squared half axes; aspect is the factor that relates the two axes in the distance formula
  // below.
  const float a_sqr = a * a, b_sqr = b * b, aspect = a_sqr / b_sqr;
  const float cx = float (x) + a, cy = float (y) + b;
  // Adds a run of n pixels starting at x0, dropping the columns outside the plane and saturating
  // at 255.
  auto add = [&] (int x0, int row, int n, int value) {
    for (int k = std::max (x0, 0); k < std::min (x0 + n, width); k++)
      plane[size_t (row * width + k)] = std::min (255, plane[size_t (row * width + k)] + value);
  };
  // Rows are clipped here but columns are not: the inner loop starts at x even when it is
  // negative, so the runs and the mirror jump come out the same as for an unclipped ellipse, and
  // add does the clipping.
  for (int i = std::max (y, 0); i < std::min (y + h, height); i++)
    {
      const float dy = float (i) + 0.5f - cy;
      const float y_sqr = dy * dy;
      int x0 = x, last = 0, j;
      for (j = x; j < x + w; j++)
        {
          const float dx = float (j) + 0.5f - cx;
          const float x_sqr = dx * dx;
          // Kept when the row runs through the centre and y_sqr is 0, which would be a division by
          // zero below. Being under -0.5 it gives 255 across the whole width.
          float dist = -1.0f;
          if (y_sqr != 0.0f)
            {
              // Follows the ray from the centre through the pixel. t0 is the squared slope x²/y²,
              // t1 the squared height at which that ray meets the ellipse, and t0 * t1 the
              // matching squared width. dist is the pixel's distance from the centre minus that of
              // the meeting point, so it is negative inside.
              const float t0 = x_sqr / y_sqr;
              const float t1 = a_sqr / (t0 + aspect);
              dist = std::sqrt (x_sqr + y_sqr) - std::sqrt (t1 + t0 * t1);
            }
          // A ramp one pixel wide around the edge. For a corner of the 4 × 4 circle dist is 0.121,
          // and 255 * (1 - 0.621) is cut to 96.
          const int val = dist < -0.5f  ? 255
                          : dist < 0.5f ? int (255.0f * (1.0f - (dist + 0.5f)))
                                        : 0;
          // A new value ends the run that began at x0. Runs of 0 are not added.
          if (val != last)
            {
              if (last)
                add (x0, i, j - x0, last);
              x0 = j;
              last = val;
              // On reaching full coverage left of the centre, j jumps to the mirrored column. With
              // x = 10 and w = 4 the centre is 12, so from j = 11 it goes to 24 - 11 - 1 = 12, and
              // the loop continues at 13. x0 stays at 11, so the skipped columns are still part of
              // the run.
              if (val == 255 && float (j) < cx)
                j = int (2.0f * cx - float (j) - 1.0f);
            }
        }
      // The last run has no later change of value to end it.
      if (last)
        add (x0, i, j - x0, last);
    }
}

TEST_F (SelectionMaskTest, AntialiasedEllipsesMatchTheColumnByColumnWalk)
{
  // A fixed seed gives the same 60 ellipses on every run, so a failure can be repeated.
  GRand *rand = g_rand_new_with_seed (116);
  for (int round = 0; round < 60; round++)
    {
      // The upper bound of g_rand_int_range is exclusive: this gives 70 to 149, wide enough to
      // cross the tile edge at 64.
      const int width = 70 + g_rand_int_range (rand, 0, 80);
      const int height = 70 + g_rand_int_range (rand, 0, 80);
      // From a single pixel up to 159, so an ellipse may be larger than the channel on either
      // axis.
      const int w = g_rand_int_range (rand, 1, 160);
      const int h = g_rand_int_range (rand, 1, 160);
      // From -w, where the ellipse lies just outside on the left, to the last column, so clipping
      // on each side gets tried.
      const int x = g_rand_int_range (rand, -w, width);
      const int y = g_rand_int_range (rand, -h, height);
      SCOPED_TRACE (testing::Message () << x << "," << y << " " << w << "x" << h);

      VeskImage *img = image (width, height);
      // Starting from 40 rather than 0 shows pixels that are added twice or overwritten: a value
      // of 96 must become 136, and untouched pixels must stay 40.
      fill (D (img->selection), { 40 });
      std::vector<int> expected (size_t (width) * height, 40);
      reference_ellipse (expected, width, height, x, y, w, h);
      channel_combine_ellipse (img->selection, ADD, x, y, w, h, TRUE);
      ASSERT_EQ (area (img->selection, 0, 0, width, height), expected);
    }
  g_rand_free (rand);
}

TEST_F (SelectionMaskTest, CombiningMasksOverTheOverlapOnly)
{
  struct Case
  {
    int op;
    int inside;    // the result where mask 100 meets source 200
    int low;       // where mask 100 meets source 50
  };
  // ADD saturates 100 + 200 at 255 and gives 150 with 50. SUB stops at 0 for 100 - 200 and gives
  // 50 with 50. INTERSECT takes the smaller value. REPLACE has the same results as ADD.
  const Case cases[] = {
    { ADD, 255, 150 }, { REPLACE, 255, 150 }, { SUB, 0, 50 }, { INTERSECT, 100, 50 }
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.op);
      VeskImage *img = image (20, 20);
      VeskChannel *mask = img->selection;
      fill (D (mask), { 100 });
      VeskChannel *source = add_channel (img, "src");
      fill (D (source), { 200 });
      // The low row is the source's row 0, which falls off the mask at the first offset, so it
      // matters only for the second call at (0, 0).
      fill_rect (D (source), 0, 0, 20, 1, { 50 });

      // At (15, -5) the source's rows 5.. cover columns 15..19 of the mask.
      channel_combine_mask (mask, source, c.op, 15, -5);
      EXPECT_FALSE (mask->bounds_known);
      // Column 14 and, further down, row 15 lie just outside the overlap and must keep their 100
      // whatever the operation is.
      EXPECT_EQ (byte_at (D (mask), 14, 0), 100);
      EXPECT_EQ (byte_at (D (mask), 15, 0), c.inside);
      EXPECT_EQ (byte_at (D (mask), 19, 14), c.inside);
      EXPECT_EQ (byte_at (D (mask), 19, 15), 100);

      // Undoes the first combination, so the second one again meets a plain 100.
      fill (D (mask), { 100 });
      channel_combine_mask (mask, source, c.op, 0, 0);
      EXPECT_EQ (byte_at (D (mask), 3, 0), c.low);
    }

  VeskImage *img = image (20, 20);
  VeskChannel *source = add_channel (img, "src", 200);
  fill (D (img->selection), { 100 });
  vesk_test::LogCapture log;
  // 7 is none of the four operations: the call logs an error and leaves the pixels alone.
  channel_combine_mask (img->selection, source, 7, 0, 0);
  EXPECT_TRUE (log.contains ("Error: unknown opperation type in channel_combine_mask\n"));
  EXPECT_EQ (byte_at (D (img->selection), 5, 5), 100);
}

TEST_F (SelectionMaskTest, FeatheringATemporaryMaskPlacesItAtTheOffsets)
{
  VeskImage *img = image (60, 60);
  static const guchar black[3] = { 0, 0, 0 };
  // This channel is not added to the image, so the test takes its own reference and gives it up
  // with channel_unref below.
  VeskChannel *temp = channel_ref (channel_new (img, 20, 20, "temp", 255, black));
  fill (D (temp), { 0 });
  fill_rect (D (temp), 5, 5, 10, 10, { 255 });
  const std::vector<guchar> sharp = pixels_of (D (temp));

  // Blurs temp itself and then adds it to the selection with its corner at (10, 5).
  channel_feather (temp, img->selection, 3.0, 3.0, ADD, 10, 5);
  const std::vector<guchar> blurred = pixels_of (D (temp));
  EXPECT_NE (blurred, sharp);   // the source is left blurred
  EXPECT_FALSE (img->selection->bounds_known);
  for (int j = 0; j < 20; j++)
    for (int i = 0; i < 20; i++)
      ASSERT_EQ (byte_at (D (img->selection), 10 + i, 5 + j), blurred[size_t (j * 20 + i)])
        << i << "," << j;
  // The column just left of where temp was placed: nothing is written outside its area.
  EXPECT_EQ (byte_at (D (img->selection), 9, 10), 0);
  // Column 4 of temp is the first one outside the sharp square, which covers 5 to 14.
  EXPECT_GT (byte_at (D (img->selection), 10 + 4, 5 + 10), 0);   // blurred past the edge
  channel_unref (temp);

  // The selection feathered into itself, with one undo step.
  VeskImage *img2 = image (40, 40);
  channel_combine_rect (img2->selection, ADD, 10, 10, 20, 20);
  const std::vector<guchar> before = pixels_of (D (img2->selection));
  vimage_mask_feather (img2, 4.0, 4.0);
  // Column 8 was unselected, two columns outside the square, and column 10 was its fully selected
  // edge. The blur must raise the one and lower the other.
  EXPECT_GT (byte_at (D (img2->selection), 8, 20), 0);
  EXPECT_LT (byte_at (D (img2->selection), 10, 20), 255);
  ASSERT_TRUE (undo_pop (img2));
  EXPECT_EQ (pixels_of (D (img2->selection)), before);
}

TEST_F (SelectionMaskTest, WholeMaskOperationsAndTheirUndo)
{
  struct Case
  {
    const char *name;
    void (*op) (VeskImage *);
    int at_selected;     // the result at a pixel of value 200
    int at_low;          // at a pixel of value 100
    int at_unselected;   // at a pixel of value 0
    std::vector<int> cache_after;   // bounds_known, empty (the box only when known)
  };
  // Invert gives 255 - 200 = 55 and 255 - 100 = 155. Sharpen leaves only 0 and 255, so 200 goes up
  // and 100 goes down. These two leave the box unknown, while the first three know the outcome
  // without a scan.
  const Case cases[] = {
    { "clear", vimage_mask_clear, 0, 0, 0, { 1, 1 } },
    { "none", vimage_mask_none, 0, 0, 0, { 1, 1 } },
    { "all", vimage_mask_all, 255, 255, 255, { 1, 0 } },
    { "invert", vimage_mask_invert, 55, 155, 255, { 0 } },
    { "sharpen", vimage_mask_sharpen, 255, 0, 0, { 0 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      VeskImage *img = image (100, 70);
      VeskChannel *mask = img->selection;
      fill_rect (D (mask), 10, 10, 30, 30, { 200 });
      fill_rect (D (mask), 70, 50, 3, 3, { 100 });
      // fill_rect wrote the pixels behind the cache, which would otherwise still describe the mask
      // as it was before.
      channel_invalidate_bounds (mask);
      const std::vector<guchar> before = pixels_of (D (mask));
      const int levels = img->undo_levels;

      c.op (img);
      EXPECT_EQ (img->undo_levels, levels + 1);
      EXPECT_EQ (byte_at (D (mask), 20, 20), c.at_selected);
      EXPECT_EQ (byte_at (D (mask), 71, 51), c.at_low);
      EXPECT_EQ (byte_at (D (mask), 90, 5), c.at_unselected);
      EXPECT_EQ (mask->bounds_known, c.cache_after[0]);
      if (c.cache_after[0])
        {
          // Clear and all both leave the whole channel as the box; only the empty flag tells them
          // apart.
          EXPECT_EQ (cache (mask), (std::vector<int>{ 1, c.cache_after[1], 0, 0, 100, 70 }));
        }
      const std::vector<guchar> after = pixels_of (D (mask));

      ASSERT_TRUE (undo_pop (img));
      EXPECT_EQ (pixels_of (D (mask)), before);
      // The union of (10, 10)-(40, 40) and (70, 50)-(73, 53). Undo must bring back these bounds as
      // well as the pixels, whatever the operation had cached.
      EXPECT_EQ (bounds (mask), (std::vector<int>{ 1, 10, 10, 73, 53 }));
      ASSERT_TRUE (undo_redo (img));
      EXPECT_EQ (pixels_of (D (mask)), after);
    }

  // A mask of values up to 127 sharpens to nothing.
  VeskImage *img = image (30, 30);
  // 127 is the highest value that still goes down to 0, so the mask ends up empty although each
  // pixel of the square was partly selected.
  fill_rect (D (img->selection), 5, 5, 10, 10, { 127 });
  channel_invalidate_bounds (img->selection);
  vimage_mask_sharpen (img);
  EXPECT_TRUE (channel_is_empty (img->selection));
  EXPECT_TRUE (vimage_mask_is_empty (img));
}

TEST_F (SelectionMaskTest, GrowShrinkAndBorderRadiusRules)
{
  // A 10 × 10 square whose box is (15, 15)-(25, 25). Building it records no undo step, so the
  // level counts below belong to the tested calls.
  auto point_image = [&] {
    VeskImage *img = image (40, 40);
    channel_combine_rect (img->selection, ADD, 15, 15, 10, 10);
    return img;
  };

  // Radius (0, 0) grows and shrinks nothing and records nothing.
  VeskImage *img = point_image ();
  const std::vector<guchar> square = pixels_of (D (img->selection));
  const int levels = img->undo_levels;
  vimage_mask_grow (img, 0, 0);
  vimage_mask_shrink (img, 0, 0, FALSE);
  // Mixed signs name neither growing nor shrinking, so these calls must neither change the mask
  // nor record a step.
  vimage_mask_grow (img, 2, -1);     // one negative radius: nothing
  vimage_mask_shrink (img, -1, 2, FALSE);
  vimage_mask_border (img, -1, 2);
  EXPECT_EQ (img->undo_levels, levels);
  EXPECT_EQ (pixels_of (D (img->selection)), square);

  // Growing widens the box by the radii.
  vimage_mask_grow (img, 3, 2);
  EXPECT_EQ (img->undo_levels, levels + 1);
  // 15 - 3 = 12 and 25 + 3 = 28 across, 15 - 2 = 13 and 25 + 2 = 27 down.
  EXPECT_EQ (bounds (img->selection), (std::vector<int>{ 1, 12, 13, 28, 27 }));
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (img->selection)), square);

  // Negative radii on both axes swap grow and shrink.
  struct Pair
  {
    void (*a) (VeskImage *);
    void (*b) (VeskImage *);
  };
  // In each pair the first call has negative radii and the second is the opposite operation with
  // positive ones. The edge lock passed to the second shrink has no effect once the call has
  // turned into a grow.
  const Pair pairs[] = {
    { [] (VeskImage *i) { vimage_mask_grow (i, -2, -2); },
      [] (VeskImage *i) { vimage_mask_shrink (i, 2, 2, FALSE); } },
    { [] (VeskImage *i) { vimage_mask_shrink (i, -2, -3, TRUE); },
      [] (VeskImage *i) { vimage_mask_grow (i, 2, 3); } },
  };
  for (const Pair &p : pairs)
    {
      VeskImage *a = point_image ();
      VeskImage *b = point_image ();
      p.a (a);
      p.b (b);
      EXPECT_EQ (pixels_of (D (a->selection)), pixels_of (D (b->selection)));
      // Rules out that the two results agree merely because neither call did anything.
      EXPECT_NE (pixels_of (D (a->selection)), square);
    }

  // Shrinking against the channel's edge: with edge lock the edge holds.
  VeskImage *full = image (20, 20);
  vimage_mask_all (full);
  vimage_mask_shrink (full, 2, 2, TRUE);
  // The channel's edge is not treated as an edge of the selection, so the full mask stays full.
  EXPECT_EQ (byte_at (D (full->selection), 0, 0), 255);
  vimage_mask_shrink (full, 2, 2, FALSE);
  // Without the lock, everything beyond the channel counts as unselected and the selection shrinks
  // away from the border.
  EXPECT_EQ (byte_at (D (full->selection), 0, 10), 0);
  EXPECT_EQ (byte_at (D (full->selection), 10, 10), 255);

  // Border (0, 0) records the mask and empties the box.
  VeskImage *bordered = point_image ();
  vimage_mask_border (bordered, 0, 0);
  // The one step is the border's own; the square before it recorded none.
  EXPECT_EQ (bordered->undo_levels, 1);
  EXPECT_TRUE (channel_is_empty (bordered->selection));
  ASSERT_TRUE (undo_pop (bordered));
  EXPECT_EQ (pixels_of (D (bordered->selection)), square);

  // A border ring lies on both sides of the edge.
  vimage_mask_border (bordered, 2, 2);
  EXPECT_EQ (byte_at (D (bordered->selection), 20, 20), 0);
  // Column 15 is the first inside the square and column 14 the last outside it.
  EXPECT_GT (byte_at (D (bordered->selection), 15, 20), 0);
  EXPECT_GT (byte_at (D (bordered->selection), 14, 20), 0);

  // Nothing on an empty mask.
  VeskImage *empty = image (20, 20);
  vimage_mask_grow (empty, 2, 2);
  vimage_mask_shrink (empty, 2, 2, FALSE);
  vimage_mask_border (empty, 2, 2);
  // A fresh image starts at 0 levels, so none of the three calls on the empty mask recorded
  // anything.
  EXPECT_EQ (empty->undo_levels, 0);
}

TEST_F (SelectionMaskTest, TranslateMovesClipsAndCachesTheBox)
{
  VeskImage *img = image (50, 50);
  VeskChannel *mask = img->selection;
  fill_rect (D (mask), 10, 10, 10, 10, { 255 });
  // A single odd value inside the square shows that the pixel values move, not just the outline of
  // the area.
  fill_rect (D (mask), 12, 12, 1, 1, { 9 });
  channel_invalidate_bounds (mask);
  const std::vector<guchar> before = pixels_of (D (mask));

  vimage_mask_translate (img, 35, -5);
  // The square (10, 10)-(20, 20) moves to (45, 5)-(55, 15), and its right half is cut off at
  // column 50.
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 0, 45, 5, 50, 15 }));
  EXPECT_EQ (scanned_bounds (mask), (std::vector<int>{ 1, 45, 5, 50, 15 }));
  // The marked pixel: 12 + 35 = 47 and 12 - 5 = 7.
  EXPECT_EQ (byte_at (D (mask), 47, 7), 9);
  EXPECT_EQ (byte_at (D (mask), 15, 15), 0);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (mask)), before);

  // Moved out altogether: empty.
  vimage_mask_translate (img, -100, 0);
  // The box is known without a scan: the empty flag is set and the box is the whole channel.
  EXPECT_EQ (cache (mask), (std::vector<int>{ 1, 1, 0, 0, 50, 50 }));
  EXPECT_EQ (scanned_bounds (mask)[0], 0);

  // An empty mask stays empty.
  VeskImage *img2 = image (50, 50);
  vimage_mask_translate (img2, 5, 5);
  EXPECT_TRUE (channel_is_empty (img2->selection));
  EXPECT_EQ (scanned_bounds (img2->selection)[0], 0);
}

TEST_F (SelectionMaskTest, LayerAlphaLoadAndSave)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 20, 10, RGBA_IMAGE, "l", { 1, 2, 3, 77 });
  layer_translate_no_undo (layer, 30, -5);   // covers (30, 0)-(40, 5)
  // An older selection away from the layer, to show that loading the alpha replaces the mask
  // instead of adding to it.
  fill_rect (D (img->selection), 0, 0, 5, 5, { 255 });
  channel_invalidate_bounds (img->selection);

  vimage_mask_layer_alpha (img, layer);
  EXPECT_EQ (byte_at (D (img->selection), 2, 2), 0);
  EXPECT_EQ (byte_at (D (img->selection), 30, 0), 77);
  EXPECT_EQ (byte_at (D (img->selection), 39, 4), 77);
  // Row 5 is the first below the layer, whose ten rows start at -5.
  EXPECT_EQ (byte_at (D (img->selection), 35, 5), 0);
  EXPECT_EQ (bounds (img->selection), (std::vector<int>{ 1, 30, 0, 40, 5 }));

  // An RGB layer without a mask, so both requests below must be refused with a message and leave
  // the selection alone.
  VeskLayer *opaque = add_layer (img, 10, 10, RGB_IMAGE, "o");
  const std::vector<guchar> kept = pixels_of (D (img->selection));
  {
    vesk_test::LogCapture log;
    vimage_mask_layer_alpha (img, opaque);
    vimage_mask_layer_mask (img, opaque);
    EXPECT_TRUE (
      log.contains ("The active layer has no alpha channel\nto convert to a selection."));
    EXPECT_TRUE (log.contains ("The active layer has no mask\nto convert to a selection."));
  }
  EXPECT_EQ (pixels_of (D (img->selection)), kept);

  // Saved twice: two invisible channels at the top, names from the mask's.
  VeskChannel *first = vimage_mask_save (img);
  VeskChannel *second = vimage_mask_save (img);
  ASSERT_TRUE (first && second);
  // The newer channel goes in front of the older one.
  EXPECT_EQ (img->channels->data, second);
  EXPECT_FALSE (D (first)->visible);
  EXPECT_EQ (std::string (D (first)->name), "Selection Mask copy");
  EXPECT_EQ (std::string (D (second)->name), "Selection Mask copy#2");
  EXPECT_EQ (pixels_of (D (second)), kept);
  EXPECT_EQ (bounds (second), (std::vector<int>{ 1, 30, 0, 40, 5 }));

  // Emptied first, so the pixels compared below can have come only from the load.
  vimage_mask_clear (img);
  vimage_mask_load (img, first);
  EXPECT_EQ (pixels_of (D (img->selection)), kept);
  // Loading leaves the box to a later scan, although the saved channel's own box may be known.
  EXPECT_FALSE (img->selection->bounds_known);
}

// The mask undo of another channel belongs to that channel.
TEST_F (SelectionMaskTest, MaskUndoOfASavedChannelRestoresThatChannel)
{
  VeskImage *img = image (30, 30);
  VeskChannel *channel = add_channel (img, "saved");
  fill_rect (D (channel), 3, 3, 4, 4, { 255 });
  channel_invalidate_bounds (channel);
  // The selection holds a different square, so an undo that wrote to the wrong mask would show in
  // one of the two comparisons.
  channel_combine_rect (img->selection, ADD, 20, 20, 5, 5);
  const std::vector<guchar> channel_before = pixels_of (D (channel));
  const std::vector<guchar> selection = pixels_of (D (img->selection));

  // Records its own undo step for the channel it is given.
  channel_invert (channel);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (pixels_of (D (channel)), channel_before);
  EXPECT_EQ (pixels_of (D (img->selection)), selection);
}

TEST_F (SelectionMaskTest, OutlinesAreCachedUntilTheMaskChanges)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 20, 40, RGBA_IMAGE, "l");
  // Columns 10 to 29 are selected and the layer ends at column 20, so the selection reaches ten
  // columns beyond it.
  channel_combine_rect (img->selection, ADD, 10, 10, 20, 10);

  // The segments belong to the channel's cache, so the test does not free them.
  BoundSeg *in, *out;
  int n_in, n_out;
  // The inner outline stays within the active layer (columns 0..19).
  ASSERT_TRUE (vimage_mask_boundary (img, &in, &out, &n_in, &n_out));
  ASSERT_GT (n_in, 0);
  ASSERT_GT (n_out, 0);
  for (int i = 0; i < n_in; i++)
    {
      // An outline runs between pixels, so x = 20 is the right side of the layer's last column 19.
      EXPECT_LE (std::max (in[i].x1, in[i].x2), 20);
      EXPECT_GE (std::min (in[i].x1, in[i].x2), 10);
    }
  // The next call writes to n_in again, so the first count has to be kept for the comparison.
  const int kept_in = n_in;

  // A later request with another active drawable gets the cached outline.
  vesk_image_set_active_channel (img, add_channel (img, "c"));
  BoundSeg *in2, *out2;
  ASSERT_TRUE (vimage_mask_boundary (img, &in2, &out2, &n_in, &n_out));
  // The same pointer, not just equal segments, proves that nothing was computed again.
  EXPECT_EQ (in2, in);
  EXPECT_EQ (n_in, kept_in);

  // Once the mask changes the whole image counts.
  vimage_mask_translate (img, 1, 0);
  ASSERT_TRUE (vimage_mask_boundary (img, &in2, &out2, &n_in, &n_out));
  int max_x = 0;
  for (int i = 0; i < n_in; i++)
    max_x = std::max ({ max_x, in2[i].x1, in2[i].x2 });
  // The selection now covers columns 11 to 30, and its right side lies at 31. With the channel
  // active, the layer's limit at 20 no longer applies.
  EXPECT_EQ (max_x, 31);

  // Without layers or channels there is nothing to outline.
  VeskImage *bare = image (10, 10);
  EXPECT_FALSE (vimage_mask_boundary (bare, &in, &out, &n_in, &n_out));
  // The counts are set to 0 on failure too, so a caller that loops over them finds nothing.
  EXPECT_EQ (n_in + n_out, 0);
  (void) layer;
}

TEST_F (SelectionMaskTest, AStrokeInProgressMakesTheSelectionCountAsEmpty)
{
  VeskImage *img = image (10, 10);
  vimage_mask_all (img);
  EXPECT_FALSE (vimage_mask_is_empty (img));
  // A flag for the whole program, not a field of the image. The mask keeps all its pixels, and
  // only the answer of vimage_mask_is_empty changes.
  vimage_mask_stroking = TRUE;
  EXPECT_TRUE (vimage_mask_is_empty (img));
  // Has to be cleared again, or every later test would see its selections as empty.
  vimage_mask_stroking = FALSE;
  EXPECT_FALSE (vimage_mask_is_empty (img));
}
