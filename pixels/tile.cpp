// Tiles: locking, sharing between manager cells, row hints.

#include "pixels/tile.h"

#include "config/vesk_check.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/tile_swap.h"

#include <cstdlib>
#include <cstring>

static int lock_balance = 0;

// Validation goes through the manager of the newest link, which gets the
// chance to fill the tile; a tile attached nowhere just becomes valid.
static void tile_validate (Tile *tile)
{
  if (tile->tile_links)
    tile_manager_validate (tile->tile_links->tm, tile);
  else
    tile->valid = TRUE;
}

int tile_lock_balance ()
{
  return lock_balance;
}

void tile_init (Tile *tile, int bpp)
{
  tile->ref_count = 0;
  tile->write_count = 0;
  tile->share_count = 0;
  tile->dirty = FALSE;
  tile->valid = FALSE;
  std::memset (tile->row_hints, ROW_HINT_UNKNOWN, sizeof tile->row_hints);
  tile->data = nullptr;
  tile->ewidth = TILE_WIDTH;
  tile->eheight = TILE_HEIGHT;
  tile->bpp = bpp;
  tile->swap_num = 1;
  tile->swap_offset = -1;
  tile->tile_links = nullptr;
  tile->cache_next = nullptr;
  tile->cache_prev = nullptr;
  tile->cache_list = nullptr;
}

void tile_lock (Tile *tile)
{
  lock_balance++;
  if (tile->ref_count++ == 0 && tile->cache_list)
    tile_cache_flush (tile);
  if (!tile->data)
    tile_swap_in (tile);
  if (!tile->valid)
    tile_validate (tile);
}

void tile_release (Tile *tile, gboolean dirty)
{
  vesk_return_if_fail (tile->ref_count > 0);

  lock_balance--;
  tile->ref_count--;
  if (dirty)
    {
      tile->write_count--;
      std::memset (tile->row_hints, ROW_HINT_UNKNOWN, tile->eheight);
    }
  if (tile->ref_count == 0)
    {
      if (tile->share_count == 0)
        tile_destroy (tile);
      else
        tile_cache_insert (tile);
    }
}

// Tile rows are whole multiples of 64 bytes (64 pixels), so on a 64-byte
// boundary every row starts a cache line: the kernels' widest loads and
// streamed stores then never straddle two lines.  The block is still freed
// with g_free (GLib's allocator is the C library's).
constexpr std::size_t TILE_DATA_ALIGNMENT = 64;

void tile_alloc (Tile *tile)
{
  if (tile->data)
    return;
  void *data = nullptr;
  if (posix_memalign (&data, TILE_DATA_ALIGNMENT, std::size_t (tile_size (tile))) != 0)
    g_error ("tile_alloc: out of memory for %d bytes", tile_size (tile));
  tile->data = static_cast<guchar *> (data);
}

void tile_destroy (Tile *tile)
{
  if (tile->ref_count)
    {
      g_warning ("tried to destroy a ref'd tile");
      return;
    }
  if (tile->share_count)
    {
      g_warning ("tried to destroy an attached tile");
      return;
    }
  g_free (tile->data);
  tile->data = nullptr;
  if (tile->swap_offset != -1)
    tile_swap_delete (tile);
  if (tile->cache_list)
    tile_cache_flush (tile);
  delete tile;
}

void tile_mark_valid (Tile *tile)
{
  tile->valid = TRUE;
}

void tile_attach (Tile *tile, TileManager *tm, int tile_num)
{
  if (tile->share_count > 0 && !tile->valid)
    {
      // The validate procedure expects a locked tile with its data present.
      tile_lock (tile);
      tile_release (tile, FALSE);
    }
  tile->share_count++;
  tile->tile_links = new TileLink{ tile->tile_links, tile_num, tm };
}

void tile_detach (Tile *tile, TileManager *tm, int tile_num)
{
  TileLink **link = &tile->tile_links;
  while (*link && ((*link)->tm != tm || (*link)->tile_num != tile_num))
    link = &(*link)->next;
  if (!*link)
    {
      g_warning ("Tried to detach a nonattached tile");
      return;
    }
  TileLink *gone = *link;
  *link = gone->next;
  delete gone;

  tile->share_count--;
  if (tile->share_count == 0 && tile->ref_count == 0)
    tile_destroy (tile);
}

void update_tile_rowhints (Tile *tile, int ymin, int ymax)
{
  const int bpp = tile->bpp;
  switch (bpp)
    {
    case 1:
    case 3:
      for (int y = ymin; y <= ymax; y++)
        tile->row_hints[y] = ROW_HINT_OPAQUE;
      return;
    case 2:
    case 4:
      break;
    default:
      g_warning ("update_tile_rowhints: Don't know about tiles with bpp==%d", bpp);
      return;
    }

  const int ewidth = tile->ewidth;
  for (int y = ymin; y <= ymax; y++)
    {
      if (tile->row_hints[y] != ROW_HINT_UNKNOWN)
        continue;
      const guchar *alpha = tile_data_pointer (tile, 0, y) + bpp - 1;
      const guchar first = alpha[0];
      TileRowHint hint;
      if (first != 0 && first != 255)
        hint = ROW_HINT_MIXED;
      else
        {
          int x = 1;
          while (x < ewidth && alpha[x * bpp] == first)
            x++;
          if (x < ewidth)
            hint = ROW_HINT_MIXED;
          else
            hint = first == 255 ? ROW_HINT_OPAQUE : ROW_HINT_TRANSPARENT;
        }
      tile->row_hints[y] = hint;
    }
}
