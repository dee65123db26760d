#pragma once

// Coordinates stepped along a row by repeated addition, as a resampler's
// plain kernel steps them, without the chain of additions where that is
// provably the same ("row_steps_vector", where the processor has AVX2).

// v[0] = start and v[i + 1] = v[i] + step for i < n − 1, every sum rounded
// as the addition rounds it.
void row_steps (double start, double step, int n, double *v);

// The same points as integer origins: origin[i] = floor (v[i]) − shift,
// or with `nearest` v[i] rounded to the nearest integer (halves to even)
// − shift, v[i] held to ±2^30 first (NaN to the lower end).  Answers
// v[n − 1] (start when n is 0).
double row_steps_origins (double start, double step, int n, bool nearest, int shift, int *origin);

// The same points as floor origins and, in fraction[i], v[i] − floor (v[i]).
double row_steps_split (double start, double step, int n, int shift, int *origin, double *fraction);
