#pragma once

// The size-bounded cache of unlocked tiles that keep their pixels in
// memory.  Released tiles enter at the newest end of the clean or the dirty
// list; when the bound is passed the oldest lose their pixels, written to
// the swap file first when it does not hold them yet.  A 250 ms timer on the
// main loop writes dirty tiles out ahead of need.

#include <glib.h>

#include <cstddef>

struct Tile;

// Puts a released tile at the newest end of the list that fits it
// (evicting the oldest tiles to make room); moves it there when cached.
void tile_cache_insert (Tile *tile);
// Takes a tile out of the cache; it keeps its data.
void tile_cache_flush (Tile *tile);
// Sets the bound in bytes and evicts until the cache fits it.
void tile_cache_set_size (std::size_t cache_size);

// The pre-swap timer's tick: when dirty data fills half the bound, writes
// the oldest dirty tile out.  Always asks to be called again.
gboolean tile_idle_preswap (gpointer data);

struct TileCacheUsage
{
  std::size_t size;          // bytes of all cached tiles
  std::size_t dirty;         // bytes of the tiles on the dirty list
  std::size_t max_size;      // the bound
};
TileCacheUsage tile_cache_usage ();
