#pragma once

// One square block of one image plane: at most 64×64 pixels of 1 to 4
// bytes, with its lock and share counts, a per-row opacity hint, and its
// place in the tile cache and in a swap file.  Tiles are made and shared by
// tile managers (pixels/tile_manager.h); copying a shared tile before a
// write is the manager's job.

#include <glib.h>

#include <cstdint>

inline constexpr int TILE_WIDTH = 64;
inline constexpr int TILE_HEIGHT = 64;

// How opaque one row of a tile is.  Compositing skips transparent rows and
// copies opaque ones; hints are computed on demand (update_tile_rowhints)
// and forgotten whenever the tile is written.
enum TileRowHint : std::uint8_t
{
  ROW_HINT_OPAQUE = 1,       // every alpha byte is 255, or there is no alpha
  ROW_HINT_TRANSPARENT = 2,  // every alpha byte is 0
  ROW_HINT_MIXED = 3,
  ROW_HINT_UNDEFINED = 5,    // what compositing reports when it does not look
  ROW_HINT_UNKNOWN = 6       // not computed yet
};

struct TileManager;
struct TileList;

// One manager cell that holds a tile.
struct TileLink
{
  TileLink *next;
  int tile_num;
  TileManager *tm;
};

struct Tile
{
  int ref_count;             // outstanding locks; data is present while > 0
  int write_count;           // outstanding locks taken for writing
  int share_count;           // manager cells holding the tile (links)
  guint dirty : 1;           // changed since last written to the swap file
  guint valid : 1;           // false: filled by the manager on next lock
  TileRowHint row_hints[TILE_HEIGHT];
  guchar *data;              // ewidth·eheight·bpp bytes, or none
  int ewidth, eheight;       // 64, less in the last column and row
  int bpp;
  int swap_num;              // the swap file holding the slot
  std::int64_t swap_offset;  // byte offset of the slot, -1 for none
  TileLink *tile_links;      // newest first
  Tile *cache_next, *cache_prev;
  TileList *cache_list;      // none while not cached
};

// Locks minus releases over all tiles; reported at exit when not 0.
int tile_lock_balance ();

void tile_init (Tile *tile, int bpp);
// Takes a lock: out of the cache, data swapped in, validated when invalid.
void tile_lock (Tile *tile);
// Gives a lock back; `dirty` says the holder wrote to the data.  The last
// release hands the tile to the cache, or destroys it when it is attached
// nowhere.
void tile_release (Tile *tile, gboolean dirty);
// Allocates the data block (contents undefined) when there is none.
void tile_alloc (Tile *tile);
// Frees a tile that is neither locked nor attached.
void tile_destroy (Tile *tile);

inline int tile_size (const Tile *tile) { return tile->ewidth * tile->eheight * tile->bpp; }
inline int tile_ewidth (const Tile *tile) { return tile->ewidth; }
inline int tile_eheight (const Tile *tile) { return tile->eheight; }
inline int tile_bpp (const Tile *tile) { return tile->bpp; }
inline gboolean tile_is_valid (const Tile *tile) { return tile->valid; }
void tile_mark_valid (Tile *tile);

// Records that cell `tile_num` of `tm` holds the tile; an invalid tile is
// validated first, so that no invalid tile is ever shared.
void tile_attach (Tile *tile, TileManager *tm, int tile_num);
// Removes that record; the last detach of an unlocked tile destroys it.
void tile_detach (Tile *tile, TileManager *tm, int tile_num);

// Address of pixel (xoff, yoff) of a locked tile.
inline guchar *tile_data_pointer (Tile *tile, int xoff, int yoff)
{
  return tile->data + (yoff * tile->ewidth + xoff) * tile->bpp;
}

inline TileRowHint tile_get_rowhint (const Tile *tile, int row) { return tile->row_hints[row]; }
inline void tile_set_rowhint (Tile *tile, int row, TileRowHint hint) { tile->row_hints[row] = hint; }
// Computes the hints of rows ymin..ymax (inclusive) of a locked tile.
void update_tile_rowhints (Tile *tile, int ymin, int ymax);
