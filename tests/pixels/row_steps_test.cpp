// Coordinates stepped along a row: bit for bit the doubles of repeated
// addition, across powers of two, through zero, and for steps halfway
// between two doubles, whose sums round to even.

#include "pixels/row_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The first index where row_steps differs from the additions; -1 for none.
int first_difference (double start, double step, int n)
{
  std::vector<double> got (std::size_t (n) + 1, -1.0);
  row_steps (start, step, n, got.data ());
  EXPECT_EQ (got[std::size_t (n)], -1.0) << "wrote past n";
  double x = start;
  for (int i = 0; i < n; i++, x += step)
    if (std::bit_cast<std::uint64_t> (got[std::size_t (i)]) != std::bit_cast<std::uint64_t> (x))
      return i;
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
    { 1e15, 3.3, 64 },              // the unit is an eighth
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
      ASSERT_EQ (first_difference (c.start, c.step, n), -1)
        << "start " << c.start << " step " << c.step << " n " << n;

  std::mt19937_64 rng (115);
  std::uniform_real_distribution<double> unit (-1.0, 1.0);
  for (int k = 0; k < 2000; k++)
    {
      const double start = unit (rng) * std::ldexp (1.0, int (rng () % 24));
      const double step = unit (rng) * std::ldexp (1.0, int (rng () % 6) - 2);
      ASSERT_EQ (first_difference (start, step, 1 + int (rng () % 600)), -1)
        << "start " << start << " step " << step;
    }
}

} // namespace
