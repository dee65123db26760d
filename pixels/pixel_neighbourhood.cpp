// Neighbourhood blocks: in place within a tile, copied across tiles.

#include "pixels/pixel_neighbourhood.h"

#include "config/vesk_check.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies row y of the block from x, w pixels: runs inside the plane from
// their tiles (each locked once for its run), the rest as background.
void copy_row (PixelNeighbourhood *pn, int x, int y, int w, guchar *dest)
{
  TileManager *tm = pn->mgr;
  const int bpp = pn->bpp;
  const bool row_inside = y >= 0 && y < tm->height;
  for (int i = 0; i < w;)
    {
      const int xi = x + i;
      if (row_inside && xi >= 0 && xi < tm->width)
        {
          Tile *tile = tile_manager_get_tile (tm, xi, y, TRUE, FALSE);
          const int run = std::min (w - i, tile->ewidth - xi % TILE_WIDTH);
          std::memcpy (dest, tile_data_pointer (tile, xi % TILE_WIDTH, y % TILE_HEIGHT),
                       size_t (run) * bpp);
          tile_release (tile, FALSE);
          dest += size_t (run) * bpp;
          i += run;
          continue;
        }
      // Background up to the plane's left edge, or to the end of the block.
      const int run = row_inside && xi < 0 ? std::min (w - i, -xi) : w - i;
      for (int k = 0; k < run; k++, dest += bpp)
        std::memcpy (dest, pn->bg, size_t (bpp));
      i += run;
    }
}

} // namespace

void pixel_neighbourhood_init (PixelNeighbourhood *pn, TileManager *tm, int w, int h,
                               const guchar bg[4])
{
  vesk_return_if_fail (pn != nullptr && tm != nullptr && w > 0 && h > 0);
  pn->tile = nullptr;
  pn->mgr = tm;
  pn->bpp = tile_manager_bpp (tm);
  pn->w = w;
  pn->h = h;
  std::memset (pn->bg, 0, sizeof pn->bg);
  if (bg)
    std::memcpy (pn->bg, bg, size_t (pn->bpp));
  pn->buff_size = size_t (w) * size_t (h) * size_t (pn->bpp);
  pn->buff = g_new (guchar, pn->buff_size);
  pn->row_stride = 0;
}

const guchar *pixel_neighbourhood_lock (PixelNeighbourhood *pn, int x, int y)
{
  vesk_return_val_if_fail (pn != nullptr && pn->buff != nullptr, nullptr);
  // A block left locked by the caller is given back rather than leaked.
  pixel_neighbourhood_release (pn);

  Tile *tile = tile_manager_get_tile (pn->mgr, x, y, TRUE, FALSE);
  if (tile)
    {
      const int i = x % TILE_WIDTH;
      const int j = y % TILE_HEIGHT;
      if (i + pn->w <= tile->ewidth && j + pn->h <= tile->eheight)
        {
          pn->tile = tile;
          pn->row_stride = tile->ewidth * pn->bpp;
          return tile_data_pointer (tile, i, j);
        }
      tile_release (tile, FALSE);
    }

  const size_t row = size_t (pn->w) * size_t (pn->bpp);
  for (int j = 0; j < pn->h; j++)
    copy_row (pn, x, y + j, pn->w, pn->buff + j * row);
  pn->row_stride = int (row);
  return pn->buff;
}

int pixel_neighbourhood_rowstride (const PixelNeighbourhood *pn)
{
  vesk_return_val_if_fail (pn != nullptr, 0);
  return pn->row_stride;
}

void pixel_neighbourhood_release (PixelNeighbourhood *pn)
{
  vesk_return_if_fail (pn != nullptr);
  if (pn->tile)
    {
      tile_release (pn->tile, FALSE);
      pn->tile = nullptr;
    }
}

void pixel_neighbourhood_clear (PixelNeighbourhood *pn)
{
  vesk_return_if_fail (pn != nullptr);
  pixel_neighbourhood_release (pn);
  g_free (pn->buff);
  pn->buff = nullptr;
  pn->buff_size = 0;
}
