// Histograms: what each pixel size counts where, mask weights, and the
// statistics over bin ranges.

#include "pixels/histogram.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using tile_test::TileStoreTest;

namespace {

// Checks histogram counting and range statistics against values worked out by hand, then against a
// brute-force count over a tiled image. The hand-made tests pass a short pixel list to count (),
// which wraps it as a one-row region and recalculates the shared hist, and then query that
// histogram. Each count replaces the previous one, so the expectations after a count () call
// describe that call's pixels alone. GoogleTest builds a new fixture object for every test, so no
// counts carry over between tests.
class HistogramTest : public TileStoreTest
{
protected:
  void TearDown () override
  {
    histogram_free (hist);
    TileStoreTest::TearDown ();
  }

  // Counts packed pixels given in a buffer, optionally masked.
  void count (std::vector<guchar> pixels, int bytes, std::vector<guchar> mask = {})
  {
    // Moved into members so that the raw pointers given to the regions stay valid after this call
    // returns, until the next count () replaces the buffers.
    pixels_ = std::move (pixels);
    mask_ = std::move (mask);
    // Six bytes at 3 bytes per pixel give a width of 2. A mask must therefore hold one byte per
    // pixel, not one per channel.
    const int w = int (pixels_.size ()) / bytes;
    PixelRegion region, mask_region;
    pixel_region_init_data (&region, pixels_.data (), bytes, w * bytes, 0, 0, w, 1);
    if (!mask_.empty ())
      pixel_region_init_data (&mask_region, mask_.data (), 1, w, 0, 0, w, 1);
    histogram_calculate (hist, &region, mask_.empty () ? nullptr : &mask_region);
  }

  Histogram *hist = histogram_new ();
  std::vector<guchar> pixels_, mask_;
};

TEST_F (HistogramTest, EachPixelSizeCountsIntoItsChannels)
{
  // Channel 0 holds the largest of the three colours, here 200, so stored channels number one more
  // than the pixel's own.
  count ({ 10, 200, 30 }, 3);
  ASSERT_EQ (hist->n_channels, 4);
  EXPECT_EQ (histogram_nchannels (hist), 3);
  EXPECT_EQ (histogram_get_value (hist, 0, 200), 1.0);
  EXPECT_EQ (histogram_get_value (hist, 1, 10), 1.0);
  EXPECT_EQ (histogram_get_value (hist, 2, 200), 1.0);
  EXPECT_EQ (histogram_get_value (hist, 3, 30), 1.0);
  EXPECT_EQ (histogram_get_count (hist, 0, 255), 1.0);

  // Alpha does not take part in the value channel: the maximum is 30, not 40.
  count ({ 10, 20, 30, 40 }, 4);
  ASSERT_EQ (hist->n_channels, 5);
  EXPECT_EQ (histogram_get_value (hist, 0, 30), 1.0);
  EXPECT_EQ (histogram_get_value (hist, 4, 40), 1.0);
  // Colour histograms skip the value channel: channel 0 is red.
  EXPECT_EQ (histogram_get_channel (hist, 0, 10), 1.0);
  EXPECT_EQ (histogram_get_channel (hist, 3, 40), 1.0);

  count ({ 7, 99 }, 2);
  ASSERT_EQ (hist->n_channels, 3);
  EXPECT_EQ (histogram_get_value (hist, 0, 7), 1.0);
  EXPECT_EQ (histogram_get_value (hist, 1, 99), 1.0);
  EXPECT_EQ (histogram_get_channel (hist, 0, 7), 1.0);   // no value channel to skip
  EXPECT_EQ (histogram_get_value (hist, 0, 30), 0.0);    // cleared from the last count

  count ({ 5, 5, 250 }, 1);
  EXPECT_EQ (histogram_get_value (hist, 0, 5), 2.0);
  EXPECT_EQ (histogram_get_maximum (hist, 0), 2.0);
  // Bins outside 0..255 and channels the histogram does not have read as zero.
  EXPECT_EQ (histogram_get_value (hist, 0, 256), 0.0);
  EXPECT_EQ (histogram_get_value (hist, 0, -1), 0.0);
  EXPECT_EQ (histogram_get_value (hist, 2, 5), 0.0);
}

TEST_F (HistogramTest, MaskedPixelsCountByTheirWeight)
{
  // The first pixel weighs 128/255, about 0.502, in each of its channels; the second has weight 0
  // and leaves no trace.
  count ({ 10, 200, 30, 60, 60, 60 }, 3, { 128, 0 });
  EXPECT_DOUBLE_EQ (histogram_get_value (hist, 1, 10), 128 / 255.0);
  EXPECT_DOUBLE_EQ (histogram_get_value (hist, 0, 200), 128 / 255.0);
  EXPECT_EQ (histogram_get_value (hist, 1, 60), 0.0);
}

TEST_F (HistogramTest, StatisticsOverRanges)
{
  // Three pixels at 0, one at 255.
  count ({ 0, 0, 0, 255 }, 1);
  EXPECT_EQ (histogram_get_median (hist, 0, 0, 255), 0.0);
  EXPECT_DOUBLE_EQ (histogram_get_mean (hist, 0, 0, 255), 255 / 4.0);
  // A quarter of the pixels lie at 255, so the variance is 255² × 1/4 × 3/4, giving a deviation of
  // about 110.4.
  EXPECT_DOUBLE_EQ (histogram_get_std_dev (hist, 0, 0, 255), std::sqrt (3.0) / 4.0 * 255);
  EXPECT_EQ (histogram_get_count (hist, 1, 255), 1.0);
  // A range whose end lies before its start is empty, not swapped.
  EXPECT_EQ (histogram_get_count (hist, 10, 9), 0.0);
  EXPECT_EQ (histogram_get_median (hist, 0, 10, 9), -1.0);
  EXPECT_EQ (histogram_get_median (hist, 0, 1, 254), -1.0);   // nothing to pass half of
  EXPECT_EQ (histogram_get_mean (hist, 0, 1, 254), 0.0);
  EXPECT_EQ (histogram_get_std_dev (hist, 0, 1, 254), 0.0);
  EXPECT_EQ (histogram_get_count (hist, -100, 1000), 4.0);    // clipped to the bins

  // A channel's statistics over a range divide by that channel's own
  // count there: red has 0 and 100 in 0..150, the value channel only 100.
  count ({ 0, 200, 0, 100, 50, 0 }, 3);
  // The pixel values are 200 and 100, and only the second falls within 0..150. Dividing red's sum
  // of 100 by this count would give a mean of 100 instead of 50.
  EXPECT_EQ (histogram_get_count (hist, 0, 150), 1.0);
  EXPECT_DOUBLE_EQ (histogram_get_mean (hist, 1, 0, 150), 50.0);
  // The running count must exceed half the total: at bin 0 it is 1 of 2, exactly half, so the
  // median moves on to 100.
  EXPECT_EQ (histogram_get_median (hist, 1, 0, 150), 100.0);
  EXPECT_DOUBLE_EQ (histogram_get_std_dev (hist, 1, 0, 150), 50.0);
}

TEST_F (HistogramTest, EmptyHistogramGivesNeutralStatistics)
{
  // Nothing has been counted yet. The median answers -1 because 0 would be a valid bin.
  EXPECT_EQ (histogram_get_count (hist, 0, 255), 0.0);
  EXPECT_EQ (histogram_get_mean (hist, 0, 0, 255), 0.0);
  EXPECT_EQ (histogram_get_median (hist, 0, 0, 255), -1.0);
  EXPECT_EQ (histogram_get_std_dev (hist, 0, 0, 255), 0.0);
  EXPECT_EQ (histogram_get_maximum (hist, 0), 0.0);
  EXPECT_EQ (histogram_nchannels (hist), -1);
}

// A plane crossing tile edges, with and without a mask over part of it.
TEST_F (HistogramTest, TiledRegionWithMaskMatchesDirectCount)
{
  const int w = 100, h = 70, x0 = 3, y0 = 5, rw = 90, rh = 60;
  TileManager *tm = tile_manager_new (w, h, 4);
  TileManager *mask_tm = tile_manager_new (w, h, 1);
  // A fixed seed makes every run use the same bytes, so a failing bin can be reproduced.
  std::mt19937 rng (4112);
  std::vector<guchar> pixels (size_t (w) * h * 4), mask (size_t (w) * h);
  for (guchar &b : pixels)
    b = guchar (rng ());
  for (guchar &b : mask)
    b = guchar (rng ());
  PixelRegion pr, mr;
  pixel_region_init (&pr, tm, 0, 0, w, h, TRUE);
  pixel_region_init (&mr, mask_tm, 0, 0, w, h, TRUE);
  for (int y = 0; y < h; y++)
    {
      pixel_region_set_row (&pr, 0, y, w, pixels.data () + size_t (y) * w * 4);
      pixel_region_set_row (&mr, 0, y, w, mask.data () + size_t (y) * w);
    }

  for (bool masked : { false, true })
    {
      // Declared inside the loop so that the masked pass starts again from zeros.
      double expected[5][256] = {};
      for (int y = y0; y < y0 + rh; y++)
        for (int x = x0; x < x0 + rw; x++)
          {
            const guchar *p = &pixels[(size_t (y) * w + x) * 4];
            const double weight = masked ? mask[size_t (y) * w + x] / 255.0 : 1.0;
            expected[0][std::max ({ p[0], p[1], p[2] })] += weight;
            for (int c = 0; c < 4; c++)
              expected[c + 1][p[c]] += weight;
          }
      // The counted rectangle covers x 3..92 and y 5..64, inset from every image edge, so pixels
      // wrongly taken from outside it would disturb the counts.
      pixel_region_init (&pr, tm, x0, y0, rw, rh, FALSE);
      pixel_region_init (&mr, mask_tm, x0, y0, rw, rh, FALSE);
      histogram_calculate (hist, &pr, masked ? &mr : nullptr);
      // Unmasked counts are whole numbers, which doubles add exactly in any order. Masked weights
      // are fractions of 255 whose rounding depends on the order of addition, hence the tolerance.
      for (int c = 0; c < 5; c++)
        for (int i = 0; i < 256; i++)
          if (masked)
            ASSERT_NEAR (histogram_get_value (hist, c, i), expected[c][i], 1e-9) << c << " " << i;
          else
            ASSERT_EQ (histogram_get_value (hist, c, i), expected[c][i]) << c << " " << i;
    }
  tile_manager_destroy (tm);
  tile_manager_destroy (mask_tm);
}

} // namespace
