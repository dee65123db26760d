// Coordinates stepped along a row: bit for bit the doubles of repeated
// addition, across powers of two, through zero, and for steps halfway
// between two doubles, whose sums round to even.

#include "pixels/row_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// An origin as the resampler takes it: floor, or the nearest integer
// with halves to even; held to ±2^30.
int origin_of (double x, bool nearest, int shift)
{
  if (nearest)
    x = std::nearbyint (x);
  return int (std::floor (std::clamp (std::isnan (x) ? -1e300 : x, -1073741824.0, 1073741824.0))) - shift;
}

// The first index where row_steps, or row_steps_origins and
// row_steps_split over from..n − 1, differ from the additions; -1 for
// none.
int first_difference (double start, double step, int n, int from = 0)
{
  std::vector<double> got (std::size_t (n) + 1, -1.0);
  std::vector<int> floors (std::size_t (n) + 1, -7), nearest (std::size_t (n) + 1, -7);
  std::vector<int> split (std::size_t (n) + 1, -7);
  std::vector<double> fraction (std::size_t (n) + 1, -1.0);
  row_steps (start, step, n, got.data ());
  row_steps_split (start, step, from, n, 2, split.data (), fraction.data ());
  const double last_floor = row_steps_origins (start, step, from, n, false, 3, floors.data ());
  const double last_nearest = row_steps_origins (start, step, from, n, true, -5, nearest.data ());
  const auto untouched = [from] (const auto &v, auto mark) {
    return std::all_of (v.begin (), v.begin () + from, [mark] (auto e) { return e == mark; });
  };
  EXPECT_TRUE (got[std::size_t (n)] == -1.0 && floors[std::size_t (n)] == -7
               && nearest[std::size_t (n)] == -7 && untouched (floors, -7)
               && untouched (nearest, -7) && untouched (split, -7) && untouched (fraction, -1.0))
    << "wrote outside from..n";
  const auto same = [] (double a, double b) {
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
  };
  double x = start, last = start;
  for (int i = 0; i < n; i++, x += step)
    {
      const std::size_t k = std::size_t (i);
      if (!same (got[k], x))
        return i;
      if (i >= from
          && (floors[k] != origin_of (x, false, 3) || nearest[k] != origin_of (x, true, -5)
              || split[k] != origin_of (x, false, 2) || !same (fraction[k], x - std::floor (x))))
        return i;
      if (i % 5 == 0 && !same (row_steps_at (start, step, i), x))
        return i;
      last = x;
    }
  EXPECT_TRUE (same (last_floor, last) && same (last_nearest, last)) << "the last point";
  return -1;
}

TEST (RowSteps, TheDoublesOfRepeatedAddition)
{
  const double ulp_4096 = std::ldexp (1.0, -40);   // the doubles' spacing from 4096 to 8192
  struct Case { double start, step; int n; };
  const Case cases[] = {
    { 0.0, 0.866, 70 },             // from zero, through every small power of two
    { -30.25, 0.8660254037844386, 70 },  // through zero
    { 4000.3, 1.7, 300 },           // up across 4096
    { 4200.1, -1.3, 300 },          // down across 4096
    { 1e-3, 1e-4, 70 },             // small values
    { 5.0, 0.0, 20 },               // no step
    { -7.5, -0.5, 70 },             // away from zero, negative
    { 1e15, 3.3, 64 },              // the unit is an eighth: origins held to 2^30
    { -1073741830.5, 0.75, 40 },    // origins held to −2^30, then free
    { 2.5, 1.0, 20 },               // halves, to even
    // Steps halfway between two doubles from 4096 on: the step rounds to
    // an even multiple, which changes the first step (or no step) after x
    // of either parity, and for an even or an odd multiple below.
    { 4100.0, 1.0 + ulp_4096 / 2, 70 },
    { 4100.0 + ulp_4096, 1.0 + ulp_4096 / 2, 70 },
    { 4100.0, 1.0 + 3 * ulp_4096 / 2, 70 },
    { 4100.0 + ulp_4096, 1.0 + 3 * ulp_4096 / 2, 70 },
    { 5000.0, -(1.0 + ulp_4096 / 2), 70 },
    { 5000.0 + ulp_4096, -(1.0 + 3 * ulp_4096 / 2), 70 },
    { 4090.0, 1.0 + ulp_4096 / 2, 70 },   // into the halfway range
  };
  for (const Case &c : cases)
    for (int n = 1; n <= c.n; n += (n < 12 ? 1 : 7))
      for (int from : { 0, 1, n / 3, n - 1 })
        ASSERT_EQ (first_difference (c.start, c.step, n, from), -1)
          << "start " << c.start << " step " << c.step << " n " << n << " from " << from;

  std::mt19937_64 rng (115);
  std::uniform_real_distribution<double> unit (-1.0, 1.0);
  for (int k = 0; k < 2000; k++)
    {
      const double start = unit (rng) * std::ldexp (1.0, int (rng () % 24));
      const double step = unit (rng) * std::ldexp (1.0, int (rng () % 6) - 2);
      const int n = 1 + int (rng () % 600);
      const int from = int (rng () % unsigned (n));
      ASSERT_EQ (first_difference (start, step, n, from), -1)
        << "start " << start << " step " << step << " n " << n << " from " << from;
    }
}

} // namespace
