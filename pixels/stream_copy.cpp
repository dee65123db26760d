// Row copies whose stores write past the cache.

#include "pixels/stream_copy.h"

#include "pixels/fast_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Fills and copies of at least this many bytes stream: the destination is
// far larger than any cache, so reading its lines in only to overwrite them
// halves the bandwidth.
constexpr std::size_t STREAM_THRESHOLD = std::size_t (8) << 20;

// How many rows ahead the source rows are fetched.  The hardware's own
// prefetch stops at every page of every tile and follows no rows put
// together from two blocks; a few rows keep the memory busy.
constexpr int PREFETCH_ROWS = 6;

// Bytes from p up to its next multiple of `align`, at most n.
inline std::size_t head_of (const guchar *p, std::size_t align, std::size_t n)
{
  return std::min ((align - (reinterpret_cast<std::uintptr_t> (p) & (align - 1))) & (align - 1), n);
}

inline void copy_small (guchar *dest, const guchar *src, std::size_t n)
{
  if (n)
    std::memcpy (dest, src, n);
}

// The plain join, also for what the vector paths leave.
inline void copy_joined_plain (guchar *dest, const guchar *a, std::size_t la, const guchar *b,
                               std::size_t lb)
{
  copy_small (dest, a, la);
  copy_small (dest + la, b, lb);
}

// One row of a part: its pointers.
struct Row
{
  guchar *dest;
  const guchar *a, *a_lo, *a_hi, *b, *b_lo, *b_hi;
};

#ifdef __SSE2__
// Always inlined: as a function of its own it has no effect the compiler
// sees, and its calls are dropped.
__attribute__ ((always_inline)) inline void prefetch (const guchar *p, std::size_t n)
{
  for (std::size_t k = 0; k < n; k += 64)
    _mm_prefetch (reinterpret_cast<const char *> (p + k), _MM_HINT_T0);
}

void copy_bytes_sse2 (guchar *dest, const guchar *src, std::size_t n)
{
  if (n >= 64)
    {
      const std::size_t head = head_of (dest, 16, n);
      copy_small (dest, src, head);
      dest += head;
      src += head;
      n -= head;
      for (; n >= 64; n -= 64, dest += 64, src += 64)
        {
          const __m128i *s = reinterpret_cast<const __m128i *> (src);
          __m128i *d = reinterpret_cast<__m128i *> (dest);
          __m128i a = _mm_loadu_si128 (s), b = _mm_loadu_si128 (s + 1);
          __m128i c = _mm_loadu_si128 (s + 2), e = _mm_loadu_si128 (s + 3);
          _mm_stream_si128 (d, a);
          _mm_stream_si128 (d + 1, b);
          _mm_stream_si128 (d + 2, c);
          _mm_stream_si128 (d + 3, e);
        }
      for (; n >= 16; n -= 16, dest += 16, src += 16)
        _mm_stream_si128 (reinterpret_cast<__m128i *> (dest),
                          _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src)));
    }
  copy_small (dest, src, n);
}

// The sixteen bytes a[la − r .. la) b[0 .. 16 − r): two loads shifted into
// place (the shifts take constants, hence the cases).
inline __m128i join_chunk (const guchar *a_end, const guchar *b, int r)
{
  const __m128i A = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (a_end - 16));
  const __m128i B = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (b));
  switch (r)
    {
#define VESK_JOIN(R) case R: return _mm_or_si128 (_mm_srli_si128 (A, 16 - R), _mm_slli_si128 (B, R));
      VESK_JOIN (1) VESK_JOIN (2) VESK_JOIN (3) VESK_JOIN (4) VESK_JOIN (5)
      VESK_JOIN (6) VESK_JOIN (7) VESK_JOIN (8) VESK_JOIN (9) VESK_JOIN (10)
      VESK_JOIN (11) VESK_JOIN (12) VESK_JOIN (13) VESK_JOIN (14) VESK_JOIN (15)
#undef VESK_JOIN
    }
  return B;
}

// Sixteen-byte chunks from the first sixteen-byte boundary of dest.
inline void join_row_sse2 (const Row &row, std::size_t la, std::size_t lb)
{
  guchar *dest = row.dest;
  const guchar *a = row.a, *b = row.b;
  const std::size_t n = la + lb;
  std::size_t k = head_of (dest, 16, n);
  if (k > la || n - k < 32)
    {
      copy_joined_plain (dest, a, la, b, lb);
      return;
    }
  copy_small (dest, a, k);
  for (; k + 16 <= la; k += 16)
    _mm_stream_si128 (reinterpret_cast<__m128i *> (dest + k),
                      _mm_loadu_si128 (reinterpret_cast<const __m128i *> (a + k)));
  if (k < la && k + 16 <= n)
    {
      __m128i chunk;
      if (a + la - 16 >= row.a_lo && b + 16 <= row.b_hi)
        chunk = join_chunk (a + la, b, int (la - k));
      else
        {
          alignas (16) guchar join[16];
          std::memcpy (join, a + k, la - k);
          std::memcpy (join + (la - k), b, 16 - (la - k));
          chunk = _mm_load_si128 (reinterpret_cast<const __m128i *> (join));
        }
      _mm_stream_si128 (reinterpret_cast<__m128i *> (dest + k), chunk);
      k += 16;
    }
  if (k < la)
    {
      copy_joined_plain (dest + k, a + k, la - k, b, lb);
      return;
    }
  for (; k + 16 <= n; k += 16)
    _mm_stream_si128 (reinterpret_cast<__m128i *> (dest + k),
                      _mm_loadu_si128 (reinterpret_cast<const __m128i *> (b + (k - la))));
  copy_small (dest + k, b + (k - la), n - k);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_STREAM_AVX2 1
#define VESK_AVX2_TARGET __attribute__ ((target ("avx2")))

// Fast path "region_stream_avx2": 32-byte streamed stores, which the
// memory system takes markedly faster than twice as many of 16 bytes.
bool avx2_usable ()
{
  static const bool usable = vesk_cpu_features ().avx2 && fast_path_enabled ("region_stream_avx2");
  return usable;
}

VESK_AVX2_TARGET inline void stream32 (guchar *dest, __m256i v)
{
  _mm256_stream_si256 (reinterpret_cast<__m256i *> (dest), v);
}
VESK_AVX2_TARGET inline __m256i load32 (const guchar *p)
{
  return _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (p));
}

// n bytes from src to dest a 32-byte store, dest on a 32-byte boundary;
// answers how many it copied (the rest is fewer than 32).
VESK_AVX2_TARGET inline std::size_t stream_run (guchar *dest, const guchar *src, std::size_t n)
{
  std::size_t k = 0;
  for (; k + 64 <= n; k += 64)
    {
      const __m256i x = load32 (src + k), y = load32 (src + k + 32);
      stream32 (dest + k, x);
      stream32 (dest + k + 32, y);
    }
  if (k + 32 <= n)
    {
      stream32 (dest + k, load32 (src + k));
      k += 32;
    }
  return k;
}

VESK_AVX2_TARGET void copy_bytes_avx2 (guchar *dest, const guchar *src, std::size_t n)
{
  if (n < 96)
    {
      copy_small (dest, src, n);
      return;
    }
  const std::size_t head = head_of (dest, 32, n);
  copy_small (dest, src, head);
  const std::size_t k = head + stream_run (dest + head, src + head, n - head);
  copy_small (dest + k, src + k, n - k);
}

// Bytes 32 − r .. 63 − r: the mask of the first r bytes.
alignas (64) constexpr guchar first_bytes[64] = {
  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
  0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};

// 32-byte chunks from the first 32-byte boundary of dest.  The chunk that
// takes bytes of both is blended from a load at a's bytes and one ending
// at b's, each running past its own part inside its block; where a block
// ends there (the last row of a's, the first of b's), through a buffer.
VESK_AVX2_TARGET inline void join_row_avx2 (const Row &row, std::size_t la, std::size_t lb)
{
  guchar *dest = row.dest;
  const guchar *a = row.a, *b = row.b;
  const std::size_t n = la + lb;
  std::size_t k = head_of (dest, 32, n);
  if (k > la || n - k < 64)
    {
      copy_joined_plain (dest, a, la, b, lb);
      return;
    }
  copy_small (dest, a, k);
  k += stream_run (dest + k, a + k, la - k);
  if (k < la && k + 32 <= n)
    {
      const std::size_t r = la - k;
      __m256i chunk;
      if (a + k + 32 <= row.a_hi && b - r >= row.b_lo)
        chunk = _mm256_blendv_epi8 (load32 (b - r), load32 (a + k), load32 (first_bytes + 32 - r));
      else
        {
          alignas (32) guchar join[32];
          std::memcpy (join, a + k, r);
          std::memcpy (join + r, b, 32 - r);
          chunk = _mm256_load_si256 (reinterpret_cast<const __m256i *> (join));
        }
      stream32 (dest + k, chunk);
      k += 32;
    }
  if (k < la)
    {
      copy_joined_plain (dest + k, a + k, la - k, b, lb);
      return;
    }
  // From dest + k on, the bytes of b from k − la.
  const std::size_t end = k + stream_run (dest + k, b + (k - la), n - k);
  copy_small (dest + end, b + (end - la), n - end);
}

#define VESK_STREAM_LINES 1
#define VESK_LINES_TARGET __attribute__ ((target ("avx512f,avx512bw,avx512vbmi")))

// Fast path "region_stream_lines": one streamed 64-byte store per line,
// for rows that start a line and are whole lines.  The line that takes
// bytes of both is put together by one byte permute.
bool lines_usable ()
{
  static const bool usable = [] {
    const VeskCpuFeatures &cpu = vesk_cpu_features ();
    return cpu.avx512f && cpu.avx512bw && cpu.avx512vbmi && fast_path_enabled ("region_stream_lines");
  } ();
  return usable;
}

VESK_LINES_TARGET inline void join_row_lines (const Row &row, std::size_t la, std::size_t lb)
{
  guchar *dest = row.dest;
  const guchar *a = row.a, *b = row.b;
  const std::size_t n = la + lb;
  const std::size_t whole_a = la - la % 64;
  std::size_t k = 0;
  for (; k < whole_a; k += 64)
    _mm512_stream_si512 (reinterpret_cast<__m512i *> (dest + k), _mm512_loadu_si512 (a + k));
  if (k < la)
    {
      // The last r bytes of a in lanes 0..r − 1, the first 64 − r of b in
      // lanes r..63 (index 64 + i − r: bit 6 picks b).  The masked loads
      // read those bytes and no others.
      const int r = int (la - k);
      const __mmask64 from_a = (__mmask64 (1) << r) - 1;
      const __m512i lanes = _mm512_set_epi8 (
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
        41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
        19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
      const __m512i index = _mm512_mask_add_epi8 (lanes, ~from_a, lanes,
                                                  _mm512_set1_epi8 (char (64 - r)));
      const __m512i head = _mm512_maskz_loadu_epi8 (from_a, a + k);
      const __m512i tail = _mm512_maskz_loadu_epi8 (~__mmask64 (0) >> r, b);
      _mm512_stream_si512 (reinterpret_cast<__m512i *> (dest + k),
                           _mm512_permutex2var_epi8 (head, index, tail));
      k += 64;
    }
  for (; k < n; k += 64)
    _mm512_stream_si512 (reinterpret_cast<__m512i *> (dest + k), _mm512_loadu_si512 (b + (k - la)));
}
#endif

#ifdef __SSE2__
// Every row of the parts through `join`, fetching ahead across parts.
// Inlined into each walker, whose instruction set the row functions
// need.
template <typename Join>
__attribute__ ((always_inline)) inline void walk_parts (const StreamCopyPart *parts, int nparts,
                                                        std::size_t la, std::size_t lb,
                                                        std::size_t b_fetch)
{
  // The fetch cursor: part f, row fr.
  int f = 0, fr = 0;
  auto fetch_one = [&] () __attribute__ ((always_inline)) {
    while (f < nparts && fr >= parts[f].rows)
      f++, fr = 0;
    if (f == nparts)
      return;
    const StreamCopyPart &p = parts[f];
    prefetch (p.a + fr * p.a_stride, la);
    if (lb)
      prefetch (p.b + fr * p.b_stride, b_fetch);
    fr++;
  };
  for (int k = 0; k < PREFETCH_ROWS; k++)
    fetch_one ();
  for (int i = 0; i < nparts; i++)
    {
      const StreamCopyPart &p = parts[i];
      Row row { p.dest, p.a, p.a_lo, p.a_hi, p.b, p.b_lo, p.b_hi };
      for (int j = 0; j < p.rows; j++)
        {
          fetch_one ();
          Join::row (row, la, lb);
          row.dest += p.dest_stride;
          row.a += p.a_stride;
          row.b += p.b_stride;
        }
    }
}

struct JoinSse2
{
  static inline void row (const Row &r, std::size_t la, std::size_t lb)
  {
    if (lb)
      join_row_sse2 (r, la, lb);
    else
      copy_bytes_sse2 (r.dest, r.a, la);
  }
};

void walk_sse2 (const StreamCopyPart *parts, int nparts, std::size_t la, std::size_t lb,
                std::size_t b_fetch)
{
  walk_parts<JoinSse2> (parts, nparts, la, lb, b_fetch);
}
#endif

#ifdef VESK_STREAM_AVX2
struct JoinAvx2
{
  VESK_AVX2_TARGET static inline void row (const Row &r, std::size_t la, std::size_t lb)
  {
    if (lb)
      join_row_avx2 (r, la, lb);
    else
      copy_bytes_avx2 (r.dest, r.a, la);
  }
};

struct JoinLines
{
  VESK_LINES_TARGET static inline void row (const Row &r, std::size_t la, std::size_t lb)
  {
    join_row_lines (r, la, lb);
  }
};

VESK_AVX2_TARGET void walk_avx2 (const StreamCopyPart *parts, int nparts, std::size_t la,
                                 std::size_t lb, std::size_t b_fetch)
{
  walk_parts<JoinAvx2> (parts, nparts, la, lb, b_fetch);
}

VESK_LINES_TARGET void walk_lines (const StreamCopyPart *parts, int nparts, std::size_t la,
                                   std::size_t lb, std::size_t b_fetch)
{
  walk_parts<JoinLines> (parts, nparts, la, lb, b_fetch);
}

// Whether every row of the parts starts a line and is whole lines.
bool parts_are_lines (const StreamCopyPart *parts, int nparts, std::size_t row_bytes)
{
  if (row_bytes % 64)
    return false;
  for (int i = 0; i < nparts; i++)
    if ((reinterpret_cast<std::uintptr_t> (parts[i].dest) & 63) || parts[i].dest_stride % 64)
      return false;
  return true;
}
#endif

} // namespace

bool stream_copy_wanted (std::size_t total_bytes)
{
#ifdef __SSE2__
  static const bool enabled = fast_path_enabled ("region_stream_stores");
  return enabled && total_bytes >= STREAM_THRESHOLD;
#else
  (void) total_bytes;
  return false;
#endif
}

void stream_copy_fence ()
{
#ifdef __SSE2__
  _mm_sfence ();
#endif
}

void stream_copy_bytes (guchar *dest, const guchar *src, std::size_t n, bool stream)
{
  if (!stream)
    copy_small (dest, src, n);
#ifdef VESK_STREAM_AVX2
  else if (avx2_usable ())
    copy_bytes_avx2 (dest, src, n);
#endif
  else
#ifdef __SSE2__
    copy_bytes_sse2 (dest, src, n);
#else
    copy_small (dest, src, n);
#endif
}

void stream_copy_parts (const StreamCopyPart *parts, int nparts, std::size_t la, std::size_t lb,
                        std::size_t b_fetch)
{
#ifdef VESK_STREAM_AVX2
  if (lines_usable () && parts_are_lines (parts, nparts, la + lb))
    walk_lines (parts, nparts, la, lb, b_fetch);
  else if (avx2_usable ())
    walk_avx2 (parts, nparts, la, lb, b_fetch);
  else
#endif
#ifdef __SSE2__
    walk_sse2 (parts, nparts, la, lb, b_fetch);
#else
  for (int i = 0; i < nparts; i++)
    for (int j = 0; j < parts[i].rows; j++)
      copy_joined_plain (parts[i].dest + j * parts[i].dest_stride, parts[i].a + j * parts[i].a_stride,
                         la, parts[i].b + j * parts[i].b_stride, lb);
  (void) b_fetch;
#endif
}
