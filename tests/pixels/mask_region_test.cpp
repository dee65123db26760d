// Mask blur, growing, shrinking, border rings and the distance map, on small
// fixtures and against plain per-pixel definitions, in tiled planes and in
// buffers.

#include "pixels/mask_region.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<guchar>;

// These tests compare the region operations on one-byte masks, and on the last byte of wider
// pixels, with slow per-pixel definitions or with values worked out by hand. A Mask puts the same
// fixture either in tiles or in a plain buffer, lends out a writable region over it, and reads the
// result back after the operation has worked in place. Blurring is checked against blur_pass run
// down and then across, growing and shrinking against morph, which shares compute_border with the
// code under test, so that table has a test of its own. Comparisons are exact, so rounding and the
// order of passes count.
class MaskRegionTest : public tile_test::TileStoreTest
{
};

// A mask held in a plane or a buffer, read back as a packed image.
struct Mask
{
  // Size in pixels, and bytes per pixel; the mask value sits in the last of those bytes.
  int w, h, bytes;
  bool tiled;
  // Set in the tiled case alone. In the other case the pixels live in `buffer` and this stays
  // null.
  TileManager *tm = nullptr;
  Bytes buffer;

  // Spreads one mask byte per pixel into pixels of `bytes_` bytes. With four bytes the leading
  // ones become 3, 20 and 37 and the fourth is the mask value, so an operation that touches the
  // wrong byte changes a known constant. `pixels` may hold at most w × h values, as `full` is
  // sized for that many.
  Mask (int w_, int h_, const Bytes &pixels, bool tiled_, int bytes_ = 1)
    : w (w_), h (h_), bytes (bytes_), tiled (tiled_)
  {
    Bytes full (size_t (w) * h * bytes);
    for (size_t i = 0; i < pixels.size (); i++)
      for (int b = 0; b < bytes; b++)
        full[i * bytes + b] = b == bytes - 1 ? pixels[i] : guchar (17 * b + 3);
    if (tiled)
      {
        tm = tile_manager_new (w, h, bytes);
        PixelRegion PR;
        pixel_region_init (&PR, tm, 0, 0, w, h, TRUE);
        for (int y = 0; y < h; y++)
          pixel_region_set_row (&PR, 0, y, w, full.data () + size_t (y) * w * bytes);
      }
    else
      buffer = full;
  }
  // Regions from region() look straight into `tm` or `buffer`, so the Mask has to outlive them.
  ~Mask () { tile_manager_destroy (tm); }

  // A writable region over the whole mask. What an operation writes through it lands in the Mask's
  // own storage, where pixels() finds it.
  PixelRegion region ()
  {
    PixelRegion PR;
    if (tiled)
      pixel_region_init (&PR, tm, 0, 0, w, h, TRUE);
    else
      pixel_region_init_data (&PR, buffer.data (), bytes, w * bytes, 0, 0, w, h);
    return PR;
  }

  // The last byte of every pixel; the others must be as they were made.
  Bytes pixels ()
  {
    Bytes full (size_t (w) * h * bytes);
    if (tiled)
      {
        // Opened for reading, unlike the region handed to the operation.
        PixelRegion PR;
        pixel_region_init (&PR, tm, 0, 0, w, h, FALSE);
        for (int y = 0; y < h; y++)
          pixel_region_get_row (&PR, 0, y, w, full.data () + size_t (y) * w * bytes, 1);
      }
    else
      full = buffer;
    Bytes out (size_t (w) * h);
    for (size_t i = 0; i < out.size (); i++)
      {
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this method has to
        // return one.
        for (int b = 0; b < bytes - 1; b++)
          EXPECT_EQ (full[i * bytes + b], guchar (17 * b + 3));
        out[i] = full[i * bytes + bytes - 1];
      }
    return out;
  }
};

Bytes noise_mask (int w, int h, unsigned seed)
{
  // The standard fixes the output of mt19937 for a given seed, so the noise is the same on every
  // platform. The cast below keeps the low eight bits of each number.
  std::mt19937 random (seed);
  Bytes m (size_t (w) * h);
  for (guchar &v : m)
    v = guchar (random ());
  return m;
}

// A disc and a bar of 255 on 0. At 150 × 90 the disc is centred on (60, 45) with a radius of about
// 32.9, and the bar fills columns 106 to 149 and rows 19 to 53. The bar runs into the right
// border, so the blur has to deal with a bright line end as well as a dark one.
Bytes shape_mask (int w, int h)
{
  Bytes m (size_t (w) * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      {
        double dx = x - w * 0.4, dy = y - h * 0.5;
        if (dx * dx + dy * dy < w * h * 0.08 || (x > w * 0.7 && y > h * 0.2 && y < h * 0.6))
          m[size_t (y) * w + x] = 255;
      }
  return m;
}

// One pass of the blur by its definition: every offset of the window
// weighed, the ends of the line standing for what lies beyond, ⌊sum/total⌋.
Bytes blur_pass (const Bytes &m, int w, int h, double radius, bool vertical)
{
  // A radius of 0 means no pass in this direction. Going on would give a sigma of 0 and no usable
  // curve.
  if (radius == 0)
    return m;
  // Chosen so that 255·exp(−r²/2σ²) is 1 at distance r, the last offset that still weighs
  // anything. For r = 3 sigma is about 0.90.
  const double sigma = std::sqrt (-(radius * radius) / (2.0 * std::log (1.0 / 255.0)));
  int length;
  std::vector<int> curve = make_curve (sigma, &length);
  // The divisor is the sum of the truncated integer weights, not of the ideal curve, so a constant
  // line keeps its value. For r = 3 it is 573, and a line of 5s gives 5·573/573 = 5.
  long total = 0;
  for (int c : curve)
    total += c;
  Bytes out (m.size ());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      {
        long sum = 0;
        // Offset k has its weight at index k + length, so the centre is curve[length].
        for (int k = -length; k <= length; k++)
          {
            // Offsets past the line's end repeat the end pixel, which keeps the total weight the
            // same at the border as in the middle. The other coordinate stays put.
            int sx = vertical ? x : std::clamp (x + k, 0, w - 1);
            int sy = vertical ? std::clamp (y + k, 0, h - 1) : y;
            sum += long (curve[k + length]) * m[size_t (sy) * w + sx];
          }
        // Integer division drops the fraction. The result can't exceed the largest input byte, so
        // it fits a guchar.
        out[size_t (y) * w + x] = guchar (sum / total);
      }
  return out;
}

TEST (MakeCurve, FallsToOneAtTheRadius)
{
  const double r = 3;
  int length;
  // The same sigma formula as in blur_pass. The weights are truncated: one step from the centre
  // gives 137.8, stored as 137, and two steps give 21.7, stored as 21.
  std::vector<int> curve = make_curve (std::sqrt (-(r * r) / (2.0 * std::log (1.0 / 255.0))), &length);
  ASSERT_EQ (length, 3);
  EXPECT_EQ (curve, (std::vector<int>{ 1, 21, 137, 255, 137, 21, 1 }));

  const guchar line[] = { 5, 5, 5, 9, 2, 2 };
  // Two ints per pixel: how many equal pixels follow, counting itself, then the value. The three
  // 5s become 3,5 2,5 1,5, so a reader can start at any pixel and know how far the run still goes.
  int runs[12];
  run_length_encode (line, runs, 6, 1);
  EXPECT_EQ (std::vector<int> (runs, runs + 12),
             (std::vector<int>{ 3, 5, 2, 5, 1, 5, 1, 9, 2, 2, 1, 2 }));
}

TEST_F (MaskRegionTest, BlurIsTheSeparableGaussian)
{
  struct BlurCase
  {
    const char *what;
    bool noise;
    double rx, ry;
    bool tiled;
    int bytes;
  };
  // A radius of 0 switches off one pass, and pixels of two and four bytes show that just the last
  // byte is blurred. The radii of 40 and 30 make windows of 81 and 61 pixels, so much of the 150 ×
  // 90 mask has the window hanging over a border.
  const BlurCase cases[] = {
    { "a shape, both ways, tiled", false, 4, 6, true, 1 },
    { "noise, both ways, tiled", true, 5, 3, true, 1 },
    { "noise, wide radius, in a buffer", true, 20, 20, false, 1 },
    { "vertical only", false, 0, 7, true, 1 },
    { "horizontal only, the last byte of two", true, 9, 0, false, 2 },
    { "a shape, wide radius, last byte of four", false, 40, 30, true, 4 },
  };
  const int w = 150, h = 90;
  for (const BlurCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      const Bytes source = c.noise ? noise_mask (w, h, 3) : shape_mask (w, h);
      Mask mask (w, h, source, c.tiled, c.bytes);
      PixelRegion PR = mask.region ();
      gaussian_blur_region (&PR, c.rx, c.ry);
      // Vertical first, then horizontal. Each pass rounds down to bytes before the next one
      // starts, so the opposite order could differ by a step here and there and fail the exact
      // comparison.
      const Bytes expected = blur_pass (blur_pass (source, w, h, c.ry, true), w, h, c.rx, false);
      ASSERT_EQ (mask.pixels (), expected);
    }
}

TEST (ComputeBorder, HalfHeightsOfTheEllipse)
{
  // One entry for each column from −2 to 2. An entry t means the column covers rows −t to t, so
  // the columns hold 3, 5, 5, 5 and 3 pixels, 21 together.
  int table[5];
  compute_border (table, 2, 2);
  EXPECT_EQ (std::vector<int> (table, table + 5), (std::vector<int>{ 1, 2, 2, 2, 1 }));
}

// Growing and shrinking by their definitions: the largest or smallest value
// within the ellipse.
Bytes morph (const Bytes &m, int w, int h, int xr, int yr, bool grow, bool edge_lock)
{
  // Column offset k runs from −xr to xr and finds its half height at table[xr + k].
  std::vector<int> table (size_t (2 * xr + 1));
  compute_border (table.data (), xr, yr);
  Bytes out (m.size ());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      {
        // The value that can't win: 0 for a maximum, 255 for a minimum.
        int best = grow ? 0 : 255;
        for (int k = -xr; k <= xr; k++)
          for (int d = -table[xr + k]; d <= table[xr + k]; d++)
            {
              int sx = x + k, sy = y + d;
              int v;
              // Beyond the left and right sides a locked edge leaves the sample out and an
              // unlocked one counts it as 0. A 0 can't raise a maximum, so the lock makes a
              // difference to shrinking alone.
              if (sx < 0 || sx >= w)
                {
                  if (edge_lock)
                    continue;
                  v = 0;
                }
              else if (sy < 0 || sy >= h)
                v = edge_lock ? m[size_t (std::clamp (sy, 0, h - 1)) * w + sx] : 0;
              else
                v = m[size_t (sy) * w + sx];
              // Above and below, the clamped sample is the border row of the same column. The span
              // of d is unbroken and includes 0, so that row has been covered anyway and the
              // repeat doesn't change the result.
              best = grow ? std::max (best, v) : std::min (best, v);
            }
        out[size_t (y) * w + x] = guchar (best);
      }
  return out;
}

TEST_F (MaskRegionTest, GrowingASinglePixel)
{
  Bytes source (7 * 7, 0);
  // The centre of the 7 × 7 mask. A radius of 2 reaches rows and columns 1 to 5 and leaves a frame
  // of one pixel that must stay 0.
  source[3 * 7 + 3] = 255;
  Mask mask (7, 7, source, false);
  PixelRegion PR = mask.region ();
  fatten_region (&PR, 2, 2);
  Bytes grown = mask.pixels ();
  // The whole ellipse for radii 2 and 2: 3 + 5 + 5 + 5 + 3. As the loop below accounts for all 21
  // in columns 1 to 5, columns 0 and 6 must be empty.
  EXPECT_EQ (std::count (grown.begin (), grown.end (), 255), 21);
  for (int x = 1; x <= 5; x++)
    {
      int in_column = 0;
      for (int y = 0; y < 7; y++)
        in_column += grown[size_t (y) * 7 + x] == 255;
      EXPECT_EQ (in_column, x == 1 || x == 5 ? 3 : 5) << x;
    }
}

TEST_F (MaskRegionTest, ShrinkingAFullMask)
{
  const int w = 20, h = 12;
  for (bool edge_lock : { false, true })
    {
      // A mask of 255 throughout, so zeros in the result can come from nowhere but beyond the
      // border.
      Mask mask (w, h, Bytes (size_t (w) * h, 255), true);
      PixelRegion PR = mask.region ();
      thin_region (&PR, 3, 2, edge_lock);
      Bytes out = mask.pixels ();
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          {
            // Unlocked, the outside counts as 0 and eats in by the radius: columns 0 to 2 and 17
            // to 19, rows 0, 1, 10 and 11. The 14 × 8 pixels in the middle survive. Locked,
            // nothing is lost.
            bool band = x < 3 || x >= w - 3 || y < 2 || y >= h - 2;
            ASSERT_EQ (out[size_t (y) * w + x], edge_lock || !band ? 255 : 0)
              << x << "," << y << " lock " << edge_lock;
          }
    }
}

TEST_F (MaskRegionTest, GrowAndShrinkByTheirDefinitions)
{
  const int w = 90, h = 70;
  const Bytes source = noise_mask (w, h, 8);
  struct MorphCase
  {
    int xr, yr;
    bool grow, lock, tiled;
  };
  // Fields are xr, yr, grow, lock, tiled. Growing has no lock argument, so its cases leave lock
  // false, where morph's zeros outside have no effect.
  const MorphCase cases[] = { { 1, 1, true, false, true }, { 4, 2, true, false, false },
                              { 2, 5, false, false, true }, { 3, 3, false, true, true },
                              { 7, 1, false, true, false } };
  for (const MorphCase &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.xr << "x" << c.yr << " grow " << c.grow << " lock "
                                        << c.lock);
      Mask mask (w, h, source, c.tiled);
      PixelRegion PR = mask.region ();
      if (c.grow)
        fatten_region (&PR, c.xr, c.yr);
      else
        thin_region (&PR, c.xr, c.yr, c.lock);
      ASSERT_EQ (mask.pixels (), morph (source, w, h, c.xr, c.yr, c.grow, c.lock));
    }

  // Radii wider than the mask itself, in one direction or both.
  const Bytes small = noise_mask (9, 7, 2);
  // On a 9 × 7 mask, 40 by 3 is too wide in x alone and 2 by 30 too tall in y alone. The others
  // exceed it both ways, up to 200 by 150, where the window covers the whole mask from any pixel.
  const MorphCase wide[] = { { 12, 10, true, false, false }, { 12, 10, false, false, false },
                             { 12, 10, false, true, false }, { 40, 3, true, false, false },
                             { 2, 30, false, true, false }, { 200, 150, false, false, false } };
  for (const MorphCase &c : wide)
    {
      SCOPED_TRACE (testing::Message () << c.xr << "x" << c.yr << " grow " << c.grow << " lock "
                                        << c.lock);
      Mask tiny (9, 7, small, false);
      PixelRegion TR = tiny.region ();
      if (c.grow)
        fatten_region (&TR, c.xr, c.yr);
      else
        thin_region (&TR, c.xr, c.yr, c.lock);
      EXPECT_EQ (tiny.pixels (), morph (small, 9, 7, c.xr, c.yr, c.grow, c.lock));
    }

  // The largest radius: every pixel sees the whole mask.
  const int huge = std::numeric_limits<int>::max ();
  // The expected values come straight from the mask here, since morph's 2 · xr + 1 would overflow
  // an int at this radius.
  const guchar low = *std::min_element (small.begin (), small.end ());
  const guchar high = *std::max_element (small.begin (), small.end ());
  for (int kind = 0; kind < 3; kind++)
    {
      Mask tiny (9, 7, small, false);
      PixelRegion TR = tiny.region ();
      if (kind == 0)
        fatten_region (&TR, huge, huge);
      else
        thin_region (&TR, huge, huge, kind == 2);
      // Kind 0 grows to the maximum. Kind 1 shrinks unlocked, so the zeros outside reach every
      // pixel. Kind 2 shrinks locked, which leaves just the mask's own values and so its minimum.
      const guchar expected = kind == 0 ? high : kind == 1 ? 0 : low;
      EXPECT_EQ (tiny.pixels (), Bytes (small.size (), expected)) << kind;
    }

  // A radius of 0 leaves the mask.
  Mask mask (w, h, source, false);
  PixelRegion PR = mask.region ();
  // One zero radius is enough: the 3 in the other direction has no effect either. Both calls work
  // on the same mask, so the single comparison below covers the two of them.
  fatten_region (&PR, 0, 3);
  thin_region (&PR, 3, 0, FALSE);
  EXPECT_EQ (mask.pixels (), source);
}

TEST (ComputeTransition, EdgesOfTheMiddleRow)
{
  const guchar above[] = { 255, 255, 255, 255 }, here[] = { 255, 255, 255, 100 },
               below[] = { 255, 255, 255, 255 };
  const guchar *rows[3] = { above, here, below };
  guchar out[4];
  // A pixel is marked when it is inside and a direct neighbour is outside. Here 100 counts as
  // outside, so pixel 2 is marked for its right neighbour and pixel 3 is not marked itself. Pixel
  // 0 stays 0, so the missing neighbour on its left doesn't count as outside.
  compute_transition (out, rows, 4);
  EXPECT_EQ (Bytes (out, out + 4), (Bytes{ 0, 0, 255, 0 }));

  // A single column looks only up and down.
  const guchar up[] = { 0 }, mid[] = { 200 }, down[] = { 255 };
  const guchar *column[3] = { up, mid, down };
  // 200 counts as inside and the 0 above it as outside, which makes it an edge. The row is one
  // pixel long, so just out[0] has a meaning afterwards.
  compute_transition (out, column, 1);
  EXPECT_EQ (out[0], 255);
}

TEST_F (MaskRegionTest, BorderRings)
{
  const int w = 12, h = 10;
  // 255 in columns 3 to 9 and rows 2 to 7, clear of all four borders, so its full outline can
  // show.
  Bytes rect (size_t (w) * h, 0);
  for (int y = 2; y < 8; y++)
    for (int x = 3; x < 10; x++)
      rect[size_t (y) * w + x] = 255;

  // Radii 1 and 1: the rectangle's outermost pixels.
  {
    Mask mask (w, h, rect, true);
    PixelRegion PR = mask.region ();
    border_region (&PR, 1, 1);
    Bytes out = mask.pixels ();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        {
          bool inside = x >= 3 && x < 10 && y >= 2 && y < 8;
          bool ring = inside && (x == 3 || x == 9 || y == 2 || y == 7);
          ASSERT_EQ (out[size_t (y) * w + x], ring ? 255 : 0) << x << "," << y;
        }
  }

  // Wider: the ring's density falls off with the distance from the edge.
  {
    // A 9 × 9 square in columns 3 to 11 and rows 2 to 10. Its centre is four pixels from the
    // nearest edge, out of reach for a radius of 2.
    const int ww = 14, wh = 13;
    Bytes big (size_t (ww) * wh, 0);
    for (int y = 2; y <= 10; y++)
      for (int x = 3; x <= 11; x++)
        big[size_t (y) * ww + x] = 255;
    Mask mask (ww, wh, big, false);
    PixelRegion PR = mask.region ();
    border_region (&PR, 2, 2);
    Bytes out = mask.pixels ();
    EXPECT_EQ (out[2 * ww + 3], 255);   // on the edge
    EXPECT_EQ (out[2 * ww + 2], 191);   // one column out: 255·(1 − 0.5/2)
    EXPECT_EQ (out[2 * ww + 1], 63);    // two out: 255·(1 − 1.5/2)
    EXPECT_EQ (out[2 * ww + 0], 0);     // beyond reach
    // The nearest ring pixels lie straight above and straight to the left, one step away, so the
    // density is that of one step and not that of the diagonal to the corner.
    EXPECT_EQ (out[3 * ww + 4], 191);   // one in from the corner
    EXPECT_EQ (out[6 * ww + 7], 0);     // four in from every edge
  }

  // A radius far beyond the region: every pixel is within reach of the
  // ring, at a density that has hardly begun to fall.
  {
    Mask mask (w, h, rect, false);
    PixelRegion PR = mask.region ();
    // By the same formula a step costs 255 · 0.5 / 2147483647, far less than one level, but
    // truncation still turns a value just under 255 into 254. The ring itself stays at 255.
    border_region (&PR, std::numeric_limits<int>::max (), std::numeric_limits<int>::max ());
    Bytes out = mask.pixels ();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        {
          bool inside = x >= 3 && x < 10 && y >= 2 && y < 8;
          bool ring = inside && (x == 3 || x == 9 || y == 2 || y == 7);
          ASSERT_EQ (out[size_t (y) * w + x], ring ? 255 : 254) << x << "," << y;
        }
  }

  // A mask whose region edge cuts through it has no ring there.
  {
    Mask mask (w, h, Bytes (size_t (w) * h, 255), true);
    PixelRegion PR = mask.region ();
    // No pixel here has an outside neighbour within the region, so there is no outline and the
    // whole mask becomes 0.
    border_region (&PR, 1, 1);
    EXPECT_EQ (mask.pixels (), Bytes (size_t (w) * h, 0));
  }

  // The capture has to be in place before the call whose message it looks for.
  vesk_test::LogCapture log;
  Mask mask (w, h, rect, false);
  PixelRegion PR = mask.region ();
  // A negative radius is reported and the mask is left as it was.
  border_region (&PR, -1, 2);
  EXPECT_TRUE (log.contains ("border_region: negative radius specified."));
  EXPECT_EQ (mask.pixels (), rect);
  // Unlike growing and shrinking, a radius of 0 doesn't leave the mask alone: a border without
  // width is empty, so all of it is cleared, even with 2 in the other direction.
  border_region (&PR, 0, 2);
  EXPECT_EQ (mask.pixels (), Bytes (size_t (w) * h, 0));
}

TEST_F (MaskRegionTest, ShapeburstOfSmallMasks)
{
  // Runs the distance map with source and destination both tiled or both in buffers, stores the
  // largest distance through `max` and returns the map in row order.
  auto run = [] (int w, int h, const Bytes &m, bool tiled, double *max) {
    Mask mask (w, h, m, tiled);
    PixelRegion src = mask.region ();
    // Starts at −1, no valid distance, so in the buffer case a pixel that was not written fails
    // the comparison.
    std::vector<float> dist (size_t (w) * h, -1.0f);
    // Four bytes per pixel, the room for one float.
    TileManager *dist_tm = tiled ? tile_manager_new (w, h, 4) : nullptr;
    PixelRegion dest;
    if (tiled)
      pixel_region_init (&dest, dist_tm, 0, 0, w, h, TRUE);
    else
      pixel_region_init_data (&dest, reinterpret_cast<guchar *> (dist.data ()), 4, w * 4, 0, 0, w, h);
    *max = shapeburst_region (&src, &dest);
    // Tiles don't keep the plane's rows in one piece, so the floats are copied back row by row
    // before the plane is destroyed.
    if (tiled)
      {
        PixelRegion back;
        pixel_region_init (&back, dist_tm, 0, 0, w, h, FALSE);
        for (int y = 0; y < h; y++)
          pixel_region_get_row (&back, 0, y, w, reinterpret_cast<guchar *> (dist.data () + y * w), 1);
        tile_manager_destroy (dist_tm);
      }
    return dist;
  };

  // The mask counts in 256ths, so 255 adds 0.99609375 and 128 exactly 0.5. These sums have exact
  // float values, which is why whole vectors can be compared with EXPECT_EQ.
  const float a = 1.0f, b = 1.0f + 255.0f / 256.0f, c = 2.0f + 255.0f / 256.0f;
  for (bool tiled : { false, true })
    {
      double max;
      // The map is not symmetric even for a uniform mask: the top left pixels get 1 and the right
      // and bottom ones nearly 2. The centre is the farthest from the outside and supplies the
      // maximum.
      EXPECT_EQ (run (3, 3, Bytes (9, 255), tiled, &max),
                 (std::vector<float>{ a, a, b, a, c, b, b, b, b }));
      EXPECT_FLOAT_EQ (float (max), c);

      // One row: a pixel counts one plus its fraction of the mask.
      EXPECT_EQ (run (3, 1, Bytes{ 255, 128, 255 }, tiled, &max),
                 (std::vector<float>{ b, 1.5f, b }));
    }
}

} // namespace
