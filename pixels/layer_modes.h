#pragma once

// The layer modes on rows of pixels: how a row of a layer (or of a paint
// stroke) is mixed with the row below it before the compositor combines the
// result into the destination with opacity and mask.
//
// src1 is the lower row (bytes1 per pixel), src2 the upper row (bytes2).
// Valid pairs have the same colour bytes on both sides: 1/1, 1/2, 2/1, 2/2,
// 3/3, 3/4, 4/3, 4/4, with alpha exactly when the count is even.

#include "pixels/paint_funcs.h"
#include "pixels/vector_levels.h"

// One signature for every mode's row kernel.  dest is laid out like src2.
// Colour bytes: max(bytes1, bytes2) − 1 when either row has alpha, else
// bytes1.  Alpha: min(src1 alpha, src2 alpha) when both rows have alpha,
// src2's alpha when only src2 has one, otherwise not written.
using LayerModeKernel = void (*) (const guchar *src1, const guchar *src2, guchar *dest,
                                  int length, int bytes1, int bytes2,
                                  bool has_alpha1, bool has_alpha2);

// The plain kernel of each mode, indexed by LayerMode.  nullptr for the
// modes whose output is the upper row itself (NORMAL, BEHIND, ERASE,
// REPLACE, ANTI_ERASE) and for DISSOLVE, which needs the row's position
// (dissolve_pixels).
extern const LayerModeKernel layer_mode_kernels[N_LAYER_MODES];

// The kernel to run for a mode and a valid byte pair: for equal counts a
// vector kernel ("layer_mode_matching_bytes", layer_mode_vector_kernel),
// else one with the counts
// fixed at compile time ("layer_mode_fixed_bytes"), else the plain one,
// whichever exists and is on.  Every one gives the bytes of
// layer_mode_kernels[mode].  nullptr where that is nullptr, and for the
// hue-based modes on grey rows, which leave the layer row as it is.
LayerModeKernel layer_mode_kernel_for (LayerMode mode, int bytes1, int bytes2,
                                       bool has_alpha1, bool has_alpha2);

// The vector kernel of an arithmetic mode for rows of `bytes` on both sides,
// built for one level; none where it is not built.  It runs where
// vector_level_runs (level); layer_mode_kernel_for takes the build of
// vector_level ().
LayerModeKernel layer_mode_vector_kernel (VectorLevel level, LayerMode mode, int bytes);

// TRUE for the byte pairs listed above.
bool layer_mode_bytes_valid (int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);

// The plain row functions, one per arithmetic mode, with the layout and
// alpha rule of LayerModeKernel.  Per colour byte, s1 from src1 and s2 from
// src2:

// MULTIPLY: mul8(s1, s2)
void multiply_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                      int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// SCREEN: 255 − mul8(255 − s1, 255 − s2)
void screen_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// OVERLAY: mul8(s1, s1 + mul8(s2, 2·(255 − s1)))
void overlay_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                     int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// DIFFERENCE: |s1 − s2|
void difference_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                        int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// ADDITION: min(s1 + s2, 255)
void add_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                 int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// SUBTRACT: max(s1 − s2, 0)
void subtract_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                      int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// DARKEN_ONLY: min(s1, s2)
void darken_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// LIGHTEN_ONLY: max(s1, s2)
void lighten_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                     int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);
// DIVIDE: min(⌊s1·256 / (s2 + 1)⌋, 255)
void divide_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                    int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);

// HUE, SATURATION or VALUE: src1's hue, saturation or value replaced by
// src2's, through rgb_to_hsv and hsv_to_rgb.  Rows of 3 or 4 bytes.
void hsv_only_pixels (const guchar *src1, const guchar *src2, guchar *dest, LayerMode mode,
                      int length, int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);

// COLOR: src1 takes src2's hue and saturation and keeps its lightness,
// through rgb_to_hls and hls_to_rgb.  Rows of 3 or 4 bytes.
void color_only_pixels (const guchar *src1, const guchar *src2, guchar *dest, int length,
                        int bytes1, int bytes2, bool has_alpha1, bool has_alpha2);

// DISSOLVE at plane position (x, y): the colour bytes (db − 1 of them) are
// copied from src (sb bytes per pixel) and the alpha becomes 0 or kept by a
// random byte r per pixel: with t = mul8(src alpha, opacity) when the source
// has alpha, else t = opacity, the pixel is dropped when r > t or t = 0, and
// keeps the source alpha (255 without one) otherwise.  The opacity is spent
// here: the compositor combines the result at opacity 255
// (layer_mode_combine_opacity).
//
// The random bytes come from the project's own generator, so the pattern is
// the same on every machine: state' = state·1103515245 + 12345 (mod 2^32),
// each value is bits 16..30 of the new state, r its low 8 bits.  Row y
// seeds the state with dissolve_row_seed (y) and skips x values first, so
// each pixel's byte depends only on its position.
void dissolve_pixels (const guchar *src, guchar *dest, int x, int y, int opacity, int length,
                      int sb, int db, bool has_alpha);

// The seed of row y: entry y mod 4096 of the shuffled table of generator
// values that the seed 314159265 gives.
guint32 dissolve_row_seed (int y);

// Bytes per pixel of the mode's output row: DISSOLVE adds an alpha byte to
// a row without one; every other mode keeps bytes2.
int layer_mode_output_bytes (LayerMode mode, int bytes2, bool has_alpha2);

// The opacity at which the compositor combines the mode's output: 255 after
// DISSOLVE, which has already turned the opacity into its pattern; the
// layer's opacity for every other mode.
int layer_mode_combine_opacity (LayerMode mode, int opacity);

// Applies the mode to one row of an intensity (grey or RGB) image and says
// how the compositor combines the result.  buffer is the caller's row
// buffer, with room for length × MAX_CHANNELS bytes; *out is set to the row
// the combination reads: buffer, or src2 itself for the modes that leave
// the upper row as it is.  (x, y) is the row's position in src1's plane
// (for DISSOLVE).  *mode_affect, when given, receives the mode's
// affect_alpha.  Invalid arguments give NO_COMBINATION (nothing to write).
CombinationMode apply_layer_mode (const guchar *src1, const guchar *src2, guchar *buffer,
                                  const guchar **out, int x, int y, int opacity, int length,
                                  LayerMode mode, int bytes1, int bytes2,
                                  bool has_alpha1, bool has_alpha2, bool *mode_affect);

// The same for an indexed image: the upper row is always combined as it is
// (*out = src2); only the combination depends on the mode.
CombinationMode apply_indexed_layer_mode (const guchar *src1, const guchar *src2,
                                          const guchar **out, LayerMode mode,
                                          bool has_alpha1, bool has_alpha2);
