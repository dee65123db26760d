// Pixel regions: lockstep walks over tiled planes and buffers, and the row
// and column copies.

#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>

using tile_test::pattern_byte;
using tile_test::TileStoreTest;

namespace {

// Regions over tiles and buffers are stepped together, and each portion must be the largest
// rectangle that crosses no tile boundary in any of them. The expected cuts are worked out
// independently, and check_walk compares the portions with them while it copies one region into a
// destination plane that is checked in full afterwards. Each plane carries a pattern made from its
// own seed, so a wrong offset or a mixed-up region shows in the bytes. A walk starts with
// pixel_regions_register and goes on with pixel_regions_process until that gives null, or ends
// early with pixel_regions_process_stop, which has to release the tile locks.
class PixelRegionTest : public TileStoreTest
{
};

struct RegionSpec
{
  bool tiled;
  int bpp;
  int x, y;                  // the rectangle's origin in its plane or buffer
  // For a buffer the plane width also sets the row stride, so a rectangle can be narrower than its
  // rows.
  int plane_w, plane_h;
};

struct WalkCase
{
  // Size of the walked rectangle, shared by all regions; the origins may differ.
  int w, h;
  std::vector<RegionSpec> regions;
};

// Where portions must be cut along one axis: the rectangle's ends and every
// tile boundary of a tiled region.
std::vector<int> expected_cuts (int size, const std::vector<RegionSpec> &regions, bool along_x)
{
  // A set sorts the cuts and merges boundaries that fall in the same place for two regions, which
  // must give one cut and not an empty portion.
  std::set<int> cuts = { 0, size };
  for (const RegionSpec &r : regions)
    if (r.tiled)
      {
        const int origin = along_x ? r.x : r.y;
        // Starts at the first boundary past the origin. Origin 10 gives 64, a cut at 54. Origin 64
        // gives 128, because a rectangle that starts on a boundary needs no cut there.
        for (int edge = (origin / 64 + 1) * 64; edge - origin < size; edge += 64)
          cuts.insert (edge - origin);
      }
  return std::vector<int> (cuts.begin (), cuts.end ());
}

// One region of a walk case with what it looks at: a plane or a buffer
// holding the pattern of its own seed.
struct RegionUnderTest
{
  RegionSpec spec;
  int seed;
  TileManager *tm = nullptr;
  std::vector<guchar> buffer;
  PixelRegion region;

  RegionUnderTest (const RegionSpec &s, int seed_, int w, int h) : spec (s), seed (seed_)
  {
    if (spec.tiled)
      {
        tm = tile_manager_new (spec.plane_w, spec.plane_h, spec.bpp);
        tile_test::fill_plane (tm, seed);
        pixel_region_init (&region, tm, spec.x, spec.y, w, h, FALSE);
      }
    else
      {
        buffer.resize (size_t (spec.plane_w) * spec.plane_h * spec.bpp);
        for (int y = 0; y < spec.plane_h; y++)
          for (int x = 0; x < spec.plane_w; x++)
            for (int b = 0; b < spec.bpp; b++)
              buffer[(size_t (y) * spec.plane_w + x) * spec.bpp + b] = pattern_byte (seed, x, y, b);
        // The data pointer goes to the rectangle's first pixel, not to the start of the buffer,
        // while the stride stays that of the full buffer row.
        pixel_region_init_data (&region,
                                buffer.data () + (size_t (spec.y) * spec.plane_w + spec.x) * spec.bpp,
                                spec.bpp, spec.plane_w * spec.bpp, spec.x, spec.y, w, h);
      }
  }
  ~RegionUnderTest () { tile_manager_destroy (tm); }

  // Whether the portion's pixel (i, j) is the right one.
  bool shows (int i, int j, int px, int py) const
  {
    // During a walk `data` points at the current portion's first pixel, so i and j count from
    // there, and px and py add the portion's offset within the rectangle.
    const guchar *pixel = region.data + j * region.rowstride + i * region.bytes;
    for (int b = 0; b < spec.bpp; b++)
      if (pixel[b] != pattern_byte (seed, spec.x + px + i, spec.y + py + j, b))
        return false;
    return true;
  }
};

// Walks a case, checking every portion against the cuts and every region's
// view of it, and copies region 0's first byte into a 1-byte destination
// plane registered last; answers the portions walked.
void check_walk (const WalkCase &c)
{
  // Held by pointer, so that the vector can grow without copying a region or its plane handle.
  // Region i gets seed i + 1, which makes 1 the seed of the region that is copied.
  std::vector<std::unique_ptr<RegionUnderTest>> regions;
  for (size_t i = 0; i < c.regions.size (); i++)
    regions.push_back (std::make_unique<RegionUnderTest> (c.regions[i], int (i) + 1, c.w, c.h));

  // The destination sits at an offset of its own in a plane of its own.
  const int dx = 37, dy = 5;
  // Leaves 37 columns and 5 rows before the rectangle and 3 columns and 70 rows after it. These
  // keep the pattern of seed 9 and show any write outside the rectangle.
  TileManager *dst_tm = tile_manager_new (c.w + dx + 3, c.h + dy + 70, 1);
  tile_test::fill_plane (dst_tm, 9);
  PixelRegion dst;
  pixel_region_init (&dst, dst_tm, dx, dy, c.w, c.h, TRUE);

  std::vector<RegionSpec> all = c.regions;
  // The destination cuts the walk too. At x = 37 its first boundaries come 27 and 91 pixels into
  // the rectangle. The plane size plays no part in the cuts and is left 0.
  all.push_back (RegionSpec{ true, 1, dx, dy, 0, 0 });
  const std::vector<int> xcuts = expected_cuts (c.w, all, true);
  const std::vector<int> ycuts = expected_cuts (c.h, all, false);

  // Room for three regions and the destination, so a case may list three at most. Places past the
  // count `n` stay null.
  PixelRegion *r[4] = { nullptr, nullptr, nullptr, nullptr };
  for (size_t i = 0; i < regions.size (); i++)
    r[i] = &regions[i]->region;
  r[regions.size ()] = &dst;
  const int n = int (regions.size ()) + 1;

  size_t portion = 0;
  const size_t columns = xcuts.size () - 1;
  for (PixelRegionIterator *pr = pixel_regions_register (n, r[0], r[1], r[2], r[3]); pr;
       pr = pixel_regions_process (pr), portion++)
    {
      // Comes before the lookups below, which would read past the end of the cuts if the walk gave
      // too many portions.
      ASSERT_LT (portion, columns * (ycuts.size () - 1));
      // Portions go left to right, then down. With five columns, portion 7 is column 2 of row 1.
      const int px = xcuts[portion % columns], py = ycuts[portion / columns];
      const int pw = xcuts[portion % columns + 1] - px, ph = ycuts[portion / columns + 1] - py;
      for (auto &u : regions)
        {
          const PixelRegion &R = u->region;
          ASSERT_EQ (R.w, pw) << "portion " << portion;
          ASSERT_EQ (R.h, ph) << "portion " << portion;
          ASSERT_EQ (R.x, u->spec.x + px);
          ASSERT_EQ (R.y, u->spec.y + py);
          // The first and last pixel are enough to show a wrong offset or stride. Region 0 is
          // compared in full through the copy.
          ASSERT_TRUE (u->shows (0, 0, px, py)) << "portion " << portion;
          ASSERT_TRUE (u->shows (pw - 1, ph - 1, px, py)) << "portion " << portion;
          if (u->spec.tiled)
            {
              // Tiles at the right edge of a plane are narrower, so the stride has to come from
              // the current tile and can change from portion to portion.
              ASSERT_EQ (R.rowstride, tile_ewidth (R.curtile) * R.bytes);
              ASSERT_LE (R.offx + pw, tile_ewidth (R.curtile));
              ASSERT_LE (R.offy + ph, tile_eheight (R.curtile));
            }
        }
      const PixelRegion &src = regions[0]->region;
      // Reads with the source's stride and pixel size and writes with the destination's. The two
      // agree just in the portion's size.
      for (int j = 0; j < ph; j++)
        for (int i = 0; i < pw; i++)
          dst.data[j * dst.rowstride + i] = src.data[j * src.rowstride + i * src.bytes];
    }
  // The check inside the loop catches too many portions, this one too few.
  EXPECT_EQ (portion, columns * (ycuts.size () - 1));

  const RegionSpec &s0 = c.regions[0];
  // Goes over the whole plane, not just the rectangle, so the surroundings are compared as well.
  for (int y = 0; y < tile_manager_height (dst_tm); y++)
    for (int x = 0; x < tile_manager_width (dst_tm); x++)
      {
        const bool inside = x >= dx && x < dx + c.w && y >= dy && y < dy + c.h;
        const guchar want = inside ? pattern_byte (1, s0.x + x - dx, s0.y + y - dy, 0)
                                   : pattern_byte (9, x, y, 0);
        ASSERT_EQ (tile_test::pixel_at (dst_tm, x, y)[0], want) << "at " << x << ", " << y;
      }
  tile_manager_destroy (dst_tm);
}

TEST_F (PixelRegionTest, LockstepWalksCutAtEveryTileEdge)
{
  // The destination at (37, 5) is added to each case. In the first one the cuts along x come at
  // 27, 54, 58 and 91: the two sources give 54 and 58, the destination the others.
  const WalkCase cases[] = {
    // Source tile edge at 64, then the destination's at 128.
    { 100, 1, { { true, 4, 10, 0, 200, 1 }, { true, 4, 70, 0, 200, 1 } } },
    // Aligned planes with edge tiles, four regions, a buffer among them.
    { 130, 70, { { true, 3, 0, 0, 130, 70 }, { false, 2, 5, 9, 140, 80 },
                 { true, 1, 64, 64, 194, 134 } } },
    // Portions of one pixel at the tile edges.
    { 3, 3, { { true, 4, 63, 63, 70, 70 }, { true, 2, 62, 64, 80, 70 },
              { true, 1, 64, 62, 70, 70 } } },
    // Buffers alone: only the destination's tiles cut.
    { 150, 20, { { false, 4, 0, 0, 150, 20 }, { false, 1, 3, 4, 160, 30 } } },
  };
  for (const WalkCase &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.w << "x" << c.h);
      check_walk (c);
    }
}

TEST_F (PixelRegionTest, SeededWalksAtRandomOffsetsAndSizes)
{
  std::mt19937 rng (20240611);
  auto pick = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
  for (int round = 0; round < 60; round++)
    {
      // Values in braces are drawn from left to right by the rules of the language. As plain
      // function arguments their order would be open, and so would the case that a seed stands
      // for.
      WalkCase c{ pick (1, 200), pick (1, 140), {} };
      const int n = pick (1, 3);
      for (int i = 0; i < n; i++)
        {
          // Three in four regions are tiled. The plane size has to wait for the next two lines, as
          // it depends on the origin drawn here.
          RegionSpec s{ pick (0, 3) != 0, pick (1, 4), pick (0, 150), pick (0, 150), 0, 0 };
          // The plane must hold the rectangle, or registering would be refused. The extra 0 to 70
          // pixels decide whether the last tile is short.
          s.plane_w = s.x + c.w + pick (0, 70);
          s.plane_h = s.y + c.h + pick (0, 70);
          c.regions.push_back (s);
        }
      SCOPED_TRACE (testing::Message () << "round " << round);
      check_walk (c);
      // A failed ASSERT leaves check_walk alone, not this test, so the loop has to ask in order to
      // stop at the first bad round.
      if (HasFatalFailure ())
        return;
    }
}

TEST_F (PixelRegionTest, ARegionRegisteredTwiceIsSteppedAndLockedOnce)
{
  TileManager *tm = tile_manager_new (150, 70, 2);
  tile_test::fill_plane (tm, 4);
  PixelRegion region;
  pixel_region_init (&region, tm, 20, 10, 120, 60, FALSE);
  const int balance = tile_lock_balance ();
  std::vector<std::pair<int, int>> seen;
  for (PixelRegionIterator *pr = pixel_regions_register (2, &region, &region); pr;
       pr = pixel_regions_process (pr))
    {
      // Noted once per portion: had the region been stepped for both of its places, every other
      // portion would be missing here.
      seen.emplace_back (region.x, region.y);
      // One lock more than before the walk, not two, and the tile's own count below agrees.
      EXPECT_EQ (tile_lock_balance (), balance + 1);
      EXPECT_EQ (region.curtile->ref_count, 1);
    }
  // From x = 20 the boundaries at 64 and 128 lie before the end at 140, and from y = 10 the one at
  // 64 before 70: three columns by two rows.
  const std::vector<std::pair<int, int>> expected
    = { { 20, 10 }, { 64, 10 }, { 128, 10 }, { 20, 64 }, { 64, 64 }, { 128, 64 } };
  EXPECT_EQ (seen, expected);
  tile_manager_destroy (tm);
}

TEST_F (PixelRegionTest, WritingForgetsRowHintsAfterEveryPortion)
{
  // The destination's second portion lies in the tile of its first.
  TileManager *src_tm = tile_manager_new (200, 64, 4);
  TileManager *dst_tm = tile_manager_new (200, 64, 4);
  tile_test::fill_plane (src_tm, 1);
  PixelRegion src, dst;
  // The source is cut 54 pixels in and the destination, which starts at 70, 58 pixels in. Portions
  // are 54, 4 and 42 wide, and the first two fall in the destination tile of columns 64 to 127.
  pixel_region_init (&src, src_tm, 10, 0, 100, 64, FALSE);
  pixel_region_init (&dst, dst_tm, 70, 0, 100, 64, TRUE);
  int portion = 0;
  for (PixelRegionIterator *pr = pixel_regions_register (2, &src, &dst); pr;
       pr = pixel_regions_process (pr), portion++)
    {
      // The first portion has set the hint on this same tile. Staying in the tile must not keep
      // it, since the pixels written since may not fit it.
      if (portion == 1)
        {
          EXPECT_EQ (tile_get_rowhint (dst.curtile, 0), ROW_HINT_UNKNOWN);
        }
      tile_set_rowhint (dst.curtile, 0, ROW_HINT_OPAQUE);
    }
  EXPECT_EQ (portion, 3);
  // Tile 1 holds the first two portions. The hint set during the second one has to be gone as
  // well, though the walk then left for another tile.
  EXPECT_EQ (tile_get_rowhint (tile_manager_get (dst_tm, 1, FALSE, FALSE), 0), ROW_HINT_UNKNOWN);
  tile_manager_destroy (src_tm);
  tile_manager_destroy (dst_tm);
}

TEST_F (PixelRegionTest, StoppingEarlyReleasesTheDirtyTile)
{
  TileManager *tm = tile_manager_new (128, 128, 4);
  PixelRegion region;
  pixel_region_init (&region, tm, 0, 0, 128, 128, TRUE);
  const int balance = tile_lock_balance ();
  PixelRegionIterator *pr = pixel_regions_register (1, &region);
  ASSERT_NE (pr, nullptr);
  // Kept aside, as stopping sets region.curtile to null and the tile is examined after that.
  Tile *tile = region.curtile;
  tile_set_rowhint (tile, 5, ROW_HINT_TRANSPARENT);
  // Has to do what finishing a portion does: give up the lock, mark the tile as changed and drop
  // its row hints, even though the rest of the plane is not visited.
  EXPECT_EQ (pixel_regions_process_stop (pr), nullptr);
  EXPECT_EQ (tile_lock_balance (), balance);
  EXPECT_EQ (region.curtile, nullptr);
  EXPECT_EQ (tile->ref_count, 0);
  EXPECT_EQ (tile->write_count, 0);
  EXPECT_TRUE (tile->dirty);
  EXPECT_EQ (tile_get_rowhint (tile, 5), ROW_HINT_UNKNOWN);
  tile_manager_destroy (tm);
}

TEST_F (PixelRegionTest, NothingToWalk)
{
  TileManager *tm = tile_manager_new (100, 100, 1);
  PixelRegion region;
  // A width of 0 is no error. There is just nothing to walk, as with no regions at all or with
  // nulls alone below.
  pixel_region_init (&region, tm, 0, 0, 0, 10, FALSE);
  EXPECT_EQ (pixel_regions_register (1, &region), nullptr);
  EXPECT_EQ (pixel_regions_register (0, &region), nullptr);
  EXPECT_EQ (pixel_regions_register (2, nullptr, nullptr), nullptr);

  vesk_test::LogCapture log;
  // Columns 50 to 100 of a plane whose last column is 99, so one too many.
  pixel_region_init (&region, tm, 50, 50, 51, 10, FALSE);
  EXPECT_EQ (pixel_regions_register (1, &region), nullptr) << "a rectangle past the plane";
  EXPECT_TRUE (log.contains ("assertion `"));
  // Emptied so that the message of the first refusal can't pass for that of the second.
  log.clear ();
  PixelRegion buffer;
  pixel_region_init_data (&buffer, nullptr, 1, 10, 0, 0, 10, 10);
  EXPECT_EQ (pixel_regions_register (1, &buffer), nullptr) << "a buffer without memory";
  EXPECT_TRUE (log.contains ("assertion `"));
  // None of the refused walks may leave a tile locked.
  EXPECT_EQ (tile_lock_balance (), 0);
  tile_manager_destroy (tm);
}

TEST_F (PixelRegionTest, ResizingABufferRegionMovesItsData)
{
  guchar buffer[10 * 10];
  PixelRegion region;
  pixel_region_init_data (&region, buffer + 2 * 10 + 3, 1, 10, 3, 2, 4, 4);
  // The region knows that its data stands for (3, 2), so moving to (5, 6) adds 4 rows of 10 and 2
  // pixels: from offset 23 to 65. Just pointers are compared, so the buffer needs no contents.
  pixel_region_resize (&region, 5, 6, 2, 2);
  EXPECT_EQ (region.data, buffer + 6 * 10 + 5);
  EXPECT_EQ (region.w, 2);
}

TEST_F (PixelRegionTest, RowAndColumnCopies)
{
  TileManager *tm = tile_manager_new (140, 140, 3);
  tile_test::fill_plane (tm, 6);
  PixelRegion region;
  pixel_region_init (&region, tm, 0, 0, 140, 140, FALSE);
  // Compares copied pixels with the plane positions they should come from. A negative first
  // coordinate marks a place outside the plane, where the filler 0xcc must have survived.
  auto expect_pixels = [&] (const std::vector<guchar> &got, std::vector<std::pair<int, int>> at) {
    ASSERT_EQ (got.size (), at.size () * 3);
    for (size_t k = 0; k < at.size (); k++)
      for (int b = 0; b < 3; b++)
        {
          if (at[k].first < 0)
            EXPECT_EQ (got[k * 3 + b], 0xcc) << "place " << k << " is left alone";
          else
            EXPECT_EQ (got[k * 3 + b], pattern_byte (6, at[k].first, at[k].second, b))
              << "place " << k;
        }
  };

  struct Case
  {
    bool row;
    // `start` runs along the copy and `fixed` is the other coordinate. `count` is the stretch
    // covered in the plane, not the number of pixels copied: 10 pixels from 60 with a step of 3
    // give 60, 63, 66 and 69.
    int start, fixed, count, subsample;
    // Places outside still take up room in the output. From −5 in steps of 3 come −5, −2, 1 and 4,
    // so the first two are skipped and pixel 1 lands in the third.
    std::vector<int> positions;  // -1: outside the plane
  } cases[] = {
    { true, 60, 7, 10, 3, { 60, 63, 66, 69 } },
    { true, 0, 130, 140, 70, { 0, 70 } },
    { true, 125, 0, 20, 1, { 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137,
                             138, 139, -1, -1, -1, -1, -1 } },
    { true, -5, 3, 10, 3, { -1, -1, 1, 4 } },
    { false, 60, 7, 10, 3, { 60, 63, 66, 69 } },
    { false, -2, 139, 5, 1, { -1, -1, 0, 1, 2 } },
    { false, 120, 64, 20, 1, { 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131,
                               132, 133, 134, 135, 136, 137, 138, 139 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << (c.row ? "row" : "column") << " from " << c.start
                                        << " subsample " << c.subsample);
      std::vector<guchar> got (c.positions.size () * 3, 0xcc);
      std::vector<std::pair<int, int>> at;
      for (int p : c.positions)
        at.emplace_back (c.row ? p : c.fixed, c.row ? c.fixed : p);
      // For a column the −1 sits in the second coordinate, and expect_pixels looks at the first,
      // so the mark is moved there.
      for (auto &a : at)
        if (a.first < 0 || a.second < 0)
          a.first = -1;
      if (c.row)
        pixel_region_get_row (&region, c.start, c.fixed, c.count, got.data (), c.subsample);
      else
        pixel_region_get_col (&region, c.fixed, c.start, c.count, got.data (), c.subsample);
      expect_pixels (got, at);
    }

  // Writing across three tiles, then reading back.
  std::vector<guchar> line (150 * 3);
  for (size_t i = 0; i < line.size (); i++)
    line[i] = guchar (i * 7);
  PixelRegion writer;
  pixel_region_init (&writer, tm, 0, 0, 140, 140, TRUE);
  // Starts ten pixels left of the plane, so those are dropped and plane column x receives line
  // pixel x + 10.
  pixel_region_set_row (&writer, -10, 100, 150, line.data ());
  // Written second, so it replaces the row's pixel at (65, 100).
  pixel_region_set_col (&writer, 65, 0, 140, line.data ());
  std::vector<guchar> back (140 * 3);
  // `region` was set up before the writing but looks at the same plane, so it reads the new
  // pixels.
  pixel_region_get_row (&region, 0, 100, 140, back.data (), 1);
  for (int x = 0; x < 140; x++)
    {
      // This pixel belongs to the column now and no longer matches the row.
      if (x == 65)
        continue;
      ASSERT_EQ (back[x * 3], line[(x + 10) * 3]) << x;
    }
  pixel_region_get_col (&region, 65, 0, 140, back.data (), 1);
  // The column began inside the plane at 0, so its pixels match the line from the start, without
  // the shift of the row.
  EXPECT_EQ (back, std::vector<guchar> (line.begin (), line.begin () + 140 * 3));
  tile_manager_destroy (tm);
}

} // namespace
