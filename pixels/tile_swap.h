#pragma once

// Swap files: where the cache puts the pixels of tiles it evicts.  Files are
// registered in a table by swap number; each has a swap function that
// carries out the commands.  The default function keeps tiles in fixed-size
// slots of one file (4096·bpp bytes, whatever the tile's effective size),
// tracks free space as sorted gaps, grows the file in 256 KiB steps and
// gives a free tail back at once.  Start-up registers one such file, swap
// file 1, which every tile uses.

#include <glib.h>

#include <cstdint>
#include <vector>

struct Tile;

enum SwapCommand
{
  SWAP_IN = 1,
  SWAP_IN_ASYNC = 2,
  SWAP_OUT = 3,
  SWAP_DELETE = 4,
  SWAP_COMPRESS = 5
};

// Carries out one command on the open file `fd`; TRUE asks the caller to
// look the file up and call again.
using SwapFunc = gboolean (*) (int fd, Tile *tile, int cmd, gpointer user_data);

// A free range of a default swap file: start <= offset < end.
struct Gap
{
  std::int64_t start;
  std::int64_t end;
};

// The bookkeeping of a default swap file.
struct DefSwapFile
{
  std::vector<Gap> gaps;     // sorted, never overlapping or touching
  std::int64_t swap_file_end;
};

// Registers a file (opened on first use); without a swap function the
// default one is used.  Answers the file's swap number.
int tile_swap_add (const char *filename, SwapFunc swap_func, gpointer user_data);
void tile_swap_remove (int swap_num);

// Brings a tile's data in from its slot; a tile without a slot just gets a
// fresh block.  A failed read is reported and leaves the pixels zero.
void tile_swap_in (Tile *tile);
void tile_swap_in_async (Tile *tile);
// Writes the tile's data to its slot (given one when it has none) and
// clears its dirty bit.  A failed write is reported and leaves the tile
// dirty; it keeps its data either way.
void tile_swap_out (Tile *tile);
// Gives the tile's slot back.
void tile_swap_delete (Tile *tile);
void tile_swap_compress ();
// At exit: reports a lock imbalance and slots still in use, then closes
// and deletes every default swap file and forgets all files.
void tile_swap_exit ();

// The bookkeeping of default swap file `swap_num`, or none; for
// diagnostics and tests.
const DefSwapFile *tile_swap_default_info (int swap_num);
