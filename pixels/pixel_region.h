#pragma once

// A rectangle of pixels in a tiled plane or in a plain buffer, and the walk
// that hands one to four such rectangles out in lockstep, in portions that
// never cross a tile boundary of any tiled region.  During a walk each
// region's data, rowstride, w and h describe the current portion: pixel
// (i, j) of the portion is data + j·rowstride + i·bytes, and it is the same
// place in every region.
//
//   PixelRegion src, dst;
//   pixel_region_init (&src, src_tiles, x, y, w, h, FALSE);
//   pixel_region_init (&dst, dst_tiles, x, y, w, h, TRUE);
//   for (PixelRegionIterator *pr = pixel_regions_register (2, &src, &dst);
//        pr; pr = pixel_regions_process (pr))
//     ...work on src.data and dst.data, src.h rows of src.w pixels...
//
// To leave such a loop early, call pixel_regions_process_stop (pr).  After a
// walk a region's x, y, w and h no longer describe its rectangle: initialise
// it again before using it again.

#include <glib.h>

struct Tile;
struct TileManager;

struct PixelRegion
{
  guchar *data = nullptr;    // first byte of the current portion
  TileManager *tiles = nullptr;  // the plane; none for a buffer region
  Tile *curtile = nullptr;   // the tile locked for the current portion
  int offx = 0, offy = 0;    // the portion's place in curtile
  int rowstride = 0;         // bytes from one row to the next
  int x = 0, y = 0;          // the portion's place in the plane or buffer
  int w = 0, h = 0;          // the rectangle's size; during a walk the portion's
  int bytes = 0;             // bytes per pixel
  gboolean dirty = FALSE;    // the walk writes: tiles are locked for writing
  int process_count = 0;     // keeps a region registered twice from stepping twice
};

struct PixelRegionIterator;

// A region over (x, y, w, h) of a tiled plane.
void pixel_region_init (PixelRegion *PR, TileManager *tiles, int x, int y, int w, int h,
                        gboolean dirty);
// A region over caller memory: `data` is the rectangle's first pixel (at
// (x, y) of the caller's coordinates), `rowstride` the buffer's row length.
// The same as filling the fields by hand with tiles none.
void pixel_region_init_data (PixelRegion *PR, guchar *data, int bytes, int rowstride,
                             int x, int y, int w, int h);
// Moves the rectangle; a buffer region's data moves with it.
void pixel_region_resize (PixelRegion *PR, int x, int y, int w, int h);

// Row and column copies between a tiled plane and a packed buffer, outside
// a walk; each tile is locked only for its part of the row or column.
// Pixels outside the plane are skipped (their places in the buffer are left
// as they are).  Getting takes every subsample-th pixel.
void pixel_region_get_row (PixelRegion *PR, int x, int y, int w, guchar *data, int subsample);
void pixel_region_set_row (PixelRegion *PR, int x, int y, int w, const guchar *data);
void pixel_region_get_col (PixelRegion *PR, int x, int y, int h, guchar *data, int subsample);
void pixel_region_set_col (PixelRegion *PR, int x, int y, int h, const guchar *data);
// Asks for the tiles of (ulx, uly)-(lrx, lry) to be fetched ahead of use.
void pixel_region_get_async (PixelRegion *PR, int ulx, int uly, int lrx, int lry);

inline gboolean pixel_region_has_alpha (const PixelRegion *PR)
{
  return PR->bytes == 2 || PR->bytes == 4;
}

// Starts a walk of `num_regions` (1 to 4) regions, the first num_regions of
// r1..r4 (any may be none), over the size of the first region given.  The
// tiled regions' rectangles must lie inside their planes.  Answers the
// iterator with the first portion set up, or none when there is nothing to
// walk.
PixelRegionIterator *pixel_regions_register (int num_regions, PixelRegion *r1,
                                             PixelRegion *r2 = nullptr,
                                             PixelRegion *r3 = nullptr,
                                             PixelRegion *r4 = nullptr);
// Releases this portion's tiles and sets up the next portion: left to right
// along a band, then down.  None when the walk is over (the iterator is
// freed then).
PixelRegionIterator *pixel_regions_process (PixelRegionIterator *PRI);
// Ends a walk early, releasing its tiles; always answers none.
PixelRegionIterator *pixel_regions_process_stop (PixelRegionIterator *PRI);
