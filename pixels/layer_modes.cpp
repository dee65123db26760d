// The layer modes on rows of pixels, their fast paths and the dissolve
// pattern.

#include "pixels/layer_modes.h"

#include "config/vesk_check.h"
#include "pixels/colour_models.h"
#include "pixels/fast_paths.h"
#include "pixels/vector_levels.h"
#include "pixels/vector_target.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
// Guards the intrinsics and the vector kernel tables. Without it layer_mode_vector_kernel returns
// null for every request, and the selection falls through to the scalar kernels.
#define VESK_X86 1
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// The dissolve generator and its tables.

constexpr guint32 DISSOLVE_MULTIPLIER = 1103515245u;
constexpr guint32 DISSOLVE_INCREMENT = 12345u;
constexpr guint32 DISSOLVE_SEED = 314159265u;
// Row seeds repeat after this many rows. dissolve_row_seed wraps y by the same constant.
constexpr int DISSOLVE_TABLE_SIZE = 4096;

// Advances the state in place, wrapping modulo 2^32, and returns bits 16 to 30, a value from 0 to
// 32767. The low bits of such a generator repeat after short periods, so they are left out. It is
// constexpr because the seed table is built at compile time.
constexpr int dissolve_next (guint32 &state)
{
  state = state * DISSOLVE_MULTIPLIER + DISSOLVE_INCREMENT;
  return int ((state >> 16) & 0x7fff);
}

// Successive values from the fixed seed, then shuffled by the values that
// follow, so neighbouring rows get unrelated seeds.
constexpr std::array<guint32, DISSOLVE_TABLE_SIZE> make_dissolve_table ()
{
  std::array<guint32, DISSOLVE_TABLE_SIZE> table {};
  guint32 state = DISSOLVE_SEED;
  for (int k = 0; k < DISSOLVE_TABLE_SIZE; k++)
    table[k] = guint32 (dissolve_next (state));
  // The shuffle goes on with the same generator state. At step k, j lies in k..4095, so each entry
  // is swapped with itself or a later one, and the last step can only pick itself. Changing the
  // order or number of draws changes every dissolve pattern.
  for (int k = 0; k < DISSOLVE_TABLE_SIZE; k++)
    {
      int j = k + dissolve_next (state) % (DISSOLVE_TABLE_SIZE - k);
      guint32 swap = table[k];
      table[k] = table[j];
      table[j] = swap;
    }
  return table;
}

constexpr std::array<guint32, DISSOLVE_TABLE_SIZE> dissolve_table = make_dissolve_table ();

// The state after n more steps, in O(log n): n steps of s → a·s + c are one
// step of s → A·s + C, found by squaring.
guint32 dissolve_jump (guint32 state, guint32 n)
{
  // These start as the identity step, so n = 0 returns the state unchanged. For n = 3 the first
  // bit gives a·s + c, and the second joins it with the doubled step a²·s + (a + 1)·c, which makes
  // a³·s + (a² + a + 1)·c.
  guint32 mult = 1, plus = 0;
  guint32 step_mult = DISSOLVE_MULTIPLIER, step_plus = DISSOLVE_INCREMENT;
  while (n)
    {
      if (n & 1)
        {
          mult *= step_mult;
          plus = plus * step_mult + step_plus;
        }
      // Doing a step twice gives A·(A·s + C) + C = A²·s + (A + 1)·C. The new constant needs the
      // old multiplier, so this line must come before the squaring.
      step_plus = (step_mult + 1) * step_plus;
      step_mult *= step_mult;
      n >>= 1;
    }
  return mult * state + plus;
}

// Both ways reach the same state, the loop by drawing and discarding values. The count must not be
// negative: the jump takes it as unsigned and would run a huge number of steps where the loop runs
// none.
guint32 dissolve_skip (guint32 state, int count)
{
  static const bool jump = fast_path_enabled ("dissolve_jump");
  if (jump)
    return dissolve_jump (state, guint32 (count));
  while (count-- > 0)
    dissolve_next (state);
  return state;
}

// The saturating sums of the addition mode.
constexpr std::array<std::array<guchar, 256>, 256> make_add_table ()
{
  std::array<std::array<guchar, 256>, 256> table {};
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++)
      table[a][b] = guchar (std::min (a + b, 255));
  return table;
}

// One byte for each pair of operands, 65536 in all, computed at compile time. Both indices must be
// in 0..255.
constexpr std::array<std::array<guchar, 256>, 256> add_table = make_add_table ();

// ---------------------------------------------------------------------------
// The arithmetic modes, one formula per colour byte.  The same formulas in
// vector lanes are in pixels/layer_mode_rows.inc.

// multiply: mul8(s1, s2)
struct MultiplyOp
{
  static int apply (int s1, int s2) { return mul8 (s1, s2); }
};

// screen: 255 − mul8(255 − s1, 255 − s2)
struct ScreenOp
{
  static int apply (int s1, int s2) { return 255 - mul8 (255 - s1, 255 - s2); }
};

// overlay: mul8(s1, s1 + mul8(s2, 2·(255 − s1)))
struct OverlayOp
{
  // The inner factor 2·(255 − s1) reaches 510 when s1 is 0, so mul8 is given operands wider than a
  // byte here.
  static int apply (int s1, int s2) { return mul8 (s1, s1 + mul8 (s2, 2 * (255 - s1))); }
};

// difference: |s1 − s2|
struct DifferenceOp
{
  static int apply (int s1, int s2) { return std::abs (s1 - s2); }
};

// addition: min(s1 + s2, 255), from the addition table
struct AddOp
{
  static int apply (int s1, int s2) { return add_table[s1][s2]; }
};

// The same sum without the table, for the specialised kernels.
struct AddDirectOp
{
  static int apply (int s1, int s2) { return std::min (s1 + s2, 255); }
};

// subtract: max(s1 − s2, 0)
struct SubtractOp
{
  static int apply (int s1, int s2) { return std::max (s1 - s2, 0); }
};

// darken only: min(s1, s2)
struct DarkenOp
{
  static int apply (int s1, int s2) { return std::min (s1, s2); }
};

// lighten only: max(s1, s2)
struct LightenOp
{
  static int apply (int s1, int s2) { return std::max (s1, s2); }
};

// divide: min(⌊s1·256 / (s2 + 1)⌋, 255)
//
// In single precision the quotient is exact enough: both operands are whole
// floats, and a quotient below 256 that is not whole lies at least 1/256
// from the next whole number, far more than a float's rounding there.
struct DivideOp
{
  // Adding 1 to the divisor rules out division by zero and makes a layer byte of 255 leave s1 as
  // it is. 50 over 127 gives 12800 / 128 = 100, and 200 over 100 gives 506, which is cut to 255.
  static int apply (int s1, int s2) { return std::min (s1 * 256 / (s2 + 1), 255); }
};

// The plain kernel: any valid byte pair, the counts read at run time.
template <class Op>
void mode_row (const guchar *src1, const guchar *src2, guchar *dest, int length,
               int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  // If either row has alpha, the wider pixel is colour plus one alpha byte: for the pairs 3/4, 4/3
  // and 4/4 this gives 3. With no alpha, all of bytes1 is colour.
  int colour_bytes = has_alpha1 || has_alpha2 ? std::max (bytes1, bytes2) - 1 : bytes1;
  int alpha1 = bytes1 - 1;
  int alpha2 = bytes2 - 1;

  while (length-- > 0)
    {
      for (int b = 0; b < colour_bytes; b++)
        dest[b] = guchar (Op::apply (src1[b], src2[b]));
      if (has_alpha1 && has_alpha2)
        dest[alpha2] = std::min (src1[alpha1], src2[alpha2]);
      else if (has_alpha2)
        dest[alpha2] = src2[alpha2];
      src1 += bytes1;
      src2 += bytes2;
      // The result has the layout of the second row. If only the first row has alpha, no alpha is
      // written, because dest has no byte for it.
      dest += bytes2;
    }
}

// Fast path "layer_mode_fixed_bytes": the same loop with the byte counts
// known at compile time, so the compiler unrolls the pixel.
template <class Op, int B1, int B2>
void mode_row_fixed (const guchar *src1, const guchar *src2, guchar *dest, int length,
                     int, int, bool, bool)
{
  // An even byte count means the pixel carries alpha. layer_mode_bytes_valid insists on the same
  // rule, so the flags in the unnamed parameters can be ignored; those parameters remain only to
  // match the LayerModeKernel signature.
  constexpr bool has_alpha1 = B1 % 2 == 0;
  constexpr bool has_alpha2 = B2 % 2 == 0;
  constexpr int colour_bytes = has_alpha1 || has_alpha2 ? std::max (B1, B2) - 1 : B1;

  for (int i = 0; i < length; i++)
    {
      for (int b = 0; b < colour_bytes; b++)
        dest[b] = guchar (Op::apply (src1[b], src2[b]));
      if constexpr (has_alpha1 && has_alpha2)
        dest[B2 - 1] = std::min (src1[B1 - 1], src2[B2 - 1]);
      else if constexpr (has_alpha2)
        dest[B2 - 1] = src2[B2 - 1];
      src1 += B1;
      src2 += B2;
      dest += B2;
    }
}

// The byte pairs in the order of the specialised tables: the four equal
// pairs first.
constexpr int N_BYTE_PAIRS = 8;

// Equal counts of 1 to 4 map to 0..3, which is why callers can test for a matching pair with pair
// < 4. Mixed pairs are looked up as two digits: 3 and 4 make 34, slot 6. The -1 for other pairs
// must not be used as an index, so the pair has to be checked first.
int byte_pair_index (int bytes1, int bytes2)
{
  if (bytes1 == bytes2)
    return bytes1 - 1;
  switch (bytes1 * 10 + bytes2)
    {
    case 12: return 4;
    case 21: return 5;
    case 34: return 6;
    case 43: return 7;
    }
  return -1;
}

using KernelRow = std::array<LayerModeKernel, N_BYTE_PAIRS>;

// The order here must follow byte_pair_index entry for entry. A swapped entry would run a kernel
// with the wrong pixel steps and walk off the rows.
template <class Op>
constexpr KernelRow fixed_kernels ()
{
  return { &mode_row_fixed<Op, 1, 1>, &mode_row_fixed<Op, 2, 2>,
           &mode_row_fixed<Op, 3, 3>, &mode_row_fixed<Op, 4, 4>,
           &mode_row_fixed<Op, 1, 2>, &mode_row_fixed<Op, 2, 1>,
           &mode_row_fixed<Op, 3, 4>, &mode_row_fixed<Op, 4, 3> };
}

// Indexed by mode; empty rows for the modes without a specialised kernel.
const KernelRow fixed_kernel_table[N_LAYER_MODES] = {
  {}, {}, {},
  fixed_kernels<MultiplyOp> (),
  fixed_kernels<ScreenOp> (),
  fixed_kernels<OverlayOp> (),
  fixed_kernels<DifferenceOp> (),
  fixed_kernels<AddDirectOp> (),
  fixed_kernels<SubtractOp> (),
  fixed_kernels<DarkenOp> (),
  fixed_kernels<LightenOp> (),
  {}, {}, {}, {},
  fixed_kernels<DivideOp> (),
  {}, {}, {},
};

#ifdef VESK_X86
} // namespace

// The vector helpers take and give vectors wider than the baseline's; they
// live inside functions built for those vectors, so the calling convention
// GCC warns about never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define VESK_KERNEL_FILE "pixels/layer_mode_rows.inc"
// Pastes the level onto a prefix, so avx2 becomes modes_avx2. The matching table below finds the
// kernels under these names.
#define VESK_KERNEL_NAMESPACE(level) modes_##level
#include "pixels/vector_builds.inc"
#undef VESK_KERNEL_FILE
#undef VESK_KERNEL_NAMESPACE

namespace {

// An entry's position is its mode number: three empty rows, eight modes from multiply to lighten,
// four empty rows for the hue-based modes, divide at 15, then three more empty rows.
// fixed_kernel_table and layer_mode_kernels use the same order, so a new or moved mode has to be
// changed in all three.
#define VESK_MATCHING_KERNELS(ns)                                                                \
  {                                                                                              \
    {}, {}, {}, ns::matching_kernels<MultiplyOp, ns::MultiplyLanes> (),                          \
      ns::matching_kernels<ScreenOp, ns::ScreenLanes> (),                                        \
      ns::matching_kernels<OverlayOp, ns::OverlayLanes> (),                                      \
      ns::matching_kernels<DifferenceOp, ns::DifferenceLanes> (),                                \
      ns::matching_kernels<AddOp, ns::AddLanes> (),                                              \
      ns::matching_kernels<SubtractOp, ns::SubtractLanes> (),                                    \
      ns::matching_kernels<DarkenOp, ns::DarkenLanes> (),                                        \
      ns::matching_kernels<LightenOp, ns::LightenLanes> (), {}, {}, {}, {},                      \
      ns::matching_kernels<DivideOp, ns::DivideLanes> (), {}, {}, {},                            \
  }

// Indexed by level and mode; empty rows for the modes without vector
// kernels.
const KernelRow matching_kernel_table[N_VECTOR_LEVELS][N_LAYER_MODES] = {
  VESK_MATCHING_KERNELS (modes_sse2),
  VESK_MATCHING_KERNELS (modes_ssse3),
  VESK_MATCHING_KERNELS (modes_sse41),
  VESK_MATCHING_KERNELS (modes_avx2),
  VESK_MATCHING_KERNELS (modes_avx512),
};
#undef VESK_MATCHING_KERNELS
#endif


// The hue-based modes as kernels of the common signature.
void hue_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                 int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  // hsv_only_pixels takes the mode as an extra argument, so it cannot be stored as a
  // LayerModeKernel. This wrapper and the two after it each bind one mode.
  hsv_only_pixels (src1, src2, dest, HUE_MODE, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void saturation_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                        int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  hsv_only_pixels (src1, src2, dest, SATURATION_MODE, length, bytes1, bytes2,
                   has_alpha1, has_alpha2);
}

void value_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                   int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  hsv_only_pixels (src1, src2, dest, VALUE_MODE, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

// The alpha rule of the hue-based modes, whose alpha sits at byte 3.
inline void hue_mode_alpha (const guchar *src1, const guchar *src2, guchar *dest,
                            bool has_alpha1, bool has_alpha2)
{
  // When only the first row has alpha, dest has 3-byte pixels, and writing byte 3 would hit the
  // next pixel's first colour.
  if (has_alpha1 && has_alpha2)
    dest[3] = std::min (src1[3], src2[3]);
  else if (has_alpha2)
    dest[3] = src2[3];
}

// The first row's alpha picks the pair of candidates and the second row's alpha picks within it.
// apply_layer_mode starts from this choice and replaces it only for modes that need their own.
CombinationMode starting_combination (bool has_alpha1, bool has_alpha2)
{
  if (has_alpha1)
    return has_alpha2 ? COMBINE_INTEN_A_INTEN_A : COMBINE_INTEN_A_INTEN;
  return has_alpha2 ? COMBINE_INTEN_INTEN_A : COMBINE_INTEN_INTEN;
}

} // namespace

// The plain kernels, indexed by mode. layer_mode_kernel_for looks here first, so a null entry
// means no kernel at all for that mode, even if a specialised table had one.
const LayerModeKernel layer_mode_kernels[N_LAYER_MODES] = {
  nullptr,              // NORMAL: the upper row as it is
  nullptr,              // DISSOLVE: dissolve_pixels
  nullptr,              // BEHIND
  multiply_pixels,
  screen_pixels,
  overlay_pixels,
  difference_pixels,
  add_pixels,
  subtract_pixels,
  darken_pixels,
  lighten_pixels,
  hue_pixels,
  saturation_pixels,
  color_only_pixels,
  value_pixels,
  divide_pixels,
  nullptr,              // ERASE
  nullptr,              // REPLACE
  nullptr,              // ANTI_ERASE
};

// Tries the kernels from the most specialised down: vector lanes for equal byte counts, then the
// kernel compiled for the byte pair, then the plain one. A null result tells the caller to use the
// layer row unchanged. The two switches are read once, on the first call.
LayerModeKernel layer_mode_kernel_for (LayerMode mode, int bytes1, int bytes2,
                                       bool has_alpha1, bool has_alpha2)
{
  static const bool matching = fast_path_enabled ("layer_mode_matching_bytes");
  static const bool fixed = fast_path_enabled ("layer_mode_fixed_bytes");

  // The mode indexes the tables below, so it has to be checked before any of them is read.
  if (!layer_mode_is_valid (mode))
    return nullptr;
  // Grey rows have no hue: the hue-based modes leave the layer row as it is.
  if ((mode == HUE_MODE || mode == SATURATION_MODE || mode == COLOR_MODE || mode == VALUE_MODE)
      && bytes1 <= 2)
    return nullptr;
  LayerModeKernel plain = layer_mode_kernels[mode];
  // The specialised tables have no slot for a byte pair that fails the check, while the plain
  // kernel reads its counts at run time and needs none.
  if (!plain || !layer_mode_bytes_valid (bytes1, bytes2, has_alpha1, has_alpha2))
    return plain;

  int pair = byte_pair_index (bytes1, bytes2);
  // Hue-based modes have empty rows in the vector table, and so does every mode in a build without
  // it. The null result then falls through to the next choice.
  if (matching && pair < 4)
    if (LayerModeKernel vector = layer_mode_vector_kernel (vector_level (), mode, bytes1))
      return vector;
  if (fixed && fixed_kernel_table[mode][pair])
    return fixed_kernel_table[mode][pair];
  return plain;
}

// Returns null for an empty table entry or an argument out of range. It does not ask whether the
// processor can run the requested level, so that is up to the caller.
LayerModeKernel layer_mode_vector_kernel (VectorLevel level, LayerMode mode, int bytes)
{
#ifdef VESK_X86
  if (level >= 0 && level < N_VECTOR_LEVELS && layer_mode_is_valid (mode) && bytes >= 1
      && bytes <= MAX_CHANNELS)
    return matching_kernel_table[level][mode][bytes - 1];
#else
  (void) level, (void) mode, (void) bytes;
#endif
  return nullptr;
}

bool layer_mode_bytes_valid (int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  if (bytes1 < 1 || bytes1 > MAX_CHANNELS || bytes2 < 1 || bytes2 > MAX_CHANNELS)
    return false;
  if (has_alpha1 != (bytes1 % 2 == 0) || has_alpha2 != (bytes2 % 2 == 0))
    return false;
  // Both rows must have the same number of colour bytes. 4 with alpha against 3 without passes as
  // 3 == 3; 2 with alpha against 3 fails as 1 against 3.
  return bytes1 - int (has_alpha1) == bytes2 - int (has_alpha2);
}

void multiply_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                      int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<MultiplyOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void screen_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<ScreenOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void overlay_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                     int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<OverlayOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void difference_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                        int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<DifferenceOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

// Adds through the table, whereas the compile-time kernels use AddDirectOp. Both must give the
// same byte, for example 255 for 200 + 100.
void add_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                 int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<AddOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

// The operand order matters: the layer row is taken away from the first row, so 50 under a layer
// byte of 80 gives 0.
void subtract_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                      int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<SubtractOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void darken_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<DarkenOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void lighten_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                     int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<LightenOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void divide_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  mode_row<DivideOp> (src1, src2, dest, length, bytes1, bytes2, has_alpha1, has_alpha2);
}

void hsv_only_pixels (const guchar *src1, const guchar *src2, guchar *dest, LayerMode mode,
                      int length, int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  while (length-- > 0)
    {
      int r1 = src1[0], g1 = src1[1], b1 = src1[2];
      int r2 = src2[0], g2 = src2[1], b2 = src2[2];
      // The conversions work in place, so from here on r, g and b hold hue, saturation and value.
      // That is why the switch below copies r for hue, g for saturation and b for value. Both rows
      // need at least 3 bytes per pixel, and layer_mode_kernel_for never hands these kernels out
      // for grey.
      rgb_to_hsv (&r1, &g1, &b1);
      rgb_to_hsv (&r2, &g2, &b2);

      switch (mode)
        {
        case HUE_MODE:        r1 = r2; break;
        case SATURATION_MODE: g1 = g2; break;
        case VALUE_MODE:      b1 = b2; break;
        default: break;
        }

      hsv_to_rgb (&r1, &g1, &b1);
      dest[0] = guchar (r1);
      dest[1] = guchar (g1);
      dest[2] = guchar (b1);
      hue_mode_alpha (src1, src2, dest, has_alpha1, has_alpha2);

      src1 += bytes1;
      src2 += bytes2;
      dest += bytes2;
    }
}

void color_only_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                        int bytes1, int bytes2, bool has_alpha1, bool has_alpha2)
{
  while (length-- > 0)
    {
      int r1 = src1[0], g1 = src1[1], b1 = src1[2];
      int r2 = src2[0], g2 = src2[1], b2 = src2[2];
      // The second slot is lightness here and the third is saturation, unlike the HSV order in
      // hsv_only_pixels. Keeping g1 therefore keeps the lightness.
      rgb_to_hls (&r1, &g1, &b1);
      rgb_to_hls (&r2, &g2, &b2);

      // Hue and saturation from the layer, lightness kept.
      r1 = r2;
      b1 = b2;

      hls_to_rgb (&r1, &g1, &b1);
      dest[0] = guchar (r1);
      dest[1] = guchar (g1);
      dest[2] = guchar (b1);
      hue_mode_alpha (src1, src2, dest, has_alpha1, has_alpha2);

      src1 += bytes1;
      src2 += bytes2;
      dest += bytes2;
    }
}

// Thins the row by making each pixel either fully kept or fully transparent at random. Every pixel
// draws exactly one value, so the pattern depends only on x and y. A row done in two pieces comes
// out the same as in one, provided the second piece is given its true x.
void dissolve_pixels (const guchar *src, guchar *dest, int x, int y, int opacity, int length,
                      int sb, int db, bool has_alpha)
{
  // The row's seed is advanced by one draw for each pixel left of x. A negative x is treated as 0,
  // which also keeps the count valid for dissolve_skip.
  guint32 state = dissolve_skip (dissolve_row_seed (y), std::max (x, 0));
  int alpha = db - 1;

  while (length-- > 0)
    {
      for (int b = 0; b < alpha; b++)
        dest[b] = src[b];

      int r = dissolve_next (state) & 0xff;
      // A surviving pixel keeps its own alpha, not one scaled by opacity. Opacity only changes how
      // likely it is to survive.
      int kept = has_alpha ? src[alpha] : 255;
      int threshold = has_alpha ? mul8 (src[alpha], opacity) : opacity;
      // Without alpha an opacity of 128 keeps draws 0..128, and 255 keeps them all. The test for a
      // zero threshold is needed because a draw of 0 is not greater than 0, and stray pixels would
      // show at opacity 0.
      dest[alpha] = guchar (r > threshold || threshold == 0 ? 0 : kept);

      src += sb;
      dest += db;
    }
}

guint32 dissolve_row_seed (int y)
{
  // The remainder takes the sign of y, so rows above the origin need the correction: y = -1 gives
  // -1 and then 4095, and y = 4097 gives 1.
  int row = y % DISSOLVE_TABLE_SIZE;
  if (row < 0)
    row += DISSOLVE_TABLE_SIZE;
  return dissolve_table[row];
}

int layer_mode_output_bytes (LayerMode mode, int bytes2, bool has_alpha2)
{
  // Dissolve needs an alpha byte to mark the dropped pixels, so RGB grows from 3 to 4 bytes and
  // grey from 1 to 2. The buffer passed to apply_layer_mode must have room for this many bytes per
  // pixel.
  return mode == DISSOLVE_MODE && !has_alpha2 ? bytes2 + 1 : bytes2;
}

int layer_mode_combine_opacity (LayerMode mode, int opacity)
{
  // Dissolve has already spent the opacity on choosing which pixels survive. Using it again in the
  // combination would also fade the survivors.
  return mode == DISSOLVE_MODE ? 255 : opacity;
}

// Prepares a layer row for combining: *out receives the row to combine, and the return value says
// how to do it. *out is either src2 itself or buffer, so the caller must keep both alive while it
// uses the result.
CombinationMode apply_layer_mode (const guchar *src1, const guchar *src2, guchar *buffer,
                                  const guchar **out, int x, int y, int opacity, int length,
                                  LayerMode mode, int bytes1, int bytes2,
                                  bool has_alpha1, bool has_alpha2, bool *mode_affect)
{
  vesk_return_val_if_fail (out != nullptr, NO_COMBINATION);
  *out = src2;
  // *out already points at src2, so if this or a later check fails the caller still has a readable
  // row, along with NO_COMBINATION.
  vesk_return_val_if_fail (layer_mode_is_valid (mode), NO_COMBINATION);
  vesk_return_val_if_fail (layer_mode_bytes_valid (bytes1, bytes2, has_alpha1, has_alpha2),
                           NO_COMBINATION);
  vesk_return_val_if_fail (length >= 0, NO_COMBINATION);

  if (mode_affect)
    *mode_affect = layer_modes[mode].affect_alpha;

  CombinationMode combine = starting_combination (has_alpha1, has_alpha2);
  switch (mode)
    {
    case DISSOLVE_MODE:
      // Only modes that compute pixels need a buffer, so it is checked at the point of use and may
      // be null for the others.
      vesk_return_val_if_fail (buffer != nullptr, NO_COMBINATION);
      dissolve_pixels (src2, buffer, x, y, opacity, length, bytes2,
                       layer_mode_output_bytes (mode, bytes2, has_alpha2), has_alpha2);
      *out = buffer;
      // The dissolved row always has alpha, even if src2 had none, so the combination chosen
      // earlier from has_alpha2 no longer fits.
      combine = has_alpha1 ? COMBINE_INTEN_A_INTEN_A : COMBINE_INTEN_INTEN_A;
      break;

    case BEHIND_MODE:
      // Painting behind shows only through transparency in the first row. A row without alpha has
      // none, so there is nothing to combine.
      combine = has_alpha1 ? BEHIND_INTEN : NO_COMBINATION;
      break;

    case ERASE_MODE:
      // Erasing needs alpha in both rows. Otherwise the starting combination stays, and the layer
      // is combined as in normal mode.
      if (has_alpha1 && has_alpha2)
        combine = ERASE_INTEN;
      break;

    case REPLACE_MODE:
      combine = REPLACE_INTEN;
      break;

    case ANTI_ERASE_MODE:
      if (has_alpha1 && has_alpha2)
        combine = ANTI_ERASE_INTEN;
      break;

    default:
      // NORMAL, and the hue-based modes on grey, have no kernel: the
      // combination reads the layer row itself.
      if (LayerModeKernel kernel = layer_mode_kernel_for (mode, bytes1, bytes2,
                                                          has_alpha1, has_alpha2))
        {
          vesk_return_val_if_fail (buffer != nullptr, NO_COMBINATION);
          // The kernel writes bytes2 bytes per pixel, so the buffer must hold length · bytes2
          // bytes.
          kernel (src1, src2, buffer, length, bytes1, bytes2, has_alpha1, has_alpha2);
          *out = buffer;
        }
      break;
    }
  return combine;
}

// Indexed pixels are palette numbers, on which arithmetic makes no sense. No kernel runs, *out is
// always the layer row, and the first row is not read.
CombinationMode apply_indexed_layer_mode (const guchar *, const guchar *src2,
                                          const guchar **out, LayerMode mode,
                                          bool has_alpha1, bool has_alpha2)
{
  vesk_return_val_if_fail (out != nullptr, NO_COMBINATION);
  *out = src2;

  CombinationMode combine;
  // An indexed row with alpha under one without has no combination of its own. Behind and replace
  // still override this below.
  if (has_alpha1)
    combine = has_alpha2 ? COMBINE_INDEXED_A_INDEXED_A : NO_COMBINATION;
  else
    combine = has_alpha2 ? COMBINE_INDEXED_INDEXED_A : COMBINE_INDEXED_INDEXED;

  switch (mode)
    {
    case BEHIND_MODE:
      return has_alpha1 ? BEHIND_INDEXED : NO_COMBINATION;
    case ERASE_MODE:
      return has_alpha1 && has_alpha2 ? ERASE_INDEXED : combine;
    case REPLACE_MODE:
      return REPLACE_INDEXED;
    // Modes without an indexed form, dissolve and multiply among them, are combined like normal
    // mode.
    default:
      return combine;
    }
}
