#pragma once

// Scaling a whole region into a destination region of another size: the
// resampling scaler used when layers and channels are scaled (linear or
// cubic interpolation, area averaging when shrinking, on alpha-
// premultiplied values), the nearest-pixel scaler used when the
// "interpolation-type" setting asks for no interpolation, and the
// subsampling reducer that makes previews.
//
// Regions are tiled planes or buffers of equal bytes per pixel; each is
// read or written row by row from its own x, y over its w × h.  Working
// rows are doubles, one per byte of each pixel; a source row is held with
// two pixels of padding on each side, copies of its first and last pixel.

#include <glib.h>

struct PixelRegion;

// src scaled to dest's size, by the interpolation setting: linear or cubic
// when enlarging, area averaging when shrinking (each axis apart); nearest
// pixel for NEAREST_NEIGHBOR_INTERPOLATION.  Where alpha comes out at 0 or
// below the colour is 0.
void scale_region (PixelRegion *srcPR, PixelRegion *destPR);
// Nearest pixel: destination column x takes source column
// (x·w0 + w0/2) / w, rows likewise.
void scale_region_no_resample (PixelRegion *srcPR, PixelRegion *destPR);
// An area-averaged reduction of every subsample-th pixel of every
// subsample-th row of src ((w / subsample) × (h / subsample) pixels) into
// dest, for previews.
void subsample_region (PixelRegion *srcPR, PixelRegion *destPR, int subsample);

// The steps of scale_region, for callers that scale rows themselves.

// Row y from x, w pixels (every n-th) of the region as doubles, colour
// premultiplied by alpha / 255 when there is alpha, with the padding
// written.  `row` points at the first pixel: row[-2·bytes] to
// row[(w + 2)·bytes − 1] must be there.  `tmp_src` holds w pixels.
void get_premultiplied_double_row (PixelRegion *srcPR, int x, int y, int w, double *row,
                                   guchar *tmp_src, int n);
// A padded row of old_width pixels enlarged to width (interpolation 0
// linear, 1 cubic; nearest neighbour is a fatal error).
void expand_line (double *dest, const double *src, int bytes, int old_width, int width,
                  int interpolation);
// A padded row of old_width pixels reduced to width by area averaging.
void shrink_line (double *dest, const double *src, int bytes, int old_width, int width);
// Rotates the ring of four scaled rows and fills the newest (src[3]) with
// source row y (0 for y < 0; a row below the source repeats the previous
// ring row) scaled to new_width.  `row` and `src_tmp` are working rows as
// for get_premultiplied_double_row.
void get_scaled_row (double **src, int y, int new_width, PixelRegion *srcPR, double *row,
                     guchar *src_tmp);
// The interpolating (Catmull-Rom) cubic through four samples at dx in 0..1
// from the second.
double cubic (double dx, double jm1, double j, double jp1, double jp2);
// Moves every pointer one place toward the start, the first to the end.
void rotate_pointers (void **p, int n);
