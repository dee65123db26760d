#pragma once

// The everyday operations on whole pixel regions: fill, blend, copy (whole
// tiles shared where the regions line up), alpha added, dropped, extracted
// or multiplied by a mask, cut and copy of a selection, exchange, alpha
// premultiplied and back, and convolution with an integer kernel; and the
// row functions they are made of.
//
// The regions of one call have the same width and height (as the caller
// initialised them); sizes are not compared.  Colours are byte arrays of as
// many bytes as the destination pixel.  The mask value where no mask is
// given is 255.

#include <glib.h>

struct PixelRegion;
struct TileManager;

// Base types of extract_from_region.
enum ExtractBaseType
{
  EXTRACT_RGB = 0,
  EXTRACT_GRAY = 1,
  EXTRACT_INDEXED = 2
};

// Modes of convolve_region.
enum ConvolveMode
{
  CONVOLVE_NORMAL = 0,      // negative results become 0
  CONVOLVE_ABSOLUTE = 1,    // negative sums count by their size
  CONVOLVE_NEGATIVE = 2     // 128 added to every result
};

// ---------------------------------------------------------------------------
// Region operations.

// dest = colour.
void color_region (PixelRegion *dest, const guchar *colour);
// Each byte ⌊(s1·(255 − blend) + s2·blend)/255⌋.
void blend_region (PixelRegion *src1, PixelRegion *src2, PixelRegion *dest, int blend);
// dest = src.  Where both are tiled planes and a whole tile of one lies on
// a whole tile of the other, the destination shares the source's tile (a
// later write to either side copies it); everything else is copied.
void copy_region (PixelRegion *src, PixelRegion *dest);
// A new plane of width x height holding the area of src at (x, y), copied
// as copy_region copies; the area lies inside src.
TileManager *copy_region_to_new (TileManager *src, int x, int y, int width, int height);
// dest (one byte more) = src with alpha 255.
void add_alpha_region (PixelRegion *src, PixelRegion *dest);
// dest (one byte less) = src over the background colour, alpha dropped.
void flatten_region (PixelRegion *src, PixelRegion *dest, const guchar *background);
// dest (one byte) = mul8(src alpha, mask).  mask may be none.
void extract_alpha_region (PixelRegion *src, PixelRegion *mask, PixelRegion *dest);
// The selected part of a drawable for cut and copy: dest gets the colours
// (RGBA from the colormap for indexed sources) with the mask as alpha; with
// `cut` the source loses what was taken (its alpha, or towards the
// background where it has none), so src must be writable then.  mask may be
// none.
void extract_from_region (PixelRegion *src, PixelRegion *dest, PixelRegion *mask,
                          const guchar *colormap, const guchar *background, int base_type,
                          gboolean has_alpha, gboolean cut);
// Exchanges the bytes of the two regions.
void swap_region (PixelRegion *src, PixelRegion *dest);
// src's alpha multiplied by the mask at the opacity.
void apply_mask_to_region (PixelRegion *src, PixelRegion *mask, int opacity);
// The mask at the opacity added into src's alpha.
void combine_mask_and_region (PixelRegion *src, PixelRegion *mask, int opacity);
// dest (grey or RGB with alpha) = the one-byte src as opaque grey.
void copy_gray_to_region (PixelRegion *src, PixelRegion *dest);
// Colours premultiplied by alpha, in place.
void multiply_alpha_region (PixelRegion *region);
// Colours divided by alpha again, in place; fully transparent and fully
// opaque pixels are left as they are.
void separate_alpha_region (PixelRegion *region);
// dest = src convolved with the size × size kernel (row order), divided by
// divisor; margins of size/2 are copied unchanged.  Buffer regions of equal
// size; nothing happens when they are narrower or lower than size − 1.
void convolve_region (PixelRegion *src, PixelRegion *dest, const int *kernel, int size,
                      int divisor, int mode);

// ---------------------------------------------------------------------------
// Row functions (length in pixels; bytes per source pixel).

// Every pixel = colour.
void color_pixels (guchar *dest, const guchar *colour, int length, int bytes);
// Each byte ⌊(s1·(255 − blend) + s2·blend)/255⌋.
void blend_pixels (const guchar *src1, const guchar *src2, guchar *dest, int blend, int length,
                   int bytes);
// Colour bytes ⌊(s·(255 − blend) + colour·blend)/255⌋, alpha copied.
void shade_pixels (const guchar *src, guchar *dest, const guchar *colour, int blend, int length,
                   int bytes, gboolean has_alpha);
// dest (one byte) = mul8(src alpha, m).  mask may be none.
void extract_alpha_pixels (const guchar *src, const guchar *mask, guchar *dest, int length,
                           int bytes);
// Exchanges n bytes.
void swap_pixels (guchar *a, guchar *b, int n);
// Each byte mul8(scale, src); length counts bytes.
void scale_pixels (const guchar *src, guchar *dest, int length, int scale);
// The bytes followed by alpha 255.
void add_alpha_pixels (const guchar *src, guchar *dest, int length, int bytes);
// Colour mul8(s, alpha) + mul8(background, 255 − alpha); the alpha dropped.
void flatten_pixels (const guchar *src, guchar *dest, const guchar *background, int length,
                     int bytes);
// Grey (with alpha for 2 bytes) to RGB (with alpha).
void gray_to_rgb_pixels (const guchar *src, guchar *dest, int length, int bytes);
// alpha = mul8(alpha, m) at opacity 255, else mul8x3(opacity, alpha, m).
void apply_mask_to_alpha_channel (guchar *src, const guchar *mask, int opacity, int length,
                                  int bytes);
// alpha = alpha + mul8(255 − alpha, m) at opacity 255, else with
// mul8(opacity, m).
void combine_mask_and_alpha_channel (guchar *src, const guchar *mask, int opacity, int length,
                                     int bytes);
// The grey byte in each colour byte of dest (bytes per dest pixel), alpha
// 255.
void copy_gray_to_inten_a_pixels (const guchar *src, guchar *dest, int length, int bytes);
// Cut and copy rows of an intensity source (bytes per source pixel).
void extract_from_inten_pixels (guchar *src, guchar *dest, const guchar *mask,
                                const guchar *background, gboolean cut, int length, int bytes,
                                gboolean has_alpha);
// Cut and copy rows of an indexed source: dest is RGBA.
void extract_from_indexed_pixels (guchar *src, guchar *dest, const guchar *mask,
                                  const guchar *colormap, const guchar *background,
                                  gboolean cut, int length, int bytes, gboolean has_alpha);
