// The rounded products every pixel kernel uses, and the shared scratch
// buffer.

#include "pixels/paint_funcs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST (PaintFuncs, RoundedProducts)
{
  EXPECT_EQ (mul8 (255, 255), 255);
  EXPECT_EQ (mul8 (128, 128), 64);
  EXPECT_EQ (mul8 (0, 255), 0);
  EXPECT_EQ (mul8x3 (255, 255, 255), 255);
  EXPECT_EQ (mul8x3 (128, 255, 255), 128);
  // Every product is a·b/255 rounded to nearest.
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++)
      ASSERT_EQ (mul8 (a, b), (a * b * 2 + 255) / 510) << a << "·" << b;
  // Signed differences shift arithmetically.
  EXPECT_EQ (mul8 (255, -100), -100);
  EXPECT_EQ (mul8 (128, -3), -2);
}

TEST (PaintFuncs, ScratchBufferGrowsAndKeepsItsSize)
{
  paint_funcs_setup ();
  guchar *small = tmp_buffer_get (10);
  ASSERT_NE (small, nullptr);
  std::memset (small, 1, 1021);               // the starting size

  guchar *big = tmp_buffer_get (100000);
  std::memset (big, 2, 100000);
  // A smaller request keeps the larger buffer.
  EXPECT_EQ (tmp_buffer_get (50), big);

  paint_funcs_free ();
  guchar *again = tmp_buffer_get (2000);
  std::memset (again, 3, 2000);
  paint_funcs_free ();
}

} // namespace
