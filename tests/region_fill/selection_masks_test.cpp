// The masks of the polygon, contiguous-region and by-colour selections and
// how they are combined into the image's selection.

#include "model/image_support.h"

#include "model/channel_mask.h"
#include "model/vimage_mask.h"
#include "support/test_support.h"
#include "tools/by_color_select.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace image_test;

namespace {

// Owns a mask channel.
struct Mask
{
  VeskChannel *channel;
  explicit Mask (VeskChannel *c) : channel (c) {}
  ~Mask ()
  {
    if (channel)
      channel_delete (channel);
  }
  Mask (const Mask &) = delete;
  Mask &operator= (const Mask &) = delete;
  int at (int x, int y) const { return byte_at (D (channel), x, y); }
  std::vector<guchar> bytes () const { return pixels_of (D (channel)); }
};

class SelectionMasks : public UndoImageTest
{
protected:
  SelectionMasks () : UndoImageTest (20) {}

  Mask polygon (std::vector<FreeSelectPoint> pts, int w, int h, bool aa)
  {
    return Mask (scan_convert_polygon (img_, int (pts.size ()), pts.data (), w, h, aa));
  }

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    img_ = image (40, 30, RGB);
  }

  VeskImage *img_ = nullptr;
};

// Rows of a small mask as text: '#' for 255, '.' for 0, '?' otherwise.
std::string picture (const Mask &m, int w, int h)
{
  std::string out;
  for (int y = 0; y < h; y++)
    {
      for (int x = 0; x < w; x++)
        {
          int v = m.at (x, y);
          out += v == 255 ? '#' : v == 0 ? '.' : '?';
        }
      out += '\n';
    }
  return out;
}

} // namespace

TEST_F (SelectionMasks, PolygonFillsEvenOddOverHalfOpenSpans)
{
  // A square from (1, 1) to (5, 4): pixels 1..4 of rows 1..3.
  Mask square = polygon ({ { 1, 1 }, { 5, 1 }, { 5, 4 }, { 1, 4 } }, 7, 6, false);
  EXPECT_EQ (picture (square, 7, 6), ".......\n"
                                     ".####..\n"
                                     ".####..\n"
                                     ".####..\n"
                                     ".......\n"
                                     ".......\n");

  // An open path is closed by a straight edge; repeating the first point
  // at the end adds no edge of its own.
  Mask closed = polygon ({ { 1, 1 }, { 5, 1 }, { 5, 4 }, { 1, 4 }, { 1, 1 } }, 7, 6, false);
  EXPECT_EQ (closed.bytes (), square.bytes ());

  // A figure eight fills both lobes.
  Mask eight = polygon ({ { 0, 0 }, { 8, 6 }, { 8, 0 }, { 0, 6 } }, 9, 7, false);
  EXPECT_EQ (eight.at (1, 1), 255);
  EXPECT_EQ (eight.at (7, 1), 255);
  EXPECT_EQ (eight.at (4, 1), 0);

  // Two squares over the same area cancel there (even-odd).
  Mask twice = polygon ({ { 1, 1 }, { 5, 1 }, { 5, 4 }, { 1, 4 }, { 1, 1 },
                          { 5, 1 }, { 5, 4 }, { 1, 4 } },
                        7, 6, false);
  EXPECT_EQ (twice.at (2, 2), 0);

  // Fewer than three points make no mask.
  std::vector<FreeSelectPoint> two = { { 0, 0 }, { 5, 5 } };
  EXPECT_EQ (scan_convert_polygon (img_, 2, two.data (), 7, 6, FALSE), nullptr);
}

TEST_F (SelectionMasks, AntialiasedPolygonAveragesNineSubSamples)
{
  // The slanted edge from (2, 0) to (1, 1) crosses the three sub-rows of
  // row 0 at sub-columns 6, 5 and 4: pixel 1 is covered by 3 + 2 + 1 of
  // its nine sub-samples, 6 x 255 / 9 = 170.
  Mask m = polygon ({ { 0, 0 }, { 2, 0 }, { 1, 1 }, { 0, 1 } }, 3, 2, true);
  EXPECT_EQ (m.at (0, 0), 255);
  EXPECT_EQ (m.at (1, 0), 170);
  EXPECT_EQ (m.at (2, 0), 0);
  EXPECT_EQ (m.at (0, 1), 0);
}

TEST_F (SelectionMasks, PolygonFarOutsideIsClippedWithoutDisturbingRowsInside)
{
  const double inf = std::numeric_limits<double>::infinity ();
  Mask big = polygon ({ { -1e12, 2 }, { 1e12, 2 }, { 1e12, 4 }, { -1e12, 4 } }, 10, 6, false);
  for (int x = 0; x < 10; x++)
    {
      EXPECT_EQ (big.at (x, 1), 0);
      EXPECT_EQ (big.at (x, 2), 255);
      EXPECT_EQ (big.at (x, 3), 255);
      EXPECT_EQ (big.at (x, 4), 0);
    }
  // Tall edges far above and below the grid, and values that are no
  // numbers, neither hang nor crash.
  Mask tall = polygon ({ { 1, -1e12 }, { 5, 1e12 }, { 0, 3 } }, 10, 6, true);
  Mask odd = polygon ({ { NAN, 1 }, { inf, 2 }, { 3, -inf } }, 10, 6, true);
  EXPECT_NE (tall.channel, nullptr);
  EXPECT_NE (odd.channel, nullptr);
}

TEST_F (SelectionMasks, FreeSelectCombinesWithTheOperation)
{
  std::vector<FreeSelectPoint> pts = { { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 } };
  free_select (img_, 4, pts.data (), REPLACE, FALSE, FALSE, 0.0);
  EXPECT_EQ (vimage_mask_value (img_, 15, 15), 255);
  EXPECT_EQ (vimage_mask_value (img_, 25, 15), 0);

  std::vector<FreeSelectPoint> inner = { { 12, 12 }, { 14, 12 }, { 14, 14 }, { 12, 14 } };
  free_select (img_, 4, inner.data (), SUB, FALSE, FALSE, 0.0);
  EXPECT_EQ (vimage_mask_value (img_, 13, 13), 0);
  EXPECT_EQ (vimage_mask_value (img_, 15, 15), 255);

  // A click (fewer than three points) with REPLACE leaves no selection.
  free_select (img_, 1, pts.data (), REPLACE, FALSE, FALSE, 0.0);
  EXPECT_TRUE (vimage_mask_is_empty (img_));
}

// The seed colour's region in a naive flood, for comparison.
std::vector<guchar> naive_region (const std::vector<guchar> &src, int w, int h, int bytes,
                                  bool alpha, int x, int y, int threshold, bool aa)
{
  std::vector<guchar> out (size_t (w) * h);
  std::vector<guchar> seen (size_t (w) * h);
  const guchar *seed = &src[(size_t (y) * w + x) * bytes];
  std::vector<std::pair<int, int>> stack = { { x, y } };
  while (!stack.empty ())
    {
      auto [px, py] = stack.back ();
      stack.pop_back ();
      if (px < 0 || py < 0 || px >= w || py >= h || seen[size_t (py) * w + px])
        continue;
      seen[size_t (py) * w + px] = 1;
      int v = pixel_difference (seed, &src[(size_t (py) * w + px) * bytes], aa,
                                std::max (threshold, 1), bytes, alpha);
      if (!v)
        continue;
      out[size_t (py) * w + px] = guchar (v);
      stack.push_back ({ px + 1, py });
      stack.push_back ({ px - 1, py });
      stack.push_back ({ px, py + 1 });
      stack.push_back ({ px, py - 1 });
    }
  return out;
}

TEST_F (SelectionMasks, ContiguousRegionMatchesANaiveFloodAcrossTiles)
{
  std::mt19937 rng (7);
  const int types[] = { GRAY_IMAGE, GRAYA_IMAGE, RGB_IMAGE, RGBA_IMAGE };
  const int bases[] = { GRAY, GRAY, RGB, RGB };
  for (int t = 0; t < 4; t++)
    for (int round = 0; round < 3; round++)
      {
        const int w = 60 + int (rng () % 90), h = 50 + int (rng () % 90);
        VeskImage *img = image (w, h, bases[t]);
        VeskLayer *layer = add_layer (img, w, h, types[t], "l");
        const int bytes = D (layer)->bytes;
        // Few levels, so that regions are large and wind across tiles.
        std::vector<guchar> src (size_t (w) * h * bytes);
        for (auto &b : src)
          b = guchar ((rng () % 4) * 9);
        PixelRegion pr;
        pixel_region_init (&pr, D (layer)->tiles, 0, 0, w, h, TRUE);
        for (int y = 0; y < h; y++)
          pixel_region_set_row (&pr, 0, y, w, &src[size_t (y) * w * bytes]);

        const bool aa = round % 2;
        const int threshold = 9 + 3 * round;
        const int x = int (rng () % w), y = int (rng () % h);
        SCOPED_TRACE (testing::Message () << "type " << types[t] << " round " << round);
        Mask m (find_contiguous_region (img, D (layer), aa, threshold, x, y, FALSE));
        EXPECT_EQ (m.bytes (), naive_region (src, w, h, bytes, bytes % 2 == 0, x, y, threshold, aa));
      }
}

TEST_F (SelectionMasks, ContiguousRegionEdgeCases)
{
  VeskLayer *layer = add_layer (img_, 8, 4, RGBA_IMAGE, "l", { 100, 100, 100, 255 });
  fill_rect (D (layer), 4, 0, 1, 4, { 101, 100, 100, 255 });   // differs by 1
  fill_rect (D (layer), 6, 0, 2, 4, { 112, 100, 100, 255 });   // differs by 12

  // Threshold 0 acts as 1: a difference of 1 is still accepted.
  Mask t0 (find_contiguous_region (img_, D (layer), FALSE, 0, 0, 0, FALSE));
  EXPECT_EQ (t0.at (4, 0), 255);
  EXPECT_EQ (t0.at (5, 0), 255);
  EXPECT_EQ (t0.at (6, 0), 0);

  // With antialiasing and threshold 10 a difference of 12 gives
  // trunc ((1.5 - 1.2) x 512) = 153.
  Mask soft (find_contiguous_region (img_, D (layer), TRUE, 10, 0, 0, FALSE));
  EXPECT_EQ (soft.at (6, 2), 153);

  // Outside the drawable: empty.
  Mask outside (find_contiguous_region (img_, D (layer), FALSE, 10, 8, 0, FALSE));
  EXPECT_TRUE (channel_is_empty (outside.channel));

  // A transparent seed selects nothing; diagonal neighbours are not joined.
  VeskLayer *holes = add_layer (img_, 3, 3, RGBA_IMAGE, "h", { 0, 0, 0, 0 });
  fill_rect (D (holes), 0, 0, 1, 1, { 9, 9, 9, 255 });
  fill_rect (D (holes), 1, 1, 1, 1, { 9, 9, 9, 255 });
  Mask clear (find_contiguous_region (img_, D (holes), FALSE, 10, 2, 2, FALSE));
  EXPECT_TRUE (channel_is_empty (clear.channel));
  Mask corner (find_contiguous_region (img_, D (holes), FALSE, 10, 0, 0, FALSE));
  EXPECT_EQ (corner.at (0, 0), 255);
  EXPECT_EQ (corner.at (1, 1), 0);
}

TEST_F (SelectionMasks, FuzzySelectOnACompositeCombinesAtTheOrigin)
{
  VeskLayer *layer = add_layer (img_, 10, 10, RGB_IMAGE, "l", { 200, 0, 0 });
  layer_translate_no_undo (layer, 5, 5);
  // Sample merged: image coordinates, image-sized mask, no offset.
  fuzzy_mask = find_contiguous_region (img_, D (layer), FALSE, 15, 7, 7, TRUE);
  ASSERT_NE (fuzzy_mask, nullptr);
  EXPECT_EQ (D (fuzzy_mask)->width, 40);
  fuzzy_select (img_, nullptr, REPLACE, FALSE, 0.0);
  EXPECT_EQ (fuzzy_mask, nullptr);
  EXPECT_EQ (vimage_mask_value (img_, 5, 5), 255);
  EXPECT_EQ (vimage_mask_value (img_, 14, 14), 255);
  EXPECT_EQ (vimage_mask_value (img_, 4, 4), 0);

  // On the drawable the mask lands at the drawable's offsets.
  fuzzy_mask = find_contiguous_region (img_, D (layer), FALSE, 15, 0, 0, FALSE);
  EXPECT_EQ (D (fuzzy_mask)->width, 10);
  vimage_mask_clear (img_);
  fuzzy_select (img_, D (layer), ADD, FALSE, 0.0);
  EXPECT_EQ (vimage_mask_value (img_, 5, 5), 255);
  EXPECT_EQ (vimage_mask_value (img_, 15, 15), 0);
}

TEST_F (SelectionMasks, ByColourPixelValue)
{
  struct Case
  {
    int difference, threshold;
    bool aa;
    int expected;
  };
  const Case cases[] = {
    { 0, 0, false, 255 },  { 1, 0, false, 0 },   { 1, 0, true, 0 },    { 0, 0, true, 255 },
    { 20, 20, false, 255 }, { 21, 20, false, 0 }, { 20, 20, true, 255 }, { 25, 20, true, 128 },
    { 30, 20, true, 0 },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.difference << " " << c.threshold << " " << c.aa);
      const guchar col[3] = { 100, 100, 100 };
      const guchar px[4] = { 100, guchar (100 + c.difference), 100, 255 };
      EXPECT_EQ (by_color_select_pixel_value (col, px, c.aa, c.threshold, 3, FALSE), c.expected);
      // Alpha is not compared, and a transparent pixel never counts.
      EXPECT_EQ (by_color_select_pixel_value (col, px, c.aa, c.threshold, 4, TRUE), c.expected);
      const guchar clear[4] = { 100, 100, 100, 0 };
      EXPECT_EQ (by_color_select_pixel_value (col, clear, c.aa, c.threshold, 4, TRUE), 0);
    }
}

TEST_F (SelectionMasks, ByColourSelectsEveryMatchingPixelOfAnyKind)
{
  // Indexed pixels are compared by their colormap colour.
  VeskImage *indexed = image (6, 2, INDEXED);
  indexed->cmap[3] = 10;
  indexed->cmap[4] = 20;
  indexed->cmap[5] = 30;
  indexed->num_cols = 2;
  VeskLayer *layer = add_layer (indexed, 6, 2, INDEXED_IMAGE, "l", { 0 });
  fill_rect (D (layer), 2, 0, 2, 2, { 1 });
  const guchar col[4] = { 10, 20, 30, 99 };
  by_color_select (indexed, D (layer), col, 0, REPLACE, FALSE, FALSE, 0.0, FALSE);
  EXPECT_EQ (vimage_mask_value (indexed, 1, 0), 0);
  EXPECT_EQ (vimage_mask_value (indexed, 2, 0), 255);
  EXPECT_EQ (vimage_mask_value (indexed, 3, 1), 255);
  EXPECT_EQ (vimage_mask_value (indexed, 4, 1), 0);

  // Offsets place the mask; disconnected areas are all taken.
  VeskLayer *rgb = add_layer (img_, 10, 10, RGB_IMAGE, "r", { 5, 5, 5 });
  layer_translate_no_undo (rgb, 3, 4);
  fill_rect (D (rgb), 0, 0, 1, 1, { 200, 0, 0 });
  fill_rect (D (rgb), 9, 9, 1, 1, { 200, 0, 0 });
  const guchar red[3] = { 200, 0, 0 };
  by_color_select (img_, D (rgb), red, 10, REPLACE, FALSE, FALSE, 0.0, FALSE);
  EXPECT_EQ (vimage_mask_value (img_, 3, 4), 255);
  EXPECT_EQ (vimage_mask_value (img_, 12, 13), 255);
  EXPECT_EQ (vimage_mask_value (img_, 4, 4), 0);

  // Intersect keeps the common part only.
  by_color_select (img_, D (rgb), red, 10, INTERSECT, FALSE, FALSE, 0.0, FALSE);
  EXPECT_EQ (vimage_mask_value (img_, 3, 4), 255);
  by_color_select (img_, nullptr, red, 10, REPLACE, FALSE, FALSE, 0.0, FALSE);
  EXPECT_EQ (vimage_mask_value (img_, 3, 4), 255);   // no drawable: nothing
}
