#pragma once

// The compositor: combines an upper row (a layer, a channel shown in a
// colour, a paint stroke) into a destination with opacity, an optional
// mask and per-channel affect flags, after the layer mode has been applied
// (pixels/layer_modes.h).  initial_region fills an empty composite from the
// lowest layer, combine_regions adds every further layer and stroke, and
// combine_regions_replace replaces pixels for the replace paint mode.
//
// affect holds one flag per byte of the destination pixel: 0 leaves that
// byte as the lower pixel has it.  Where no mask is given the mask value is
// 255.  The destination is either the lower composite itself or a plane
// that already holds its pixels: rows and pixels to which the upper source
// adds nothing are not written.

#include "pixels/paint_funcs.h"
#include "pixels/vector_levels.h"

struct PixelRegion;

// The kinds of drawable; the image model and the procedure database use the
// same values.
enum DrawableType
{
  RGB_IMAGE = 0,
  RGBA_IMAGE = 1,
  GRAY_IMAGE = 2,
  GRAYA_IMAGE = 3,
  INDEXED_IMAGE = 4,
  INDEXEDA_IMAGE = 5
};

inline constexpr int N_DRAWABLE_TYPES = 6;

// Which combination composites a source of 0..4 bytes per pixel onto a
// drawable of each type; -1 where that is not allowed.
extern const int valid_combinations[N_DRAWABLE_TYPES][MAX_CHANNELS + 1];

// Base types of map_to_color.
enum ColorBaseType
{
  COLOR_BASE_RGB = 0,
  COLOR_BASE_GRAY = 1,
  COLOR_BASE_INDEXED = 2
};

// Fills an empty composite (dest) from the lowest layer (src) under the
// mask (or none).  colormap: 3 bytes per entry for the indexed kinds.
void initial_region (PixelRegion *src, PixelRegion *dest, PixelRegion *mask,
                     const guchar *colormap, int opacity, LayerMode mode, const int *affect,
                     InitialMode type);

// Combines src2 (the layer or stroke) with src1 (the lower composite) into
// dest.  data: the colormap for the indexed kinds, the channel's colour
// (one byte per colour byte of dest) for the channel kinds, else none.
void combine_regions (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest,
                      PixelRegion *mask, const guchar *data, int opacity, LayerMode mode,
                      const int *affect, CombinationMode type);

// Replaces src1's pixels by src2's under the mask (replace paint mode).
// data and type are unused.
void combine_regions_replace (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest,
                              PixelRegion *mask, const guchar *data, int opacity,
                              const int *affect, CombinationMode type);

// The row function of combine_regions_replace.  Per pixel, with t =
// mask·opacity/65025 and the two alphas a1, a2 (255 for rows without
// alpha): a = a1 + t·(a2 − a1), each affected colour byte the
// alpha-weighted mix (s1·a1 + t·(s2·a2 − s1·a1))/a, rounded, and the alpha
// int(a + 0.5) where affected.  Rows of different byte counts are refused.
void replace_pixels (const guchar *src1, const guchar *src2, guchar *dest, const guchar *mask,
                     int length, int opacity, const int *affect, int bytes1, int bytes2);

// The colormap index nearest to (r, g, b) in squared distance, the first
// entry winning ties.  Answers are cached per colour under `image` (the
// image the colormap belongs to; only compared, never followed); call
// map_rgb_to_indexed_forget when its colormap changes or it goes away.
int map_rgb_to_indexed (const guchar *colormap, int num_colors, const void *image,
                        int r, int g, int b);
// Forgets the cached answers for one image, or for all with none.
void map_rgb_to_indexed_forget (const void *image);

// The RGB colour of one source pixel: RGB copies 3 bytes, GRAY the grey
// byte three times, INDEXED the colormap entry of the index.
void map_to_color (int src_type, const guchar *colormap, const guchar *src, guchar *rgb);

// One combination kind on one row.  bytes1 is the layout of src1 and dest,
// bytes2 that of src2 (the layer mode's output row).  mask may be none.
// data is the colormap or channel colour of combine_regions.  mode_affect is
// the layer mode's affect_alpha.
using CombineRowFunc = void (*) (const guchar *src1, const guchar *src2, guchar *dest,
                                 const guchar *mask, const guchar *data, int opacity,
                                 const int *affect, bool mode_affect, int length,
                                 int bytes1, int bytes2);

inline constexpr int N_COMBINATION_KINDS = NO_COMBINATION + 1;

// The plain row function of every kind, indexed by CombinationMode; none
// for the values 10 to 19, which name no kind, and for NO_COMBINATION.
extern const CombineRowFunc combine_row_kernels[N_COMBINATION_KINDS];

// The row function to run for a kind: a faster one where one exists for
// the byte counts, the affect flags and whether a mask is given (and its
// fast path is on), else the plain one.  Every one gives the bytes of the
// plain kernel.
CombineRowFunc combine_row_kernel_for (CombinationMode kind, int bytes1, int bytes2,
                                       const int *affect, bool has_mask);

// The vector build of the general rule on RGBA over RGBA rows
// (COMBINE_INTEN_A_INTEN_A, four bytes on both sides) for one level, with
// or without a mask, with or without the steps in 16-bit lanes where every
// lower pixel is opaque; none where it is not built.  It runs where
// vector_level_runs (level); combine_row_kernel_for takes the build of
// vector_level ().
CombineRowFunc combine_rgba_vector_kernel (VectorLevel level, bool masked, bool opaque_lanes);
