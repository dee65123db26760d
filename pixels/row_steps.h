#pragma once

// Coordinates stepped along a row by repeated addition, as a resampler's
// plain kernel steps them, without the chain of additions where that is
// provably the same ("row_steps_vector", where the processor has AVX2).

// v[0] = start and v[i + 1] = v[i] + step for i < n − 1, every sum rounded
// as the addition rounds it.
void row_steps (double start, double step, int n, double *v);

// The same points at from..to − 1 as integer origins: origin[i] =
// floor (v[i]) − shift, or with `nearest` v[i] rounded to the nearest
// integer (halves to even) − shift, v[i] held to ±2^30 first (NaN to the
// lower end).  Answers v[to − 1].  The points before from are passed over,
// not stepped one by one, where that is exact.
double row_steps_origins (double start, double step, int from, int to, bool nearest, int shift,
                          int *origin);

// The same points at from..to − 1 as floor origins and, in fraction[i],
// v[i] − floor (v[i]).  Answers v[to − 1].
double row_steps_split (double start, double step, int from, int to, int shift, int *origin,
                        double *fraction);

// v[i] alone.
double row_steps_at (double start, double step, int i);
