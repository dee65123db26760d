// Look-up tables: building from a function and mapping portions of regions.

#include "pixels/vesk_lut.h"

#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Tables = const guchar (*)[256];

// The reference kernel: n bytes, channel by channel.
void map_bytes (Tables luts, int nchannels, const guchar *src, guchar *dest, size_t n)
{
  switch (nchannels)
    {
    case 1:
      for (size_t i = 0; i < n; i++)
        dest[i] = luts[0][src[i]];
      break;
    case 2:
      for (size_t i = 0; i < n; i += 2)
        {
          dest[i] = luts[0][src[i]];
          dest[i + 1] = luts[1][src[i + 1]];
        }
      break;
    case 3:
      for (size_t i = 0; i < n; i += 3)
        {
          dest[i] = luts[0][src[i]];
          dest[i + 1] = luts[1][src[i + 1]];
          dest[i + 2] = luts[2][src[i + 2]];
        }
      break;
    case 4:
      for (size_t i = 0; i < n; i += 4)
        {
          dest[i] = luts[0][src[i]];
          dest[i + 1] = luts[1][src[i + 1]];
          dest[i + 2] = luts[2][src[i + 2]];
          dest[i + 3] = luts[3][src[i + 3]];
        }
      break;
    }
}

// One word of 8 bytes whose first byte is channel K % N.
template <int N, size_t K, size_t... B>
inline std::uint64_t map_word (Tables luts, std::uint64_t in, std::index_sequence<B...>)
{
  return ((std::uint64_t (luts[(K + B) % N][(in >> (8 * B)) & 0xff]) << (8 * B)) | ...);
}

template <int N, size_t K>
inline void map_one_word (Tables luts, const guchar *src, guchar *dest)
{
  std::uint64_t in;
  std::memcpy (&in, src + K, 8);
  const std::uint64_t out = map_word<N, K> (luts, in, std::make_index_sequence<8> ());
  std::memcpy (dest + K, &out, 8);
}

// Eight bytes per step: one load and one store a word instead of one per
// byte.  Little-endian byte order.
template <int N>
void map_words (Tables luts, const guchar *src, guchar *dest, size_t n)
{
  // A whole number of pixels per step (N = 3: three words).
  constexpr size_t step = N == 3 ? 24 : 8;
  size_t i = 0;
  for (; i + step <= n; i += step)
    {
      map_one_word<N, 0> (luts, src + i, dest + i);
      if constexpr (N == 3)
        {
          map_one_word<N, 8> (luts, src + i, dest + i);
          map_one_word<N, 16> (luts, src + i, dest + i);
        }
    }
  map_bytes (luts, N, src + i, dest + i, n - i);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_LUT_VBMI 1

#define VESK_VBMI_TARGET __attribute__ ((target ("avx512f,avx512bw,avx512vbmi")))

// 64 bytes per step with byte permutes across two registers: a table is
// four 64-byte quarters; the low and the high half are looked up by bits
// 0-6 of every byte, bit 7 picks between them, and each byte takes the
// result of its own channel's table.  Channels with equal tables share one
// look-up, and an identity table (alpha, as most builders leave it) needs
// none.
struct VbmiTable
{
  bool identity;
  __m512i quarters[4];
  __mmask64 lanes[3];        // the bytes of the channels using it, per phase
};

VESK_VBMI_TARGET inline __m512i look_up (const VbmiTable &t, __m512i idx, __mmask64 high)
{
  if (t.identity)
    return idx;
  const __m512i lo = _mm512_permutex2var_epi8 (t.quarters[0], idx, t.quarters[1]);
  const __m512i hi = _mm512_permutex2var_epi8 (t.quarters[2], idx, t.quarters[3]);
  return _mm512_mask_blend_epi8 (high, lo, hi);
}

VESK_VBMI_TARGET inline __m512i map_vector (const VbmiTable *tables, int ntables, int phase,
                                            __m512i idx)
{
  const __mmask64 high = _mm512_movepi8_mask (idx);
  __m512i result = look_up (tables[0], idx, high);
  for (int t = 1; t < ntables; t++)
    result = _mm512_mask_blend_epi8 (tables[t].lanes[phase], result,
                                     look_up (tables[t], idx, high));
  return result;
}

// Byte-permute index vectors of the planar RGBA path.
struct PlanarIndexes
{
  guchar rg[64], ba[64];           // 32 pixels → their RG (BA) byte pairs
  guchar even[64], odd[64];        // 64 pairs → their first (second) bytes
  guchar pair_lo[64], pair_hi[64]; // two planes → pairs of pixels 0-31, 32-63
  guchar out[4][64];               // RG and BA pairs → pixels 16j..16j + 15
};

constexpr PlanarIndexes planar_indexes = [] {
  PlanarIndexes ix{};
  for (int i = 0; i < 64; i++)
    {
      ix.rg[i] = guchar (4 * (i / 2) + i % 2);
      ix.ba[i] = guchar (4 * (i / 2) + 2 + i % 2);
      ix.even[i] = guchar (2 * i);
      ix.odd[i] = guchar (2 * i + 1);
      ix.pair_lo[i] = guchar ((i % 2) * 64 + i / 2);
      ix.pair_hi[i] = guchar ((i % 2) * 64 + 32 + i / 2);
      for (int j = 0; j < 4; j++)
        {
          const int pixel = 16 * j + i / 4;
          const int ch = i % 4;
          ix.out[j][i] = guchar (2 * (pixel % 32) + ch % 2 + (ch >= 2 ? 64 : 0));
        }
    }
  return ix;
} ();

VESK_VBMI_TARGET inline __m512i load_index (const guchar *ix)
{
  return _mm512_loadu_si512 (ix);
}

// 256 bytes (64 RGBA pixels) per step when the channels have tables of
// their own: the block is split into one vector per channel, each looked
// up once through its own table, and put back together, instead of every
// table being looked up for every byte.
VESK_VBMI_TARGET size_t map_vbmi_planar (const VbmiTable *tables, const int *group_of,
                                         const guchar *src, guchar *dest, size_t n)
{
  const PlanarIndexes &ix = planar_indexes;
  const __m512i rg = load_index (ix.rg), ba = load_index (ix.ba);
  const __m512i even = load_index (ix.even), odd = load_index (ix.odd);
  const __m512i pair_lo = load_index (ix.pair_lo), pair_hi = load_index (ix.pair_hi);
  const __m512i out[4] = { load_index (ix.out[0]), load_index (ix.out[1]),
                           load_index (ix.out[2]), load_index (ix.out[3]) };
  size_t i = 0;
  for (; i + 256 <= n; i += 256)
    {
      const __m512i v0 = _mm512_loadu_si512 (src + i);
      const __m512i v1 = _mm512_loadu_si512 (src + i + 64);
      const __m512i v2 = _mm512_loadu_si512 (src + i + 128);
      const __m512i v3 = _mm512_loadu_si512 (src + i + 192);
      const __m512i rg0 = _mm512_permutex2var_epi8 (v0, rg, v1);
      const __m512i rg1 = _mm512_permutex2var_epi8 (v2, rg, v3);
      const __m512i ba0 = _mm512_permutex2var_epi8 (v0, ba, v1);
      const __m512i ba1 = _mm512_permutex2var_epi8 (v2, ba, v3);
      __m512i planes[4] = { _mm512_permutex2var_epi8 (rg0, even, rg1),
                            _mm512_permutex2var_epi8 (rg0, odd, rg1),
                            _mm512_permutex2var_epi8 (ba0, even, ba1),
                            _mm512_permutex2var_epi8 (ba0, odd, ba1) };
      for (int c = 0; c < 4; c++)
        planes[c] = look_up (tables[group_of[c]], planes[c], _mm512_movepi8_mask (planes[c]));
      const __m512i prg0 = _mm512_permutex2var_epi8 (planes[0], pair_lo, planes[1]);
      const __m512i prg1 = _mm512_permutex2var_epi8 (planes[0], pair_hi, planes[1]);
      const __m512i pba0 = _mm512_permutex2var_epi8 (planes[2], pair_lo, planes[3]);
      const __m512i pba1 = _mm512_permutex2var_epi8 (planes[2], pair_hi, planes[3]);
      _mm512_storeu_si512 (dest + i, _mm512_permutex2var_epi8 (prg0, out[0], pba0));
      _mm512_storeu_si512 (dest + i + 64, _mm512_permutex2var_epi8 (prg0, out[1], pba0));
      _mm512_storeu_si512 (dest + i + 128, _mm512_permutex2var_epi8 (prg1, out[2], pba1));
      _mm512_storeu_si512 (dest + i + 192, _mm512_permutex2var_epi8 (prg1, out[3], pba1));
    }
  return i;
}

// Bit j of channel_lanes[n][r][c]: byte j of a vector in phase r is
// channel c of n.  Built once, not on every call: a call maps one portion,
// often a single tile.
constexpr auto channel_lanes = [] {
  std::array<std::array<std::array<std::uint64_t, MAX_CHANNELS>, 3>, MAX_CHANNELS + 1> lanes{};
  for (int n = 1; n <= MAX_CHANNELS; n++)
    for (int r = 0; r < 3; r++)
      for (int j = 0; j < 64; j++)
        lanes[size_t (n)][size_t (r)][size_t ((r + j) % n)] |= std::uint64_t (1) << j;
  return lanes;
} ();

// One vector through table t on the bytes of `lanes`, the others kept.
VESK_VBMI_TARGET inline void map_one_vector (const VbmiTable &t, __mmask64 lanes,
                                             const guchar *src, guchar *dest)
{
  const __m512i idx = _mm512_loadu_si512 (src);
  const __m512i lo = _mm512_permutex2var_epi8 (t.quarters[0], idx, t.quarters[1]);
  const __m512i hi = _mm512_permutex2var_epi8 (t.quarters[2], idx, t.quarters[3]);
  const __m512i looked = _mm512_mask_blend_epi8 (_mm512_movepi8_mask (idx), lo, hi);
  _mm512_storeu_si512 (dest, _mm512_mask_blend_epi8 (lanes, idx, looked));
}

// The common case of a single table on some channels, the others kept (one
// curve for the colour, alpha as it is; a grey plane): whole phase cycles
// per step and no other tables to visit.  Answers how many bytes it
// mapped, a whole number of cycles.
VESK_VBMI_TARGET size_t map_vbmi_one (const VbmiTable &t, int phases, const guchar *src,
                                      guchar *dest, size_t n)
{
  size_t i = 0;
  if (phases == 1)
    for (; i + 128 <= n; i += 128)
      {
        map_one_vector (t, t.lanes[0], src + i, dest + i);
        map_one_vector (t, t.lanes[0], src + i + 64, dest + i + 64);
      }
  else
    for (; i + 192 <= n; i += 192)
      {
        map_one_vector (t, t.lanes[0], src + i, dest + i);
        map_one_vector (t, t.lanes[1], src + i + 64, dest + i + 64);
        map_one_vector (t, t.lanes[2], src + i + 128, dest + i + 128);
      }
  return i;
}

VESK_VBMI_TARGET void map_vbmi (Tables luts, int nchannels, const guchar *src, guchar *dest,
                                size_t n)
{
  static constexpr auto identity = [] {
    std::array<guchar, 256> table{};
    for (int v = 0; v < 256; v++)
      table[size_t (v)] = guchar (v);
    return table;
  } ();

  // Three channels repeat every three vectors (64 = 1 mod 3), the others
  // in every vector.
  const int phases = nchannels == 3 ? 3 : 1;
  VbmiTable tables[MAX_CHANNELS];
  int ntables = 0;
  // A channel joins the group of the first earlier channel with the same
  // table.
  int group_of[MAX_CHANNELS];
  for (int c = 0; c < nchannels; c++)
    {
      group_of[c] = -1;
      for (int e = 0; e < c; e++)
        if (std::memcmp (luts[e], luts[c], 256) == 0)
          {
            group_of[c] = group_of[e];
            break;
          }
      if (group_of[c] < 0)
        {
          VbmiTable &t = tables[ntables];
          t.identity = std::memcmp (luts[c], identity.data (), 256) == 0;
          for (int q = 0; q < 4; q++)
            t.quarters[q] = _mm512_loadu_si512 (luts[c] + 64 * q);
          for (__mmask64 &m : t.lanes)
            m = 0;
          group_of[c] = ntables++;
        }
    }
  for (int r = 0; r < phases; r++)
    for (int c = 0; c < nchannels; c++)
      tables[group_of[c]].lanes[r] |= channel_lanes[nchannels][r][c];

  int looked_up = 0;
  for (int t = 0; t < ntables; t++)
    looked_up += !tables[t].identity;
  size_t i = 0;
  if (nchannels == 4 && looked_up >= 2)
    i = map_vbmi_planar (tables, group_of, src, dest, n);
  else if (looked_up == 1)
    for (int t = 0; t < ntables; t++)
      if (!tables[t].identity)
        i = map_vbmi_one (tables[t], phases, src, dest, n);
  int phase = 0;
  for (; i + 64 <= n; i += 64)
    {
      const __m512i idx = _mm512_loadu_si512 (src + i);
      _mm512_storeu_si512 (dest + i, map_vector (tables, ntables, phase, idx));
      if (++phase == phases)
        phase = 0;
    }
  if (i < n)
    {
      const __mmask64 rest = (__mmask64 (1) << (n - i)) - 1;
      const __m512i idx = _mm512_maskz_loadu_epi8 (rest, src + i);
      _mm512_mask_storeu_epi8 (dest + i, rest, map_vector (tables, ntables, phase, idx));
    }
}

bool vbmi_usable ()
{
  static const bool usable = vesk_cpu_features ().avx512vbmi && vesk_cpu_features ().avx512bw
                             && fast_path_enabled ("lut_avx512");
  return usable;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_LUT_SHUFFLE 1

// One table as the sixteen shuffle steps of the SSSE3 look-up in
// pixels/lut_shuffle_rows.inc: step k is sub-table k xor sub-table k − 1,
// except at the start of each half (k 0 and 8), which is the sub-table
// itself.
struct ShuffleSteps
{
  alignas (16) guchar steps[16][16];
};

void shuffle_steps_of (const guchar *table, ShuffleSteps *out)
{
  for (int k = 0; k < 16; k++)
    if (k % 8 == 0)
      std::memcpy (out->steps[k], table + 16 * k, 16);
    else
      for (int b = 0; b < 16; b++)
        out->steps[k][b] = guchar (table[16 * k + b] ^ table[16 * (k - 1) + b]);
}

// A table as the shuffle look-ups take it: its 256 bytes (AVX2) or its
// steps (SSSE3).
struct ShuffleTable
{
  const guchar *bytes;
  const ShuffleSteps *steps;
};

// The shuffles that split 16·n bytes of n-channel pixels into n vectors of
// one channel each (gather[p][s]: the bytes of channel p that vector s
// holds, in their place in plane p) and put them back (scatter[s][p]:
// the bytes of vector s that plane p gives); 0x80 takes nothing.
struct PlaneShuffles
{
  alignas (16) guchar gather[MAX_CHANNELS][MAX_CHANNELS][16];
  alignas (16) guchar scatter[MAX_CHANNELS][MAX_CHANNELS][16];
};

constexpr auto plane_shuffles = [] {
  std::array<PlaneShuffles, MAX_CHANNELS + 1> all{};
  for (int n = 1; n <= MAX_CHANNELS; n++)
    {
      PlaneShuffles &ps = all[size_t (n)];
      for (auto &a : ps.gather)
        for (auto &b : a)
          for (guchar &c : b)
            c = 0x80;
      for (auto &a : ps.scatter)
        for (auto &b : a)
          for (guchar &c : b)
            c = 0x80;
      for (int g = 0; g < 16 * n; g++)
        {
          const int s = g / 16, p = g % n;
          ps.gather[p][s][g / n] = guchar (g % 16);
          ps.scatter[s][p][g % 16] = guchar (g / n);
        }
    }
  return all;
} ();

} // namespace

// The vector helpers take and give vectors wider than the baseline's; they
// live inside functions built for those vectors, so the calling convention
// GCC warns about never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("ssse3")
#endif
namespace lut_ssse3 {
#define VESK_LUT_WIDTH 16
#include "pixels/lut_shuffle_rows.inc"
#undef VESK_LUT_WIDTH
} // namespace lut_ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif
namespace lut_avx2 {
#define VESK_LUT_WIDTH 32
#include "pixels/lut_shuffle_rows.inc"
#undef VESK_LUT_WIDTH
} // namespace lut_avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace {

enum class ShuffleSet { none, ssse3, avx2 };

ShuffleSet shuffle_set ()
{
  static const ShuffleSet set = [] {
    const VeskCpuFeatures &cpu = vesk_cpu_features ();
    if (cpu.avx2 && fast_path_enabled ("lut_avx2"))
      return ShuffleSet::avx2;
    if (cpu.ssse3 && fast_path_enabled ("lut_ssse3"))
      return ShuffleSet::ssse3;
    return ShuffleSet::none;
  } ();
  return set;
}

bool is_identity_table (const guchar *table)
{
  for (int v = 0; v < 256; v++)
    if (table[v] != v)
      return false;
  return true;
}

// The leading bytes of the row mapped by shuffles; answers how many (a
// whole number of blocks, the rest is left to the word path).  All
// channels on one table take it for every byte; otherwise each channel is
// looked up in a vector of its own, and identity tables not at all.
size_t map_shuffled (ShuffleSet set, Tables luts, int nchannels, const guchar *src,
                     guchar *dest, size_t n, const guchar *ahead)
{
  // Whole blocks of n vectors: whole pixels, the rest left to the word
  // path (mapping a byte twice would be wrong in place).
  const size_t block = (set == ShuffleSet::avx2 ? 32 : 16) * size_t (nchannels);
  n -= n % block;
  if (n == 0)
    return 0;
  bool shared = true;
  for (int c = 1; c < nchannels && shared; c++)
    shared = std::memcmp (luts[0], luts[c], 256) == 0;

  ShuffleSteps steps[MAX_CHANNELS];
  ShuffleTable tables[MAX_CHANNELS];
  const ShuffleTable *plane_tables[MAX_CHANNELS] = {};
  for (int c = 0; c < (shared ? 1 : nchannels); c++)
    {
      for (int e = 0; e < c && !plane_tables[c]; e++)
        if (plane_tables[e] && std::memcmp (luts[e], luts[c], 256) == 0)
          plane_tables[c] = plane_tables[e];
      if (plane_tables[c] || (!shared && is_identity_table (luts[c])))
        continue;
      tables[c].bytes = luts[c];
      tables[c].steps = nullptr;
      if (set == ShuffleSet::ssse3)
        {
          shuffle_steps_of (luts[c], &steps[c]);
          tables[c].steps = &steps[c];
        }
      plane_tables[c] = &tables[c];
    }
  const ShuffleTable *all = shared ? plane_tables[0] : nullptr;
  auto map = [&] (size_t from, size_t count) {
    return set == ShuffleSet::avx2
             ? lut_avx2::map_shuffled_row (all, plane_tables, nchannels, src + from, dest + from,
                                           count)
             : lut_ssse3::map_shuffled_row (all, plane_tables, nchannels, src + from,
                                            dest + from, count);
  };
  if (!ahead)
    return map (0, n);
  // A tile is a few pages on its own, so the processor's own prefetch,
  // which follows a stream within a page, would start every tile cold:
  // each piece first fetches the same bytes of the next tile.  Pieces are
  // whole blocks (768 = 3·256 bytes per channel).
  const size_t piece = 768 * size_t (nchannels);
  for (size_t i = 0; i < n; i += piece)
    {
      const size_t len = std::min (piece, n - i);
      for (size_t f = 0; f < len; f += 64)
        __builtin_prefetch (ahead + i + f, 0, 3);
      map (i, len);
    }
  return n;
}
#endif

// `ahead`: the next tile's data when the row is a whole tile, else none.
void map_row (Tables luts, int nchannels, const guchar *src, guchar *dest, size_t n,
              const guchar *ahead)
{
#ifdef VESK_LUT_VBMI
  if (n >= 64 && vbmi_usable ())
    {
      map_vbmi (luts, nchannels, src, dest, n);
      return;
    }
#endif
#ifdef VESK_LUT_SHUFFLE
  if (const ShuffleSet set = shuffle_set (); set != ShuffleSet::none)
    {
      const size_t done = map_shuffled (set, luts, nchannels, src, dest, n, ahead);
      src += done;
      dest += done;
      n -= done;
    }
#endif
  static const bool words = std::endian::native == std::endian::little
                            && fast_path_enabled ("lut_words");
  if (!words)
    {
      map_bytes (luts, nchannels, src, dest, n);
      return;
    }
  switch (nchannels)
    {
    case 1: map_words<1> (luts, src, dest, n); break;
    case 2: map_words<2> (luts, src, dest, n); break;
    case 3: map_words<3> (luts, src, dest, n); break;
    case 4: map_words<4> (luts, src, dest, n); break;
    }
}

// The data of the tile after the one a walk's portion lies in (the next
// along its row of tiles, or the first of the next row), when the portion
// is a whole tile and that tile's data is present; else none.  A walk over
// a plane visits its tiles in this order.
const guchar *next_tile_data (const PixelRegion *PR)
{
  const TileManager *tm = PR->tiles;
  if (!tm || !tm->tiles || !PR->curtile || PR->offx != 0 || PR->offy != 0
      || PR->w != PR->curtile->ewidth || PR->h != PR->curtile->eheight)
    return nullptr;
  const int n = (PR->y / TILE_HEIGHT) * tm->ntile_cols + PR->x / TILE_WIDTH + 1;
  if (n >= tm->ntile_rows * tm->ntile_cols || !tm->tiles[n])
    return nullptr;
  return tm->tiles[n]->data;
}

} // namespace

VeskLut *vesk_lut_new ()
{
  VeskLut *lut = new VeskLut;
  lut->nchannels = 0;
  return lut;
}

void vesk_lut_free (VeskLut *lut)
{
  delete lut;
}

void vesk_lut_setup (VeskLut *lut, VeskLutFunc func, void *user_data, int nchannels)
{
  vesk_return_if_fail (lut != nullptr && func != nullptr);
  vesk_return_if_fail (nchannels >= 1 && nchannels <= MAX_CHANNELS);

  lut->nchannels = nchannels;
  for (int c = 0; c < nchannels; c++)
    for (int v = 0; v < 256; v++)
      {
        const double val = 255.0 * func (user_data, nchannels, c, float (v / 255.0)) + 0.5;
        if (!(val >= 0.0))   // below 0, or no number at all
          lut->luts[c][v] = 0;
        else if (val >= 255.0)
          lut->luts[c][v] = 255;
        else
          lut->luts[c][v] = guchar (val);
      }
}

void vesk_lut_setup_forward (VeskLut *lut, VeskLutFunc func, void *user_data, int nchannels)
{
  vesk_lut_setup (lut, func, user_data, nchannels);
}

void vesk_lut_process (VeskLut *lut, PixelRegion *srcPR, PixelRegion *destPR)
{
  vesk_return_if_fail (lut != nullptr && srcPR != nullptr && destPR != nullptr);
  // A table of another channel count would map bytes through the wrong
  // channel's table and stride past the rows.
  if (lut->nchannels < 1 || lut->nchannels > MAX_CHANNELS
      || srcPR->bytes != lut->nchannels || destPR->bytes != lut->nchannels)
    {
      std::fprintf (stderr, "vesklut: Error: nchannels = %d\n", lut->nchannels);
      return;
    }

  const size_t row = size_t (srcPR->w) * size_t (srcPR->bytes);
  int h = srcPR->h;
  size_t width = row;
  if (size_t (srcPR->rowstride) == row && size_t (destPR->rowstride) == row)
    {
      width = row * size_t (h);
      h = 1;
    }
  const guchar *src = srcPR->data;
  guchar *dest = destPR->data;
  const guchar *ahead = h == 1 ? next_tile_data (srcPR) : nullptr;
  for (int y = 0; y < h; y++, src += srcPR->rowstride, dest += destPR->rowstride)
    map_row (lut->luts, lut->nchannels, src, dest, width, ahead);
}

void vesk_lut_process_in_place (VeskLut *lut, PixelRegion *PR)
{
  vesk_lut_process (lut, PR, PR);
}

void vesk_lut_process_swapped (PixelRegion *srcPR, PixelRegion *destPR, VeskLut *lut)
{
  vesk_lut_process (lut, srcPR, destPR);
}
