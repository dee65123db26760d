// 3×3 transform matrices and two-component vectors.

#include "pixels/vesk_matrix.h"

#include <cmath>

namespace {

// Builds and applies 3×3 transforms. The step functions (translate, scale, rotate, shear) change
// the caller's matrix in place by row operations, which gives the same result as multiplying by
// the step's matrix on the left without forming it. A matrix therefore needs a value, such as the
// identity, before its first step, and the order of the steps matters.
constexpr VeskMatrix3 identity = { { { 1.0, 0.0, 0.0 },
                                     { 0.0, 1.0, 0.0 },
                                     { 0.0, 0.0, 1.0 } } };

// Absorbs rounding: the cosine of a quarter turn comes out near 6e-17, not 0, and still has to
// count as 0.
constexpr double SIMPLE_EPSILON = 1e-6;

bool near_whole (double value)
{
  double magnitude = std::fabs (value);
  return magnitude <= SIMPLE_EPSILON || std::fabs (magnitude - 1.0) <= SIMPLE_EPSILON;
}

} // namespace

void vesk_matrix3_identity (VeskMatrix3 *matrix)
{
  *matrix = identity;
}

void vesk_matrix3_duplicate (const VeskMatrix3 *src, VeskMatrix3 *dst)
{
  *dst = *src;
}

void vesk_matrix3_mult (const VeskMatrix3 *m1, VeskMatrix3 *m2)
{
  // Built aside because m2 is also an operand; writing into it directly would spoil the sums still
  // to come.
  VeskMatrix3 product;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      {
        double sum = 0.0;
        for (int k = 0; k < 3; k++)
          sum += m1->m[i][k] * m2->m[k][j];
        product.m[i][j] = sum;
      }
  *m2 = product;
}

void vesk_matrix3_translate (VeskMatrix3 *matrix, double x, double y)
{
  // Adding multiples of row 2, not bare x and y, keeps this right for projective matrices. With a
  // bottom row of 0, 0, 1 only the last column changes.
  for (int j = 0; j < 3; j++)
    {
      matrix->m[0][j] += x * matrix->m[2][j];
      matrix->m[1][j] += y * matrix->m[2][j];
    }
}

void vesk_matrix3_scale (VeskMatrix3 *matrix, double x, double y)
{
  for (int j = 0; j < 3; j++)
    {
      matrix->m[0][j] *= x;
      matrix->m[1][j] *= y;
    }
}

void vesk_matrix3_rotate (VeskMatrix3 *matrix, double theta)
{
  double c = std::cos (theta);
  double s = std::sin (theta);
  for (int j = 0; j < 3; j++)
    {
      // Both old entries are read first, since the new row 1 needs row 0 as it was before the
      // turn.
      double row0 = matrix->m[0][j];
      double row1 = matrix->m[1][j];
      matrix->m[0][j] = c * row0 - s * row1;
      matrix->m[1][j] = s * row0 + c * row1;
    }
}

void vesk_matrix3_xshear (VeskMatrix3 *matrix, double amount)
{
  for (int j = 0; j < 3; j++)
    matrix->m[0][j] += amount * matrix->m[1][j];
}

void vesk_matrix3_yshear (VeskMatrix3 *matrix, double amount)
{
  for (int j = 0; j < 3; j++)
    matrix->m[1][j] += amount * matrix->m[0][j];
}

double vesk_matrix3_determinant (const VeskMatrix3 *matrix)
{
  const double (*m)[3] = matrix->m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
         - m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1])
         + m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

void vesk_matrix3_invert (const VeskMatrix3 *matrix, VeskMatrix3 *m_inv)
{
  double det = vesk_matrix3_determinant (matrix);
  if (det == 0.0)
    return;

  const double (*m)[3] = matrix->m;
  // Each entry is a signed cofactor, taken at the transposed position, over det. Scaling by 2 and
  // 4 gives det 8, so entry [0][0] is 4 / 8 = 0.5. The local result lets matrix and m_inv be the
  // same.
  VeskMatrix3 inverse;
  inverse.m[0][0] =  (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inverse.m[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) / det;
  inverse.m[2][0] =  (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inverse.m[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det;
  inverse.m[1][1] =  (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inverse.m[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / det;
  inverse.m[0][2] =  (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inverse.m[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) / det;
  inverse.m[2][2] =  (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  *m_inv = inverse;
}

void vesk_matrix3_transform_point (const VeskMatrix3 *matrix, double x, double y,
                                   double *newx, double *newy)
{
  const double (*m)[3] = matrix->m;
  double w = m[2][0] * x + m[2][1] * y + m[2][2];
  // From here w is a factor, not a divisor: a bottom row of 0.5, 0, 1 at x = 2 gives 2, so both
  // coordinates are halved.
  w = w == 0.0 ? 1.0 : 1.0 / w;
  *newx = w * (m[0][0] * x + m[0][1] * y + m[0][2]);
  *newy = w * (m[1][0] * x + m[1][1] * y + m[1][2]);
}

bool vesk_matrix3_is_simple (const VeskMatrix3 *matrix)
{
  // A 45° turn has entries near 0.707 and fails here.
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      if (!near_whole (matrix->m[i][j]))
        return false;
  return true;
}

double vector2d_dot_product (const Vector2d *a, const Vector2d *b)
{
  return a->x * b->x + a->y * b->y;
}

double vector2d_length (const Vector2d *v)
{
  return std::sqrt (v->x * v->x + v->y * v->y);
}

void vector2d_set (Vector2d *v, double x, double y)
{
  v->x = x;
  v->y = y;
}
