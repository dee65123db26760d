// Tile managers: lazy grids of tiles with copy on write.

#include "pixels/tile_manager.h"

#include "config/vesk_check.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_swap.h"

#include <cstring>

// Keeps an image plane as a grid of tiles that is built on first access, and hands the tiles out
// locked for use or unlocked for inspection. Requests by pixel are turned into a tile number and
// go through one lookup, which gives a writer a private copy when other cells hold the tile too.
// The grid pointers and the links inside the tiles record the same sharing from two sides, so
// replacing a cell's tile takes a detach, an attach and a store together. Locking an invalid tile
// leads back here, where the validate procedure may fill it.
static void tile_manager_create_grid (TileManager *tm)
{
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  tm->tiles = new Tile *[ntiles];

  // The last column and row take what is left over: a width of 150 makes 3 columns, the last 150 -
  // 2·64 = 22 pixels wide, while a width of 128 makes 2 full ones.
  const int last_width = tm->width - (tm->ntile_cols - 1) * TILE_WIDTH;
  const int last_height = tm->height - (tm->ntile_rows - 1) * TILE_HEIGHT;
  int n = 0;
  for (int r = 0; r < tm->ntile_rows; r++)
    for (int c = 0; c < tm->ntile_cols; c++, n++)
      {
        Tile *tile = new Tile;
        tile_init (tile, tm->bpp);
        // The share count is still 0 here, so attaching neither locks nor validates the tile and
        // no pixels are allocated. The edge sizes set below must be in place before the first
        // lock, which allocates by them.
        tile_attach (tile, tm, n);
        if (c == tm->ntile_cols - 1)
          tile->ewidth = last_width;
        if (r == tm->ntile_rows - 1)
          tile->eheight = last_height;
        tm->tiles[n] = tile;
      }
}

// The private copy a writer gets of a tile that other cells share.
static Tile *tile_manager_copy_on_write (TileManager *tm, int tile_num, Tile *old)
{
  Tile *copy = new Tile;
  tile_init (copy, old->bpp);
  copy->ewidth = old->ewidth;
  copy->eheight = old->eheight;
  copy->valid = old->valid;
  // The size and bpp must be set by now, because they decide how large the block is.
  tile_alloc (copy);
  std::memcpy (copy->row_hints, old->row_hints, old->eheight);

  // The old tile's pixels may be only in its swap slot; locking brings them back for the copy, and
  // releasing as not dirty keeps its row hints.
  if (old->data)
    std::memcpy (copy->data, old->data, tile_size (old));
  else
    {
      tile_lock (old);
      std::memcpy (copy->data, old->data, tile_size (old));
      tile_release (old, FALSE);
    }

  // Only a tile with more than one holder comes here, so the old one survives losing this link.
  tile_detach (old, tm, tile_num);
  tile_attach (copy, tm, tile_num);
  tm->tiles[tile_num] = copy;
  return copy;
}

TileManager *tile_manager_new (int width, int height, int bpp)
{
  vesk_return_val_if_fail (width > 0 && height > 0, nullptr);
  vesk_return_val_if_fail (bpp >= 1 && bpp <= 4, nullptr);

  TileManager *tm = new TileManager;
  tm->x = 0;
  tm->y = 0;
  tm->width = width;
  tm->height = height;
  tm->bpp = bpp;
  // Rounds up, so a partly filled row or column gets its own tiles: a height of 65 gives 128 / 64
  // = 2 rows.
  tm->ntile_rows = (height + TILE_HEIGHT - 1) / TILE_HEIGHT;
  tm->ntile_cols = (width + TILE_WIDTH - 1) / TILE_WIDTH;
  tm->tiles = nullptr;
  tm->validate_proc = nullptr;
  tm->user_data = nullptr;
  return tm;
}

void tile_manager_destroy (TileManager *tm)
{
  if (!tm)
    return;
  if (tm->tiles)
    {
      const int ntiles = tm->ntile_rows * tm->ntile_cols;
      // The tile number goes along with the manager because one tile may sit in several cells of
      // the same grid, each with its own link.
      for (int i = 0; i < ntiles; i++)
        tile_detach (tm->tiles[i], tm, i);
      delete[] tm->tiles;
    }
  delete tm;
}

void tile_manager_set_validate_proc (TileManager *tm, TileValidateProc proc)
{
  tm->validate_proc = proc;
}

Tile *tile_manager_get_tile (TileManager *tm, int x, int y, gboolean wantread, gboolean wantwrite)
{
  return tile_manager_get (tm, tile_manager_get_tile_num (tm, x, y), wantread, wantwrite);
}

Tile *tile_manager_get (TileManager *tm, int tile_num, gboolean wantread, gboolean wantwrite)
{
  if (tile_num < 0 || tile_num >= tm->ntile_rows * tm->ntile_cols)
    return nullptr;
  if (!tm->tiles)
    tile_manager_create_grid (tm);

  // A tile handed out for writing is locked like any other, so that its
  // pixels are there and copied when shared, and its release balances.
  if (wantwrite && !wantread)
    {
      g_warning ("WRITE-ONLY TILE... OUCHIE");
      wantread = TRUE;
    }

  Tile *tile = tm->tiles[tile_num];
  // Such a tile may be invalid or have no pixels in memory, and it must not be released.
  if (!wantread)
    return tile;

  if (wantwrite)
    {
      // The copy has to replace the tile before the counts below change, so that they land on the
      // tile the writer really gets.
      if (tile->share_count > 1)
        tile = tile_manager_copy_on_write (tm, tile_num, tile);
      // Balanced by tile_release with dirty set. The dirty flag goes up before any write, so that
      // the cache will not take an older swap slot for the current pixels once the tile is
      // released.
      tile->write_count++;
      tile->dirty = TRUE;
    }
  tile_lock (tile);
  return tile;
}

void tile_manager_get_async (TileManager *tm, int x, int y)
{
  int tile_num = tile_manager_get_tile_num (tm, x, y);
  // Without a grid nothing can be in a swap file yet, so none is built for a mere hint.
  if (tile_num < 0 || !tm->tiles)
    return;
  tile_swap_in_async (tm->tiles[tile_num]);
}

void tile_manager_validate (TileManager *tm, Tile *tile)
{
  // Set before the procedure runs: if it locks the same tile again, tile_lock finds it valid and
  // does not validate it a second time. Without a procedure the pixels stay as they were allocated
  // or read.
  tile->valid = TRUE;
  if (tm->validate_proc)
    tm->validate_proc (tm, tile);
}

void tile_manager_invalidate_tile (Tile **tile_ptr, TileManager *tm, int x, int y)
{
  // The caller's *tile_ptr must be the tile in the cell at (x, y), since only the cell's number is
  // worked out here.
  int tile_num = tile_manager_get_tile_num (tm, x, y);
  if (tile_num < 0)
    return;
  tile_invalidate (tile_ptr, tm, tile_num);
}

void tile_invalidate (Tile **tile_ptr, TileManager *tm, int tile_num)
{
  Tile *tile = *tile_ptr;
  if (!tile->valid)
    return;

  if (tile->share_count > 1)
    {
      // The other holders keep their valid copy.
      Tile *fresh = new Tile;
      tile_init (fresh, tile->bpp);
      fresh->ewidth = tile->ewidth;
      fresh->eheight = tile->eheight;
      // With other holders left, this detach cannot destroy the old tile, even when nobody has it
      // locked.
      tile_detach (tile, tm, tile_num);
      tile_attach (fresh, tm, tile_num);
      tm->tiles[tile_num] = fresh;
      *tile_ptr = fresh;
      return;
    }

  // Freeing the data of a locked tile would pull it from under its holder.
  if (tile->ref_count > 0)
    {
      g_warning ("tile_invalidate: tried to invalidate a locked tile");
      return;
    }
  // Must come before the pixels are freed: the cache may write out any tile on its lists and
  // counts its bytes.
  if (tile->cache_list)
    tile_cache_flush (tile);
  tile->valid = FALSE;
  g_free (tile->data);
  tile->data = nullptr;
  // Otherwise the next lock would read the dropped pixels back from the slot before validating.
  if (tile->swap_offset != -1)
    tile_swap_delete (tile);
}

void tile_manager_map_tile (TileManager *tm, int x, int y, Tile *tile)
{
  if (x < 0 || x >= tm->width || y < 0 || y >= tm->height)
    {
      g_warning ("tile_manager_map_tile: tile co-ord out of range.");
      return;
    }
  tile_manager_map (tm, x / TILE_WIDTH + (y / TILE_HEIGHT) * tm->ntile_cols, tile);
}

void tile_manager_map (TileManager *tm, int tile_num, Tile *srctile)
{
  if (tile_num < 0 || tile_num >= tm->ntile_rows * tm->ntile_cols)
    {
      g_warning ("tile_manager_map: tile out of range.");
      return;
    }
  if (!tm->tiles)
    {
      g_warning ("tile_manager_map: empty tile level - init'ing.");
      tile_manager_create_grid (tm);
    }

  Tile *cell = tm->tiles[tile_num];
  // Detaching the cell's own tile first could destroy it before it is put
  // back.
  if (cell == srctile)
    return;
  // A cell's size follows from its place in the grid, so a 22 pixel wide edge tile fits only cells
  // that are 22 wide as well.
  if (srctile->ewidth != cell->ewidth || srctile->eheight != cell->eheight
      || srctile->bpp != cell->bpp)
    {
      g_warning ("tile_manager_map: nonconformant map (%p -> %p)",
                 static_cast<void *> (srctile), static_cast<void *> (cell));
      return;
    }

  // May destroy the cell's old tile when this was its last holder and it is not locked; cell must
  // not be used after this.
  tile_detach (cell, tm, tile_num);
  tile_attach (srctile, tm, tile_num);
  tm->tiles[tile_num] = srctile;
}

static TileLink *tile_manager_find_link (TileManager *tm, Tile *tile)
{
  // Links are kept newest first, so a tile in several cells of this manager is found in the one
  // attached last.
  for (TileLink *link = tile->tile_links; link; link = link->next)
    if (link->tm == tm)
      return link;
  return nullptr;
}

void tile_manager_map_over_tile (TileManager *tm, Tile *tile, Tile *srctile)
{
  TileLink *link = tile_manager_find_link (tm, tile);
  if (!link)
    {
      g_warning ("tile_manager_map_over_tile: tile not attached to manager");
      return;
    }
  // The number is passed by value, which matters because mapping deletes the link it came from.
  tile_manager_map (tm, link->tile_num, srctile);
}

int tile_manager_get_tile_num (TileManager *tm, int x, int y)
{
  if (x < 0 || x >= tm->width || y < 0 || y >= tm->height)
    return -1;
  return x / TILE_WIDTH + (y / TILE_HEIGHT) * tm->ntile_cols;
}

// Works back from the tile number: in a plane with 4 columns, tile 6 is column 6 % 4 = 2 and row 6
// / 4 = 1, so its origin is (128, 64). For a tile not in this manager, *x and *y are left
// untouched.
void tile_manager_get_tile_coordinates (TileManager *tm, Tile *tile, int *x, int *y)
{
  TileLink *link = tile_manager_find_link (tm, tile);
  if (!link)
    {
      g_warning ("tile_manager_get_tile_coordinates: tile not attached to manager");
      return;
    }
  *x = (link->tile_num % tm->ntile_cols) * TILE_WIDTH;
  *y = (link->tile_num / tm->ntile_cols) * TILE_HEIGHT;
}

// The manager only stores the word; destroying the manager does not free what it points to.
void tile_manager_set_user_data (TileManager *tm, void *user_data)
{
  tm->user_data = user_data;
}

void *tile_manager_get_user_data (TileManager *tm)
{
  return tm->user_data;
}

int tile_manager_width (TileManager *tm)
{
  return tm->width;
}

int tile_manager_height (TileManager *tm)
{
  return tm->height;
}

int tile_manager_bpp (TileManager *tm)
{
  return tm->bpp;
}
