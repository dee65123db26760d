// Region scaling: pinned rows for each interpolation, shrinking by area,
// transparent pixels, nearest pixels with wide rows, and subsampling for
// previews; tiled planes and buffers alike.

#include "config/settings.h"
#include "pixels/pixel_region.h"
#include "pixels/scale_region.h"
#include "pixels/tile_manager.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using tile_test::TileStoreTest;

namespace {

// Pixels lie packed row after row, w * bytes bytes per row and no padding, which is the stride
// scale () passes on for its plain buffers.
struct Image
{
  int w, h, bytes;
  std::vector<guchar> data;
  Image (int w_, int h_, int bytes_, std::vector<guchar> d = {})
    : w (w_), h (h_), bytes (bytes_), data (std::move (d))
  {
    // A missing or short initialiser is filled up with zeros here, so Image (7, 5, 1) starts as 35
    // zero bytes.
    data.resize (size_t (w) * h * bytes);
  }
  const guchar *pixel (int x, int y) const { return &data[(size_t (y) * w + x) * bytes]; }
  std::vector<int> row (int y) const
  {
    // The bytes are widened to int so that a row compares directly with the int lists in the
    // tests.
    return std::vector<int> (data.begin () + ptrdiff_t (y) * w * bytes,
                             data.begin () + ptrdiff_t (y + 1) * w * bytes);
  }
};

class ScaleRegionTest : public TileStoreTest
{
protected:
  void SetUp () override
  {
    TileStoreTest::SetUp ();
    // interpolation_type is a global setting that scale () overwrites on each call, so the value
    // found here is put back in TearDown () for the tests that follow.
    saved_ = interpolation_type;
  }
  void TearDown () override
  {
    interpolation_type = saved_;
    TileStoreTest::TearDown ();
  }

  // Scales through tiled planes and through buffers; both must agree.
  Image scale (const Image &src, int w, int h, int interpolation)
  {
    // The interpolation reaches scale_region () through the global setting, not through an
    // argument.
    interpolation_type = interpolation;
    Image buffered (w, h, src.bytes);
    // The buffer pass works from a copy, which leaves src untouched for filling the tiles below.
    std::vector<guchar> src_copy (src.data);
    PixelRegion bs, bd;
    pixel_region_init_data (&bs, src_copy.data (), src.bytes, src.w * src.bytes, 0, 0, src.w, src.h);
    pixel_region_init_data (&bd, buffered.data.data (), src.bytes, w * src.bytes, 0, 0, w, h);
    scale_region (&bs, &bd);

    TileManager *src_tm = tile_manager_new (src.w, src.h, src.bytes);
    TileManager *dst_tm = tile_manager_new (w, h, src.bytes);
    PixelRegion ts, td;
    // The source tiles are opened for writing to receive the rows, then opened again read-only
    // before scaling.
    pixel_region_init (&ts, src_tm, 0, 0, src.w, src.h, TRUE);
    for (int y = 0; y < src.h; y++)
      pixel_region_set_row (&ts, 0, y, src.w, src.data.data () + size_t (y) * src.w * src.bytes);
    pixel_region_init (&ts, src_tm, 0, 0, src.w, src.h, FALSE);
    pixel_region_init (&td, dst_tm, 0, 0, w, h, TRUE);
    scale_region (&ts, &td);
    Image tiled (w, h, src.bytes);
    for (int y = 0; y < h; y++)
      pixel_region_get_row (&td, 0, y, w, tiled.data.data () + size_t (y) * w * src.bytes, 1);
    tile_manager_destroy (src_tm);
    tile_manager_destroy (dst_tm);

    // A mismatch is reported but does not stop the test; the tiled result is returned either way,
    // so the callers' pinned values are checked against the tiled pass.
    EXPECT_EQ (tiled.data, buffered.data);
    return tiled;
  }

private:
  int saved_ = 0;
};

TEST_F (ScaleRegionTest, EnlargedRowsPinned)
{
  // Doubling the width puts the new pixel centres at −0.25, 0.25, 0.75 and 1.25 of the source.
  // Linearly the inner two give 255 · 0.25 = 63.75, so 64, and 255 · 0.75 = 191.25, so 191; the
  // outer two lie beyond the end pixels and keep their values.
  Image ramp (2, 1, 1, { 0, 255 });
  EXPECT_EQ (scale (ramp, 4, 1, LINEAR_INTERPOLATION).row (0), (std::vector<int>{ 0, 64, 191, 255 }));
  EXPECT_EQ (scale (ramp, 4, 1, CUBIC_INTERPOLATION).row (0), (std::vector<int>{ 0, 52, 203, 255 }));

  // Columns follow the same rule as rows.
  Image column (1, 2, 1, { 0, 255 });
  for (auto [interpolation, expected] : { std::pair{ LINEAR_INTERPOLATION, std::vector<int>{ 0, 64, 191, 255 } },
                                          std::pair{ CUBIC_INTERPOLATION, std::vector<int>{ 0, 52, 203, 255 } } })
    {
      Image out = scale (column, 1, 4, interpolation);
      EXPECT_EQ (out.data, std::vector<guchar> (expected.begin (), expected.end ())) << interpolation;
    }
}

TEST_F (ScaleRegionTest, ShrinkingAveragesAreas)
{
  // Two RGB pixels into one.
  Image pair (2, 1, 3, { 10, 20, 30, 30, 40, 50 });
  // Each channel is averaged on its own: (10 + 30) / 2 = 20, (20 + 40) / 2 = 30, (30 + 50) / 2 =
  // 40.
  EXPECT_EQ (scale (pair, 1, 1, LINEAR_INTERPOLATION).row (0), (std::vector<int>{ 20, 30, 40 }));

  // 5 to 2: each covers two and a half pixels.
  Image five (5, 1, 1, { 0, 10, 20, 30, 40 });
  // The middle pixel is shared half and half: (0 + 10 + 20 / 2) / 2.5 = 8 and (20 / 2 + 30 + 40) /
  // 2.5 = 32.
  EXPECT_EQ (scale (five, 2, 1, CUBIC_INTERPOLATION).row (0), (std::vector<int>{ 8, 32 }));
  Image five_high (1, 5, 1, { 0, 10, 20, 30, 40 });
  EXPECT_EQ (scale (five_high, 1, 2, CUBIC_INTERPOLATION).data, (std::vector<guchar>{ 8, 32 }));

  // 7 × 5 into one pixel: the mean.
  Image block (7, 5, 1);
  // The largest value is 34 · 7 = 238, so nothing wraps in a guchar; the sum is 4165 and the mean
  // exactly 119.
  int sum = 0;
  for (size_t i = 0; i < block.data.size (); i++)
    sum += (block.data[i] = guchar (i * 7));
  EXPECT_EQ (scale (block, 1, 1, LINEAR_INTERPOLATION).data[0], guchar (std::lround (sum / 35.0)));
}

// Flat images stay flat through every size change, in both directions at
// once and by odd factors, with colour kept under partial alpha.
TEST_F (ScaleRegionTest, FlatImagesStayFlat)
{
  struct Size { int w, h; };
  // 130 × 70 spans several 64-pixel tiles both ways, so the tiled pass has to cross tile borders.
  const Size from[] = { { 1, 1 }, { 3, 7 }, { 130, 70 }, { 9, 9 } };
  // The pairs mix directions: 9 × 9 to 27 × 3 widens while it flattens, and 3 × 7 to 3 × 21
  // changes the height alone.
  const Size to[] = { { 1, 1 }, { 5, 3 }, { 3, 21 }, { 70, 130 }, { 27, 3 } };
  for (int bytes : { 1, 2, 3, 4 })
    for (const Size &f : from)
      for (const Size &t : to)
        for (int interpolation : { LINEAR_INTERPOLATION, CUBIC_INTERPOLATION })
          {
            Image src (f.w, f.h, bytes);
            const guchar pixel[4] = { 200, 17, 99, 128 };
            for (size_t i = 0; i < src.data.size (); i++)
              src.data[i] = pixel[i % bytes];
            // With two bytes the second is alpha, so the 17 that the pattern put there is replaced
            // by the same partial alpha of 128 that the four-byte case has.
            if (bytes == 2)
              for (size_t i = 1; i < src.data.size (); i += 2)
                src.data[i] = 128;
            Image out = scale (src, t.w, t.h, interpolation);
            for (size_t i = 0; i < out.data.size (); i++)
              ASSERT_EQ (out.data[i], src.data[i % bytes])
                << f.w << "x" << f.h << " to " << t.w << "x" << t.h << " bytes " << bytes
                << " interpolation " << interpolation << " at " << i;
          }
}

TEST_F (ScaleRegionTest, TransparentPixelsHaveNoColour)
{
  // Colour 200 under alpha 0 must come out as 0 in all four bytes, even at the unchanged size of 3
  // × 2.
  Image clear (3, 2, 4);
  for (size_t i = 0; i < clear.data.size (); i++)
    clear.data[i] = i % 4 == 3 ? 0 : 200;
  for (int interpolation : { LINEAR_INTERPOLATION, CUBIC_INTERPOLATION })
    for (auto [w, h] : { std::pair{ 3, 2 }, std::pair{ 1, 1 }, std::pair{ 7, 5 } })
      {
        Image out = scale (clear, w, h, interpolation);
        EXPECT_EQ (out.data, std::vector<guchar> (size_t (w) * h * 4, 0)) << w << "x" << h;
      }

  // Cubic overshoot before an edge takes alpha below 0: no colour there,
  // as for any transparent pixel.
  Image edge (4, 1, 4, { 9, 9, 9, 0, 9, 9, 9, 0, 200, 200, 200, 255, 200, 200, 200, 255 });
  Image out = scale (edge, 16, 1, CUBIC_INTERPOLATION);
  int transparent = 0;
  for (int x = 0; x < 16; x++)
    if (out.pixel (x, 0)[3] == 0)
      {
        transparent++;
        EXPECT_EQ (out.pixel (x, 0)[0], 0) << x;
      }
  // Without this the loop above could pass by finding no transparent pixel to check.
  EXPECT_GE (transparent, 4);
  EXPECT_EQ (out.pixel (15, 0)[0], 200);
}

TEST_F (ScaleRegionTest, NearestPixelSetting)
{
  Image row (3, 3, 1, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
  // The source index is (x · w0 + w0 / 2) / w in whole numbers: from 3 to 2 that is 1 / 2 = 0 and
  // 4 / 2 = 2, so the corners remain.
  Image out = scale (row, 2, 2, NEAREST_NEIGHBOR_INTERPOLATION);
  EXPECT_EQ (out.data, (std::vector<guchar>{ 1, 3, 7, 9 }));
  // Across, 1, 4, 7, 10 and 13 over 5 give columns 0, 0, 1, 2, 2; the single row takes source row
  // (0 + 1) / 1 = 1, the middle one.
  out = scale (row, 5, 1, NEAREST_NEIGHBOR_INTERPOLATION);
  EXPECT_EQ (out.data, (std::vector<guchar>{ 4, 4, 5, 6, 6 }));
}

// A row wide enough that x·w0 passes 2^31.
TEST_F (ScaleRegionTest, NearestPixelOnWideRows)
{
  // The product x · 50000 passes 2^31 from x = 42950 on, so the last seven thousand or so pixels
  // need 64-bit arithmetic.
  const int w = 50000;
  Image wide (w, 1, 1);
  // Neighbours differ by 31 or 32 modulo 256, so an index off by one shows; x / 256 keeps the
  // pattern from repeating every 256 pixels.
  for (int x = 0; x < w; x++)
    wide.data[size_t (x)] = guchar (x * 31 + x / 256);
  Image same = scale (wide, w, 1, NEAREST_NEIGHBOR_INTERPOLATION);
  EXPECT_EQ (same.data, wide.data);
  // One source pixel has to be dropped: index 24998 still maps to 24998, but 24999 maps to 25000.
  Image less = scale (wide, w - 1, 1, NEAREST_NEIGHBOR_INTERPOLATION);
  for (int x = 0; x < w - 1; x++)
    ASSERT_EQ (less.data[size_t (x)],
               wide.data[size_t ((std::int64_t (x) * w + w / 2) / (w - 1))]) << x;
}

TEST_F (ScaleRegionTest, SubsamplingForPreviews)
{
  // Every second pixel of every second row: (0,0) (2,0) (0,2) (2,2).
  Image src (5, 5, 1);
  for (int i = 0; i < 25; i++)
    src.data[size_t (i)] = guchar (i * 10);
  TileManager *tm = tile_manager_new (5, 5, 1);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, 5, 5, TRUE);
  for (int y = 0; y < 5; y++)
    pixel_region_set_row (&pr, 0, y, 5, src.data.data () + y * 5);

  // The 0xee fill marks bytes that subsample_region () leaves alone, which the last case relies
  // on.
  auto preview = [&] (int w, int h, int subsample) {
    std::vector<guchar> out (size_t (w) * h, 0xee);
    PixelRegion s, d;
    pixel_region_init (&s, tm, 0, 0, 5, 5, FALSE);
    pixel_region_init_data (&d, out.data (), 1, w, 0, 0, w, h);
    subsample_region (&s, &d, subsample);
    return out;
  };
  EXPECT_EQ (preview (2, 2, 2), (std::vector<guchar>{ 0, 20, 100, 120 }));
  // The four subsampled pixels are averaged into one: (0 + 20 + 100 + 120) / 4 = 60.
  EXPECT_EQ (preview (1, 1, 2), (std::vector<guchar>{ 60 }));
  // 5 pixels into 2: pieces of 2.5.
  EXPECT_EQ (preview (2, 1, 1), (std::vector<guchar>{ 108, 132 }));
  // With subsample 1 no pixel is skipped, so this is the mean of 0, 10, … 240.
  EXPECT_EQ (preview (1, 1, 1), (std::vector<guchar>{ 120 }));
  // Nothing left after subsampling: nothing written.
  EXPECT_EQ (preview (1, 1, 6), (std::vector<guchar>{ 0xee }));
  tile_manager_destroy (tm);
}

TEST (ScaleRows, Helpers)
{
  double row_store[5 * 2];
  // The store holds two pixels in front, the one real pixel and two behind. The edge pixel must be
  // repeated into both margins, which the loop checks over all ten doubles.
  double *row = row_store + 4;   // two pixels of two bytes in front
  guchar tmp[2] = { 100, 51 };
  guchar bytes[2] = { 100, 51 };
  PixelRegion pr;
  pixel_region_init_data (&pr, bytes, 2, 2, 0, 0, 1, 1);
  get_premultiplied_double_row (&pr, 0, 0, 1, row, tmp, 1);
  // Colour is multiplied by its alpha, 100 · 51 / 255 = 20, while alpha itself is kept as it is.
  EXPECT_DOUBLE_EQ (row[0], 20.0);
  EXPECT_EQ (row[1], 51.0);
  for (int i = -4; i < 6; i++)
    EXPECT_EQ (row[i], row[(i + 4) % 2]) << i;

  int a = 1, b = 2, c = 3;
  void *p[3] = { &a, &b, &c };
  // The first pointer moves to the end and the others move up one, giving b, c, a.
  rotate_pointers (p, 3);
  EXPECT_EQ (p[0], &b);
  EXPECT_EQ (p[2], &a);

  // At 0 and 1 the curve passes exactly through its second and third values.
  EXPECT_EQ (cubic (0.0, 1, 2, 3, 4), 2.0);
  EXPECT_EQ (cubic (1.0, 1, 2, 3, 4), 3.0);
  EXPECT_EQ (cubic (0.5, 0, 0, 0, 0), 0.0);
}

TEST (ScaleRowsDeathTest, ExpandingByNearestPixelIsFatal)
{
  double src[8] = {}, dest[4];
  // The call runs in a child process, so its abort does not end the test program; the text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH (expand_line (dest, src + 2, 1, 2, 4, NEAREST_NEIGHBOR_INTERPOLATION),
                "sampling_type can't be NEAREST_NEIGHBOR_INTERPOLATION");
}

} // namespace
