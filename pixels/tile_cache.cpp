// The tile cache: two use-ordered lists of unlocked tiles, a size bound and
// the pre-swap timer.

#include "pixels/tile_cache.h"

#include "config/settings.h"
#include "pixels/tile.h"
#include "pixels/tile_swap.h"

// Oldest first.
struct TileList
{
  Tile *first;
  Tile *last;
};

namespace {

// Room is always reserved for a full tile of 4 bytes per pixel.
constexpr std::size_t max_tile_size = TILE_WIDTH * TILE_HEIGHT * 4;
constexpr guint preswap_interval_ms = 250;

TileList clean_list;
TileList dirty_list;
std::size_t cur_cache_size = 0;
std::size_t cur_cache_dirty = 0;
std::size_t max_cache_size = 0;
bool initialised = false;

void tile_cache_init ()
{
  if (initialised)
    return;
  initialised = true;
  clean_list = TileList{ nullptr, nullptr };
  dirty_list = TileList{ nullptr, nullptr };
  max_cache_size = tile_cache_size > 0 ? std::size_t (tile_cache_size) : 0;
  g_timeout_add (preswap_interval_ms, tile_idle_preswap, nullptr);
}

// Tiles on the dirty list are not on disk as they stand.
bool needs_writing (const Tile *tile)
{
  return tile->dirty || tile->swap_offset == -1;
}

void list_append (TileList *list, Tile *tile)
{
  tile->cache_list = list;
  tile->cache_next = nullptr;
  tile->cache_prev = list->last;
  if (list->last)
    list->last->cache_next = tile;
  else
    list->first = tile;
  list->last = tile;
}

void list_unlink (Tile *tile)
{
  TileList *list = tile->cache_list;
  if (tile->cache_prev)
    tile->cache_prev->cache_next = tile->cache_next;
  else
    list->first = tile->cache_next;
  if (tile->cache_next)
    tile->cache_next->cache_prev = tile->cache_prev;
  else
    list->last = tile->cache_prev;
  tile->cache_next = nullptr;
  tile->cache_prev = nullptr;
  tile->cache_list = nullptr;
}

void tile_cache_remove (Tile *tile)
{
  const std::size_t size = tile_size (tile);
  cur_cache_size -= size;
  if (tile->cache_list == &dirty_list)
    cur_cache_dirty -= size;
  list_unlink (tile);
}

// Takes the oldest clean tile (or, when there is none, the oldest dirty
// one) out of the cache and frees its pixels.  A tile whose write-out
// fails keeps its pixels, outside the cache: they are freed only once they
// are on disk.  FALSE when the cache is empty.
bool tile_cache_evict_next ()
{
  Tile *tile = clean_list.first ? clean_list.first : dirty_list.first;
  if (!tile)
    return false;

  tile_cache_remove (tile);
  if (needs_writing (tile))
    {
      tile_swap_out (tile);
      if (needs_writing (tile))
        return true;
    }
  g_free (tile->data);
  tile->data = nullptr;
  return true;
}

} // namespace

void tile_cache_insert (Tile *tile)
{
  tile_cache_init ();
  if (!tile->data)
    return;

  TileList *target = needs_writing (tile) ? &dirty_list : &clean_list;
  const std::size_t size = tile_size (tile);

  if (tile->cache_list)
    {
      if (tile->cache_list == &dirty_list)
        cur_cache_dirty -= size;
      list_unlink (tile);
    }
  else
    {
      while (cur_cache_size + max_tile_size > max_cache_size)
        if (!tile_cache_evict_next ())
          {
            g_warning ("cache: unable to find room for a tile");
            return;
          }
      cur_cache_size += size;
    }

  list_append (target, tile);
  if (target == &dirty_list)
    cur_cache_dirty += size;
}

void tile_cache_flush (Tile *tile)
{
  tile_cache_init ();
  if (tile->cache_list)
    tile_cache_remove (tile);
}

void tile_cache_set_size (std::size_t cache_size)
{
  tile_cache_init ();
  max_cache_size = cache_size;
  while (cur_cache_size > max_cache_size && tile_cache_evict_next ())
    ;
}

gboolean tile_idle_preswap (gpointer)
{
  Tile *tile = dirty_list.first;
  if (!tile || cur_cache_dirty * 2 < max_cache_size)
    return TRUE;

  tile_swap_out (tile);
  // On a failed write the tile stays where it is, dirty, for the next tick.
  if (needs_writing (tile))
    return TRUE;
  list_unlink (tile);
  list_append (&clean_list, tile);
  cur_cache_dirty -= tile_size (tile);
  return TRUE;
}

TileCacheUsage tile_cache_usage ()
{
  tile_cache_init ();
  return TileCacheUsage{ cur_cache_size, cur_cache_dirty, max_cache_size };
}
