#pragma once

// Small blocks of a tiled plane around a position, for resamplers that read
// a w×h neighbourhood for every pixel they make: straight from the tile when
// the block lies inside one tile, otherwise from a copy in which pixels
// outside the plane take a background colour.
//
//   PixelNeighbourhood pn;
//   pixel_neighbourhood_init (&pn, tiles, 4, 4, background);
//   for (...)
//     {
//       const guchar *p = pixel_neighbourhood_lock (&pn, x - 1, y - 1);
//       int stride = pixel_neighbourhood_rowstride (&pn);
//       ...read p[j·stride + i·bpp]...
//       pixel_neighbourhood_release (&pn);
//     }
//   pixel_neighbourhood_clear (&pn);

#include <glib.h>

#include <cstddef>

struct Tile;
struct TileManager;

struct PixelNeighbourhood
{
  Tile *tile;                // locked for the current block, or none
  TileManager *mgr;
  guchar *buff;              // w·h·bpp bytes for blocks that are copied
  size_t buff_size;
  int bpp;                   // the manager's
  int w, h;
  guchar bg[4];              // background colour, bpp bytes used
  int row_stride;            // of the current block
};

// Allocates the copy buffer; no tile is held.
void pixel_neighbourhood_init (PixelNeighbourhood *pn, TileManager *tm, int w, int h,
                               const guchar bg[4]);
// The address of the block's first pixel (x, y); good until the release.
const guchar *pixel_neighbourhood_lock (PixelNeighbourhood *pn, int x, int y);
// Bytes from one row of the current block to the next.
int pixel_neighbourhood_rowstride (const PixelNeighbourhood *pn);
// Gives back the tile held for the current block, if any.
void pixel_neighbourhood_release (PixelNeighbourhood *pn);
// Releases what is held and frees the buffer.
void pixel_neighbourhood_clear (PixelNeighbourhood *pn);
