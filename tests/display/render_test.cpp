// Rendering of canvas chunks: checks behind transparency, zoom stepping,
// chunk seams, tile crossings and the setup's tables.

#include "display_support.h"

#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/image_enums.h"
#include "support/test_support.h"

#include <algorithm>
#include <random>

using display_test::DisplayTest;

namespace {

// A pattern that names each pixel: red x, green y.
std::vector<guchar> coordinates (int x, int y)
{
  // Coordinates are cut to a byte, so pixels are told apart only in images up to 256 on a side.
  // Alpha 255 keeps the checks from showing.
  return { guchar (x), guchar (y), 7, 255 };
}

// Tests render into one shared buffer and read it back with rendered(). A chunk is written from
// the buffer's origin wherever it lies on the canvas, and the next render_image overwrites it, so
// pixels must be read or copied first.
class Render : public DisplayTest
{
};

}  // namespace

TEST_F (Render, TransparencyShowsChecksAndOpaquePixelsTheirColour)
{
  // The new local already hides the method of the same name here, so this-> is needed to reach it.
  VeskImage *image = this->image (16, 8, RGB, RGBA_IMAGE, [] (int x, int) {
    return x < 8 ? std::vector<guchar> { 10, 20, 30, 0 } : std::vector<guchar> { 10, 20, 30, 255 };
  });
  VDisplay *display = open (image);

  struct Case
  {
    int type, size, dark, light, square;
  };
  // The square is 4 << size pixels. Types 3 and 5 have equal dark and light values, so they give
  // plain white and plain black.
  for (const Case c : { Case { 0, 0, 204, 255, 4 }, Case { 1, 1, 102, 153, 8 },
                        Case { 3, 0, 255, 255, 4 }, Case { 5, 2, 0, 0, 16 } })
    {
      // The check tables are rebuilt here, so this has to come before the chunk is rendered.
      render_setup (c.type, c.size);
      ASSERT_TRUE (render_image (display, 0, 0, 16, 8));
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
          {
            // The parity of the square's column plus row picks the shade: with squares of 4, pixel
            // (4, 0) gives 1 + 0, odd, so dark; (4, 4) gives 1 + 1, even, so light.
            const int v = ((x / c.square + y / c.square) & 1) ? c.dark : c.light;
            ASSERT_EQ (rendered (x, y), (std::array<int, 3> { v, v, v }))
                << "type " << c.type << " at " << x << "," << y;
          }
      EXPECT_EQ (rendered (8, 3), (std::array<int, 3> { 10, 20, 30 }));
      EXPECT_EQ (rendered (15, 7), (std::array<int, 3> { 10, 20, 30 }));
    }
}

TEST_F (Render, HalfAlphaBlendsOverTheCheck)
{
  VeskImage *image = this->image (8, 8, RGB, RGBA_IMAGE, [] (int, int) {
    // Alpha 128 leaves the check a weight of 127. Blue over the light square is (12800 + 32385) /
    // 255 = 177, and red over the dark one is 25908 / 255 = 101, both rounded down.
    return std::vector<guchar> { 0, 255, 100, 128 };
  });
  VDisplay *display = open (image);
  render_setup (0, 0);
  ASSERT_TRUE (render_image (display, 0, 0, 8, 8));
  // Light square 255: (0 x 128 + 255 x 127) / 255 = 127.
  EXPECT_EQ (rendered (0, 0), (std::array<int, 3> { 127, 255, (100 * 128 + 255 * 127) / 255 }));
  // Dark square 204.
  EXPECT_EQ (rendered (4, 0)[0], 204 * 127 / 255);
}

TEST_F (Render, ZoomStepsThroughTheImageAndAcrossTiles)
{
  VeskImage *image = this->image (200, 140, RGB, RGBA_IMAGE, coordinates);
  VDisplay *display = open (image);

  struct Case
  {
    int scale, w, h;
    int num, den;   // image pixel = canvas pixel x num / den
  };
  // The chunk sizes keep the source inside the 200 by 140 image: 256 by 256 at 2:1 reads 128 by
  // 128 pixels, and 100 by 70 at 1:2 reads all of it. At 4:1, canvas pixel 5 shows image pixel 5 x
  // 1 / 4 = 1.
  for (const Case c : { Case { 0x0101, 200, 140, 1, 1 }, Case { 0x0201, 256, 256, 1, 2 },
                        Case { 0x0102, 100, 70, 2, 1 }, Case { 0x0401, 256, 200, 1, 4 } })
    {
      display->scale = c.scale;
      ASSERT_TRUE (render_image (display, 0, 0, c.w, c.h));
      // Checking every third row saves time yet still meets each phase of a doubled or quadrupled
      // row, because 3 shares no factor with 2 or 4.
      for (int y = 0; y < c.h; y += 3)
        for (int x = 0; x < c.w; x++)
          ASSERT_EQ (rendered (x, y),
                     (std::array<int, 3> { x * c.num / c.den, y * c.num / c.den, 7 }))
              << "scale " << std::hex << c.scale << std::dec << " at " << x << "," << y;
    }
}

TEST_F (Render, ScrolledChunksContinueStepsAndChecks)
{
  VeskImage *image = this->image (300, 150, RGB, RGBA_IMAGE, [] (int x, int y) {
    // Alpha varies from pixel to pixel, so a slip of one pixel in either the source or the checks
    // changes the result.
    return std::vector<guchar> { guchar (x), guchar (y), 9, guchar ((x * 37 + y * 11) & 255) };
  });
  VDisplay *display = open (image);
  render_setup (1, 0);
  // At 0x0103 the area takes 270 columns and 120 rows of the source, which leaves room for the
  // scroll offset within 300 by 150.
  for (int scale : { 0x0101, 0x0301, 0x0201, 0x0103 })
    {
      display->scale = scale;
      // Neither offset is a multiple of 2, 3 or 4, so the area starts part way through a magnified
      // pixel and a check square.
      display->offset_x = 7;
      display->offset_y = 5;
      ASSERT_TRUE (render_image (display, 0, 0, 90, 40));
      // Copied out because the chunks rendered next reuse the same buffer.
      std::vector<std::array<int, 3>> whole;
      for (int y = 0; y < 40; y++)
        for (int x = 0; x < 90; x++)
          whole.push_back (rendered (x, y));
      // The same area in four chunks whose edges fall inside squares.
      std::vector<std::array<int, 3>> pieces (whole.size ());
      for (auto [cx, cy, cw, ch] : { std::array<int, 4> { 0, 0, 37, 21 },
                                     std::array<int, 4> { 37, 0, 53, 21 },
                                     std::array<int, 4> { 0, 21, 37, 19 },
                                     std::array<int, 4> { 37, 21, 53, 19 } })
        {
          // Chunk pixels are read from the buffer's origin and put back at their place in the
          // area: the chunk at (37, 21) starts at index 21 x 90 + 37 = 1927.
          ASSERT_TRUE (render_image (display, cx, cy, cw, ch));
          for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++)
              pieces[size_t ((cy + y) * 90 + cx + x)] = rendered (x, y);
        }
      EXPECT_EQ (pieces, whole) << "scale " << std::hex << scale;
    }
}

// A chunk reaching below the image renders the rows that have source
// pixels and stops, with the assertion, at the first that has none; the
// rest of the buffer keeps what it held.  At 1:1 and zoomed in.
TEST_F (Render, RowsBelowTheImageStopTheChunk)
{
  VeskImage *image = this->image (16, 8, RGB, RGBA_IMAGE, coordinates);
  VDisplay *display = open (image);
  for (int scale : { 0x0101, 0x0201 })
    {
      display->scale = scale;
      const int factor = scale >> 8;
      guchar *buffer = render_buffer_data ();
      // The marker fills 24 rows, more than the tallest chunk asked for, 8 x 2 + 4 = 20, so an
      // untouched row can be recognised.
      std::fill (buffer, buffer + render_buffer_rowstride () * 24, guchar (0x11));
      vesk_test::LogCapture log;
      // Asks for four canvas rows more than the image covers. The call returns FALSE although the
      // rows above have been rendered.
      EXPECT_FALSE (render_image (display, 0, 0, 16, 8 * factor + 4));
      EXPECT_TRUE (log.contains ("src != NULL"));
      for (int y = 0; y < 8 * factor; y++)
        for (int x = 0; x < 16; x++)
          ASSERT_EQ (rendered (x, y), (std::array<int, 3> { x / factor, y / factor, 7 }))
            << "scale " << std::hex << scale << std::dec << " at " << x << "," << y;
      // This is the first row without a source, row 8 at 1:1 and row 16 at 2:1, and it must still
      // hold the marker.
      EXPECT_EQ (rendered (0, 8 * factor), (std::array<int, 3> { 0x11, 0x11, 0x11 }));
    }
}

TEST_F (Render, GrayImagesRenderTheirValueThreeTimes)
{
  VeskImage *image = this->image (8, 4, GRAY, GRAYA_IMAGE, [] (int x, int) {
    return std::vector<guchar> { guchar (40 + x), 255 };
  });
  VDisplay *display = open (image);
  ASSERT_TRUE (render_image (display, 0, 0, 8, 4));
  EXPECT_EQ (rendered (5, 2), (std::array<int, 3> { 45, 45, 45 }));
}

TEST_F (Render, IndexedRowsGoThroughTheColormap)
{
  VeskImage *image = this->image (8, 4, RGB, RGBA_IMAGE, coordinates);
  VDisplay *display = open (image);
  guchar cmap[COLORMAP_SIZE] = {};
  // Each colormap entry takes three bytes, so index 2 occupies bytes 6 to 8.
  cmap[3 * 2] = 1, cmap[3 * 2 + 1] = 2, cmap[3 * 2 + 2] = 3;
  // The image only borrows this stack array. The pointer is cleared at the end of the test, before
  // TearDown closes the display, so nothing reaches the array once it is gone.
  image->cmap = cmap;

  // Two bytes per pixel: the colormap index, then alpha.
  TileManager *tm = tile_manager_new (8, 4, 2);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, 8, 4, TRUE);
  const guchar index_alpha[2] = { 2, 255 };
  color_region (&pr, index_alpha);

  // The step table has one entry more than the chunk is wide, nine for eight pixels; all ones
  // means 1:1.
  int steps[9] = { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
  int alpha[256];
  for (int i = 0; i < 256; i++)
    alpha[i] = i * 256;
  // The record is filled by hand because the indexed renderer is called directly, not through
  // render_image. The braces zero the fields not set below.
  RenderInfo info {};
  info.display = display;
  info.src_tiles = tm;
  info.alpha = alpha;
  info.scale = steps;
  info.dest = render_buffer_data ();
  info.w = 8;
  info.h = 4;
  info.scalex = info.scaley = 1.0f;
  info.src_bpp = 2;
  info.dest_bpp = 3;
  info.dest_rowstride = render_buffer_rowstride ();
  // Counted in bytes, 8 pixels x 3.
  info.dest_width = 24;
  // A failed check here does not leave the test, so the colormap is still detached and the tiles
  // are still freed.
  EXPECT_TRUE (render_image_indexed_a (&info));
  EXPECT_EQ (rendered (7, 3), (std::array<int, 3> { 1, 2, 3 }));
  image->cmap = nullptr;
  tile_manager_destroy (tm);
}

TEST_F (Render, XStepsFollowTheZoom)
{
  int table[9];
  render_xstep_table (table, 8, 0, 1.0f);
  EXPECT_EQ (std::vector<int> (table, table + 9), std::vector<int> (9, 1));
  // Entry i is how far the source moves after canvas pixel i. At 2:1 from pixel 0 the source
  // positions are 0, 0, 1, 1, so the steps begin 0, 1, 0.
  render_xstep_table (table, 8, 0, 2.0f);
  EXPECT_EQ (std::vector<int> (table, table + 9), (std::vector<int> { 0, 1, 0, 1, 0, 1, 0, 1, 0 }));
  // Starting at canvas pixel 1, the second half of a doubled pixel, the first step already moves
  // on: positions 0, 1, 1, 2 give 1, 0, 1.
  render_xstep_table (table, 8, 1, 2.0f);
  EXPECT_EQ (std::vector<int> (table, table + 9), (std::vector<int> { 1, 0, 1, 0, 1, 0, 1, 0, 1 }));
  render_xstep_table (table, 8, 0, 0.5f);
  EXPECT_EQ (std::vector<int> (table, table + 9), std::vector<int> (9, 2));
  // A step beyond a byte does not wrap.
  render_xstep_table (table, 8, 0, 1.0f / 300);
  EXPECT_EQ (table[3], 300);
}

TEST_F (Render, OutOfRangeCheckSettingsAreRefused)
{
  render_setup (0, 0);
  vesk_test::LogCapture log;
  // Types up to 5 and sizes up to 2 are used above, so 6 and 3 lie just beyond them.
  render_setup (6, 0);
  render_setup (0, 3);
  EXPECT_TRUE (log.contains ("invalid check_type argument to render_setup: 6"));
  EXPECT_TRUE (log.contains ("invalid check_size argument to render_setup: 3"));
  // The values of the earlier valid setup must survive both refusals: squares of 4 give 3, and at
  // alpha 0 the light check shows in full, 255.
  EXPECT_EQ (check_mod, 3);
  EXPECT_EQ (blend_light_check[0], 255);
}

// Every vector build of the span renderer this processor runs gives the
// blend tables' bytes, (v·a + c·(255 − a))/255: spans of every length from
// 1 to 70 with every alpha, RGBA and grey source pixels one after the other
// and stepped as zooming steps them, and nothing written past the span.
TEST (RenderSpans, EveryVectorBuildGivesTheBlendTablesBytes)
{
  // The fixed seed repeats the same data in every run, so a failure can be reproduced.
  std::mt19937 random (3);
  int builds = 0;
  for (int l = 0; l < N_VECTOR_LEVELS; l++)
    {
      const VectorLevel level = VectorLevel (l);
      // A build using instructions the processor lacks would crash the program, so such levels are
      // passed over before their kernel is requested.
      if (!vector_level_runs (level))
        continue;
      for (int bpp : { 4, 2 })
        for (bool stepped : { false, true })
          {
            const RenderSpanFunc span = render_span_kernel (level, bpp, stepped);
            ASSERT_NE (span, nullptr) << vector_level_name (level);
            builds++;
            for (int n = 1; n <= 70; n++)
              for (int round = 0; round < 4; round++)
                {
                  // 280 consecutive alphas, every one of them once at least.
                  const int alpha = (4 * n + round) % 256;
                  constexpr int SOURCE = 3 * 70;
                  std::vector<guchar> src (size_t (SOURCE) * bpp);
                  for (size_t i = 0; i < src.size (); i++)
                    {
                      // Alpha is the last byte of a pixel in both layouts, RGBA and grey with
                      // alpha.
                      const bool alpha_byte = i % size_t (bpp) == size_t (bpp) - 1;
                      const int pick = int (random () % 4);
                      // About half the pixels take this round's alpha, a quarter are fully
                      // transparent or opaque and a quarter are random, so a vector often holds
                      // different cases side by side.
                      src[i] = guchar (!alpha_byte ? random ()
                                       : pick < 2  ? alpha
                                       : pick == 2 ? (random () & 1) * 255
                                                   : random ());
                    }
                  std::vector<int> offsets (static_cast<size_t> (n));
                  int at = int (random () % 4);
                  // Steps of 0 to 3 repeat source pixels as zooming in does and skip them as
                  // zooming out does.
                  for (int k = 0; k < n; k++, at += int (random () % 4))
                    offsets[size_t (k)] = at;
                  std::vector<guint32> under (static_cast<size_t> (n));
                  // The check shade changes every four pixels, and the multiplication copies it
                  // into three bytes: 102 becomes 0x666666. The phase shifts with alpha, so the
                  // edges do not always fall at the same place in the span.
                  for (int k = 0; k < n; k++)
                    under[size_t (k)] = ((k + alpha) & 4 ? 102u : 153u) * 0x010101u;

                  // Eight extra bytes follow the span. They start alike in both vectors and are
                  // compared too, so a write past the end shows up as a difference.
                  std::vector<guchar> dest (size_t (n) * 3 + 8, 0xa5), expected = dest;
                  for (int k = 0; k < n; k++)
                    {
                      const guchar *p = src.data () + bpp * (stepped ? offsets[size_t (k)] : k);
                      // The three check bytes are equal, so the lowest one serves every channel.
                      // With v = 200, a = 128 and c = 102 the result is 38554 / 255 = 151, rounded
                      // down.
                      const int a = p[bpp - 1], c = int (under[size_t (k)] & 0xff);
                      for (int b = 0; b < 3; b++)
                        {
                          const int v = bpp == 4 ? p[b] : p[0];
                          expected[size_t (k) * 3 + b] = guchar ((v * a + c * (255 - a)) / 255);
                        }
                    }
                  // Unstepped kernels read consecutive pixels and get no offsets.
                  span (src.data (), stepped ? offsets.data () : nullptr, SOURCE, under.data (),
                        dest.data (), n);
                  ASSERT_EQ (dest, expected) << vector_level_name (level) << " bpp " << bpp
                                             << " stepped " << stepped << " alpha " << alpha
                                             << " n " << n;
                }
          }
    }
  // Without this the test would pass on a processor where no kernel had been compared.
  if (builds == 0)
    GTEST_SKIP () << "no vector build runs on this processor";
}
