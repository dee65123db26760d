// Mask outlines: pinned segment lists of small masks, and random masks
// checked against a plain model of the tracing and chaining rules (one
// that searches every segment for every step).

#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

using tile_test::TileStoreTest;

namespace {

// A mask of w × h mask values and the plane or buffer that holds it (in
// the last byte of each pixel; the other bytes hold noise).
struct Mask
{
  int w, h, bpp;
  // Row by row, one byte for each pixel, and 0 until a test sets it. The model reads these values
  // directly; planes and buffers get them only through build.
  std::vector<guchar> values;
  std::vector<guchar> pixels;
  // Owned by the mask: build destroys the previous plane and the destructor the last one. It is
  // null until the first build, so region may be called only after that.
  TileManager *tm = nullptr;

  Mask (int w_, int h_, int bpp_ = 1) : w (w_), h (h_), bpp (bpp_), values (size_t (w_) * h_) {}
  ~Mask ()
  {
    if (tm)
      tile_manager_destroy (tm);
  }
  guchar &at (int x, int y) { return values[size_t (y) * w + x]; }
  bool inside (int x, int y) const { return values[size_t (y) * w + x] >= 128; }

  // Copies values into pixels and into a new tile plane, so it has to run again after a change to
  // values. The old plane is destroyed then, and a region taken before a rebuild must be taken
  // anew.
  void build (unsigned noise_seed = 1)
  {
    std::mt19937 noise (noise_seed);
    pixels.resize (values.size () * bpp);
    for (size_t i = 0; i < values.size (); i++)
      {
        for (int b = 0; b < bpp - 1; b++)
          pixels[i * bpp + b] = guchar (noise ());
        // The mask value goes last: with bpp 4, pixel 2 has noise in bytes 8 to 10 and its value
        // in byte 11. A tracer that read another byte would follow the noise.
        pixels[i * bpp + bpp - 1] = values[i];
      }
    if (tm)
      tile_manager_destroy (tm);
    tm = tile_manager_new (w, h, bpp);
    PixelRegion pr;
    pixel_region_init (&pr, tm, 0, 0, w, h, TRUE);
    for (int y = 0; y < h; y++)
      pixel_region_set_row (&pr, 0, y, w, pixels.data () + size_t (y) * w * bpp);
  }

  PixelRegion region (int x, int y, int rw, int rh)
  {
    PixelRegion pr;
    pixel_region_init (&pr, tm, x, y, rw, rh, FALSE);
    return pr;
  }
  // The pointer is moved to pixel (x, y), and the same x and y are passed as the position, so
  // segments come out in mask coordinates like those from region. The stride stays that of the
  // whole mask. For w 130 and bpp 2, (3, 1) starts at byte (130 + 3) * 2 = 266.
  PixelRegion buffer_region (int x, int y, int rw, int rh)
  {
    PixelRegion pr;
    pixel_region_init_data (&pr, pixels.data () + (size_t (y) * w + x) * bpp, bpp, w * bpp,
                            x, y, rw, rh);
    return pr;
  }
};

using Segs = std::vector<BoundSeg>;

// Leaves out visited, which sort_boundary sets in its input and which says nothing about the
// outline.
std::tuple<int, int, int, int, int> key (const BoundSeg &s)
{
  return { s.x1, s.y1, s.x2, s.y2, s.open };
}

::testing::AssertionResult same_segments (const Segs &expected, const BoundSeg *got, int n)
{
  // Comparing the counts first keeps the loop within both arrays, and lets a null got pass when
  // nothing is expected. sort_boundary reports no length, so for its result callers pass the
  // length they expect.
  if (int (expected.size ()) != n)
    return ::testing::AssertionFailure () << "expected " << expected.size () << " segments, got " << n;
  for (int i = 0; i < n; i++)
    if (key (expected[size_t (i)]) != key (got[i]))
      {
        const BoundSeg &e = expected[size_t (i)];
        return ::testing::AssertionFailure ()
               << "segment " << i << ": expected (" << e.x1 << "," << e.y1 << ")-(" << e.x2
               << "," << e.y2 << ") open " << e.open << ", got (" << got[i].x1 << ","
               << got[i].y1 << ")-(" << got[i].x2 << "," << got[i].y2 << ") open " << got[i].open;
      }
  return ::testing::AssertionSuccess ();
}

// The tracing rules as plainly as they can be written: whole transition
// lists, every empty stretch tried against every inside stretch.
class ModelBoundary
{
public:
  // Does the whole trace and leaves the result in segs. Three transition lists slide down the
  // rows: an inside stretch of the current row gets a top edge where the row above is empty and a
  // bottom edge where the row below is. vert_ needs the extra entry because the last pixel's right
  // edge lies at rx + rw.
  ModelBoundary (const Mask &mask, int rx, int ry, int rw, int rh, BoundaryType type,
                 int x1, int y1, int x2, int y2)
    : m_ (mask), rx_ (rx), ry_ (ry), rw_ (rw), rh_ (rh), type_ (type),
      x1_ (x1), y1_ (y1), x2_ (x2), y2_ (y2), vert_ (size_t (rx + rw) + 1, -1)
  {
    int start = type == BOUNDARY_WITHIN_BOUNDS ? y1 : ry;
    int end = type == BOUNDARY_WITHIN_BOUNDS ? y2 : ry + rh;
    std::vector<int> prev = empty_segs (start - 1), cur = empty_segs (start);
    for (int y = start; y < end; y++)
      {
        std::vector<int> next = empty_segs (y + 1);
        // A list alternates between the starts of empty and inside stretches, so the inside ones
        // begin at odd indexes. A row with only pixel 3 inside gives 0, 3, 4, INT_MAX, and the
        // single pass at i = 1 takes 3 to 4.
        for (size_t i = 1; i + 1 < cur.size (); i += 2)
          {
            horiz_segs (cur[i], cur[i + 1], y, prev, 1);
            horiz_segs (cur[i], cur[i + 1], y + 1, next, 0);
          }
        prev = cur;
        cur = next;
      }
  }
  Segs segs;

private:
  std::vector<int> empty_segs (int y)
  {
    if (y < ry_ || y >= ry_ + rh_ || (type_ == BOUNDARY_WITHIN_BOUNDS && (y < y1_ || y >= y2_)))
      return { 0, INT_MAX };
    int start = type_ == BOUNDARY_WITHIN_BOUNDS ? x1_ : rx_;
    int end = type_ == BOUNDARY_WITHIN_BOUNDS ? x2_ : rx_ + rw_;
    // A cut2 of -1 makes the test x < cut2 fail for every column, so rows above or below the
    // rectangle are read whole.
    int cut2 = (type_ == BOUNDARY_IGNORE_BOUNDS && (y < y1_ || y >= y2_)) ? -1 : x2_;
    std::vector<int> list = { 0 };
    int last = -1, x = start;
    for (; x < end; x++)
      {
        int val = m_.inside (x, y) ? 1 : -1;
        if (type_ == BOUNDARY_IGNORE_BOUNDS && x >= x1_ && x < cut2)
          val = -1;
        if (val != last)
          list.push_back (x);
        last = val;
      }
    // An inside stretch that reaches the edge is closed there, with x equal to end. This keeps the
    // length of the list even, as the loops over pairs require.
    if (last > 0)
      list.push_back (x);
    list.push_back (INT_MAX);
    return list;
  }
  // Emits the parts of the stretch that lie against an empty one. The stretch 2 to 8 against the
  // list 0, 4, 6, INT_MAX gives 2 to 4 and 6 to 8; nothing comes from 4 to 6, where both rows are
  // inside.
  void horiz_segs (int start, int end, int y, const std::vector<int> &empty, int top)
  {
    for (size_t i = 0; i < empty.size (); i += 2)
      {
        int e_s = empty[i], e_e = empty[i + 1];
        if (e_s <= start && e_e >= end)
          horiz_seg (start, end, y, top);
        else if ((e_s > start && e_s < end) || (e_e < end && e_e > start))
          horiz_seg (std::max (e_s, start), std::min (e_e, end), y, top);
      }
  }
  // Each end of a horizontal edge starts a vertical line at its column or finishes the one waiting
  // there, so vertical segments come out just before the edge that closes them. For a pixel at (3,
  // 5) the top edge stores 5 for columns 3 and 4; the bottom edge at 6 then emits the left side
  // with open 1, the right side with open 0, and itself.
  void horiz_seg (int x1, int x2, int y, int open)
  {
    if (vert_[size_t (x1)] >= 0)
      {
        segs.push_back ({ x1, vert_[size_t (x1)], x1, y, !open, 0 });
        vert_[size_t (x1)] = -1;
      }
    else
      vert_[size_t (x1)] = y;
    if (vert_[size_t (x2)] >= 0)
      {
        segs.push_back ({ x2, vert_[size_t (x2)], x2, y, open, 0 });
        vert_[size_t (x2)] = -1;
      }
    else
      vert_[size_t (x2)] = y;
    segs.push_back ({ x1, y, x2, y, open, 0 });
  }

  const Mask &m_;
  int rx_, ry_, rw_, rh_;
  BoundaryType type_;
  int x1_, y1_, x2_, y2_;
  std::vector<int> vert_;
};

// The chaining rule with a search of the whole array at every step.
Segs model_sort (Segs segs, int *groups)
{
  Segs out;
  *groups = 0;
  // Either end may touch the point, and the lowest index wins. Where two outlines meet at a
  // corner, four segments share it and this choice decides which way the chain turns.
  auto find = [&] (int x, int y) {
    for (size_t i = 0; i < segs.size (); i++)
      if (!segs[i].visited && ((segs[i].x1 == x && segs[i].y1 == y) || (segs[i].x2 == x && segs[i].y2 == y)))
        return int (i);
    return -1;
  };
  for (;;)
    {
      size_t first = 0;
      while (first < segs.size () && segs[first].visited)
        first++;
      if (first == segs.size ())
        break;
      BoundSeg &s = segs[first];
      out.push_back (s);
      // Marked before the search starts, since its own end lies at (x, y) and find would return it
      // again.
      s.visited = 1;
      int x = s.x2, y = s.y2;
      // The walk stops when no unused segment touches the current end, not on coming back to the
      // start. A chain that returns to a corner shared with another outline therefore runs on into
      // that one, within the same group.
      for (int i; (i = find (x, y)) != -1;)
        {
          BoundSeg &n = segs[size_t (i)];
          if (n.x1 == x && n.y1 == y)
            {
              out.push_back ({ n.x1, n.y1, n.x2, n.y2, n.open, 0 });
              x = n.x2, y = n.y2;
            }
          else
            {
              out.push_back ({ n.x2, n.y2, n.x1, n.y1, n.open, 0 });
              x = n.x1, y = n.y1;
            }
          n.visited = 1;
        }
      ++*groups;
      // Each group ends with a marker, so the result holds one entry for every segment plus one
      // for every group.
      out.push_back ({ -1, -1, -1, -1, 0, 0 });
    }
  return out;
}

class BoundaryTest : public TileStoreTest
{
};

TEST_F (BoundaryTest, SinglePixelGivesFourSegmentsAndOneGroup)
{
  Mask mask (10, 10);
  mask.at (3, 5) = 255;
  mask.build ();
  PixelRegion pr = mask.region (0, 0, 10, 10);
  int n = -1;
  BoundSeg *segs = find_mask_boundary (&pr, &n, BOUNDARY_WITHIN_BOUNDS, 0, 0, 10, 10);
  EXPECT_TRUE (same_segments ({ { 3, 5, 4, 5, 1, 0 }, { 3, 5, 3, 6, 1, 0 },
                                { 4, 5, 4, 6, 0, 0 }, { 3, 6, 4, 6, 0, 0 } }, segs, n));

  int groups = -1;
  BoundSeg *sorted = sort_boundary (segs, n, &groups);
  EXPECT_EQ (groups, 1);
  // The chain enters the last two sides at their far ends, (4, 6) and (3, 6), so they are reversed
  // against the traced list. The fifth entry is the end marker.
  EXPECT_TRUE (same_segments ({ { 3, 5, 4, 5, 1, 0 }, { 4, 5, 4, 6, 0, 0 }, { 4, 6, 3, 6, 0, 0 },
                                { 3, 6, 3, 5, 1, 0 }, { -1, -1, -1, -1, 0, 0 } }, sorted, 5));
  g_free (segs);
  g_free (sorted);
}

TEST_F (BoundaryTest, NothingInsideGivesNone)
{
  Mask mask (70, 70);
  for (guchar &v : mask.values)
    v = 127;
  mask.build ();
  PixelRegion pr = mask.region (0, 0, 70, 70);
  int n = -1;
  EXPECT_EQ (find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 0, 0, 0, 0), nullptr);
  EXPECT_EQ (n, 0);
  int groups = -1;
  EXPECT_EQ (sort_boundary (nullptr, 0, &groups), nullptr);
  EXPECT_EQ (groups, 0);

  mask.at (69, 69) = 128;
  mask.build ();
  pr = mask.region (0, 0, 70, 70);
  BoundSeg *segs = find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 0, 0, 0, 0);
  EXPECT_EQ (n, 4);
  g_free (segs);
}

TEST_F (BoundaryTest, IgnoredRectangleCutsAHole)
{
  Mask mask (100, 80);
  for (guchar &v : mask.values)
    v = 255;
  mask.build ();
  PixelRegion pr = mask.region (0, 0, 100, 80);
  int n = -1, groups = -1;

  // Covering everything leaves nothing.
  EXPECT_EQ (find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 0, 0, 100, 80), nullptr);

  // A hole across the tile corner at (64, 64): the outer outline and the
  // hole's, as two closed groups of four sides each.
  BoundSeg *segs = find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 60, 50, 70, 70);
  ASSERT_EQ (n, 8);
  vesk_test::LogCapture log;
  BoundSeg *sorted = sort_boundary (segs, n, &groups);
  EXPECT_EQ (groups, 2);
  // The hole's sides carry the opposite flags of the outer ones: its top edge is the bottom of the
  // stretch above it, hence open 0 where the outline's top has 1.
  EXPECT_TRUE (same_segments ({ { 0, 0, 100, 0, 1, 0 }, { 100, 0, 100, 80, 0, 0 },
                                { 100, 80, 0, 80, 0, 0 }, { 0, 80, 0, 0, 1, 0 },
                                { -1, -1, -1, -1, 0, 0 },
                                { 60, 50, 70, 50, 0, 0 }, { 70, 50, 70, 70, 1, 0 },
                                { 70, 70, 60, 70, 1, 0 }, { 60, 70, 60, 50, 0, 0 },
                                { -1, -1, -1, -1, 0, 0 } }, sorted, 10));
  EXPECT_TRUE (log.messages ().empty ());
  g_free (segs);
  g_free (sorted);

  // Only the rectangle traced: its own outline.
  segs = find_mask_boundary (&pr, &n, BOUNDARY_WITHIN_BOUNDS, 60, 50, 70, 70);
  EXPECT_TRUE (same_segments ({ { 60, 50, 70, 50, 1, 0 }, { 60, 50, 60, 70, 1, 0 },
                                { 70, 50, 70, 70, 0, 0 }, { 60, 70, 70, 70, 0, 0 } }, segs, n));
  g_free (segs);
}

TEST_F (BoundaryTest, OpenGroupIsReportedAndKept)
{
  BoundSeg segs[] = { { 0, 0, 5, 0, 1, 0 }, { 5, 0, 5, 3, 0, 0 } };
  vesk_test::LogCapture log;
  int groups = 0;
  BoundSeg *sorted = sort_boundary (segs, 2, &groups);
  EXPECT_TRUE (log.contains ("sort_boundary(): Unconnected boundary group!"));
  EXPECT_EQ (groups, 1);
  EXPECT_TRUE (same_segments ({ { 0, 0, 5, 0, 1, 0 }, { 5, 0, 5, 3, 0, 0 },
                                { -1, -1, -1, -1, 0, 0 } }, sorted, 3));
  // sort_boundary marks the segments of the array it is given, so that array changes even though
  // the result is a separate one.
  EXPECT_TRUE (segs[0].visited && segs[1].visited);
  g_free (sorted);
}

struct RandomCase
{
  int w, h, bpp;
  int rx, ry, rw, rh;     // the region
  double density;         // of the noise
  int blobs;              // random filled rectangles
};

// Whole masks and sub-regions crossing tile edges, noise and blobs, every
// pixel size, both boundary types with rectangles inside, across and
// outside the region: segments and their chaining as the plain model has
// them, and the same from a buffer region.
TEST_F (BoundaryTest, RandomMasksMatchThePlainRules)
{
  // The offsets leave thin strips in a further tile: 65 columns from column 1 end at column 65,
  // which takes just two columns beyond the tile edge at 64.
  const RandomCase cases[] = {
    { 150, 130, 1, 0, 0, 150, 130, 0.5, 0 },
    { 150, 130, 1, 0, 0, 150, 130, 0.02, 6 },
    { 200, 140, 1, 5, 60, 130, 70, 0.1, 10 },
    { 130, 70, 2, 3, 1, 120, 66, 0.3, 4 },
    { 130, 70, 4, 0, 0, 130, 70, 0.05, 8 },
    { 66, 66, 3, 1, 1, 65, 65, 0.6, 2 },
    { 1, 90, 1, 0, 0, 1, 90, 0.5, 0 },
    { 90, 1, 4, 0, 0, 90, 1, 0.5, 0 },
  };
  // One generator with a fixed seed serves all cases, so a failure repeats exactly, but an added
  // draw or case shifts all the data after it.
  std::mt19937 rng (4110);
  for (const RandomCase &c : cases)
    for (int round = 0; round < 3; round++)
      {
        Mask mask (c.w, c.h, c.bpp);
        std::bernoulli_distribution on (c.density);
        for (guchar &v : mask.values)
          v = on (rng) ? guchar (128 + rng () % 128) : guchar (rng () % 128);
        for (int b = 0; b < c.blobs; b++)
          {
            int bx = int (rng () % c.w), by = int (rng () % c.h);
            int bw = 1 + int (rng () % 40), bh = 1 + int (rng () % 40);
            // Every third blob has the value 0 and cuts into what the noise and earlier blobs set,
            // giving holes and notches.
            guchar v = (b % 3 == 2) ? 0 : 200;
            for (int y = by; y < std::min (by + bh, c.h); y++)
              for (int x = bx; x < std::min (bx + bw, c.w); x++)
                mask.at (x, y) = v;
          }
        mask.build (unsigned (round + 1));

        for (BoundaryType type : { BOUNDARY_WITHIN_BOUNDS, BOUNDARY_IGNORE_BOUNDS })
          {
            // Within bounds the model reads the rectangle directly, so it
            // stays inside the region there.
            int x1 = c.rx + int (rng () % (c.rw + 1)), x2 = c.rx + int (rng () % (c.rw + 1));
            int y1 = c.ry + int (rng () % (c.rh + 1)), y2 = c.ry + int (rng () % (c.rh + 1));
            if (x1 > x2)
              std::swap (x1, x2);
            if (y1 > y2)
              std::swap (y1, y2);
            // Round 0 traces the whole region: within bounds the rectangle is the region itself,
            // otherwise its width is made 0.
            if (round == 0)
              {
                x1 = c.rx, y1 = c.ry, x2 = c.rx + c.rw, y2 = c.ry + c.rh;
                if (type == BOUNDARY_IGNORE_BOUNDS)
                  x2 = x1;   // nothing cut out
              }
            SCOPED_TRACE (::testing::Message () << c.w << "x" << c.h << " bpp " << c.bpp
                          << " type " << type << " round " << round << " rect " << x1 << ","
                          << y1 << "-" << x2 << "," << y2);

            ModelBoundary model (mask, c.rx, c.ry, c.rw, c.rh, type, x1, y1, x2, y2);
            PixelRegion pr = mask.region (c.rx, c.ry, c.rw, c.rh);
            int n = -1;
            BoundSeg *segs = find_mask_boundary (&pr, &n, type, x1, y1, x2, y2);
            ASSERT_TRUE (same_segments (model.segs, segs, n));

            PixelRegion buf = mask.buffer_region (c.rx, c.ry, c.rw, c.rh);
            int nb = -1;
            BoundSeg *from_buffer = find_mask_boundary (&buf, &nb, type, x1, y1, x2, y2);
            ASSERT_TRUE (same_segments (model.segs, from_buffer, nb));
            g_free (from_buffer);

            int model_groups = 0, groups = -1;
            Segs model_sorted = model_sort (model.segs, &model_groups);
            vesk_test::LogCapture log;
            BoundSeg *sorted = sort_boundary (segs, n, &groups);
            EXPECT_EQ (groups, model_groups);
            EXPECT_TRUE (same_segments (model_sorted, sorted, int (model_sorted.size ())));
            EXPECT_TRUE (log.messages ().empty ()) << log.messages ().front ();
            g_free (segs);
            g_free (sorted);
          }
      }
}

} // namespace
