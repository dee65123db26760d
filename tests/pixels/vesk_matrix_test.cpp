// 3×3 transform matrices: composition order, inversion, the projective
// divide and the simple-transform test.

#include "pixels/vesk_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds matrices with the library's own steps and checks where single points land, so that most
// tests fix behaviour and not the layout of the entries. The steps change a matrix in place, so a
// chain starts from the identity. Projective and singular matrices are made by writing entries
// directly. Points are compared within 1e-12, because the cosine of M_PI / 2 comes out near 6e-17
// and not as zero.
void expect_point (const VeskMatrix3 &m, double x, double y, double ex, double ey)
{
  double nx, ny;
  vesk_matrix3_transform_point (&m, x, y, &nx, &ny);
  EXPECT_NEAR (nx, ex, 1e-12) << "x of (" << x << ", " << y << ")";
  EXPECT_NEAR (ny, ey, 1e-12) << "y of (" << x << ", " << y << ")";
}

TEST (VeskMatrix, StepsApplyAfterWhatIsAlreadyThere)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_rotate (&m, M_PI / 2);
  expect_point (m, 1, 0, 0, 1);

  // Scale, then translate: (1, 1) → (2, 3) → (12, 23).
  vesk_matrix3_identity (&m);
  vesk_matrix3_scale (&m, 2, 3);
  vesk_matrix3_translate (&m, 10, 20);
  expect_point (m, 1, 1, 12, 23);

  vesk_matrix3_identity (&m);
  vesk_matrix3_xshear (&m, 0.5);
  // The x shear adds half of y to x: 1 + 0.5 · 2 = 2, while y stays 2.
  expect_point (m, 1, 2, 2, 2);
  vesk_matrix3_identity (&m);
  vesk_matrix3_yshear (&m, 0.5);
  expect_point (m, 2, 1, 2, 2);

  // mult puts the first matrix after the second: translate ∘ scale.
  VeskMatrix3 scale, translate;
  vesk_matrix3_identity (&scale);
  vesk_matrix3_scale (&scale, 2, 2);
  vesk_matrix3_identity (&translate);
  vesk_matrix3_translate (&translate, 1, 0);
  // The product lands in the second argument. (1, 1) goes to (2, 2) and then to (3, 2); the
  // opposite order would give (4, 2).
  vesk_matrix3_mult (&translate, &scale);
  expect_point (scale, 1, 1, 3, 2);

  VeskMatrix3 copy;
  vesk_matrix3_duplicate (&scale, &copy);
  expect_point (copy, 1, 1, 3, 2);
}

TEST (VeskMatrix, InverseUndoesTheTransform)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_rotate (&m, 0.7);
  vesk_matrix3_scale (&m, 3, 0.5);
  vesk_matrix3_translate (&m, -4, 9);
  // The steps leave the bottom row at 0 0 1, so now w = 0.001x + 1, which is 1.005 at x = 5. The
  // round trip therefore has to pass through the divide.
  m.m[2][0] = 0.001;                          // a projective part too
  EXPECT_NE (vesk_matrix3_determinant (&m), 0.0);

  VeskMatrix3 inverse;
  vesk_matrix3_invert (&m, &inverse);
  double x, y, bx, by;
  vesk_matrix3_transform_point (&m, 5, -2, &x, &y);
  vesk_matrix3_transform_point (&inverse, x, y, &bx, &by);
  EXPECT_NEAR (bx, 5, 1e-9);
  EXPECT_NEAR (by, -2, 1e-9);

  // In place as well.
  VeskMatrix3 same = m;
  vesk_matrix3_invert (&same, &same);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      EXPECT_DOUBLE_EQ (same.m[i][j], inverse.m[i][j]);
}

TEST (VeskMatrix, SingularMatrixLeavesTheOutputAlone)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  // A row of zeros makes the determinant exactly 0, so it can be compared without a tolerance.
  m.m[1][0] = m.m[1][1] = m.m[1][2] = 0.0;
  EXPECT_EQ (vesk_matrix3_determinant (&m), 0.0);

  VeskMatrix3 out;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      out.m[i][j] = 7.0;
  vesk_matrix3_invert (&m, &out);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      EXPECT_EQ (out.m[i][j], 7.0);
}

TEST (VeskMatrix, ZeroWMapsWithoutTheDivide)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  m.m[2][0] = 1.0;
  m.m[2][2] = -2.0;                           // w = x − 2
  // At x = 2, w is 0 and the point comes back undivided.
  expect_point (m, 2, 5, 2, 5);
  expect_point (m, 4, 6, 2, 3);               // w = 2
}

TEST (VeskMatrix, SimpleTransforms)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_translate (&m, 13.5, -2);
  EXPECT_TRUE (vesk_matrix3_is_simple (&m));
  vesk_matrix3_rotate (&m, M_PI / 2);
  vesk_matrix3_scale (&m, -1, 1);
  // The quarter turn and the flip together swap x and y. Entries a rounding error away from 0 must
  // still count as simple.
  EXPECT_TRUE (vesk_matrix3_is_simple (&m));

  vesk_matrix3_identity (&m);
  vesk_matrix3_rotate (&m, 0.3);
  EXPECT_FALSE (vesk_matrix3_is_simple (&m));
  // A scale by 2 resamples: not simple.
  vesk_matrix3_identity (&m);
  vesk_matrix3_scale (&m, 2, 1);
  EXPECT_FALSE (vesk_matrix3_is_simple (&m));
}

TEST (VeskMatrix, Vectors)
{
  Vector2d a, b;
  vector2d_set (&a, 3, 4);
  vector2d_set (&b, -1, 2);
  EXPECT_DOUBLE_EQ (vector2d_length (&a), 5.0);
  EXPECT_DOUBLE_EQ (vector2d_dot_product (&a, &b), 5.0);
}

} // namespace
