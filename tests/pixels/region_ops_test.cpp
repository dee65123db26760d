// Region operations: fills of every pixel size and alignment, copies that
// share whole tiles and copies that cannot, large streamed fills and copies,
// blends, alpha and mask rows, cut and copy, premultiplication and
// convolution edges.

#include "pixels/region_ops.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using tile_test::pattern_byte;

namespace {

using Bytes = std::vector<guchar>;

// Fixture for the tests that build planes with tile managers. Tests that work on plain byte
// buffers use TEST and need no fixture.
class RegionOpsTest : public tile_test::TileStoreTest
{
};

// A plane holding the test pattern of `seed`.
TileManager *pattern_plane (int w, int h, int bpp, int seed)
{
  // The caller owns the returned plane and must pass it to tile_manager_destroy. Two planes in one
  // test get different seeds, so a pixel shows which plane it came from.
  TileManager *tm = tile_manager_new (w, h, bpp);
  tile_test::fill_plane (tm, seed);
  return tm;
}

Bytes plane_pixel (TileManager *tm, int x, int y)
{
  return tile_test::pixel_at (tm, x, y);
}

TEST_F (RegionOpsTest, ColorRegionFillsEveryPixelOfTheRectangleOnly)
{
  // The colour's length sets the pixel size, from 1 to 4 bytes. The last entry repeats the
  // four-byte size with equal bytes, a colour that stays the same under any shift along the row.
  const Bytes colours[] = { { 7 }, { 1, 2 }, { 1, 2, 3 }, { 1, 2, 3, 255 }, { 10, 10, 10, 10 } };
  for (const Bytes &colour : colours)
    {
      const int bpp = int (colour.size ());
      SCOPED_TRACE (bpp);
      TileManager *tm = pattern_plane (150, 70, bpp, 3);
      PixelRegion PR;
      // The rectangle covers x 5 to 144 and y 3 to 68, so it starts and ends inside tiles and
      // crosses the tile edges at x 64 and 128 and at y 64.
      pixel_region_init (&PR, tm, 5, 3, 140, 66, TRUE);
      color_region (&PR, colour.data ());
      for (int y = 0; y < 70; y++)
        for (int x = 0; x < 150; x++)
          {
            bool inside = x >= 5 && x < 145 && y >= 3 && y < 69;
            Bytes expected = colour;
            // Outside the rectangle the pattern of seed 3 must survive, so a fill that runs over
            // on any side fails at the exact pixel.
            if (!inside)
              for (int b = 0; b < bpp; b++)
                expected[b] = pattern_byte (3, x, y, b);
            ASSERT_EQ (plane_pixel (tm, x, y), expected) << x << "," << y;
          }
      tile_manager_destroy (tm);
    }
}

// Buffers of every width and start: the fill stays inside its rows, and the
// pixel pattern holds at any alignment.
TEST (ColorRegion, BuffersOfAnyWidthAndAlignment)
{
  const Bytes colours[] = { { 9 }, { 1, 2 }, { 1, 2, 3 }, { 4, 5, 6, 7 } };
  for (const Bytes &colour : colours)
    for (int width : { 1, 3, 5, 16, 17, 33, 100 })
      for (int start = 0; start < 16; start += 3)
        {
          const int bpp = int (colour.size ());
          // Seven spare bytes end each row, so a write past the row's last pixel lands on 0xee
          // filler instead of on the next row.
          const int stride = width * bpp + 7;
          // start reaches 15 at most, so the 32 extra bytes leave at least 17 filler bytes after
          // the third row to catch an overrun.
          Bytes buffer (size_t (stride) * 3 + 32, 0xee);
          PixelRegion PR;
          pixel_region_init_data (&PR, buffer.data () + start, bpp, stride, 0, 0, width, 3);
          color_region (&PR, colour.data ());
          for (size_t i = 0; i < buffer.size (); i++)
            {
              // k is signed because bytes before start give negative values, and k >= 0 is tested
              // first to keep them out of the remainder. With width 5 and 3 bytes, stride is 22: k
              // = 36 is offset 14, the third colour byte, while k = 37 is offset 15, padding.
              long k = long (i) - start;
              bool inside = k >= 0 && k < 3 * stride && k % stride < width * bpp;
              ASSERT_EQ (buffer[i], inside ? colour[(k % stride) % bpp] : 0xee)
                << bpp << " " << width << " " << start << " " << i;
            }
        }
}

// A fill large enough to go past the cache still lands on every pixel.
TEST_F (RegionOpsTest, LargeFillsAndCopies)
{
  // 64 MiB is well above the roughly 18 million bytes that the two planes take together.
  set_cache_size (size_t (64) << 20);
  const int w = 1500, h = 1500;
  TileManager *a = tile_manager_new (w, h, 4);
  TileManager *b = pattern_plane (w + 7, h + 5, 4, 11);
  const guchar colour[] = { 1, 2, 3, 4 };
  PixelRegion PR;
  pixel_region_init (&PR, a, 0, 0, w, h, TRUE);
  color_region (&PR, colour);
  EXPECT_EQ (plane_pixel (a, 0, 0), (Bytes{ 1, 2, 3, 4 }));
  EXPECT_EQ (plane_pixel (a, w - 1, h - 1), (Bytes{ 1, 2, 3, 4 }));

  // Unaligned: every row of a tile is put together from two source tiles.
  PixelRegion src, dst;
  // The source starts 4 columns and 3 rows further on than the destination, which is where x + 4
  // and y + 3 in the check below come from. Destination columns 0 to 63 of a tile therefore need
  // source columns 4 to 67, across a tile edge.
  pixel_region_init (&src, b, 7, 5, w - 3, h - 2, FALSE);
  pixel_region_init (&dst, a, 3, 2, w - 3, h - 2, TRUE);
  copy_region (&src, &dst);
  // A fixed seed makes a failure repeatable. 2000 samples stand for the 2.25 million pixels, which
  // would be slow to read one by one.
  std::mt19937 random (5);
  for (int k = 0; k < 2000; k++)
    {
      int x = int (random () % w), y = int (random () % h);
      // Columns 0 to 2 and rows 0 and 1 lie outside the copy and must still hold the fill colour.
      Bytes expected = x >= 3 && y >= 2 ? plane_pixel (b, x + 4, y + 3) : Bytes{ 1, 2, 3, 4 };
      ASSERT_EQ (plane_pixel (a, x, y), expected) << x << "," << y;
    }
  tile_manager_destroy (a);
  tile_manager_destroy (b);
}

// Copies large enough to be streamed, whose rows are put together from two
// source tiles at every kind of split (a few bytes from either tile, none
// from a second tile, a split inside the first or the last line of a row)
// and every pixel size: every row as the source has it.
TEST_F (RegionOpsTest, StreamedCopiesOfEveryOffsetAndDepth)
{
  set_cache_size (size_t (256) << 20);
  const int h = 130;
  struct Offset { int sx, sy; };
  for (int bpp : { 1, 3, 4 })
    for (Offset o : { Offset{ 1, 0 }, Offset{ 17, 5 }, Offset{ 0, 9 }, Offset{ 63, 63 },
                      Offset{ 45, 1 } })
      {
        SCOPED_TRACE (::testing::Message () << bpp << " bytes, offset " << o.sx << "," << o.sy);
        // Just over the streaming threshold.
        const int w = int ((size_t (8) << 20) / size_t (h * bpp)) + 1;
        // The division above rounds down, so the + 1 is what takes the copy past 8 MiB: at 1 byte,
        // w is 64528 and w * h is 8388640, 32 bytes over. The source is larger by the offset, so
        // the copied area ends exactly at its right and bottom edges.
        TileManager *src = pattern_plane (w + o.sx, h + o.sy, bpp, 7);
        // The destination starts with another seed's pattern, so a row or part of a row left
        // unwritten doesn't pass for a copied one.
        TileManager *dst = pattern_plane (w, h, bpp, 8);
        PixelRegion s, d;
        pixel_region_init (&s, src, o.sx, o.sy, w, h, FALSE);
        pixel_region_init (&d, dst, 0, 0, w, h, TRUE);
        copy_region (&s, &d);
        Bytes got (size_t (w) * bpp), expected (size_t (w) * bpp);
        // Both regions are set up again over their whole planes, read-only, so the rows below are
        // asked for in plane coordinates: row y of the copy against row y + sy of the source, from
        // column sx.
        pixel_region_init (&s, src, 0, 0, w + o.sx, h + o.sy, FALSE);
        pixel_region_init (&d, dst, 0, 0, w, h, FALSE);
        for (int y = 0; y < h; y++)
          {
            pixel_region_get_row (&s, o.sx, y + o.sy, w, expected.data (), 1);
            pixel_region_get_row (&d, 0, y, w, got.data (), 1);
            ASSERT_EQ (got, expected) << "row " << y;
          }
        tile_manager_destroy (src);
        tile_manager_destroy (dst);
      }
}

TEST_F (RegionOpsTest, AlignedCopySharesTilesAndAWriteCopiesOnlyItsTile)
{
  TileManager *src = pattern_plane (128, 128, 4, 1);
  TileManager *dst = pattern_plane (128, 128, 4, 2);
  PixelRegion s, d;
  pixel_region_init (&s, src, 0, 0, 128, 128, FALSE);
  pixel_region_init (&d, dst, 0, 0, 128, 128, TRUE);
  copy_region (&s, &d);
  for (int y = 0; y < 128; y += 64)
    for (int x = 0; x < 128; x += 64)
      {
        // Sharing is checked by identity: both planes must return the same Tile pointer, and its
        // count of 2 stands for the two planes.
        Tile *shared = tile_manager_get_tile (src, x, y, FALSE, FALSE);
        EXPECT_EQ (tile_manager_get_tile (dst, x, y, FALSE, FALSE), shared);
        EXPECT_EQ (shared->share_count, 2);
      }
  EXPECT_TRUE (tile_test::plane_holds (dst, 1));

  // A write to one pixel of the copy gives that tile its own copy only.
  const guchar red[] = { 255, 0, 0, 255 };
  PixelRegion one;
  // Pixel 70,10 lies in the tile that starts at 64,0, so that tile alone may part from the source.
  pixel_region_init (&one, dst, 70, 10, 1, 1, TRUE);
  color_region (&one, red);
  EXPECT_NE (tile_manager_get_tile (dst, 64, 0, FALSE, FALSE),
             tile_manager_get_tile (src, 64, 0, FALSE, FALSE));
  // Once the copy has its own tile, the source is the sole holder of the old one, and its count
  // must drop from 2 to 1.
  EXPECT_EQ (tile_manager_get_tile (src, 64, 0, FALSE, FALSE)->share_count, 1);
  EXPECT_EQ (tile_manager_get_tile (dst, 0, 0, FALSE, FALSE),
             tile_manager_get_tile (src, 0, 0, FALSE, FALSE));
  EXPECT_EQ (tile_manager_get_tile (dst, 64, 64, FALSE, FALSE),
             tile_manager_get_tile (src, 64, 64, FALSE, FALSE));
  EXPECT_EQ (plane_pixel (dst, 70, 10), (Bytes{ 255, 0, 0, 255 }));
  // The source must still hold its own pattern: a write that went through to the shared tile would
  // show here as a red pixel.
  EXPECT_TRUE (tile_test::plane_holds (src, 1));
  tile_manager_destroy (src);
  tile_manager_destroy (dst);
}

// Whole tiles are shared only where they lie on whole tiles; the rest is
// copied, whatever the offsets, tile sizes and region kinds.
TEST_F (RegionOpsTest, CopiesThatCannotShare)
{
  struct CopyCase
  {
    const char *what;
    int src_w, src_h, sx, sy;
    int dst_w, dst_h, dx, dy;
    int w, h;
    int shared;      // tiles of dest that end up shared
  };
  // Sharing needs the same position within a tile and the same tile size on both sides. In the
  // third case the source's edge tiles are 36 pixels wide or high against 64 in the destination,
  // which leaves one full match at 0,0. In the fourth, 192 by 128 pixels make 3 by 2 whole tiles,
  // hence 6.
  const CopyCase cases[] = {
    { "one column across", 128, 128, 0, 0, 129, 128, 1, 0, 128, 128, 0 },
    { "offset in both", 200, 150, 3, 70, 180, 160, 17, 5, 150, 80, 0 },
    { "aligned, but the source's edge tile is smaller", 100, 100, 0, 0, 128, 128, 0, 0, 100, 100, 1 },
    { "aligned inner tiles of larger planes", 300, 200, 64, 64, 384, 256, 128, 0, 192, 128, 6 },
  };
  for (const CopyCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      TileManager *src = pattern_plane (c.src_w, c.src_h, 3, 4);
      TileManager *dst = pattern_plane (c.dst_w, c.dst_h, 3, 5);
      PixelRegion s, d;
      pixel_region_init (&s, src, c.sx, c.sy, c.w, c.h, FALSE);
      pixel_region_init (&d, dst, c.dx, c.dy, c.w, c.h, TRUE);
      copy_region (&s, &d);
      int shared = 0;
      // Goes through the destination's tiles by number; the comparison adds 1 for each tile held
      // more than once.
      for (int n = 0; n < dst->ntile_rows * dst->ntile_cols; n++)
        shared += tile_manager_get (dst, n, FALSE, FALSE)->share_count > 1;
      EXPECT_EQ (shared, c.shared);
      for (int y = 0; y < c.dst_h; y++)
        for (int x = 0; x < c.dst_w; x++)
          {
            bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
            Bytes expected (3);
            // A copied pixel is traced back to its source position: in the second case destination
            // 17,5 came from source 3,70. Pixels outside the rectangle keep seed 5.
            for (int b = 0; b < 3; b++)
              expected[b] = inside ? pattern_byte (4, x - c.dx + c.sx, y - c.dy + c.sy, b)
                                   : pattern_byte (5, x, y, b);
            ASSERT_EQ (plane_pixel (dst, x, y), expected) << x << "," << y;
          }
      tile_manager_destroy (src);
      tile_manager_destroy (dst);
    }

  // Between a plane and a buffer.
  TileManager *src = pattern_plane (90, 20, 2, 6);
  // The buffer has no padding: 80 pixels of 2 bytes give the stride of 160 used below. The check
  // reads the second byte of each pixel.
  Bytes buffer (80 * 2 * 10, 0);
  PixelRegion s, d;
  pixel_region_init (&s, src, 5, 3, 80, 10, FALSE);
  pixel_region_init_data (&d, buffer.data (), 2, 160, 0, 0, 80, 10);
  copy_region (&s, &d);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 80; x++)
      ASSERT_EQ (buffer[y * 160 + x * 2 + 1], pattern_byte (6, x + 5, y + 3, 1));
  tile_manager_destroy (src);
}

TEST (BlendPixels, Ends)
{
  const Bytes s1 = { 0, 100, 255, 7 }, s2 = { 255, 200, 0, 9 };
  Bytes dest (4);
  // The opacity weighs the second source: 255 gives s2 and 0 gives s1 exactly. At 128 the second
  // byte is (100 * 127 + 200 * 128) / 255, about 150.2, so 150.
  blend_pixels (s1.data (), s2.data (), dest.data (), 255, 1, 4);
  EXPECT_EQ (dest, s2);
  blend_pixels (s1.data (), s2.data (), dest.data (), 0, 1, 4);
  EXPECT_EQ (dest, s1);
  blend_pixels (s1.data (), s2.data (), dest.data (), 128, 1, 4);
  EXPECT_EQ (dest, (Bytes{ 128, 150, 127, 8 }));

  // The same pixels as 1 by 1 regions must give the same result as the row function.
  Bytes r1 = s1, r2 = s2, rd (4);
  PixelRegion a, b, d;
  pixel_region_init_data (&a, r1.data (), 4, 4, 0, 0, 1, 1);
  pixel_region_init_data (&b, r2.data (), 4, 4, 0, 0, 1, 1);
  pixel_region_init_data (&d, rd.data (), 4, 4, 0, 0, 1, 1);
  blend_region (&a, &b, &d, 128);
  EXPECT_EQ (rd, (Bytes{ 128, 150, 127, 8 }));
}

TEST (RowFunctions, AlphaAndGreyRows)
{
  // out is reused by the calls below, so each check compares just the bytes its own call must have
  // written.
  Bytes out (8);
  const Bytes rgb = { 1, 2, 3 };
  add_alpha_pixels (rgb.data (), out.data (), 1, 3);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 4), (Bytes{ 1, 2, 3, 255 }));

  const Bytes rgba = { 200, 100, 0, 128 }, white = { 255, 255, 255 };
  // Colour is weighed by alpha and the background by the rest: (200 * 128 + 255 * 127) / 255 is
  // about 227.4, so 227.
  flatten_pixels (rgba.data (), out.data (), white.data (), 1, 4);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 3), (Bytes{ 227, 177, 127 }));

  const Bytes mask = { 128 };
  // With a mask the result is alpha times mask, 128 * 128 / 255, so 64; a null mask leaves the
  // alpha of 128 as it is.
  extract_alpha_pixels (rgba.data (), mask.data (), out.data (), 1, 4);
  EXPECT_EQ (out[0], 64);
  extract_alpha_pixels (rgba.data (), nullptr, out.data (), 1, 4);
  EXPECT_EQ (out[0], 128);

  const Bytes greya = { 77, 99 };
  gray_to_rgb_pixels (greya.data (), out.data (), 1, 2);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 4), (Bytes{ 77, 77, 77, 99 }));
  // Reads one grey byte and sets alpha to 255, whereas gray_to_rgb_pixels above, told of 2 bytes
  // per pixel, carries the alpha of 99 over.
  copy_gray_to_inten_a_pixels (greya.data (), out.data (), 1, 4);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 4), (Bytes{ 77, 77, 77, 255 }));

  const Bytes shade_colour = { 255, 0, 0 };
  // At opacity 255 the shade colour replaces the pixel's colour completely, but alpha must stay
  // 128.
  shade_pixels (rgba.data (), out.data (), shade_colour.data (), 255, 1, 4, TRUE);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 4), (Bytes{ 255, 0, 0, 128 }));

  scale_pixels (rgba.data (), out.data (), 4, 128);
  EXPECT_EQ (Bytes (out.begin (), out.begin () + 4), (Bytes{ 100, 50, 0, 64 }));

  Bytes a = { 1, 2, 3 }, b = { 4, 5, 6 };
  swap_pixels (a.data (), b.data (), 3);
  EXPECT_EQ (a, (Bytes{ 4, 5, 6 }));
  EXPECT_EQ (b, (Bytes{ 1, 2, 3 }));
}

TEST (MaskRegions, ApplyAndCombine)
{
  struct MaskCase
  {
    bool combine;
    int opacity, alpha, mask, expected;
  };
  // Applying multiplies: 200 * 128 / 255 * 128 / 255 gives 50. Combining adds to the part still
  // transparent: 100 + 155 * 128 / 255 is about 177.8, so 178, and a zero mask leaves 100.
  const MaskCase cases[] = {
    { false, 255, 200, 128, 100 }, { false, 128, 200, 255, 100 }, { false, 128, 200, 128, 50 },
    { true, 255, 100, 128, 178 }, { true, 128, 100, 255, 178 }, { true, 128, 100, 0, 100 },
  };
  for (const MaskCase &c : cases)
    {
      // The first byte is colour and must come through as 9 in both operations, which change alpha
      // alone.
      Bytes pixel = { 9, guchar (c.alpha) }, mask = { guchar (c.mask) };
      PixelRegion src, m;
      pixel_region_init_data (&src, pixel.data (), 2, 2, 0, 0, 1, 1);
      pixel_region_init_data (&m, mask.data (), 1, 1, 0, 0, 1, 1);
      if (c.combine)
        combine_mask_and_region (&src, &m, c.opacity);
      else
        apply_mask_to_region (&src, &m, c.opacity);
      EXPECT_EQ (pixel, (Bytes{ 9, guchar (c.expected) })) << c.combine << " " << c.opacity;
    }
}

TEST (ExtractFromRegion, CutAndCopy)
{
  struct ExtractCase
  {
    const char *what;
    int base_type, bytes;
    bool has_alpha, cut;
    Bytes src, mask;
    Bytes expected_dest, expected_src;
  };
  // Three bytes per index: index 1 is 10, 20, 30 and index 2 is 40, 50, 60.
  const guchar cmap[] = { 0, 0, 0, 10, 20, 30, 40, 50, 60 };
  // Half-masked grey moves from 100 towards 250 by 150 * 128 / 255, giving 175. A cut of RGBA
  // splits the alpha of 200 into 100 taken and 100 left. Indexes can't be mixed, so without alpha
  // a mask of 128 replaces the index by the background's and 127 leaves it; with alpha, the index
  // stays and alpha drops to 0.
  const ExtractCase cases[] = {
    { "grey without alpha, cut under a full mask: the background is left", EXTRACT_GRAY, 1, false,
      true, { 100 }, { 255 }, { 100, 255 }, { 250 } },
    { "grey without alpha, cut under half the mask: towards the background", EXTRACT_GRAY, 1,
      false, true, { 100 }, { 128 }, { 100, 128 }, { 175 } },
    { "RGBA, copy: the source stays", EXTRACT_RGB, 4, true, false, { 1, 2, 3, 200 }, { 128 },
      { 1, 2, 3, 100 }, { 1, 2, 3, 200 } },
    { "RGBA, cut: the source keeps the rest of its alpha", EXTRACT_RGB, 4, true, true,
      { 1, 2, 3, 200 }, { 128 }, { 1, 2, 3, 100 }, { 1, 2, 3, 100 } },
    { "indexed, cut where the mask reaches 128", EXTRACT_INDEXED, 1, false, true, { 1, 2 },
      { 128, 127 }, { 10, 20, 30, 128, 40, 50, 60, 127 }, { 0, 2 } },
    { "indexed with alpha, cut", EXTRACT_INDEXED, 2, true, true, { 2, 255 }, { 255 },
      { 40, 50, 60, 255 }, { 2, 0 } },
  };
  const guchar background[] = { 250, 250, 250 };
  for (const ExtractCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      // Works on copies, because a cut writes to the source as well as to the destination.
      Bytes src = c.src, mask = c.mask, dest (c.expected_dest.size (), 0xee);
      const int width = int (mask.size ());
      // The mask has one byte per pixel, so its length is the width and the pixel size follows: 8
      // expected bytes over 2 pixels are 4 each.
      const int dest_bytes = int (dest.size ()) / width;
      PixelRegion s, d, m;
      pixel_region_init_data (&s, src.data (), c.bytes, c.bytes * width, 0, 0, width, 1);
      pixel_region_init_data (&d, dest.data (), dest_bytes, dest_bytes * width, 0, 0, width, 1);
      pixel_region_init_data (&m, mask.data (), 1, width, 0, 0, width, 1);
      // For an indexed source the background is a single index, not a three-byte colour.
      const guchar index_background[] = { 0 };
      extract_from_region (&s, &d, &m, cmap,
                           c.base_type == EXTRACT_INDEXED ? index_background : background,
                           c.base_type, c.has_alpha, c.cut);
      EXPECT_EQ (dest, c.expected_dest);
      EXPECT_EQ (src, c.expected_src);
    }
}

TEST (SwapRegion, ExchangesTheBytes)
{
  Bytes a = { 1, 2, 3, 4, 5, 6 }, b = { 9, 8, 7, 6, 5, 4 };
  PixelRegion ra, rb;
  // One pixel wide and two rows high, so the exchange must also step from row to row.
  pixel_region_init_data (&ra, a.data (), 3, 3, 0, 0, 1, 2);
  pixel_region_init_data (&rb, b.data (), 3, 3, 0, 0, 1, 2);
  swap_region (&ra, &rb);
  EXPECT_EQ (a, (Bytes{ 9, 8, 7, 6, 5, 4 }));
  EXPECT_EQ (b, (Bytes{ 1, 2, 3, 4, 5, 6 }));
}

TEST (PremultipliedAlpha, MultiplyAndSeparate)
{
  // One pixel each of partial, zero and full alpha: 200 * 128 / 255 gives 100, zero alpha clears
  // the colour, and 255 leaves it alone.
  Bytes pixels = { 200, 100, 0, 128, 50, 60, 70, 0, 50, 60, 70, 255 };
  PixelRegion PR;
  pixel_region_init_data (&PR, pixels.data (), 4, 12, 0, 0, 3, 1);
  multiply_alpha_region (&PR);
  EXPECT_EQ (pixels, (Bytes{ 100, 50, 0, 128, 0, 0, 0, 0, 50, 60, 70, 255 }));

  // 100 * 255 / 128 is about 199.2, so the 200 multiplied above comes back as 199: the round trip
  // loses precision. In the last pixel 200 * 255 / 100 is 510 and is capped at 255, while 25.5
  // rounds up to 26.
  Bytes back = { 100, 50, 0, 128, 50, 60, 70, 0, 50, 60, 70, 255, 200, 10, 0, 100 };
  pixel_region_init_data (&PR, back.data (), 4, 16, 0, 0, 4, 1);
  separate_alpha_region (&PR);
  // Transparent and opaque pixels stay; the others are divided and capped.
  EXPECT_EQ (back, (Bytes{ 199, 100, 0, 128, 50, 60, 70, 0, 50, 60, 70, 255, 255, 26, 0, 100 }));
}

TEST (ConvolveRegion, BordersCopiedInnerPixelsConvolved)
{
  const int w = 5, h = 4;
  Bytes src (w * h), dest (w * h, 0xee);
  for (int i = 0; i < w * h; i++)
    src[i] = guchar (i * 10);
  PixelRegion s, d;
  pixel_region_init_data (&s, src.data (), 1, w, 0, 0, w, h);
  pixel_region_init_data (&d, dest.data (), 1, w, 0, 0, w, h);

  const int ones[9] = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
  // The divisor 9 turns the sum into a mean. At 1,1 the nine values add up to 540, which gives
  // back the centre's 60, so inner pixels and copied borders can be checked alike.
  convolve_region (&s, &d, ones, 3, 9, CONVOLVE_NORMAL);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      {
        bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        // The mean of a 3×3 block of a linear ramp is its centre.
        EXPECT_EQ (dest[y * w + x], src[y * w + x]) << x << "," << y << (border ? " border" : "");
      }

  // A difference kernel: negative sums become 0, are negated, or offset.
  const int left_minus_right[9] = { 0, 0, 0, 1, 0, -1, 0, 0, 0 };
  struct ModeCase
  {
    int mode;
    guchar inner;
  };
  for (ModeCase c : { ModeCase{ CONVOLVE_NORMAL, 0 }, ModeCase{ CONVOLVE_ABSOLUTE, 20 },
                      ModeCase{ CONVOLVE_NEGATIVE, 108 } })
    {
      convolve_region (&s, &d, left_minus_right, 3, 1, c.mode);
      // At 2,1 the left neighbour is 60 and the right one 80, so the sum is -20: clamped to 0,
      // made 20, or offset by 128 to 108.
      EXPECT_EQ (dest[1 * w + 2], c.inner) << c.mode;
      EXPECT_EQ (dest[0], src[0]);
    }

  // Too small for the kernel: nothing happens.
  Bytes tiny (9, 1), tiny_dest (9, 0xee);
  pixel_region_init_data (&s, tiny.data (), 1, 3, 0, 0, 3, 3);
  pixel_region_init_data (&d, tiny_dest.data (), 1, 3, 0, 0, 3, 3);
  const int big[25] = {};
  // A 5 by 5 kernel has no inner pixel in a 3 by 3 region. Copied borders would leave 1 and a
  // convolved pixel 0, so the 0xee filler shows that nothing was written.
  convolve_region (&s, &d, big, 5, 1, CONVOLVE_NORMAL);
  EXPECT_EQ (tiny_dest, Bytes (9, 0xee));
}

} // namespace
