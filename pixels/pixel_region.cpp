// Pixel regions, their row and column copies, and the lockstep walk.

#include "pixels/pixel_region.h"

#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs a walk over one to four rectangles and copies single rows and columns to and from tiled
// planes. pixel_regions_register checks the regions, notes where they start and hands over to
// pixel_regions_configure, which sizes a portion that fits them all, locks its tiles and fills in
// the regions' fields. pixel_regions_process moves the positions on, releases or keeps the tiles
// and configures again, until configure finds no rows left and frees the iterator;
// pixel_regions_process_stop ends the walk early. The counters in iterator and regions must
// advance together, or a region given twice would step twice. The row and column copies take no
// part in a walk and lock tiles of their own.
constexpr int max_regions = 4;

struct PixelRegionHolder
{
  // None for a slot whose region was given as none; the loops over the holders skip it.
  PixelRegion *PR;
  // The walk overwrites the region's own data, x and y, so the origin is kept here: x returns to
  // startx at the end of a band, and buffer addresses are computed from start_data.
  guchar *start_data;
  int startx;
  int starty;
};

} // namespace

struct PixelRegionIterator
{
  PixelRegionHolder holders[max_regions];
  int nholders;
  // The common size of the walk, taken from the first region given. It cannot be read back from a
  // region, whose w and h hold the portion's size.
  int region_width;
  int region_height;
  int portion_width;
  int portion_height;
  // Goes up once in each configure and once in each step. A region whose own count already equals
  // it has been handled in this pass, which is how a region in two slots is served once: 1 after
  // registering, 2 while stepping, 3 after the next configure.
  int process_count;
};

namespace {

// A region whose next portion lies in the tile it holds keeps the lock
// instead of releasing the tile (into the cache, possibly evicting another
// tile to make room) and locking it straight back.
bool keep_tile_enabled ()
{
  // Looked up once, on the first call; a later change of the setting has no effect on this
  // process.
  static const bool enabled = fast_path_enabled ("region_keep_tile");
  return enabled;
}

inline void copy_pixel (guchar *dest, const guchar *src, int bytes)
{
  // Falls through from the highest byte down, so 3 copies bytes 2, 1 and 0. A count outside 2 to 4
  // copies one byte.
  switch (bytes)
    {
    case 4: dest[3] = src[3]; [[fallthrough]];
    case 3: dest[2] = src[2]; [[fallthrough]];
    case 2: dest[1] = src[1]; [[fallthrough]];
    default: dest[0] = src[0];
    }
}

// The first position at or after `start` on the grid start + k·step that is
// not below 0.
inline int first_inside (int start, int step)
{
  // Rounds the distance up to whole steps. From -5 with step 3: (5 + 2) / 3 = 2 steps, giving -5 +
  // 6 = 1, which is on the grid -5, -2, 1.
  return start >= 0 ? start : start + ((-start + step - 1) / step) * step;
}

int portion_width (const PixelRegionIterator *PRI)
{
  // The narrowest limit wins. If tiles were 64 wide, regions at x 50 and x 10 would allow 14 and
  // 54 columns, so the portion is 14 wide; the next starts at 64 and 24 and may be 40 wide.
  int width = G_MAXINT;
  for (int i = 0; i < PRI->nholders; i++)
    {
      const PixelRegionHolder &holder = PRI->holders[i];
      const PixelRegion *PR = holder.PR;
      if (!PR)
        continue;
      // Columns of the rectangle still to do, counted from the region's own start, so regions at
      // different places in their planes give the same number.
      int w = PRI->region_width - (PR->x - holder.startx);
      if (w <= 0)
        return 0;
      if (PR->tiles)
        w = std::min (w, TILE_WIDTH - PR->x % TILE_WIDTH);
      width = std::min (width, w);
    }
  return width;
}

int portion_height (const PixelRegionIterator *PRI)
{
  int height = G_MAXINT;
  for (int i = 0; i < PRI->nholders; i++)
    {
      const PixelRegionHolder &holder = PRI->holders[i];
      const PixelRegion *PR = holder.PR;
      if (!PR)
        continue;
      // y stays put along a band, so the portions of one band come out equally high. This is the
      // value that reaches 0 at the end of a walk, since a step returns x to its start before the
      // width can run out.
      int h = PRI->region_height - (PR->y - holder.starty);
      if (h <= 0)
        return 0;
      if (PR->tiles)
        h = std::min (h, TILE_HEIGHT - PR->y % TILE_HEIGHT);
      height = std::min (height, h);
    }
  return height;
}

// Sets every region up for the current portion; frees the iterator and
// answers none when the walk is over.  Holders are served newest first.
PixelRegionIterator *pixel_regions_configure (PixelRegionIterator *PRI)
{
  PRI->portion_width = portion_width (PRI);
  PRI->portion_height = portion_height (PRI);
  if (PRI->portion_width == 0 || PRI->portion_height == 0)
    {
      // A region that kept its tile for a portion that does not come.
      for (int i = 0; i < PRI->nholders; i++)
        {
          PixelRegion *PR = PRI->holders[i].PR;
          if (PR && PR->curtile)
            {
              tile_release (PR->curtile, PR->dirty);
              // Cleared so that a second slot with the same region does not release the tile
              // again.
              PR->curtile = nullptr;
            }
        }
      delete PRI;
      return nullptr;
    }

  PRI->process_count++;
  for (int i = PRI->nholders - 1; i >= 0; i--)
    {
      const PixelRegionHolder &holder = PRI->holders[i];
      PixelRegion *PR = holder.PR;
      if (!PR || PR->process_count == PRI->process_count)
        continue;
      PR->process_count = PRI->process_count;

      // A tiled region gets its address from the locked tile, a buffer region from its origin:
      // with 3 bytes per pixel, a rowstride of 300 and a start at (10, 20), the portion at (14,
      // 22) begins 2·300 + 4·3 = 612 bytes after start_data.
      if (PR->tiles)
        {
          // A tile still held here was kept by the last step and covers the new position; locking
          // it again would leave one lock too many.
          if (!PR->curtile)
            PR->curtile = tile_manager_get_tile (PR->tiles, PR->x, PR->y, TRUE, PR->dirty);
          PR->offx = PR->x % TILE_WIDTH;
          PR->offy = PR->y % TILE_HEIGHT;
          // Rows in a tile are ewidth pixels long, which can differ from tile to tile, so the
          // stride has to be set again for each portion.
          PR->rowstride = PR->curtile->ewidth * PR->bytes;
          PR->data = tile_data_pointer (PR->curtile, PR->offx, PR->offy);
        }
      else
        PR->data = holder.start_data + (PR->y - holder.starty) * PR->rowstride
                   + (PR->x - holder.startx) * PR->bytes;
      PR->w = PRI->portion_width;
      PR->h = PRI->portion_height;
    }
  return PRI;
}

// Whether a tiled region may hold on to its tile for the portion at (x, y).
bool keeps_tile (const PixelRegion *PR, int x, int y)
{
  const Tile *tile = PR->curtile;
  const TileManager *tm = PR->tiles;
  if (x / TILE_WIDTH != PR->x / TILE_WIDTH || y / TILE_HEIGHT != PR->y / TILE_HEIGHT)
    return false;
  // The portion function may have put another tile into the cell, or shared
  // this one, which a new write lock would copy.
  if (tm->tiles[x / TILE_WIDTH + (y / TILE_HEIGHT) * tm->ntile_cols] != tile)
    return false;
  // A region that only reads may keep a shared tile; one that writes must be its sole user, or its
  // pixels would change in the other places that use the tile.
  return !PR->dirty || tile->share_count == 1;
}

} // namespace

void pixel_region_init (PixelRegion *PR, TileManager *tiles, int x, int y, int w, int h,
                        gboolean dirty)
{
  PR->data = nullptr;
  PR->tiles = tiles;
  PR->curtile = nullptr;
  PR->offx = 0;
  PR->offy = 0;
  PR->bytes = tile_manager_bpp (tiles);
  // Holds until a walk begins; configure then sets the stride of the actual tile.
  PR->rowstride = PR->bytes * TILE_WIDTH;
  PR->x = x;
  PR->y = y;
  PR->w = w;
  PR->h = h;
  PR->dirty = dirty;
  PR->process_count = 0;
}

void pixel_region_init_data (PixelRegion *PR, guchar *data, int bytes, int rowstride,
                             int x, int y, int w, int h)
{
  PR->data = data;
  PR->tiles = nullptr;
  PR->curtile = nullptr;
  PR->offx = 0;
  PR->offy = 0;
  PR->bytes = bytes;
  PR->rowstride = rowstride;
  PR->x = x;
  PR->y = y;
  PR->w = w;
  PR->h = h;
  // Has no effect on a buffer region: the walk looks at dirty only where a tile is involved.
  PR->dirty = FALSE;
  PR->process_count = 0;
}

void pixel_region_resize (PixelRegion *PR, int x, int y, int w, int h)
{
  // Must come before x and y are overwritten, as the shift is measured from the old position. With
  // a rowstride of 300 and 3 bytes per pixel, going from (0, 0) to (2, 1) adds 306 bytes.
  if (!PR->tiles && PR->data)
    PR->data += (y - PR->y) * PR->rowstride + (x - PR->x) * PR->bytes;
  PR->x = x;
  PR->y = y;
  PR->w = w;
  PR->h = h;
}

void pixel_region_get_row (PixelRegion *PR, int x, int y, int w, guchar *data, int subsample)
{
  TileManager *tm = PR->tiles;
  vesk_return_if_fail (tm != nullptr && subsample >= 1);
  if (y < 0 || y >= tm->height)
    return;

  const int bytes = tm->bpp;
  const int end = std::min (x + w, tm->width);
  int xi = first_inside (x, subsample);
  // Leaves room for the samples left of the plane. With x -5 and subsample 3 the first sample
  // inside is at 1, so two pixels of the buffer are passed over.
  guchar *dest = data + ((xi - x) / subsample) * bytes;
  while (xi < end)
    {
      Tile *tile = tile_manager_get_tile (tm, xi, y, TRUE, FALSE);
      // The tile's first column plus its real width, cut at the end of the request.
      const int run_end = std::min (xi - xi % TILE_WIDTH + tile->ewidth, end);
      const guchar *src = tile_data_pointer (tile, xi % TILE_WIDTH, y % TILE_HEIGHT);
      if (subsample == 1)
        {
          const int n = (run_end - xi) * bytes;
          std::memcpy (dest, src, n);
          dest += n;
          // The next tile is looked up from xi. When subsampling, xi may land some way into that
          // tile or beyond it, and the sampling grid carries on unbroken.
          xi = run_end;
        }
      else
        for (; xi < run_end; xi += subsample, src += subsample * bytes, dest += bytes)
          copy_pixel (dest, src, bytes);
      tile_release (tile, FALSE);
    }
}

void pixel_region_set_row (PixelRegion *PR, int x, int y, int w, const guchar *data)
{
  TileManager *tm = PR->tiles;
  vesk_return_if_fail (tm != nullptr);
  if (y < 0 || y >= tm->height)
    return;

  const int bytes = tm->bpp;
  const int end = std::min (x + w, tm->width);
  int xi = std::max (x, 0);
  // Skips the source pixels that fall left of the plane, so the remaining ones keep their columns.
  const guchar *src = data + (xi - x) * bytes;
  while (xi < end)
    {
      Tile *tile = tile_manager_get_tile (tm, xi, y, TRUE, TRUE);
      const int run_end = std::min (xi - xi % TILE_WIDTH + tile->ewidth, end);
      const int n = (run_end - xi) * bytes;
      std::memcpy (tile_data_pointer (tile, xi % TILE_WIDTH, y % TILE_HEIGHT), src, n);
      src += n;
      xi = run_end;
      tile_release (tile, TRUE);
    }
}

void pixel_region_get_col (PixelRegion *PR, int x, int y, int h, guchar *data, int subsample)
{
  TileManager *tm = PR->tiles;
  vesk_return_if_fail (tm != nullptr && subsample >= 1);
  if (x < 0 || x >= tm->width)
    return;

  const int bytes = tm->bpp;
  const int end = std::min (y + h, tm->height);
  int yi = first_inside (y, subsample);
  guchar *dest = data + ((yi - y) / subsample) * bytes;
  while (yi < end)
    {
      Tile *tile = tile_manager_get_tile (tm, x, yi, TRUE, FALSE);
      const int run_end = std::min (yi - yi % TILE_HEIGHT + tile->eheight, end);
      // Depends on this tile's row length, so it is worked out again for each tile down the
      // column.
      const int step = subsample * tile->ewidth * bytes;
      const guchar *src = tile_data_pointer (tile, x % TILE_WIDTH, yi % TILE_HEIGHT);
      for (; yi < run_end; yi += subsample, src += step, dest += bytes)
        copy_pixel (dest, src, bytes);
      tile_release (tile, FALSE);
    }
}

void pixel_region_set_col (PixelRegion *PR, int x, int y, int h, const guchar *data)
{
  TileManager *tm = PR->tiles;
  vesk_return_if_fail (tm != nullptr);
  if (x < 0 || x >= tm->width)
    return;

  const int bytes = tm->bpp;
  const int end = std::min (y + h, tm->height);
  int yi = std::max (y, 0);
  const guchar *src = data + (yi - y) * bytes;
  while (yi < end)
    {
      Tile *tile = tile_manager_get_tile (tm, x, yi, TRUE, TRUE);
      const int run_end = std::min (yi - yi % TILE_HEIGHT + tile->eheight, end);
      // One row down in this tile; the packed buffer moves on by one pixel meanwhile.
      const int step = tile->ewidth * bytes;
      guchar *dest = tile_data_pointer (tile, x % TILE_WIDTH, yi % TILE_HEIGHT);
      for (; yi < run_end; yi++, dest += step, src += bytes)
        copy_pixel (dest, src, bytes);
      tile_release (tile, TRUE);
    }
}

void pixel_region_get_async (PixelRegion *PR, int ulx, int uly, int lrx, int lry)
{
  vesk_return_if_fail (PR->tiles != nullptr);
  for (int y = uly; y < lry; y += TILE_HEIGHT)
    for (int x = ulx; x < lrx; x += TILE_WIDTH)
      tile_manager_get_async (PR->tiles, x, y);
}

PixelRegionIterator *pixel_regions_register (int num_regions, PixelRegion *r1,
                                             PixelRegion *r2, PixelRegion *r3,
                                             PixelRegion *r4)
{
  vesk_return_val_if_fail (num_regions <= max_regions, nullptr);
  if (num_regions < 1)
    return nullptr;

  PixelRegion *given[max_regions] = { r1, r2, r3, r4 };
  const PixelRegion *first = nullptr;
  for (int i = 0; i < num_regions && !first; i++)
    first = given[i];
  // The first region given sets the size for all; w and h of the others are not looked at.
  if (!first || first->w <= 0 || first->h <= 0)
    return nullptr;
  const int width = first->w;
  const int height = first->h;

  // Checks everything before the iterator is allocated and before a region is changed, so a
  // refused call leaves nothing behind. The bounds use the common size, not the region's own.
  for (int i = 0; i < num_regions; i++)
    {
      const PixelRegion *PR = given[i];
      if (!PR)
        continue;
      if (PR->tiles)
        vesk_return_val_if_fail (PR->x >= 0 && PR->y >= 0
                                 && PR->x + width <= PR->tiles->width
                                 && PR->y + height <= PR->tiles->height, nullptr);
      else
        vesk_return_val_if_fail (PR->data != nullptr, nullptr);
    }

  PixelRegionIterator *PRI = new PixelRegionIterator;
  PRI->nholders = num_regions;
  PRI->region_width = width;
  PRI->region_height = height;
  PRI->portion_width = 0;
  PRI->portion_height = 0;
  PRI->process_count = 0;
  for (int i = 0; i < num_regions; i++)
    {
      PixelRegion *PR = given[i];
      PRI->holders[i] = PixelRegionHolder{ PR, nullptr, 0, 0 };
      if (!PR)
        continue;
      PR->curtile = nullptr;
      // A count left over from an earlier walk could match the new iterator's and make configure
      // skip the region.
      PR->process_count = 0;
      PRI->holders[i].start_data = PR->data;
      PRI->holders[i].startx = PR->x;
      PRI->holders[i].starty = PR->y;
    }
  // Comes after all origins are stored, because configure starts to overwrite the regions' fields.
  return pixel_regions_configure (PRI);
}

PixelRegionIterator *pixel_regions_process (PixelRegionIterator *PRI)
{
  const bool keep = keep_tile_enabled ();

  PRI->process_count++;
  for (int i = PRI->nholders - 1; i >= 0; i--)
    {
      const PixelRegionHolder &holder = PRI->holders[i];
      PixelRegion *PR = holder.PR;
      if (!PR || PR->process_count == PRI->process_count)
        continue;
      PR->process_count = PRI->process_count;

      // portion_width and portion_height still describe the portion just finished; configure
      // replaces them afterwards.
      int x = PR->x + PRI->portion_width;
      int y = PR->y;
      if (x - holder.startx >= PRI->region_width)
        {
          x = holder.startx;
          y += PRI->portion_height;
        }

      if (PR->tiles && PR->curtile)
        {
          if (keep && keeps_tile (PR, x, y))
            {
              // What a dirty release and a new write lock would do.
              if (PR->dirty)
                std::memset (PR->curtile->row_hints, ROW_HINT_UNKNOWN, PR->curtile->eheight);
            }
          else
            {
              tile_release (PR->curtile, PR->dirty);
              PR->curtile = nullptr;
            }
        }
      // Stored only now, since keeps_tile compares the new position with the old one in the
      // region.
      PR->x = x;
      PR->y = y;
    }
  return pixel_regions_configure (PRI);
}

PixelRegionIterator *pixel_regions_process_stop (PixelRegionIterator *PRI)
{
  if (!PRI)
    return nullptr;
  // A new pass over the holders, as in a step, but positions stay where they are and no portion is
  // set up. The iterator is gone afterwards.
  PRI->process_count++;
  for (int i = PRI->nholders - 1; i >= 0; i--)
    {
      PixelRegion *PR = PRI->holders[i].PR;
      if (!PR || PR->process_count == PRI->process_count)
        continue;
      PR->process_count = PRI->process_count;
      if (PR->tiles && PR->curtile)
        {
          tile_release (PR->curtile, PR->dirty);
          PR->curtile = nullptr;
        }
    }
  delete PRI;
  return nullptr;
}
