#pragma once

// The instruction sets the vector kernels are built for, and which of them
// the processor running us executes.  A kernel with vector builds takes the
// widest level that runs here and is not turned off; the choice is made at
// run time, never by the machine that built the program, and the plain
// kernel stays the reference for every level.

enum VectorLevel
{
  VECTOR_SSE2,      // the x86-64 baseline: 128-bit lanes
  VECTOR_SSSE3,     // ... with byte shuffles and byte multiply-adds
  VECTOR_SSE41,     // ... with lane blends
  VECTOR_AVX2,      // 256-bit lanes
  VECTOR_AVX512,    // 512-bit lanes (AVX-512 F, BW and VL)
  N_VECTOR_LEVELS
};

// "sse2", "ssse3", "sse4.1", "avx2", "avx512".
const char *vector_level_name (VectorLevel level);

// TRUE when this processor executes kernels built for the level.
bool vector_level_runs (VectorLevel level);

// The widest level that runs here and whose fast path is on
// ("vector_ssse3", "vector_sse41", "vector_avx2", "vector_avx512"; the
// baseline has no switch of its own).  Read once.
VectorLevel vector_level ();
