// Coordinates stepped along a row.
//
// Between two powers of two the doubles are the multiples of one unit u,
// and a sum landing there is the exact sum rounded to a multiple of u.  So
// for x such a multiple, x + step rounds to x + c with the same c for
// every x, c being step rounded to a multiple of u, unless step lies
// halfway between two multiples: there the rounding goes to the even
// multiple, which may change c once, after the first step, and never
// again.  Where the first two steps agree, then, the values after x, as
// long as they stay between the same two powers of two, are x + k·c
// exactly: k·c and every sum are multiples of u there and need no
// rounding.  They are computed four at a time, with no chain of additions.
// Anything else (a power of two crossed, a zero, a first step that differs
// from the second) is stepped one addition at a time.

#include "pixels/row_steps.h"

#include "pixels/fast_paths.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void steps_plain (double start, double step, int n, double *v)
{
  double x = start;
  for (int i = 0; i < n; i++, x += step)
    v[i] = x;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_ROW_STEPS_VECTOR 1

// Whether y lies strictly between the same two powers of two as x, with
// x's sign, x a normal number.  (y the power of two itself is not: a sum
// rounded up to it may have come from below.)
inline bool same_binade (double x, double y)
{
  constexpr std::uint64_t mantissa = (std::uint64_t (1) << 52) - 1;
  const std::uint64_t bx = std::bit_cast<std::uint64_t> (x), by = std::bit_cast<std::uint64_t> (y);
  const std::uint64_t hx = bx >> 52;
  return hx == by >> 52 && (hx & 0x7ff) != 0 && (hx & 0x7ff) != 0x7ff && (by & mantissa) != 0;
}

__attribute__ ((target ("avx2"))) void steps_vector (double start, double step, int n, double *v)
{
  const __m256d lanes = _mm256_set_pd (3.0, 2.0, 1.0, 0.0), four = _mm256_set1_pd (4.0);
  double x = start;   // the value at i, as the additions give it
  int i = 0;
  while (i < n)
    {
      const double x1 = x + step;
      const double c = x1 - x;
      if (i + 4 <= n && same_binade (x, x1) && (x1 + step) - x1 == c)
        {
          const __m256d base = _mm256_set1_pd (x), cv = _mm256_set1_pd (c);
          __m256d k = lanes;
          const int from = i;
          for (; i + 4 <= n; i += 4, k = _mm256_add_pd (k, four))
            {
              const __m256d values = _mm256_add_pd (base, _mm256_mul_pd (k, cv));
              // The last lane is the furthest from x.
              if (!same_binade (x, values[3]))
                break;
              _mm256_storeu_pd (v + i, values);
            }
          if (i > from)
            {
              x = v[i - 1] + step;
              continue;
            }
        }
      v[i++] = x;
      x = x1;
    }
}

bool vector_usable ()
{
  static const bool usable = vesk_cpu_features ().avx2 && fast_path_enabled ("row_steps_vector");
  return usable;
}
#endif

} // namespace

void row_steps (double start, double step, int n, double *v)
{
#ifdef VESK_ROW_STEPS_VECTOR
  if (vector_usable ())
    {
      steps_vector (start, step, n, v);
      return;
    }
#endif
  steps_plain (start, step, n, v);
}
