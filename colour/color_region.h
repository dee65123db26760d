#pragma once

// The frame of the one-shot colour operations and the colour procedures:
// a pixel function or table applied to the drawable's selection bounds
// through the image's shadow buffer, merged with one undo step and queued
// for redrawing.  Nothing is flushed.  Also what the colour tools and
// operations share around it: the pixel walk of their pixel functions and
// the check of the drawable they are asked to work on.

#include "pixels/pixel_region.h"

struct VeskDrawable;
struct VeskImage;
struct VeskLut;

// The drawables a colour operation takes.
enum ColorDrawableKind
{
  COLOR_DRAWABLE_RGB,          // RGB colour only
  COLOR_DRAWABLE_NOT_INDEXED,  // RGB or grey
};

// The walk of the pixel functions over one portion: pixel (s, d) for each
// source pixel and the destination pixel at its place.
template <typename Pixel>
inline void color_region_each_pixel (const PixelRegion *srcPR, PixelRegion *destPR, Pixel pixel)
{
  const int sbytes = srcPR->bytes, dbytes = destPR->bytes;
  const guchar *src_row = srcPR->data;
  guchar *dest_row = destPR->data;
  for (int h = srcPR->h; h > 0; h--)
    {
      const guchar *s = src_row;
      guchar *d = dest_row;
      for (int w = srcPR->w; w > 0; w--)
        {
          pixel (s, d);
          s += sbytes;
          d += dbytes;
        }
      src_row += srcPR->rowstride;
      dest_row += destPR->rowstride;
    }
}

// The same for the RGB pixel functions: rgb (s, d) writes the three colour
// bytes of d from those of s; the alpha of a four-byte source is copied.
template <typename Rgb>
inline void color_region_map_rgb (const PixelRegion *srcPR, PixelRegion *destPR, Rgb rgb)
{
  const bool alpha = srcPR->bytes == 4;
  color_region_each_pixel (srcPR, destPR, [alpha, &rgb] (const guchar *s, guchar *d) {
    rgb (s, d);
    if (alpha)
      d[3] = s[3];
  });
}

using ColorRegionFunc = void (*) (PixelRegion *srcPR, PixelRegion *destPR, void *data);

// Each portion of the area through func (source the drawable, destination
// the shadow).  FALSE, and nothing changed, when the drawable has no image
// or the area is empty.
bool color_region_apply (VeskDrawable *drawable, ColorRegionFunc func, void *data);
// The same with a table (vesk_lut_process).
bool color_region_apply_lut (VeskDrawable *drawable, VeskLut *lut);
// The image's active drawable when it is of the kind; none when the image
// has none, and none after the refusal as a message when it is of another
// kind.
VeskDrawable *color_region_drawable (VeskImage *image, ColorDrawableKind kind,
                                     const char *refusal);
