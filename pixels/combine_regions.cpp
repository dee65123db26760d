// The compositor: combination row kernels, their fast paths, the region
// drivers and the nearest-colour search of indexed images.

#include "pixels/combine_regions.h"

#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/layer_modes.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/vector_levels.h"
#include "pixels/vector_target.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#define VESK_X86 1
#include <immintrin.h>
#endif

namespace {

// Rows wider than this are combined in pieces, so the mode's output row
// lives on the stack whatever the width of the regions.
constexpr int CHUNK_PIXELS = 256;

// Added before truncating an alpha-weighted mix, so that a mix that lands a
// hair below a whole number in single precision still gives it.
constexpr float EPSILON = 0.0001f;

constexpr int OPAQUE = 255;


// A kernel's byte count: the compile-time one when given, else the row's.
template <int Fixed> inline int byte_count (int runtime) { return Fixed ? Fixed : runtime; }

inline bool all_affected (const int *affect, int n)
{
  for (int b = 0; b < n; b++)
    if (!affect[b])
      return false;
  return true;
}

// The upper alpha of a row that may lack one.
inline int upper_alpha (const guchar *src2, int bytes2)
{
  return bytes2 % 2 == 0 ? src2[bytes2 - 1] : OPAQUE;
}

// ---------------------------------------------------------------------------
// Indexed kinds.  Indexed pixels are either there or not: a pixel is taken
// when its effective alpha reaches 128.

// COMBINE_INDEXED_INDEXED: a2 = mask ? mul8(m, opacity) : opacity; each
// byte from src2 where affected and a2 ≥ 128.
void combine_indexed_and_indexed_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                         const guchar *mask, const guchar *, int opacity,
                                         const int *affect, bool, int length, int bytes1,
                                         int bytes2)
{
  while (length-- > 0)
    {
      int a2 = mask ? mul8 (*mask++, opacity) : opacity;
      for (int b = 0; b < bytes1; b++)
        dest[b] = affect[b] && a2 >= 128 ? src2[b] : src1[b];
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// The effective alpha of an upper pixel with alpha, under the mask.
inline int masked_alpha (const guchar *mask, int opacity, int alpha)
{
  return mask ? mul8x3 (opacity, alpha, *mask) : mul8 (opacity, alpha);
}

// COMBINE_INDEXED_INDEXED_A: a2 = mask ? mul8x3(opacity, alpha2, m) :
// mul8(opacity, alpha2); the index from src2 where affected and a2 ≥ 128.
void combine_indexed_and_indexed_a_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                           const guchar *mask, const guchar *, int opacity,
                                           const int *affect, bool, int length, int bytes1,
                                           int bytes2)
{
  const int alpha2 = bytes2 - 1;
  while (length-- > 0)
    {
      int a2 = masked_alpha (mask, opacity, src2[alpha2]);
      for (int b = 0; b < bytes1; b++)
        dest[b] = affect[b] && a2 >= 128 ? src2[b] : src1[b];
      if (mask)
        mask++;
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// COMBINE_INDEXED_A_INDEXED_A: a2 as above; the index from src2 and alpha
// 255 where affected and a2 ≥ 128.
void combine_indexed_a_and_indexed_a_pixels (const guchar *src1, const guchar *src2,
                                             guchar *dest, const guchar *mask, const guchar *,
                                             int opacity, const int *affect, bool, int length,
                                             int bytes1, int bytes2)
{
  const int alpha = bytes1 - 1;
  while (length-- > 0)
    {
      int a2 = masked_alpha (mask, opacity, src2[alpha]);
      bool taken = a2 >= 128;
      for (int b = 0; b < alpha; b++)
        dest[b] = affect[b] && taken ? src2[b] : src1[b];
      dest[alpha] = affect[alpha] && taken ? OPAQUE : src1[alpha];
      if (mask)
        mask++;
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// COMBINE_INTEN_A_INDEXED_A: a2 as above; where it reaches 128 the
// colormap colour of src2's index at alpha 255, else the src1 pixel.
void combine_inten_a_and_indexed_a_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                           const guchar *mask, const guchar *colormap,
                                           int opacity, const int *, bool, int length,
                                           int bytes1, int bytes2)
{
  const int alpha1 = bytes1 - 1;
  const int colour_bytes = std::min (alpha1, 3);
  while (length-- > 0)
    {
      int a2 = masked_alpha (mask, opacity, src2[bytes2 - 1]);
      if (a2 >= 128)
        {
          const guchar *entry = colormap + src2[0] * 3;
          for (int b = 0; b < colour_bytes; b++)
            dest[b] = entry[b];
          dest[alpha1] = OPAQUE;
        }
      else
        std::memcpy (dest, src1, size_t (bytes1));
      if (mask)
        mask++;
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// ---------------------------------------------------------------------------
// Channels drawn in a colour over an intensity composite.  c is how much of
// the colour covers the pixel: mul8(255 − channel, opacity) for a channel
// shown masked, mul8(channel, opacity) for one shown selected.

template <bool Selection>
void combine_inten_a_and_channel_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                         const guchar *, const guchar *colour, int opacity,
                                         const int *, bool, int length, int bytes1, int)
{
  const int alpha = bytes1 - 1;
  while (length-- > 0)
    {
      int c = mul8 (Selection ? *src2 : 255 - *src2, opacity);
      if (c == 0)
        std::memcpy (dest, src1, size_t (bytes1));
      else
        {
          int a1 = src1[alpha];
          int n = a1 + mul8 (255 - a1, c);
          if (n != 255)
            c = c * 255 / n;
          for (int b = 0; b < alpha; b++)
            dest[b] = guchar (mul8 (colour[b], c) + mul8 (src1[b], 255 - c));
          dest[alpha] = guchar (n);
        }
      src1 += bytes1;
      src2 += 1;
      dest += bytes1;
    }
}

// ---------------------------------------------------------------------------
// Intensity kinds.

// COMBINE_INTEN_INTEN: a2 = mask ? mul8(m, opacity) : opacity; each
// affected byte s1 + mul8(a2, s2 − s1).
template <int B>
void combine_inten_and_inten_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                     const guchar *mask, const guchar *, int opacity,
                                     const int *affect, bool, int length, int bytes1_rt, int)
{
  const int bytes = byte_count<B> (bytes1_rt);
  while (length-- > 0)
    {
      int a2 = mask ? mul8 (*mask++, opacity) : opacity;
      for (int b = 0; b < bytes; b++)
        dest[b] = affect[b] ? guchar (src1[b] + mul8 (a2, src2[b] - src1[b])) : src1[b];
      src1 += bytes;
      src2 += bytes;
      dest += bytes;
    }
}

// COMBINE_INTEN_INTEN_A: a2 = mask ? mul8x3(opacity, alpha2, m) :
// mul8(opacity, alpha2); the colour bytes as for COMBINE_INTEN_INTEN, no
// alpha in dest.  AllAffected is the fast form for every flag set.
template <int B1, bool AllAffected>
void combine_inten_and_inten_a_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                       const guchar *mask, const guchar *, int opacity,
                                       const int *affect, bool, int length, int bytes1_rt, int)
{
  const int bytes1 = byte_count<B1> (bytes1_rt);
  const int bytes2 = bytes1 + 1;
  while (length-- > 0)
    {
      int a2 = masked_alpha (mask, opacity, src2[bytes1]);
      for (int b = 0; b < bytes1; b++)
        dest[b] = AllAffected || affect[b] ? guchar (src1[b] + mul8 (a2, src2[b] - src1[b]))
                                           : src1[b];
      if (mask)
        mask++;
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// The general rule of the two kinds over a lower plane with alpha, for one
// pixel whose upper alpha a2 is known: new alpha n = a1 + mul8(255 − a1,
// a2); where a2 is 0 the colour is left as dest has it, where a2 = n the
// upper colour is taken, else the mix with r = a2/n in single precision.
inline void combine_general_pixel (const guchar *src1, const guchar *src2, guchar *dest, int a2,
                                   const int *affect, bool mode_affect, int alpha)
{
  int a1 = src1[alpha];
  int n = a1 + mul8 (255 - a1, a2);
  if (a2 != 0)
    {
      if (a2 == n)
        for (int b = 0; b < alpha; b++)
          dest[b] = affect[b] ? src2[b] : src1[b];
      else
        {
          float ratio = float (a2) / float (n);
          float compl_ratio = 1.0f - ratio;
          for (int b = 0; b < alpha; b++)
            dest[b] = affect[b] ? guchar (int (float (src2[b]) * ratio
                                               + float (src1[b]) * compl_ratio + EPSILON))
                                : src1[b];
        }
    }
  if (mode_affect)
    dest[alpha] = guchar (affect[alpha] ? n : a1);
  else
    dest[alpha] = guchar (a1 ? a1 : (affect[alpha] ? n : 0));
}

// The effective upper alpha of the two general kinds.
template <bool UpperAlpha>
inline int general_alpha (const guchar *src2, int alpha2, const guchar *mask, int opacity)
{
  if constexpr (UpperAlpha)
    {
      if (!mask)
        return mul8 (opacity, src2[alpha2]);
      return opacity == OPAQUE ? mul8 (src2[alpha2], *mask)
                               : mul8x3 (src2[alpha2], *mask, opacity);
    }
  else
    {
      if (!mask)
        return opacity;
      return opacity == OPAQUE ? *mask : mul8 (opacity, *mask);
    }
}

// COMBINE_INTEN_A_INTEN (UpperAlpha false) and COMBINE_INTEN_A_INTEN_A
// (true): the general rule, with a2 = mask ? (opacity 255 ? m : mul8(
// opacity, m)) : opacity, or mask ? (opacity 255 ? mul8(alpha2, m) :
// mul8x3(alpha2, m, opacity)) : mul8(opacity, alpha2).  Under a mask the
// mask is read four bytes at a time from its first four-byte boundary, and
// four pixels whose mask bytes are all 0 are copied from src1 whole.
template <bool UpperAlpha, int B1>
void combine_inten_a_general_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                                     const guchar *mask, const guchar *, int opacity,
                                     const int *affect, bool mode_affect, int length,
                                     int bytes1_rt, int)
{
  const int bytes1 = byte_count<B1> (bytes1_rt);
  const int bytes2 = UpperAlpha ? bytes1 : bytes1 - 1;
  const int alpha = bytes1 - 1;

  auto one = [&] () {
    combine_general_pixel (src1, src2, dest, general_alpha<UpperAlpha> (src2, alpha, mask, opacity),
                           affect, mode_affect, alpha);
    if (mask)
      mask++;
    src1 += bytes1;
    src2 += bytes2;
    dest += bytes1;
  };

  if (mask && length >= 4)
    {
      while (length > 0 && (reinterpret_cast<std::uintptr_t> (mask) & 3) != 0)
        {
          one ();
          length--;
        }
      while (length >= 4)
        {
          std::uint32_t quad;
          std::memcpy (&quad, mask, 4);
          if (quad == 0)
            {
              std::memmove (dest, src1, size_t (bytes1) * 4);
              mask += 4;
              src1 += bytes1 * 4;
              src2 += bytes2 * 4;
              dest += bytes1 * 4;
            }
          else
            for (int k = 0; k < 4; k++)
              one ();
          length -= 4;
        }
    }
  while (length-- > 0)
    one ();
}

// ---------------------------------------------------------------------------
// Paint-mode kinds.

// BEHIND_INTEN: the upper pixel goes behind the lower one.  a2 =
// mul8x3(opacity, alpha2, m); n = a2 + mul8(255 − a2, a1); r = a1/n (0 when
// n is 0); each affected colour byte s1·r + s2·(1 − r), alpha n.  An upper
// row without alpha counts as opaque.
void behind_inten_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                          const guchar *mask, const guchar *, int opacity, const int *affect,
                          bool, int length, int bytes1, int bytes2)
{
  const int alpha = bytes1 - 1;
  while (length-- > 0)
    {
      int a1 = src1[alpha];
      int a2 = mul8x3 (opacity, upper_alpha (src2, bytes2), mask ? *mask++ : OPAQUE);
      int n = a2 + mul8 (255 - a2, a1);
      float ratio = n ? float (a1) / float (n) : 0.0f;
      float compl_ratio = 1.0f - ratio;
      for (int b = 0; b < alpha; b++)
        dest[b] = affect[b] ? guchar (int (float (src1[b]) * ratio
                                           + float (src2[b]) * compl_ratio + EPSILON))
                            : src1[b];
      dest[alpha] = guchar (affect[alpha] ? n : a1);
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// BEHIND_INDEXED: a2 = mul8x3(opacity, alpha2, m); where a2 reaches 128
// and the lower pixel is transparent (below 128), each affected byte
// (alpha included) is src2's.
void behind_indexed_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                            const guchar *mask, const guchar *, int opacity, const int *affect,
                            bool, int length, int bytes1, int bytes2)
{
  const int alpha = bytes1 - 1;
  while (length-- > 0)
    {
      int a2s = upper_alpha (src2, bytes2);
      int a2 = mul8x3 (opacity, a2s, mask ? *mask++ : OPAQUE);
      bool taken = a2 >= 128 && src1[alpha] < 128;
      for (int b = 0; b < alpha; b++)
        dest[b] = affect[b] && taken ? src2[b] : src1[b];
      dest[alpha] = guchar (affect[alpha] && taken ? a2s : src1[alpha]);
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// REPLACE_INTEN: a = mul8(m, opacity); over the bytes both rows have, each
// affected byte s1 + mul8(a, s2 − s1); a lower alpha the upper row lacks is
// kept.
void replace_inten_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                           const guchar *mask, const guchar *, int opacity, const int *affect,
                           bool, int length, int bytes1, int bytes2)
{
  const int common = std::min (bytes1, bytes2);
  const bool keep_alpha = bytes1 % 2 == 0 && bytes2 % 2 != 0;
  while (length-- > 0)
    {
      int a = mul8 (mask ? *mask++ : OPAQUE, opacity);
      for (int b = 0; b < common; b++)
        dest[b] = affect[b] ? guchar (src1[b] + mul8 (a, src2[b] - src1[b])) : src1[b];
      if (keep_alpha)
        dest[bytes1 - 1] = src1[bytes1 - 1];
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// REPLACE_INDEXED: a as above; each affected byte from src2 where a > 0.
void replace_indexed_pixels (const guchar *src1, const guchar *src2, guchar *dest,
                             const guchar *mask, const guchar *, int opacity, const int *affect,
                             bool, int length, int bytes1, int bytes2)
{
  const int common = std::min (bytes1, bytes2);
  const bool keep_alpha = bytes1 % 2 == 0 && bytes2 % 2 != 0;
  while (length-- > 0)
    {
      int a = mul8 (mask ? *mask++ : OPAQUE, opacity);
      for (int b = 0; b < common; b++)
        dest[b] = affect[b] && a > 0 ? src2[b] : src1[b];
      if (keep_alpha)
        dest[bytes1 - 1] = src1[bytes1 - 1];
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// The erase kinds keep the lower colour and change only its alpha, by a2 =
// mul8x3(opacity, alpha2, m).
enum class EraseKind { ERASE_INTEN, ERASE_INDEXED, ANTI_ERASE_INTEN, ANTI_ERASE_INDEXED };

// ERASE_INTEN: a1 − mul8(a1, a2).  ERASE_INDEXED: 0 where a2 ≥ 128.
// ANTI_ERASE_INTEN: a1 + mul8(255 − a1, a2).  ANTI_ERASE_INDEXED: 255 where
// a2 ≥ 128.
template <EraseKind Kind>
void erase_pixels (const guchar *src1, const guchar *src2, guchar *dest, const guchar *mask,
                   const guchar *, int opacity, const int *, bool, int length, int bytes1,
                   int bytes2)
{
  const int alpha = bytes1 - 1;
  while (length-- > 0)
    {
      int a1 = src1[alpha];
      int a2 = mul8x3 (opacity, upper_alpha (src2, bytes2), mask ? *mask++ : OPAQUE);
      for (int b = 0; b < alpha; b++)
        dest[b] = src1[b];
      int result;
      switch (Kind)
        {
        case EraseKind::ERASE_INTEN: result = a1 - mul8 (a1, a2); break;
        case EraseKind::ERASE_INDEXED: result = a2 >= 128 ? 0 : a1; break;
        case EraseKind::ANTI_ERASE_INTEN: result = a1 + mul8 (255 - a1, a2); break;
        default: result = a2 >= 128 ? OPAQUE : a1; break;
        }
      dest[alpha] = guchar (result);
      src1 += bytes1;
      src2 += bytes2;
      dest += bytes1;
    }
}

// ---------------------------------------------------------------------------
// Fast path "combine_inten_a_vector": the general rule on RGBA over RGBA in
// vector lanes (pixels/combine_rgba_rows.inc), built for each vector level
// (pixels/vector_levels.h) and chosen at run time.  Inside it, fast path
// "combine_opaque_lanes" takes the steps whose lower pixels are all opaque
// in 16-bit lanes.

// The vector helpers take and give vectors wider than the baseline's; they
// live inside functions built for those vectors, so the calling convention
// GCC warns about never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#ifdef VESK_X86

#define VESK_KERNEL_FILE "pixels/combine_rgba_rows.inc"
#define VESK_KERNEL_NAMESPACE(level) rgba_##level
#include "pixels/vector_builds.inc"
#undef VESK_KERNEL_FILE
#undef VESK_KERNEL_NAMESPACE

// The four builds of one level: without and with a mask, each without and
// with the opaque steps.
#define VESK_RGBA_BUILDS(ns)                                                                     \
  { { ns::combine_rgba_rows<false, false>, ns::combine_rgba_rows<false, true> },                 \
    { ns::combine_rgba_rows<true, false>, ns::combine_rgba_rows<true, true> } }

// Indexed by level, masked, opaque steps.
const CombineRowFunc rgba_vector_kernels[N_VECTOR_LEVELS][2][2] = {
  VESK_RGBA_BUILDS (rgba_sse2),
  VESK_RGBA_BUILDS (rgba_ssse3),
  VESK_RGBA_BUILDS (rgba_sse41),
  VESK_RGBA_BUILDS (rgba_avx2),
  VESK_RGBA_BUILDS (rgba_avx512),
};
#undef VESK_RGBA_BUILDS

#endif // VESK_X86

// ---------------------------------------------------------------------------
// Initial kinds: the lowest layer into an empty composite.

// INITIAL_CHANNEL_MASK and INITIAL_CHANNEL_SELECTION: the grey byte in
// every colour byte of dest, alpha 255.
void initial_channel_pixels (const guchar *src, guchar *dest, int length, int dest_bytes)
{
  const int alpha = dest_bytes - 1;
  while (length-- > 0)
    {
      for (int b = 0; b < alpha; b++)
        dest[b] = *src;
      dest[alpha] = OPAQUE;
      src++;
      dest += dest_bytes;
    }
}

// INITIAL_INDEXED: the colormap colour, alpha 255 (4-byte dest).
void initial_indexed_pixels (const guchar *src, guchar *dest, const guchar *colormap, int length)
{
  while (length-- > 0)
    {
      const guchar *entry = colormap + *src++ * 3;
      dest[0] = entry[0];
      dest[1] = entry[1];
      dest[2] = entry[2];
      dest[3] = OPAQUE;
      dest += 4;
    }
}

// INITIAL_INDEXED_A: the colormap colour; alpha 255 where mul8x3(alpha,
// m, opacity) reaches 128, else 0.
void initial_indexed_a_pixels (const guchar *src, guchar *dest, const guchar *mask,
                               const guchar *colormap, int opacity, int length)
{
  while (length-- > 0)
    {
      const guchar *entry = colormap + src[0] * 3;
      int m = mask ? *mask++ : OPAQUE;
      dest[0] = entry[0];
      dest[1] = entry[1];
      dest[2] = entry[2];
      dest[3] = mul8x3 (src[1], m, opacity) >= 128 ? OPAQUE : 0;
      src += 2;
      dest += 4;
    }
}

// INITIAL_INTENSITY: dest has one byte more than src; affected colour
// bytes copied, the others 0; alpha mask ? mul8(opacity, m) : opacity where
// affected, else 0.
// Fast path "initial_intensity_rows" of INITIAL_INTENSITY: RGB rows without
// a mask and every byte affected.  Where the processor has byte shuffles,
// eight or four pixels at a time (sixteen bytes read for twelve, so the
// loop stops while a pixel and a third remain); then a pixel a word at a
// time (each word read holds the pixel and the next pixel's first byte);
// the last pixel by bytes.
#ifdef VESK_X86
__attribute__ ((target ("ssse3"))) int initial_rgb_quads (const guchar *src, guchar *dest,
                                                          int opacity, int length)
{
  const __m128i spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32 (int (guint32 (opacity) << 24));
  int i = 0;
  for (; i + 6 <= length; i += 4)
    {
      __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + 3 * i));
      v = _mm_or_si128 (_mm_shuffle_epi8 (v, spread), alpha);
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (dest + 4 * i), v);
    }
  return i;
}

// The same eight pixels at a time, each 128-bit half shuffled from its own
// sixteen bytes (read for twelve: the loop stops while more than two pixels
// remain).
__attribute__ ((target ("avx2"))) int initial_rgb_octets (const guchar *src, guchar *dest,
                                                          int opacity, int length)
{
  const __m256i spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32 (int (guint32 (opacity) << 24));
  int i = 0;
  for (; i + 10 <= length; i += 8)
    {
      const __m128i low = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + 3 * i));
      const __m128i high = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + 3 * i + 12));
      __m256i v = _mm256_inserti128_si256 (_mm256_castsi128_si256 (low), high, 1);
      v = _mm256_or_si256 (_mm256_shuffle_epi8 (v, spread), alpha);
      _mm256_storeu_si256 (reinterpret_cast<__m256i *> (dest + 4 * i), v);
    }
  return i;
}
#endif

void initial_rgb_rows (const guchar *src, guchar *dest, int opacity, int length)
{
  const guint32 alpha = guint32 (opacity) << 24;
  int i = 0;
#ifdef VESK_X86
  static const VectorLevel level = vector_level ();
  if (level >= VECTOR_AVX2)
    i = initial_rgb_octets (src, dest, opacity, length);
  if (level >= VECTOR_SSSE3)
    i += initial_rgb_quads (src + 3 * i, dest + 4 * i, opacity, length - i);
#endif
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    for (; i + 1 < length; i++)
      {
        guint32 word;
        std::memcpy (&word, src + 3 * i, 4);
        word = (word & 0x00ffffffu) | alpha;
        std::memcpy (dest + 4 * i, &word, 4);
      }
  for (; i < length; i++)
    {
      dest[4 * i] = src[3 * i];
      dest[4 * i + 1] = src[3 * i + 1];
      dest[4 * i + 2] = src[3 * i + 2];
      dest[4 * i + 3] = guchar (opacity);
    }
}

void initial_inten_pixels (const guchar *src, guchar *dest, const guchar *mask, int opacity,
                           const int *affect, int length, int bytes)
{
  static const bool rows = fast_path_enabled ("initial_intensity_rows");
  if (rows && bytes == 3 && !mask && all_affected (affect, 4))
    return initial_rgb_rows (src, dest, opacity, length);

  const int dest_bytes = bytes + 1;
  const bool copy_colour = bytes == 3 && all_affected (affect, 3);
  while (length-- > 0)
    {
      if (copy_colour)
        {
          dest[0] = src[0];
          dest[1] = src[1];
          dest[2] = src[2];
        }
      else
        for (int b = 0; b < bytes; b++)
          dest[b] = affect[b] ? src[b] : 0;
      int m = mask ? *mask++ : OPAQUE;
      dest[bytes] = guchar (affect[bytes] ? (mask ? mul8 (opacity, m) : opacity) : 0);
      src += bytes;
      dest += dest_bytes;
    }
}

// INITIAL_INTENSITY_A: affected colour bytes copied, the others 0; alpha
// mask ? mul8x3(opacity, alpha, m) : mul8(opacity, alpha) where affected,
// else 0.
void initial_inten_a_pixels (const guchar *src, guchar *dest, const guchar *mask, int opacity,
                             const int *affect, int length, int bytes)
{
  // Fast path "initial_intensity_rows": at full opacity without a mask an
  // affected alpha is the source's own (mul8 (255, a) = a): the row is
  // copied.
  static const bool rows = fast_path_enabled ("initial_intensity_rows");
  if (rows && opacity == OPAQUE && !mask && all_affected (affect, bytes))
    {
      std::memcpy (dest, src, size_t (length) * size_t (bytes));
      return;
    }

  const int alpha = bytes - 1;
  while (length-- > 0)
    {
      for (int b = 0; b < alpha; b++)
        dest[b] = affect[b] ? src[b] : 0;
      dest[alpha] = guchar (affect[alpha] ? masked_alpha (mask, opacity, src[alpha]) : 0);
      if (mask)
        mask++;
      src += bytes;
      dest += bytes;
    }
}

// ---------------------------------------------------------------------------
// The region drivers.

struct InitialRegionsStruct
{
  int opacity;
  LayerMode mode;
  const int *affect;
  InitialMode type;
  const guchar *colormap;
};

// One row of an initial kind other than dissolve.
void initial_row (const InitialRegionsStruct *st, const guchar *s, guchar *d, const guchar *m,
                  int length, int bytes, int dest_bytes)
{
  switch (st->type)
    {
    case INITIAL_CHANNEL_MASK:
    case INITIAL_CHANNEL_SELECTION:
      initial_channel_pixels (s, d, length, dest_bytes);
      break;
    case INITIAL_INDEXED:
      initial_indexed_pixels (s, d, st->colormap, length);
      break;
    case INITIAL_INDEXED_A:
      initial_indexed_a_pixels (s, d, m, st->colormap, st->opacity, length);
      break;
    case INITIAL_INTENSITY:
      initial_inten_pixels (s, d, m, st->opacity, st->affect, length, bytes);
      break;
    case INITIAL_INTENSITY_A:
      initial_inten_a_pixels (s, d, m, st->opacity, st->affect, length, bytes);
      break;
    }
}

void initial_sub_region (InitialRegionsStruct *st, PixelRegion *src, PixelRegion *dest,
                         PixelRegion *mask)
{
  guchar buffer[CHUNK_PIXELS * MAX_CHANNELS];
  const int bytes = src->bytes;
  const bool dissolve = st->mode == DISSOLVE_MODE
                        && (st->type == INITIAL_INTENSITY || st->type == INITIAL_INTENSITY_A);

  // Where every region's rows follow each other without a gap (a whole
  // tile width), the rows are one row: only dissolve depends on where a
  // pixel is.
  if (!dissolve && src->rowstride == src->w * bytes && dest->rowstride == dest->w * dest->bytes
      && (!mask || mask->rowstride == mask->w))
    {
      initial_row (st, src->data, dest->data, mask ? mask->data : nullptr, src->w * src->h, bytes,
                   dest->bytes);
      return;
    }

  for (int row = 0; row < src->h; row++)
    for (int x = 0; x < src->w; x += CHUNK_PIXELS)
      {
        const int length = std::min (CHUNK_PIXELS, src->w - x);
        const guchar *s = src->data + row * src->rowstride + x * bytes;
        guchar *d = dest->data + row * dest->rowstride + x * dest->bytes;
        const guchar *m = mask ? mask->data + row * mask->rowstride + x : nullptr;

        if (dissolve)
          {
            // The dissolved row has alpha (0 or kept by the pattern at the
            // row's place in the composite) and has spent the opacity.
            const bool has_alpha = st->type == INITIAL_INTENSITY_A;
            const int out_bytes = has_alpha ? bytes : bytes + 1;
            dissolve_pixels (s, buffer, dest->x + x, dest->y + row, st->opacity, length, bytes,
                             out_bytes, has_alpha);
            initial_inten_a_pixels (buffer, d, m, layer_mode_combine_opacity (st->mode, st->opacity),
                                    st->affect, length, out_bytes);
            continue;
          }
        initial_row (st, s, d, m, length, bytes, dest->bytes);
      }
}

struct CombineRegionsStruct
{
  int opacity;
  LayerMode mode;
  const int *affect;
  CombinationMode type;
  const guchar *data;
  bool has_alpha1, has_alpha2;
  bool opaque_shortcut;
  bool transparent_shortcut;
  // What the layer mode makes of every row, found once per call: whether
  // it computes a row of its own (else the combination reads the layer row
  // itself), the kind of combination that follows and its row function.
  bool mode_row;
  CombinationMode kind;
  CombineRowFunc func;
  int combine_opacity;
  int out_bytes;
  bool mode_affect;
  bool skip_transparent_in_place;
  bool warned;          // one warning per call, not one per row
};

void combine_warning (CombineRegionsStruct *st, const char *text)
{
  if (!st->warned)
    g_warning ("%s", text);
  st->warned = true;
}

void combine_sub_region (CombineRegionsStruct *st, PixelRegion *src1, PixelRegion *src2,
                         PixelRegion *dest, PixelRegion *mask)
{
  guchar buffer[CHUNK_PIXELS * MAX_CHANNELS];
  const int bytes1 = src1->bytes;
  const int bytes2 = src2->bytes;
  const bool opaque_copy = st->opaque_shortcut
                           && (st->kind == COMBINE_INTEN_INTEN || st->kind == COMBINE_INTEN_A_INTEN_A);
  // Fast path "combine_transparent_rows": the modes that end in the general
  // rule on RGBA or grey with alpha give a transparent row where the layer's
  // row is transparent, and the rule then writes each pixel's own alpha and
  // nothing else (under a mask, quads copied from src1 whole): combined in
  // place, such a row stays as it is.
  const bool skip_transparent = st->transparent_shortcut
                                || (st->skip_transparent_in_place && src1->data == dest->data
                                    && src1->rowstride == dest->rowstride);
  const bool hints = src2->tiles && src2->curtile && (st->opaque_shortcut || skip_transparent);

  if (hints)
    update_tile_rowhints (src2->curtile, src2->offy, src2->offy + src2->h - 1);

  // Where the layer row is combined as it is and every region's rows
  // follow each other without a gap (a whole tile width), consecutive rows
  // that are combined alike are one row to the row function: each pixel
  // only depends on its own bytes.  A mask's groups of four must not
  // straddle two rows: its rows start on four-byte boundaries.
  const bool packed = !st->mode_row && src1->rowstride == src1->w * bytes1
                      && src2->rowstride == src2->w * bytes2
                      && dest->rowstride == dest->w * dest->bytes
                      && (!mask || (mask->rowstride == mask->w && mask->w % 4 == 0
                                    && (reinterpret_cast<std::uintptr_t> (mask->data) & 3) == 0));
  int batch_start = -1;
  auto flush = [&] (int end) {
    if (batch_start < 0)
      return;
    const int rows = end - batch_start;
    st->func (src1->data + batch_start * src1->rowstride, src2->data + batch_start * src2->rowstride,
              dest->data + batch_start * dest->rowstride,
              mask ? mask->data + batch_start * mask->rowstride : nullptr, st->data,
              st->combine_opacity, st->affect, st->mode_affect, rows * src1->w, bytes1,
              st->out_bytes);
    batch_start = -1;
  };

  for (int row = 0; row < src1->h; row++)
    {
      TileRowHint hint = hints ? tile_get_rowhint (src2->curtile, src2->offy + row)
                               : ROW_HINT_UNDEFINED;
      const bool skipped = hint == ROW_HINT_TRANSPARENT && skip_transparent;
      const bool copied = hint == ROW_HINT_OPAQUE && opaque_copy;
      if (packed && st->kind != NO_COMBINATION && !skipped && !copied)
        {
          if (batch_start < 0)
            batch_start = row;
          continue;
        }
      flush (row);
      if (skipped)
        continue;
      if (st->kind == NO_COMBINATION)
        {
          combine_warning (st, "NO_COMBINATION");
          continue;
        }

      for (int x = 0; x < src1->w; x += CHUNK_PIXELS)
        {
          const int length = std::min (CHUNK_PIXELS, src1->w - x);
          const guchar *s1 = src1->data + row * src1->rowstride + x * bytes1;
          const guchar *s2 = src2->data + row * src2->rowstride + x * bytes2;
          guchar *d = dest->data + row * dest->rowstride + x * dest->bytes;
          const guchar *m = mask ? mask->data + row * mask->rowstride + x : nullptr;

          const guchar *out = s2;
          if (st->mode_row)
            apply_layer_mode (s1, s2, buffer, &out, src1->x + x, src1->y + row, st->opacity,
                              length, st->mode, bytes1, bytes2, st->has_alpha1, st->has_alpha2,
                              nullptr);

          if (copied)
            std::memcpy (d, out, size_t (length) * dest->bytes);
          else
            st->func (s1, out, d, m, st->data, st->combine_opacity, st->affect, st->mode_affect,
                      length, bytes1, st->out_bytes);
        }
    }
  flush (src1->h);
}

// Works out what the layer mode makes of the rows: the combination kind,
// whether the mode computes rows of its own, and the row function.  FALSE
// when nothing can be combined (warned).
bool combine_plan (CombineRegionsStruct *st, int bytes1, int bytes2, bool has_mask)
{
  const guchar probe[MAX_CHANNELS] = {};
  guchar probe_out[MAX_CHANNELS];
  const guchar *out = probe;
  st->kind = st->type;
  st->mode_row = false;
  st->combine_opacity = st->opacity;
  st->out_bytes = bytes2;
  st->mode_affect = false;
  switch (st->type)
    {
    case COMBINE_INDEXED_INDEXED:
    case COMBINE_INDEXED_INDEXED_A:
    case COMBINE_INDEXED_A_INDEXED_A:
      st->kind = apply_indexed_layer_mode (probe, probe, &out, st->mode, st->has_alpha1,
                                           st->has_alpha2);
      break;
    case COMBINE_INTEN_A_INDEXED_A:
    case COMBINE_INTEN_A_CHANNEL_MASK:
    case COMBINE_INTEN_A_CHANNEL_SELECTION:
      break;
    case COMBINE_INTEN_INTEN:
    case COMBINE_INTEN_INTEN_A:
    case COMBINE_INTEN_A_INTEN:
    case COMBINE_INTEN_A_INTEN_A:
      // A row of no pixels tells the kind and whether the mode writes a
      // row of its own or passes the layer row through.
      st->kind = apply_layer_mode (probe, probe, probe_out, &out, 0, 0, st->opacity, 0, st->mode,
                                   bytes1, bytes2, st->has_alpha1, st->has_alpha2,
                                   &st->mode_affect);
      st->mode_row = out != probe;
      st->out_bytes = layer_mode_output_bytes (st->mode, bytes2, st->has_alpha2);
      st->combine_opacity = layer_mode_combine_opacity (st->mode, st->opacity);
      break;
    default:
      g_warning ("combine_sub_region: unhandled combine-type.");
      return false;
    }

  if (st->kind == NO_COMBINATION)
    {
      st->func = nullptr;
      return true;          // warned by the rows, which it leaves unwritten
    }
  static const bool transparent_rows = fast_path_enabled ("combine_transparent_rows");
  st->skip_transparent_in_place = transparent_rows && st->kind == COMBINE_INTEN_A_INTEN_A;
  st->func = combine_row_kernel_for (st->kind, bytes1, st->out_bytes, st->affect, has_mask);
  if (!st->func)
    {
      g_warning ("UNKNOWN COMBINATION");
      return false;
    }
  return true;
}

} // namespace

const int valid_combinations[N_DRAWABLE_TYPES][MAX_CHANNELS + 1] = {
  /* RGB_IMAGE */      { -1, -1, -1, COMBINE_INTEN_INTEN, COMBINE_INTEN_INTEN_A },
  /* RGBA_IMAGE */     { -1, -1, -1, COMBINE_INTEN_A_INTEN, COMBINE_INTEN_A_INTEN_A },
  /* GRAY_IMAGE */     { -1, COMBINE_INTEN_INTEN, COMBINE_INTEN_INTEN_A, -1, -1 },
  /* GRAYA_IMAGE */    { -1, COMBINE_INTEN_A_INTEN, COMBINE_INTEN_A_INTEN_A, -1, -1 },
  /* INDEXED_IMAGE */  { -1, COMBINE_INDEXED_INDEXED, COMBINE_INDEXED_INDEXED_A, -1, -1 },
  /* INDEXEDA_IMAGE */ { -1, -1, COMBINE_INDEXED_A_INDEXED_A, -1, -1 },
};

const CombineRowFunc combine_row_kernels[N_COMBINATION_KINDS] = {
  combine_indexed_and_indexed_pixels,
  combine_indexed_and_indexed_a_pixels,
  combine_indexed_a_and_indexed_a_pixels,
  combine_inten_a_and_indexed_a_pixels,
  combine_inten_a_and_channel_pixels<false>,
  combine_inten_a_and_channel_pixels<true>,
  combine_inten_and_inten_pixels<0>,
  combine_inten_and_inten_a_pixels<0, false>,
  combine_inten_a_general_pixels<false, 0>,
  combine_inten_a_general_pixels<true, 0>,
  nullptr, nullptr, nullptr, nullptr, nullptr,
  nullptr, nullptr, nullptr, nullptr, nullptr,
  behind_inten_pixels,
  behind_indexed_pixels,
  replace_inten_pixels,
  replace_indexed_pixels,
  erase_pixels<EraseKind::ERASE_INTEN>,
  erase_pixels<EraseKind::ERASE_INDEXED>,
  erase_pixels<EraseKind::ANTI_ERASE_INTEN>,
  erase_pixels<EraseKind::ANTI_ERASE_INDEXED>,
  nullptr,              // NO_COMBINATION writes nothing
};

CombineRowFunc combine_row_kernel_for (CombinationMode kind, int bytes1, int bytes2,
                                       const int *affect, bool has_mask)
{
  static const bool vector = fast_path_enabled ("combine_inten_a_vector");
  static const bool opaque_lanes = fast_path_enabled ("combine_opaque_lanes");
  static const bool fixed = fast_path_enabled ("combine_fixed_bytes");

  if (kind < 0 || kind >= N_COMBINATION_KINDS)
    return nullptr;
  CombineRowFunc plain = combine_row_kernels[kind];
  if (!plain)
    return nullptr;

  switch (kind)
    {
    case COMBINE_INTEN_A_INTEN_A:
      if (vector && bytes1 == 4 && bytes2 == 4)
        if (CombineRowFunc v = combine_rgba_vector_kernel (vector_level (), has_mask,
                                                           opaque_lanes))
          return v;
      if (fixed && bytes1 == 4 && bytes2 == 4)
        return combine_inten_a_general_pixels<true, 4>;
      if (fixed && bytes1 == 2 && bytes2 == 2)
        return combine_inten_a_general_pixels<true, 2>;
      break;
    case COMBINE_INTEN_A_INTEN:
      if (fixed && bytes1 == 4 && bytes2 == 3)
        return combine_inten_a_general_pixels<false, 4>;
      if (fixed && bytes1 == 2 && bytes2 == 1)
        return combine_inten_a_general_pixels<false, 2>;
      break;
    case COMBINE_INTEN_INTEN_A:
      if (fixed && bytes1 == 3 && bytes2 == 4)
        return all_affected (affect, 3) ? combine_inten_and_inten_a_pixels<3, true>
                                        : combine_inten_and_inten_a_pixels<3, false>;
      if (fixed && bytes1 == 1 && bytes2 == 2)
        return combine_inten_and_inten_a_pixels<1, false>;
      break;
    case COMBINE_INTEN_INTEN:
      if (fixed && bytes1 == 3 && bytes2 == 3)
        return combine_inten_and_inten_pixels<3>;
      if (fixed && bytes1 == 1 && bytes2 == 1)
        return combine_inten_and_inten_pixels<1>;
      break;
    default:
      break;
    }
  return plain;
}

CombineRowFunc combine_rgba_vector_kernel (VectorLevel level, bool masked, bool opaque_lanes)
{
#ifdef VESK_X86
  if (level >= 0 && level < N_VECTOR_LEVELS)
    return rgba_vector_kernels[level][masked][opaque_lanes];
#else
  (void) level, (void) masked, (void) opaque_lanes;
#endif
  return nullptr;
}

void initial_region (PixelRegion *src, PixelRegion *dest, PixelRegion *mask,
                     const guchar *colormap, int opacity, LayerMode mode, const int *affect,
                     InitialMode type)
{
  vesk_return_if_fail (src != nullptr && dest != nullptr && affect != nullptr);
  vesk_return_if_fail (layer_mode_is_valid (mode));
  vesk_return_if_fail (type >= INITIAL_CHANNEL_MASK && type <= INITIAL_INTENSITY_A);
  vesk_return_if_fail ((type != INITIAL_INDEXED && type != INITIAL_INDEXED_A) || colormap);
  vesk_return_if_fail (!mask || mask->bytes == 1);

  InitialRegionsStruct st = { opacity, mode, affect, type, colormap };
  pixel_regions_process_parallel (initial_sub_region, &st, 3, src, dest, mask);
}

void combine_regions (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest,
                      PixelRegion *mask, const guchar *data, int opacity, LayerMode mode,
                      const int *affect, CombinationMode type)
{
  vesk_return_if_fail (src1 != nullptr && src2 != nullptr && dest != nullptr);
  vesk_return_if_fail (affect != nullptr);
  vesk_return_if_fail (layer_mode_is_valid (mode));
  vesk_return_if_fail (!mask || mask->bytes == 1);

  CombineRegionsStruct st {};
  st.opacity = opacity;
  st.mode = mode;
  st.affect = affect;
  st.type = type;
  st.data = data;
  st.has_alpha1 = type == COMBINE_INDEXED_A_INDEXED_A || type == COMBINE_INTEN_A_INTEN
                  || type == COMBINE_INTEN_A_INTEN_A;
  st.has_alpha2 = type == COMBINE_INDEXED_INDEXED_A || type == COMBINE_INTEN_INTEN_A
                  || type == COMBINE_INDEXED_A_INDEXED_A || type == COMBINE_INTEN_A_INTEN_A;
  st.opaque_shortcut = !mask && opacity == OPAQUE && !layer_modes[mode].decrease_opacity
                       && layer_modes[mode].affect_alpha && st.has_alpha1
                       && all_affected (affect, src1->bytes);
  st.transparent_shortcut = !(layer_modes[mode].increase_opacity && opacity != 0);

  if (type == COMBINE_INTEN_A_INDEXED_A && !data)
    {
      g_warning ("combine_regions: a colormap is needed");
      return;
    }
  if ((type == COMBINE_INTEN_A_CHANNEL_MASK || type == COMBINE_INTEN_A_CHANNEL_SELECTION)
      && !data)
    {
      g_warning ("combine_regions: a channel colour is needed");
      return;
    }

  if (!combine_plan (&st, src1->bytes, src2->bytes, mask != nullptr))
    return;
  pixel_regions_process_parallel (combine_sub_region, &st, 4, src1, src2, dest, mask);
}

void combine_regions_replace (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest,
                              PixelRegion *mask, const guchar *, int opacity,
                              const int *affect, CombinationMode)
{
  vesk_return_if_fail (src1 != nullptr && src2 != nullptr && dest != nullptr);
  vesk_return_if_fail (affect != nullptr);
  vesk_return_if_fail (!mask || mask->bytes == 1);

  for (PixelRegionIterator *pr = pixel_regions_register (4, src1, src2, dest, mask); pr;
       pr = pixel_regions_process (pr))
    for (int row = 0; row < src1->h; row++)
      replace_pixels (src1->data + row * src1->rowstride, src2->data + row * src2->rowstride,
                      dest->data + row * dest->rowstride,
                      mask ? mask->data + row * mask->rowstride : nullptr, src1->w, opacity,
                      affect, src1->bytes, src2->bytes);
}

void replace_pixels (const guchar *src1, const guchar *src2, guchar *dest, const guchar *mask,
                     int length, int opacity, const int *affect, int bytes1, int bytes2)
{
  if (bytes1 != bytes2)
    {
      g_warning ("replace_pixels only works on commensurate pixel regions");
      return;
    }
  const int bytes = bytes1;
  const bool has_alpha = bytes % 2 == 0;
  const int colour_bytes = has_alpha ? bytes - 1 : bytes;

  while (length-- > 0)
    {
      double t = double ((mask ? *mask++ : OPAQUE) * opacity) / 65025.0;
      int a1 = has_alpha ? src1[bytes - 1] : OPAQUE;
      int a2 = has_alpha ? src2[bytes - 1] : OPAQUE;
      double a = a1 + t * (a2 - a1);
      for (int b = 0; b < colour_bytes; b++)
        {
          if (!affect[b])
            dest[b] = src1[b];
          else if (a == 0)
            dest[b] = 0;
          else
            {
              double mixed = (src1[b] * a1 + t * (src2[b] * a2 - src1[b] * a1)) / a + 0.5;
              dest[b] = guchar (std::min (int (mixed), 255));
            }
        }
      if (has_alpha)
        dest[bytes - 1] = guchar (affect[bytes - 1] ? int (a + 0.5) : a1);
      src1 += bytes;
      src2 += bytes;
      dest += bytes;
    }
}

// ---------------------------------------------------------------------------
// The nearest-colour search and its cache.

namespace {

constexpr int COLOR_CACHE_SIZE = 1021;

struct ColorCacheEntry
{
  bool used;
  guint32 key;
  int index;
  const void *image;
};

ColorCacheEntry color_cache[COLOR_CACHE_SIZE];

} // namespace

int map_rgb_to_indexed (const guchar *colormap, int num_colors, const void *image,
                        int r, int g, int b)
{
  vesk_return_val_if_fail (colormap != nullptr || num_colors <= 0, 0);

  const guint32 key = guint32 (r) * 65536u + guint32 (g) * 256u + guint32 (b);
  ColorCacheEntry &entry = color_cache[key % COLOR_CACHE_SIZE];
  // An index beyond the colormap means the colormap shrank since.
  if (entry.used && entry.key == key && entry.image == image && entry.index < num_colors)
    return entry.index;

  int best = 0;
  int best_distance = 195076;    // above any possible distance
  for (int i = 0; i < num_colors; i++)
    {
      const guchar *c = colormap + i * 3;
      int dr = r - c[0], dg = g - c[1], db = b - c[2];
      int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance)
        {
          best_distance = distance;
          best = i;
        }
    }
  entry = ColorCacheEntry{ true, key, best, image };
  return best;
}

void map_rgb_to_indexed_forget (const void *image)
{
  for (ColorCacheEntry &entry : color_cache)
    if (!image || entry.image == image)
      entry.used = false;
}

void map_to_color (int src_type, const guchar *colormap, const guchar *src, guchar *rgb)
{
  switch (src_type)
    {
    case COLOR_BASE_RGB:
      rgb[0] = src[0];
      rgb[1] = src[1];
      rgb[2] = src[2];
      break;
    case COLOR_BASE_GRAY:
      rgb[0] = rgb[1] = rgb[2] = src[0];
      break;
    case COLOR_BASE_INDEXED:
      vesk_return_if_fail (colormap != nullptr);
      rgb[0] = colormap[src[0] * 3];
      rgb[1] = colormap[src[0] * 3 + 1];
      rgb[2] = colormap[src[0] * 3 + 2];
      break;
    default:
      g_warning ("map_to_color: unknown source type %d", src_type);
      break;
    }
}

