#pragma once

// Coordinates stepped along a row by repeated addition, as a resampler's
// plain kernel steps them, without the chain of additions where that is
// provably the same ("row_steps_vector", where the processor has AVX2).

// v[0] = start and v[i + 1] = v[i] + step for i < n − 1, every sum rounded
// as the addition rounds it.
void row_steps (double start, double step, int n, double *v);
