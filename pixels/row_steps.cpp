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

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Where the points go: as doubles, or rounded to integer origins.
struct ToDoubles
{
  double *v;
  void one (int i, double x) const { v[i] = x; }
};

// floor (x) or, with `nearest`, x rounded to the nearest integer, halves
// to even; held to ±2^30 (NaN to the lower end) first, then, being whole
// or held, converted exactly; less shift.
constexpr double ORIGIN_LIMIT = 1073741824.0;
constexpr double ROUND_MAGIC = 6755399441055744.0;   // 2^52 + 2^51

struct ToOrigins
{
  int *origin;
  bool nearest;
  int shift;
  void one (int i, double x) const
  {
    if (nearest)
      x = (x + ROUND_MAGIC) - ROUND_MAGIC;
    if (!(x > -ORIGIN_LIMIT))
      x = -ORIGIN_LIMIT;
    else if (x > ORIGIN_LIMIT)
      x = ORIGIN_LIMIT;
    const int k = int (x);
    origin[i] = (x < k ? k - 1 : k) - shift;
  }
};

// floor (x) − shift as ToOrigins takes it, and x − floor (x): the point's
// place inside its pixel, exactly.
struct ToSplit
{
  int *origin;
  double *fraction;
  int shift;
  void one (int i, double x) const
  {
    ToOrigins { origin, false, shift }.one (i, x);
    fraction[i] = x - std::floor (x);
  }
};

// The point at to − 1 alone.
struct ToLast
{
  void one (int, double) const {}
};

// The points at from..to − 1 to out; answers the point at to − 1 (start
// when to is 0).
template <typename Out>
double steps_plain (double start, double step, int from, int to, const Out &out)
{
  double x = start, last = start;
  for (int i = 0; i < to; i++, x += step)
    {
      if (i >= from)
        out.one (i, x);
      last = x;
    }
  return last;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_ROW_STEPS_VECTOR 1
#define VESK_AVX2_TARGET __attribute__ ((target ("avx2")))

// The points x + k·c, k = 0..count − 1 (a multiple of 4), to out from i,
// four at a time along two chains of k so that the additions overlap.
// `held` when some may lie beyond ±2^30 (the origins are held there).
template <typename Four>
VESK_AVX2_TARGET inline void fill_fours (int count, double x, double c, Four four_at)
{
  const __m256d base = _mm256_set1_pd (x), cv = _mm256_set1_pd (c);
  const __m256d eight = _mm256_set1_pd (8.0);
  __m256d k = _mm256_set_pd (3.0, 2.0, 1.0, 0.0), k2 = _mm256_set_pd (7.0, 6.0, 5.0, 4.0);
  int j = 0;
  for (; j + 8 <= count; j += 8, k = _mm256_add_pd (k, eight), k2 = _mm256_add_pd (k2, eight))
    {
      four_at (j, _mm256_add_pd (base, _mm256_mul_pd (k, cv)));
      four_at (j + 4, _mm256_add_pd (base, _mm256_mul_pd (k2, cv)));
    }
  if (j < count)
    four_at (j, _mm256_add_pd (base, _mm256_mul_pd (k, cv)));
}

VESK_AVX2_TARGET void fill_segment (const ToDoubles &out, int i, double x, double c, int count,
                                    bool)
{
  double *v = out.v + i;
  fill_fours (count, x, c, [v] (int j, __m256d values) VESK_AVX2_TARGET {
    _mm256_storeu_pd (v + j, values);
  });
}

VESK_AVX2_TARGET void fill_segment (const ToLast &, int, double, double, int, bool) {}

VESK_AVX2_TARGET inline __m256d held_to_limits (__m256d values)
{
  // maxpd answers its second operand for a NaN.
  return _mm256_min_pd (_mm256_max_pd (values, _mm256_set1_pd (-ORIGIN_LIMIT)),
                        _mm256_set1_pd (ORIGIN_LIMIT));
}

VESK_AVX2_TARGET void fill_segment (const ToOrigins &out, int i, double x, double c, int count,
                                    bool held)
{
  int *origin = out.origin + i;
  const __m128i shift = _mm_set1_epi32 (out.shift);
  const __m256d magic = _mm256_set1_pd (ROUND_MAGIC);
  auto store = [origin, shift] (int j, __m256d whole) VESK_AVX2_TARGET {
    _mm_storeu_si128 (reinterpret_cast<__m128i *> (origin + j),
                      _mm_sub_epi32 (_mm256_cvttpd_epi32 (whole), shift));
  };
  // A nearest integer needs no floor after it; inside ±2^30 nothing is
  // held.
  if (out.nearest && !held)
    fill_fours (count, x, c, [&] (int j, __m256d v) VESK_AVX2_TARGET {
      store (j, _mm256_sub_pd (_mm256_add_pd (v, magic), magic));
    });
  else if (out.nearest)
    fill_fours (count, x, c, [&] (int j, __m256d v) VESK_AVX2_TARGET {
      store (j, held_to_limits (_mm256_sub_pd (_mm256_add_pd (v, magic), magic)));
    });
  else
    fill_fours (count, x, c, [&] (int j, __m256d v) VESK_AVX2_TARGET {
      store (j, _mm256_round_pd (held_to_limits (v), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    });
}

VESK_AVX2_TARGET void fill_segment (const ToSplit &out, int i, double x, double c, int count,
                                    bool held)
{
  int *origin = out.origin + i;
  double *fraction = out.fraction + i;
  const __m128i shift = _mm_set1_epi32 (out.shift);
  auto split = [=] (int j, __m256d v, bool hold) VESK_AVX2_TARGET {
    const __m256d below = _mm256_round_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    _mm256_storeu_pd (fraction + j, _mm256_sub_pd (v, below));
    _mm_storeu_si128 (reinterpret_cast<__m128i *> (origin + j),
                      _mm_sub_epi32 (_mm256_cvttpd_epi32 (hold ? held_to_limits (below) : below),
                                     shift));
  };
  if (held)
    fill_fours (count, x, c, [&] (int j, __m256d v) VESK_AVX2_TARGET { split (j, v, true); });
  else
    fill_fours (count, x, c, [&] (int j, __m256d v) VESK_AVX2_TARGET { split (j, v, false); });
}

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

// How many of x + k·c, k = 0, 1, ..., at most `limit`, are sure to lie
// between x's two powers of two: the distance to the one the values move
// toward over |c|, less one for the division's rounding, and confirmed on
// the last of them.
inline int count_in_binade (double x, double c, int limit)
{
  if (c == 0)
    return limit;
  const double mag = std::fabs (x);
  const double low = std::bit_cast<double> (std::bit_cast<std::uint64_t> (mag)
                                            & ~((std::uint64_t (1) << 52) - 1));
  const double room = (x > 0) == (c > 0) ? 2 * low - mag : mag - low;
  const double k = room / std::fabs (c) - 1;
  int count = k >= limit ? limit : k > 0 ? int (k) : 0;
  while (count > 0 && !same_binade (x, x + (count - 1) * c))
    count /= 2;
  return count;
}

// The points at from..to − 1 to out; answers the point at to − 1.
// Segments before from are passed over whole.
template <typename Out>
VESK_AVX2_TARGET double steps_vector (double start, double step, int from, int to, const Out &out)
{
  double x = start;   // the point at i, as the additions give it
  double last = start;
  int i = 0;
  while (i < to)
    {
      const double x1 = x + step;
      const double c = x1 - x;
      if (same_binade (x, x1) && (x1 + step) - x1 == c)
        {
          int count = count_in_binade (x, c, to - i);
          if (i < from && count > 0)
            {
              // Points before from: passed over, whole or up to from.
              const int skip = std::min (count, from - i);
              last = x + double (skip - 1) * c;
              x = skip < count ? x + double (skip) * c : last + step;
              i += skip;
              if (skip == count)
                continue;
              count -= skip;
            }
          count &= ~3;
          if (count > 0)
            {
              last = x + double (count - 1) * c;
              // The points run from x to last.
              const bool held = !(std::fabs (x) < ORIGIN_LIMIT && std::fabs (last) < ORIGIN_LIMIT);
              fill_segment (out, i, x, c, count, held);
              i += count;
              x = last + step;
              continue;
            }
          if (i >= to)
            break;
        }
      if (i >= from)
        out.one (i, x);
      i++;
      last = x;
      x = x + step;
    }
  return last;
}

bool vector_usable ()
{
  static const bool usable = vesk_cpu_features ().avx2 && fast_path_enabled ("row_steps_vector");
  return usable;
}
#endif

template <typename Out>
double steps (double start, double step, int from, int to, const Out &out)
{
#ifdef VESK_ROW_STEPS_VECTOR
  if (vector_usable ())
    return steps_vector (start, step, from, to, out);
#endif
  return steps_plain (start, step, from, to, out);
}

} // namespace

void row_steps (double start, double step, int n, double *v)
{
  steps (start, step, 0, n, ToDoubles { v });
}

double row_steps_origins (double start, double step, int from, int to, bool nearest, int shift,
                          int *origin)
{
  return steps (start, step, from, to, ToOrigins { origin, nearest, shift });
}

double row_steps_split (double start, double step, int from, int to, int shift, int *origin,
                        double *fraction)
{
  return steps (start, step, from, to, ToSplit { origin, fraction, shift });
}

double row_steps_at (double start, double step, int i)
{
  return steps (start, step, i, i + 1, ToLast {});
}
