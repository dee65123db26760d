#pragma once

// One image plane: a width × height grid of 64×64 tiles of one pixel size.
// The manager hands out locked tiles, copies a shared tile before it is
// written (copy on write), fills invalid tiles through an optional validate
// procedure, and lets whole tiles be shared between managers.

#include <glib.h>

struct Tile;
struct TileManager;

// Fills a tile that has just been marked valid; the tile is locked and its
// data present.
using TileValidateProc = void (*) (TileManager *tm, Tile *tile);

struct TileManager
{
  int x, y;                  // position of a plane cut out of a larger one
  int width, height;
  int bpp;
  int ntile_rows, ntile_cols;
  Tile **tiles;              // the grid, row after row; made on first use
  TileValidateProc validate_proc;
  void *user_data;           // one word for the owner
};

// The caller owns the result and frees it with tile_manager_destroy.
TileManager *tile_manager_new (int width, int height, int bpp);
// Detaches every tile (a tile shared with another manager lives on there,
// a locked one until its last release) and frees the manager.
void tile_manager_destroy (TileManager *tm);
void tile_manager_set_validate_proc (TileManager *tm, TileValidateProc proc);

// The tile holding pixel (x, y), or none outside the plane.  With wantread
// the tile is locked (with wantwrite for writing: a shared tile is copied
// first) and must be given back with tile_release (tile, wantwrite).
// Without wantread it is not locked and may only be inspected; wantwrite
// alone logs a warning and counts as both.
Tile *tile_manager_get_tile (TileManager *tm, int x, int y, gboolean wantread, gboolean wantwrite);
// The same by tile number; none when the number is out of range.
Tile *tile_manager_get (TileManager *tm, int tile_num, gboolean wantread, gboolean wantwrite);
// Asks the swap layer to fetch the tile at (x, y) ahead of use.
void tile_manager_get_async (TileManager *tm, int x, int y);
// Marks the tile valid and lets the validate procedure fill it.
void tile_manager_validate (TileManager *tm, Tile *tile);

// Drops the contents of a tile of a plane filled on demand, so that its next
// lock fills it again.  A shared tile stays with its other holders and a
// fresh invalid tile takes its cell here (and replaces *tile_ptr).
void tile_manager_invalidate_tile (Tile **tile_ptr, TileManager *tm, int x, int y);
void tile_invalidate (Tile **tile_ptr, TileManager *tm, int tile_num);

// Puts `tile` into a cell, sharing it with its other holders; the tile that
// was there is detached.  The tile must have the cell's size and bpp.
void tile_manager_map_tile (TileManager *tm, int x, int y, Tile *tile);
void tile_manager_map (TileManager *tm, int tile_num, Tile *tile);
// Puts `srctile` into the cell that `tile` occupies in this manager.
void tile_manager_map_over_tile (TileManager *tm, Tile *tile, Tile *srctile);

// x/64 + (y/64)·ntile_cols inside the plane, -1 outside.
int tile_manager_get_tile_num (TileManager *tm, int x, int y);
// Pixel origin of the cell `tile` occupies in this manager.
void tile_manager_get_tile_coordinates (TileManager *tm, Tile *tile, int *x, int *y);

void tile_manager_set_user_data (TileManager *tm, void *user_data);
void *tile_manager_get_user_data (TileManager *tm);
int tile_manager_width (TileManager *tm);
int tile_manager_height (TileManager *tm);
int tile_manager_bpp (TileManager *tm);
