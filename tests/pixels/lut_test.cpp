// Look-up tables: the builders' tables at their boundaries, and applying
// tables to regions of every channel count, shape and table pattern.

#include "pixels/histogram.h"
#include "pixels/lut_funcs.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_lut.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using tile_test::TileStoreTest;

namespace {

struct LutDeleter
{
  void operator() (VeskLut *lut) const { vesk_lut_free (lut); }
};
using LutPtr = std::unique_ptr<VeskLut, LutDeleter>;

// Maps one pixel through the table.
std::vector<int> map (VeskLut *lut, std::vector<guchar> pixel)
{
  PixelRegion pr;
  pixel_region_init_data (&pr, pixel.data (), int (pixel.size ()), int (pixel.size ()), 0, 0, 1, 1);
  vesk_lut_process_in_place (lut, &pr);
  return std::vector<int> (pixel.begin (), pixel.end ());
}

bool is_identity (const VeskLut *lut, int channel)
{
  for (int v = 0; v < 256; v++)
    if (lut->luts[channel][v] != v)
      return false;
  return true;
}

TEST (LutBuilders, PinnedEntries)
{
  LutPtr invert (invert_lut_new (4));
  EXPECT_EQ (map (invert.get (), { 10, 20, 30, 40 }), (std::vector<int>{ 245, 235, 225, 40 }));

  LutPtr threshold (threshold_lut_new (0.5, 1));
  EXPECT_EQ (threshold->luts[0][127], 0);
  EXPECT_EQ (threshold->luts[0][128], 255);

  // Posterize below 2 levels is 2 levels.
  LutPtr poster1 (posterize_lut_new (1, 2));
  EXPECT_EQ (poster1->luts[0][127], 0);
  EXPECT_EQ (poster1->luts[0][128], 255);
  EXPECT_TRUE (is_identity (poster1.get (), 1));
  LutPtr poster4 (posterize_lut_new (4, 1));
  EXPECT_EQ (poster4->luts[0][42], 0);
  EXPECT_EQ (poster4->luts[0][43], 85);
  EXPECT_EQ (poster4->luts[0][128], 170);
  EXPECT_EQ (poster4->luts[0][255], 255);

  LutPtr add (add_lut_new (0.1, 3));
  EXPECT_EQ (add->luts[0][0], 26);
  EXPECT_EQ (add->luts[2][250], 255);   // clamped
  LutPtr sub (add_lut_new (-0.5, 1));
  EXPECT_EQ (sub->luts[0][100], 0);     // clamped

  LutPtr intersect (intersect_lut_new (0.5, 1));
  EXPECT_EQ (intersect->luts[0][127], 127);
  EXPECT_EQ (intersect->luts[0][128], 128);
  EXPECT_EQ (intersect->luts[0][255], 128);
}

TEST (LutBuilders, BrightnessAndContrast)
{
  LutPtr lut (brightness_contrast_lut_new (0.0, 0.0, 4));
  for (int c = 0; c < 4; c++)
    EXPECT_TRUE (is_identity (lut.get (), c)) << c;

  brightness_contrast_lut_setup (lut.get (), 1.0, 0.0, 4);
  EXPECT_EQ (lut->luts[0][0], 255);
  EXPECT_TRUE (is_identity (lut.get (), 3));   // alpha
  brightness_contrast_lut_setup (lut.get (), -1.0, 0.0, 3);
  EXPECT_EQ (lut->luts[2][255], 0);
  brightness_contrast_lut_setup (lut.get (), -0.5, 0.0, 1);
  EXPECT_EQ (lut->luts[0][200], 100);

  // Full contrast is a power of 127: all but the middle goes to the ends.
  brightness_contrast_lut_setup (lut.get (), 0.0, 1.0, 1);
  EXPECT_EQ (lut->luts[0][120], 0);
  EXPECT_EQ (lut->luts[0][135], 255);
  // No contrast at all: everything is the middle grey.
  brightness_contrast_lut_setup (lut.get (), 0.0, -1.0, 1);
  EXPECT_EQ (lut->luts[0][3], 128);
  EXPECT_EQ (lut->luts[0][250], 128);
}

struct LevelsSpec
{
  double gamma[5] = { 1, 1, 1, 1, 1 };
  int low_input[5] = { 0, 0, 0, 0, 0 };
  int high_input[5] = { 255, 255, 255, 255, 255 };
  int low_output[5] = { 0, 0, 0, 0, 0 };
  int high_output[5] = { 255, 255, 255, 255, 255 };
  LutPtr lut (int nchannels)
  {
    return LutPtr (levels_lut_new (gamma, low_input, high_input, low_output, high_output,
                                   nchannels));
  }
};

TEST (LutBuilders, Levels)
{
  LevelsSpec identity;
  LutPtr lut = identity.lut (4);
  for (int c = 0; c < 4; c++)
    EXPECT_TRUE (is_identity (lut.get (), c)) << c;

  // Equal input ends: no division, 255·v − 100 on the output range.
  LevelsSpec flat;
  flat.low_input[0] = flat.high_input[0] = 100;
  flat.low_output[0] = 20;
  lut = flat.lut (1);
  EXPECT_EQ (lut->luts[0][100], 20);
  EXPECT_EQ (lut->luts[0][101], 255);
  EXPECT_EQ (lut->luts[0][99], 0);

  // A grey table passes the value curve once: gamma 2 is a square root.
  LevelsSpec gamma;
  gamma.gamma[0] = 2.0;
  lut = gamma.lut (1);
  EXPECT_EQ (lut->luts[0][64], 128);

  // A colour channel passes its own curve, then the value curve; alpha
  // only its own.
  LevelsSpec per_channel;
  per_channel.low_output[1] = 255;   // red reversed
  per_channel.high_output[1] = 0;
  per_channel.gamma[0] = 2.0;        // value curve on all colour channels
  per_channel.low_output[4] = 100;   // alpha raised
  lut = per_channel.lut (4);
  EXPECT_EQ (lut->luts[0][255], 0);     // reversed, then √0
  EXPECT_EQ (lut->luts[0][191], 128);   // 64 after reversal, then √
  EXPECT_EQ (lut->luts[1][64], 128);    // green: value curve only
  EXPECT_EQ (lut->luts[3][0], 100);     // alpha: own curve, no square root
  EXPECT_EQ (lut->luts[3][255], 255);
}

Histogram *grey_histogram (const std::vector<guchar> &values)
{
  std::vector<guchar> pixels (values);
  PixelRegion pr;
  pixel_region_init_data (&pr, pixels.data (), 1, int (pixels.size ()), 0, 0,
                          int (pixels.size ()), 1);
  Histogram *hist = histogram_new ();
  histogram_calculate (hist, &pr, nullptr);
  return hist;
}

TEST (LutBuilders, Equalize)
{
  // Nothing counted: the identity, however many channels.
  Histogram *empty = histogram_new ();
  LutPtr lut (equalize_lut_new (empty, 4));
  for (int c = 0; c < 4; c++)
    EXPECT_TRUE (is_identity (lut.get (), c)) << c;
  histogram_free (empty);

  // Half black, half white: black rises to the middle.
  std::vector<guchar> values (128, 0);
  values.resize (256, 255);
  Histogram *hist = grey_histogram (values);
  equalize_lut_setup (lut.get (), hist, 1);
  EXPECT_EQ (lut->nchannels, 1);
  EXPECT_EQ (lut->luts[0][0], 127);
  EXPECT_EQ (lut->luts[0][255], 255);
  histogram_free (hist);

  // All one value: it goes to white.
  hist = grey_histogram (std::vector<guchar> (256, 0));
  equalize_lut_setup (lut.get (), hist, 1);
  EXPECT_EQ (lut->luts[0][0], 255);
  histogram_free (hist);

  // More channels than the histogram has: they stop at the last bin.
  hist = grey_histogram ({ 3, 9, 200 });
  equalize_lut_setup (lut.get (), hist, 3);
  EXPECT_EQ (lut->nchannels, 3);
  histogram_free (hist);
}

class LutProcessTest : public TileStoreTest
{
};

// Tables of different patterns (each channel its own, all equal, identity
// mixed in, one table shared by the colour channels over an identity
// alpha) over tiled planes and buffers of awkward shapes: every byte as its
// channel's table says, nothing outside the region touched.
TEST_F (LutProcessTest, RegionsOfEveryShapeAndChannelCount)
{
  std::mt19937 rng (4111);
  for (int n = 1; n <= 4; n++)
    for (int pattern = 0; pattern < 4; pattern++)
      {
        VeskLut lut{};
        lut.nchannels = n;
        guchar shared[256];
        for (guchar &entry : shared)
          entry = guchar (rng ());
        for (int c = 0; c < n; c++)
          for (int v = 0; v < 256; v++)
            {
              const bool identity = pattern >= 2 && c == n - 1;
              lut.luts[c][v] = identity ? guchar (v)
                               : pattern == 1 ? guchar (255 - v)
                               : pattern == 3 ? shared[v]
                                              : guchar (rng ());
            }

        struct Shape { int w, h, x, y, rw, rh; };
        for (const Shape &s : { Shape{ 130, 70, 0, 0, 130, 70 }, Shape{ 130, 70, 3, 7, 101, 60 },
                                Shape{ 64, 64, 0, 0, 64, 64 }, Shape{ 1, 5, 0, 0, 1, 5 },
                                Shape{ 200, 3, 1, 1, 197, 1 } })
          {
            SCOPED_TRACE (::testing::Message () << "n " << n << " pattern " << pattern << " "
                          << s.w << "x" << s.h << " at " << s.x << "," << s.y);
            const size_t row = size_t (s.w) * n;
            std::vector<guchar> src (row * s.h), dst (row * s.h);
            for (guchar &b : src)
              b = guchar (rng ());
            for (guchar &b : dst)
              b = guchar (rng ());
            std::vector<guchar> expected (dst);
            for (int y = s.y; y < s.y + s.rh; y++)
              for (size_t i = size_t (s.x) * n; i < size_t (s.x + s.rw) * n; i++)
                expected[y * row + i] = lut.luts[i % n][src[y * row + i]];

            // Buffers whose rows are longer than the region's.
            std::vector<guchar> buf_dst (dst);
            PixelRegion bs, bd;
            pixel_region_init_data (&bs, src.data () + s.y * row + s.x * n, n, int (row),
                                    s.x, s.y, s.rw, s.rh);
            pixel_region_init_data (&bd, buf_dst.data () + s.y * row + s.x * n, n, int (row),
                                    s.x, s.y, s.rw, s.rh);
            vesk_lut_process (&lut, &bs, &bd);
            EXPECT_EQ (buf_dst, expected);

            // Tiled planes, through the region processor, and in place.
            TileManager *src_tm = tile_manager_new (s.w, s.h, n);
            TileManager *dst_tm = tile_manager_new (s.w, s.h, n);
            PixelRegion ts, td;
            pixel_region_init (&ts, src_tm, 0, 0, s.w, s.h, TRUE);
            pixel_region_init (&td, dst_tm, 0, 0, s.w, s.h, TRUE);
            for (int y = 0; y < s.h; y++)
              {
                pixel_region_set_row (&ts, 0, y, s.w, src.data () + y * row);
                pixel_region_set_row (&td, 0, y, s.w, dst.data () + y * row);
              }
            pixel_region_init (&ts, src_tm, s.x, s.y, s.rw, s.rh, FALSE);
            pixel_region_init (&td, dst_tm, s.x, s.y, s.rw, s.rh, TRUE);
            pixel_regions_process_parallel (vesk_lut_process, &lut, 2, &ts, &td);
            std::vector<guchar> got (dst.size ());
            pixel_region_init (&td, dst_tm, 0, 0, s.w, s.h, FALSE);
            for (int y = 0; y < s.h; y++)
              pixel_region_get_row (&td, 0, y, s.w, got.data () + y * row, 1);
            EXPECT_EQ (got, expected);

            pixel_region_init (&ts, src_tm, s.x, s.y, s.rw, s.rh, TRUE);
            pixel_regions_process_parallel (vesk_lut_process_in_place, &lut, 1, &ts);
            pixel_region_init (&ts, src_tm, 0, 0, s.w, s.h, FALSE);
            for (int y = 0; y < s.h; y++)
              pixel_region_get_row (&ts, 0, y, s.w, got.data () + y * row, 1);
            for (int y = 0; y < s.h; y++)
              for (size_t i = 0; i < row; i++)
                {
                  const bool inside = y >= s.y && y < s.y + s.rh && i >= size_t (s.x) * n
                                      && i < size_t (s.x + s.rw) * n;
                  ASSERT_EQ (got[y * row + i], inside ? expected[y * row + i] : src[y * row + i]);
                }
            tile_manager_destroy (src_tm);
            tile_manager_destroy (dst_tm);
          }
      }
}

// Rows of every width from 1 to 70 pixels at every byte offset 0..63 of
// source and destination, so that each vector path meets every way a row
// can start and end: each byte as its channel's table says, the bytes
// around the row untouched.
TEST_F (LutProcessTest, RowsOfEveryWidthAndOffset)
{
  std::mt19937 rng (4112);
  for (int n = 1; n <= 4; n++)
    for (int pattern = 0; pattern < 3; pattern++)
      {
        // Every channel its own table; all on one; the colour on one and
        // alpha left as it is.
        VeskLut lut{};
        lut.nchannels = n;
        for (int c = 0; c < n; c++)
          for (int v = 0; v < 256; v++)
            lut.luts[c][v] = pattern == 0 ? guchar (rng ())
                             : pattern == 1 ? guchar (v * 37 + 11)
                             : (c == n - 1 && n > 1) ? guchar (v)
                                                     : guchar (255 - v / 2);

        constexpr int margin = 64;
        std::vector<guchar> src (70 * 4 + 2 * margin), dst (src.size ()), expected;
        for (int width = 1; width <= 70; width++)
          for (int offset = 0; offset < 64; offset++)
            {
              for (guchar &b : src)
                b = guchar (rng ());
              for (guchar &b : dst)
                b = guchar (rng ());
              const int len = width * n;
              const int so = offset, dof = (offset * 7 + 3) % 64;
              expected = dst;
              for (int i = 0; i < len; i++)
                expected[size_t (dof + i)] = lut.luts[i % n][src[size_t (so + i)]];
              PixelRegion s, d;
              pixel_region_init_data (&s, src.data () + so, n, len, 0, 0, width, 1);
              pixel_region_init_data (&d, dst.data () + dof, n, len, 0, 0, width, 1);
              vesk_lut_process (&lut, &s, &d);
              ASSERT_EQ (dst, expected) << "n " << n << " pattern " << pattern << " width "
                                        << width << " offset " << offset;
            }
      }
}

// The suite runs the fastest path the processor has, so the table tests
// run once more for each slower one: without the byte permutes, without
// AVX2, and with words alone.  (The run without fast paths covers bytes.)
TEST (LutProcess, EveryVectorPathGivesTheSameBytes)
{
  if (std::getenv ("VESK_DISABLE_FAST_PATHS"))
    GTEST_SKIP () << "fast paths are off";
  for (const char *off : { "lut_avx512", "lut_avx512,lut_avx2",
                           "lut_avx512,lut_avx2,lut_ssse3" })
    {
      vesk_test::RunResult run = vesk_test::run_program (
        "/proc/self/exe", { "--gtest_filter=LutProcessTest.*" },
        { { "VESK_DISABLE_FAST_PATHS", off } });
      EXPECT_EQ (run.status, 0) << off << "\n" << run.out << run.err;
    }
}

TEST (LutProcess, OtherChannelCountIsRefused)
{
  LutPtr lut (invert_lut_new (3));
  std::vector<guchar> pixels = { 1, 2, 3, 4, 5, 6, 7, 8 };
  PixelRegion pr;
  pixel_region_init_data (&pr, pixels.data (), 4, 8, 0, 0, 2, 1);
  ::testing::internal::CaptureStderr ();
  vesk_lut_process_in_place (lut.get (), &pr);
  EXPECT_EQ (::testing::internal::GetCapturedStderr (), "vesklut: Error: nchannels = 3\n");
  EXPECT_EQ (pixels, (std::vector<guchar>{ 1, 2, 3, 4, 5, 6, 7, 8 }));

  LutPtr fresh (vesk_lut_new ());
  ::testing::internal::CaptureStderr ();
  vesk_lut_process_swapped (&pr, &pr, fresh.get ());
  EXPECT_EQ (::testing::internal::GetCapturedStderr (), "vesklut: Error: nchannels = 0\n");
  EXPECT_EQ (pixels[0], 1);
}

} // namespace
