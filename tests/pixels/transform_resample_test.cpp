// The transform resampler: nearest, linear and cubic results against a
// plain reading of their formulas over a flat copy of the input, across
// tile borders, and its bounds, background and refusals.

#include "config/settings.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_matrix.h"
#include "tools/transform_core.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

struct Plane
{
  int x, y, w, h, bpp;
  std::vector<guchar> px;
  const guchar *at (int i, int j) const { return &px[(size_t (j) * w + i) * bpp]; }
};

TileManager *make_tiles (const Plane &p)
{
  TileManager *tm = tile_manager_new (p.w, p.h, p.bpp);
  tm->x = p.x;
  tm->y = p.y;
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, p.w, p.h, TRUE);
  for (int j = 0; j < p.h; j++)
    pixel_region_set_row (&pr, 0, j, p.w, p.at (0, j));
  return tm;
}

Plane read_tiles (TileManager *tm)
{
  Plane p { tm->x, tm->y, tm->width, tm->height, tm->bpp, {} };
  p.px.resize (size_t (p.w) * p.h * p.bpp);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, p.w, p.h, FALSE);
  for (int j = 0; j < p.h; j++)
    pixel_region_get_row (&pr, 0, j, p.w, &p.px[size_t (j) * p.w * p.bpp], 1);
  return p;
}

Plane random_plane (int x, int y, int w, int h, int bpp, unsigned seed)
{
  Plane p { x, y, w, h, bpp, std::vector<guchar> (size_t (w) * h * bpp) };
  std::mt19937 rng (seed);
  for (size_t i = 0; i < p.px.size (); i++)
    p.px[i] = guchar (rng ());
  // Some fully transparent and some opaque pixels.
  for (size_t i = bpp - 1; i < p.px.size (); i += bpp * 7)
    p.px[i] = (i / bpp) % 2 ? 0 : 255;
  return p;
}

// The plain resampler run over a copy of the plane, read back flat;
// nothing when it refuses the matrix.
std::optional<Plane> transform_plane (const Plane &in, const VeskMatrix3 &m,
                                      gboolean interpolation = TRUE)
{
  TileManager *tiles = make_tiles (in);
  TileManager *result = transform_core_do_plain (nullptr, nullptr, tiles, interpolation, &m,
                                                 nullptr, nullptr);
  std::optional<Plane> out;
  if (result)
    {
      out = read_tiles (result);
      tile_manager_destroy (result);
    }
  tile_manager_destroy (tiles);
  return out;
}

// Every output pixel from the formulas, reading the flat input with a zero
// background: the result the tile-walking resampler must reproduce.
// Rounded, then held to 0..255 (a value beyond the range of int too).
guchar ref_byte (double v) { return guchar (std::clamp (std::nearbyint (v), 0.0, 255.0)); }

std::vector<guchar> reference_pixel (const Plane &in, int method, double sx, double sy)
{
  const int bpp = in.bpp, alpha = bpp - 1;
  std::vector<guchar> out (bpp, 0);
  auto px = [&] (int i, int j) -> const guchar * {
    static const guchar zero[4] = { 0, 0, 0, 0 };
    i -= in.x, j -= in.y;
    return i < 0 || j < 0 || i >= in.w || j >= in.h ? zero : in.at (i, j);
  };
  if (method == 0)
    {
      const int ix = int (std::nearbyint (sx)), iy = int (std::nearbyint (sy));
      const guchar *p = px (ix, iy);
      std::copy (p, p + bpp, out.begin ());
      return out;
    }
  const int ix = int (std::floor (sx)), iy = int (std::floor (sy));
  const double dx = sx - ix, dy = sy - iy;
  if (method == 1)
    {
      if (ix + 1 < in.x || ix >= in.x + in.w || iy + 1 < in.y || iy >= in.y + in.h)
        return out;
      const guchar *p[4] = { px (ix, iy), px (ix + 1, iy), px (ix, iy + 1), px (ix + 1, iy + 1) };
      auto lerp2 = [&] (auto v) {
        return (1 - dy) * (v (0) + dx * (v (1) - v (0))) + dy * (v (2) + dx * (v (3) - v (2)));
      };
      const double a = lerp2 ([&] (int k) { return double (p[k][alpha]); });
      if (a <= 0)
        return out;
      out[alpha] = a >= 255 ? 255 : guchar (std::nearbyint (a));
      for (int c = 0; c < alpha; c++)
        out[c] = ref_byte (lerp2 ([&] (int k) { return double (p[k][c]) * p[k][alpha]; }) * (1.0 / a));
      return out;
    }
  if (ix + 2 < in.x || ix - 1 >= in.x + in.w || iy + 2 < in.y || iy - 1 >= in.y + in.h)
    return out;
  auto cubic2 = [&] (auto v) {
    int rows[4];
    for (int j = 0; j < 4; j++)
      rows[j] = int (transform_cubic (dx, v (0, j), v (1, j), v (2, j), v (3, j)));
    return transform_cubic (dy, rows[0], rows[1], rows[2], rows[3]);
  };
  auto P = [&] (int i, int j) { return px (ix - 1 + i, iy - 1 + j); };
  const double a = cubic2 ([&] (int i, int j) { return int (P (i, j)[alpha]); });
  if (a <= 0)
    return out;
  out[alpha] = a > 255 ? 255 : guchar (std::nearbyint (a));
  for (int c = 0; c < alpha; c++)
    out[c] = ref_byte (cubic2 ([&] (int i, int j) { return P (i, j)[c] * P (i, j)[alpha]; })
                       * (1.0 / a));
  return out;
}

// Resamples `in` through m and compares every result pixel with the
// formulas at the source point the resampler steps to; reports up to five
// differences and answers how many pixels differ (-1 when refused).
int mismatches_against_formulas (const Plane &in, const VeskMatrix3 &m, int method)
{
  const std::optional<Plane> result = transform_plane (in, m, method != 0);
  if (!result)
    return -1;
  const Plane &out = *result;
  VeskMatrix3 back;
  vesk_matrix3_invert (&m, &back);
  int mismatches = 0;
  for (int j = 0; j < out.h; j++)
    {
      const int y = out.y + j;
      // The resampler steps along the row by additions; the reference does
      // the same so that both see the same doubles.
      double xx = back.m[0][0] * out.x + back.m[0][1] * y + back.m[0][2];
      double yy = back.m[1][0] * out.x + back.m[1][1] * y + back.m[1][2];
      double ww = back.m[2][0] * out.x + back.m[2][1] * y + back.m[2][2];
      for (int i = 0; i < out.w; i++, xx += back.m[0][0], yy += back.m[1][0], ww += back.m[2][0])
        {
          const auto want = ww == 1.0 ? reference_pixel (in, method, xx, yy)
                                      : reference_pixel (in, method, xx / ww, yy / ww);
          if (!std::equal (want.begin (), want.end (), out.at (i, j)) && mismatches++ < 5)
            ADD_FAILURE () << "pixel " << out.x + i << ", " << y;
        }
    }
  return mismatches;
}

class TransformResample : public ::testing::Test
{
protected:
  void TearDown () override { interpolation_type = saved_; }
  int saved_ = interpolation_type;
};

TEST_F (TransformResample, RotationMatchesTheFormulasAcrossTileBorders)
{
  // 150 × 130 pixels at (7, -3): the blocks cross tile borders everywhere.
  const int methods[] = { 0, 1, 2 };
  for (int bpp : { 2, 4 })
    for (int method : methods)
      {
        SCOPED_TRACE (testing::Message () << "bpp " << bpp << " method " << method);
        interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
        const Plane in = random_plane (7, -3, 150, 130, bpp, 17u + bpp);

        VeskMatrix3 m;
        vesk_matrix3_identity (&m);
        vesk_matrix3_translate (&m, -82, -62);
        vesk_matrix3_rotate (&m, 0.5);
        vesk_matrix3_translate (&m, 82, 62);
        EXPECT_EQ (mismatches_against_formulas (in, m, method), 0);
      }
}

// Rotations, scales, shears and mirrorings of every kind over planes whose
// blocks cross tile borders: runs of a row start and end everywhere, in
// every direction.
TEST_F (TransformResample, AffineMapsOfEveryKindMatchTheFormulas)
{
  std::mt19937 rng (10115);
  std::uniform_real_distribution<double> unit (0.0, 1.0);
  for (int round = 0; round < 24; round++)
    for (int method : { 0, 1, 2 })
      {
        interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
        const int w = 60 + int (unit (rng) * 100), h = 60 + int (unit (rng) * 80);
        const Plane in = random_plane (int (unit (rng) * 40) - 20, int (unit (rng) * 40) - 20,
                                       w, h, 4, unsigned (round * 3 + method));
        VeskMatrix3 m;
        vesk_matrix3_identity (&m);
        vesk_matrix3_translate (&m, -w / 2.0, -h / 2.0);
        vesk_matrix3_rotate (&m, unit (rng) * 2 * G_PI);
        vesk_matrix3_scale (&m, (round % 3 ? 1 : -1) * (0.4 + 2 * unit (rng)), 0.4 + 2 * unit (rng));
        if (round % 4 == 1)
          vesk_matrix3_xshear (&m, unit (rng) - 0.5);
        vesk_matrix3_translate (&m, w / 2.0 + unit (rng), h / 2.0 - unit (rng));
        SCOPED_TRACE (testing::Message () << "round " << round << " method " << method);
        EXPECT_EQ (mismatches_against_formulas (in, m, method), 0);
      }
}

// Narrow planes of every width from 1 to 70 at every offset 0..63 from
// the tile grid of the result, turned slightly: rows that meet the input
// for one pixel, for a few, or across their whole width.
TEST_F (TransformResample, EveryWidthAndOffsetMatchesTheFormulas)
{
  for (int method : { 0, 1, 2 })
    {
      interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
      for (int w = 1; w <= 70; w++)
        for (int offset = 0; offset < 64; offset++)
          {
            const Plane in = random_plane (offset, -offset / 3, w, 3, 4, unsigned (w * 64 + offset));
            VeskMatrix3 m;
            vesk_matrix3_identity (&m);
            vesk_matrix3_rotate (&m, 0.02 + offset * 0.001);
            vesk_matrix3_translate (&m, 0.3, -0.45);
            SCOPED_TRACE (testing::Message () << "method " << method << " width " << w
                          << " offset " << offset);
            ASSERT_EQ (mismatches_against_formulas (in, m, method), 0);
          }
    }
}

// Source points stepped along rows across powers of two, through zero and
// by a step that lies halfway between two doubles (1 + 2^-41, with the
// doubles from 4096 to 8192 2^-40 apart, so that each sum there rounds to
// even), and divided by a homogeneous coordinate other than 1: every
// pixel at the point the additions reach.  Rows short enough to be
// stepped several together and rows too long for that.
TEST_F (TransformResample, SteppedPointsAcrossPowersOfTwoAndHalfwaySteps)
{
  const double halfway = 1.0 + std::ldexp (1.0, -41);
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  m.m[1][0] = 0.125;
  // The x scale whose inverse, as the resampler computes it, is `halfway`.
  m.m[0][0] = 1.0 / halfway;
  VeskMatrix3 back;
  for (int tries = 0; tries < 64; tries++)
    {
      vesk_matrix3_invert (&m, &back);
      if (back.m[0][0] == halfway)
        break;
      m.m[0][0] = std::nextafter (m.m[0][0], back.m[0][0] > halfway ? 2.0 : 0.0);
    }
  ASSERT_EQ (back.m[0][0], halfway);
  VeskMatrix3 projective = m;
  for (auto &row : projective.m)
    for (double &v : row)
      v *= 2;
  for (int width : { 110, 1700 })
    for (const VeskMatrix3 &matrix : { m, projective })
      for (int method : { 0, 1, 2 })
        {
          interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
          const Plane in = random_plane (4040 - (width - 110) / 2, -20, width, 40, 4,
                                         unsigned (method + 7));
          SCOPED_TRACE (testing::Message () << "method " << method << " w " << matrix.m[2][2]
                                            << " width " << width);
          EXPECT_EQ (mismatches_against_formulas (in, matrix, method), 0);
        }
}

TEST_F (TransformResample, IdentityCopiesTheAreaEvenWithSmoothing)
{
  const Plane in = random_plane (5, 9, 70, 66, 4, 3);
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  const std::optional<Plane> result = transform_plane (in, m);
  ASSERT_TRUE (result.has_value ());
  const Plane &out = *result;
  EXPECT_EQ (out.x, 5);
  EXPECT_EQ (out.y, 9);
  EXPECT_EQ (out.w, 70);
  EXPECT_EQ (out.h, 66);
  EXPECT_EQ (out.px, in.px);
}

TEST_F (TransformResample, QuarterTurnBoundsAreTheTruncatedCorners)
{
  // A 4 × 2 area at (0, 0) turned by 90° about the origin: the corners land
  // on (0, 0), (ε, 4), (-2, ε), (-2 + ε, 4); each pairwise extreme is
  // truncated, so the result is (-2, 0) 2 × 4, sampled without smoothing.
  const Plane in = random_plane (0, 0, 4, 2, 4, 5);
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_rotate (&m, G_PI / 2);
  const std::optional<Plane> result = transform_plane (in, m);
  ASSERT_TRUE (result.has_value ());
  const Plane &out = *result;
  EXPECT_EQ (out.x, -2);
  EXPECT_EQ (out.y, 0);
  ASSERT_EQ (out.w, 2);
  ASSERT_EQ (out.h, 4);
  for (int j = 0; j < 4; j++)
    {
      // Column -1 samples the input's row 1; column -2 samples row 2,
      // outside the input: transparent background.
      EXPECT_TRUE (std::equal (in.at (j, 1), in.at (j, 1) + 4, out.at (1, j))) << j;
      EXPECT_EQ (out.at (0, j)[3], 0) << j;
    }
}

TEST_F (TransformResample, LinearEdgesFadeToTransparentAndEmptyBlocksAreZero)
{
  interpolation_type = LINEAR_INTERPOLATION;
  // One opaque red pixel, scaled by 2 about the origin: source x = 0.5
  // blends with the transparent outside, keeping the colour.
  Plane in { 0, 0, 1, 1, 4, { 200, 10, 20, 255 } };
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_scale (&m, 2, 2);
  const std::optional<Plane> result = transform_plane (in, m);
  ASSERT_TRUE (result.has_value ());
  const Plane &out = *result;
  ASSERT_EQ (out.w, 2);
  ASSERT_EQ (out.h, 2);
  const guchar corner[4] = { 200, 10, 20, 255 };
  EXPECT_TRUE (std::equal (corner, corner + 4, out.at (0, 0)));
  const guchar half[4] = { 200, 10, 20, 128 };    // 127.5 rounds to even
  EXPECT_TRUE (std::equal (half, half + 4, out.at (1, 0)));

  // A transparent input: every pixel all zero, colour included.
  Plane clear { 0, 0, 3, 3, 4, std::vector<guchar> (36, 0) };
  for (int i = 0; i < 9; i++)
    clear.px[i * 4] = 99;
  const std::optional<Plane> zero = transform_plane (clear, m);
  ASSERT_TRUE (zero.has_value ());
  EXPECT_EQ (zero->px, std::vector<guchar> (zero->px.size (), 0));
}

TEST_F (TransformResample, RefusesMatricesWithoutAFiniteInverse)
{
  const Plane in = random_plane (0, 0, 8, 8, 4, 9);
  TileManager *tiles = make_tiles (in);
  VeskMatrix3 singular;
  vesk_matrix3_identity (&singular);
  vesk_matrix3_scale (&singular, 1, 0);
  VeskMatrix3 nan = singular;
  nan.m[0][0] = NAN;
  VeskMatrix3 huge;
  vesk_matrix3_identity (&huge);
  vesk_matrix3_scale (&huge, 1e7, 1e7);
  vesk_test::LogCapture log;
  for (const VeskMatrix3 *m : { &singular, &nan, &huge })
    {
      EXPECT_EQ (transform_core_do_plain (nullptr, nullptr, tiles, TRUE, m, nullptr, nullptr),
                 nullptr);
      EXPECT_FALSE (transform_core_matrix_ok (m, 0, 0, 8, 8));
    }
  tile_manager_destroy (tiles);
}

TEST_F (TransformResample, CubicPassesThroughTheMiddleSamples)
{
  struct Case { double d; int s[4]; double want; };
  const Case cases[] = {
    { 0.0, { 9, 40, 80, 3 }, 40.0 },
    { 1.0, { 9, 40, 80, 3 }, 80.0 },
    { 0.5, { 0, 100, 100, 0 }, 112.5 },   // overshoot between equal samples
    { 0.5, { 10, 20, 30, 40 }, 25.0 },    // straight line
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ (transform_cubic (c.d, c.s[0], c.s[1], c.s[2], c.s[3]), c.want);
}

} // namespace
