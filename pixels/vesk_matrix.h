#pragma once

// 3×3 matrices of doubles for the affine and projective transforms of the
// transform tools, and two-component vectors for the paint tools.
//
// A point (x, y) is the column (x, y, 1); m[row][column].  Every step
// composes on the left: after vesk_matrix3_translate (m, ...) the matrix
// first does what it did before, then translates.

struct VeskMatrix3
{
  double m[3][3];
};

struct Vector2d
{
  double x, y;
};

void vesk_matrix3_identity (VeskMatrix3 *matrix);
void vesk_matrix3_duplicate (const VeskMatrix3 *src, VeskMatrix3 *dst);

// m2 = m1 · m2.  m1 and m2 may be the same matrix.
void vesk_matrix3_mult (const VeskMatrix3 *m1, VeskMatrix3 *m2);

void vesk_matrix3_translate (VeskMatrix3 *matrix, double x, double y);
void vesk_matrix3_scale (VeskMatrix3 *matrix, double x, double y);
// theta in radians; positive turns the x axis toward the y axis.
void vesk_matrix3_rotate (VeskMatrix3 *matrix, double theta);
// x += amount·y.
void vesk_matrix3_xshear (VeskMatrix3 *matrix, double amount);
// y += amount·x.
void vesk_matrix3_yshear (VeskMatrix3 *matrix, double amount);

double vesk_matrix3_determinant (const VeskMatrix3 *matrix);

// m_inv = matrix⁻¹; m_inv is left as it was when the determinant is 0.
// The two may be the same matrix.
void vesk_matrix3_invert (const VeskMatrix3 *matrix, VeskMatrix3 *m_inv);

// The projective image of (x, y); where w = m20·x + m21·y + m22 is 0 the
// point is mapped without the division.
void vesk_matrix3_transform_point (const VeskMatrix3 *matrix, double x, double y,
                                   double *newx, double *newy);

// TRUE when every entry of the upper-left 2×2 lies within 0.000001 of 0, 1
// or −1: a transform that moves whole pixels onto whole pixels (flips,
// quarter turns, translations), which needs no interpolation.
bool vesk_matrix3_is_simple (const VeskMatrix3 *matrix);

double vector2d_dot_product (const Vector2d *a, const Vector2d *b);
double vector2d_length (const Vector2d *v);
void vector2d_set (Vector2d *v, double x, double y);
