// Tiles and tile managers: grids, row hints, copy on write, validation,
// invalidation and mapping.

#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <cstring>

using tile_test::TileStoreTest;

namespace {

// Adds nothing to the base fixture, whose checks after each test expect no lock, cached tile or
// swap slot to be left. Every plane made here therefore has to be destroyed, and every lock
// released, before its test ends.
class TileManagerTest : public TileStoreTest
{
};

TEST_F (TileManagerTest, GridHasEdgeTilesOfWhatIsLeft)
{
  // 130 = 64 + 64 + 2 and 70 = 64 + 6, so the grid is 3 by 2 and both the last column and the last
  // row are partial.
  TileManager *tm = tile_manager_new (130, 70, 3);
  EXPECT_EQ (tm->ntile_cols, 3);
  EXPECT_EQ (tm->ntile_rows, 2);
  // Tiles are numbered row by row: pixel (129, 69) lies in column 2 of row 1, giving 1 * 3 + 2 =
  // 5. The first x past the edge, 130, gives -1, although the 64-pixel cell of column 2 would
  // reach to 191.
  EXPECT_EQ (tile_manager_get_tile_num (tm, 129, 69), 5);
  EXPECT_EQ (tile_manager_get_tile_num (tm, 130, 0), -1);
  EXPECT_EQ (tile_manager_get_tile (tm, 130, 0, FALSE, FALSE), nullptr);
  EXPECT_EQ (tile_manager_get_tile (tm, 0, -1, FALSE, FALSE), nullptr);
  EXPECT_EQ (tile_manager_get (tm, 6, FALSE, FALSE), nullptr);

  // Effective width and height in tile order. Tile 5 is the corner, cut in both directions, so
  // with 3 bytes per pixel its size is 2 * 6 * 3 = 36 bytes.
  const int expected[6][2] = { { 64, 64 }, { 64, 64 }, { 2, 64 }, { 64, 6 }, { 64, 6 }, { 2, 6 } };
  for (int n = 0; n < 6; n++)
    {
      // With both flags FALSE the tile is looked up without being locked, so there is nothing to
      // release and no data is allocated.
      Tile *tile = tile_manager_get (tm, n, FALSE, FALSE);
      ASSERT_NE (tile, nullptr);
      EXPECT_EQ (tile_ewidth (tile), expected[n][0]) << "tile " << n;
      EXPECT_EQ (tile_eheight (tile), expected[n][1]) << "tile " << n;
      EXPECT_EQ (tile_size (tile), expected[n][0] * expected[n][1] * 3);
      EXPECT_FALSE (tile_is_valid (tile));
      EXPECT_EQ (tile->data, nullptr) << "tiles get data on their first lock";
      int x = -1, y = -1;
      tile_manager_get_tile_coordinates (tm, tile, &x, &y);
      EXPECT_EQ (x, (n % 3) * 64);
      EXPECT_EQ (y, (n / 3) * 64);
    }
  tile_manager_destroy (tm);
}

TEST_F (TileManagerTest, RowHints)
{
  struct Case
  {
    // With 1 or 3 bytes per pixel the last byte is a colour, not alpha. Those cases put 0 and 17
    // there and still expect opaque rows.
    int bpp;
    guchar first_alpha, other_alpha;
    TileRowHint hint;
  } cases[] = {
    { 1, 0, 17, ROW_HINT_OPAQUE },
    { 3, 0, 17, ROW_HINT_OPAQUE },
    { 2, 255, 255, ROW_HINT_OPAQUE },
    { 4, 255, 255, ROW_HINT_OPAQUE },
    { 4, 0, 0, ROW_HINT_TRANSPARENT },
    { 2, 0, 0, ROW_HINT_TRANSPARENT },
    { 4, 128, 128, ROW_HINT_MIXED },
    { 4, 255, 254, ROW_HINT_MIXED },
    { 2, 0, 255, ROW_HINT_MIXED },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << "bpp " << c.bpp << " alphas " << int (c.first_alpha)
                                        << ", " << int (c.other_alpha));
      // At 50 by 10 the plane is a single tile, so tile 0 holds every row under test.
      TileManager *tm = tile_manager_new (50, 10, c.bpp);
      Tile *tile = tile_manager_get (tm, 0, TRUE, TRUE);
      std::memset (tile->data, 0, tile_size (tile));
      for (int y = 0; y < 10; y++)
        for (int x = 0; x < 50; x++)
          tile_data_pointer (tile, x, y)[c.bpp - 1] = x == 0 ? c.first_alpha : c.other_alpha;
      // Only the last pixel of row 9 differs.
      tile_data_pointer (tile, 49, 9)[c.bpp - 1] = c.first_alpha;

      // Gives row 3 a hint that may contradict its pixels, to tell a kept hint from a computed
      // one. Row 1 is left alone and has to stay unknown.
      tile_set_rowhint (tile, 3, ROW_HINT_TRANSPARENT);
      update_tile_rowhints (tile, 2, 9);
      EXPECT_EQ (tile_get_rowhint (tile, 1), ROW_HINT_UNKNOWN) << "outside the range";
      EXPECT_EQ (tile_get_rowhint (tile, 2), c.hint);
      // Rows already known keep their hint, unless the plane has no alpha.
      EXPECT_EQ (tile_get_rowhint (tile, 3),
                 c.bpp == 1 || c.bpp == 3 ? ROW_HINT_OPAQUE : ROW_HINT_TRANSPARENT);
      // Row 9 has the first alpha at both ends and the other alpha between. With 255 and 254 it is
      // mixed although its end pixels agree, so looking at the ends alone would not do.
      if (c.bpp == 2 || c.bpp == 4)
        {
          EXPECT_EQ (tile_get_rowhint (tile, 9),
                     c.first_alpha == c.other_alpha ? c.hint : ROW_HINT_MIXED);
        }

      // The hints were set while the tile was locked for writing, so it is this release with TRUE
      // that has to forget them. The next lock is for reading only.
      tile_release (tile, TRUE);
      tile = tile_manager_get (tm, 0, TRUE, FALSE);
      for (int y = 0; y < 10; y++)
        EXPECT_EQ (tile_get_rowhint (tile, y), ROW_HINT_UNKNOWN) << "a write forgets the hints";
      tile_release (tile, FALSE);
      tile_manager_destroy (tm);
    }

  // A tile on the stack, outside any manager and without allocated data. An unsupported pixel size
  // is reported in the log and nothing else is expected of the call.
  Tile odd;
  tile_init (&odd, 5);
  vesk_test::LogCapture log;
  update_tile_rowhints (&odd, 0, 0);
  EXPECT_TRUE (log.contains ("update_tile_rowhints: Don't know about tiles with bpp==5"));
}

// Two planes that share every tile, as a copy made for undo does.
struct SharedPlanes
{
  // Both planes have the same size and depth, so each tile of one fits the cell with the same
  // number in the other.
  TileManager *a = tile_manager_new (130, 70, 4);
  TileManager *b = tile_manager_new (130, 70, 4);
  SharedPlanes ()
  {
    // Filling comes before mapping: a later write through `a` would copy each shared tile and undo
    // the sharing.
    tile_test::fill_plane (a, 1);
    for (int n = 0; n < 6; n++)
      tile_manager_map (b, n, tile_manager_get (a, n, FALSE, FALSE));
  }
  // Each manager gives up its own hold on a tile. Destroying `a` leaves the shared tiles to `b`,
  // and the second call lets go of the last holds.
  ~SharedPlanes ()
  {
    tile_manager_destroy (a);
    tile_manager_destroy (b);
  }
};

TEST_F (TileManagerTest, WritingASharedTileCopiesOnlyThatTile)
{
  // The capture has to start before the planes are built, because the message comes from the first
  // mapping into `b`, inside the constructor.
  vesk_test::LogCapture log;
  SharedPlanes planes;
  EXPECT_TRUE (log.contains ("tile_manager_map: empty tile level - init'ing."));
  // Tile 4 is column 1 of row 1: 64 by 6 pixels starting at (64, 64). One hold from each plane
  // makes the share count 2.
  Tile *shared = tile_manager_get (planes.a, 4, FALSE, FALSE);
  EXPECT_EQ (shared->share_count, 2);

  // Works out the hints before the copy is made, so that the later comparison of six rows looks at
  // computed hints and not at two sets of unknown ones. Releasing with FALSE keeps them.
  Tile *reader = tile_manager_get (planes.a, 4, TRUE, FALSE);
  update_tile_rowhints (reader, 0, 5);
  tile_release (reader, FALSE);

  // Asking for write access through `b` swaps a private copy into its cell. The old tile loses
  // that hold, so its count falls from 2 to 1, and the copy starts with one holder of its own.
  Tile *writer = tile_manager_get (planes.b, 4, TRUE, TRUE);
  ASSERT_NE (writer, shared);
  EXPECT_EQ (writer->share_count, 1);
  EXPECT_EQ (shared->share_count, 1);
  EXPECT_EQ (std::memcmp (writer->data, shared->data, tile_size (shared)), 0);
  EXPECT_EQ (std::memcmp (writer->row_hints, shared->row_hints, 6), 0);
  // Overwrites the whole copy. If the two tiles still shared memory, the check of plane `a` below
  // would fail.
  std::memset (writer->data, 0xee, tile_size (writer));
  tile_release (writer, TRUE);

  EXPECT_TRUE (tile_test::plane_holds (planes.a, 1));
  // Pixel (70, 69) is column 6, row 5 of tile 4, so it lies in the last row of the copied tile.
  EXPECT_EQ (tile_test::pixel_at (planes.b, 70, 69), std::vector<guchar> (4, 0xee));
  for (int n : { 0, 1, 2, 3, 5 })
    EXPECT_EQ (tile_manager_get (planes.a, n, FALSE, FALSE),
               tile_manager_get (planes.b, n, FALSE, FALSE)) << "tile " << n << " stays shared";
}

TEST_F (TileManagerTest, CopyOnWriteOfASwappedOutTileReadsItBack)
{
  // Room for one tile: the others go to the swap file.
  set_cache_size (16384);
  // Built after the cache bound is lowered. A full tile takes 64 * 64 * 4 = 16384 bytes, so
  // filling the later tiles pushes tile 0 out of memory.
  SharedPlanes planes;
  Tile *shared = tile_manager_get (planes.a, 0, FALSE, FALSE);
  // Guards the premise: if tile 0 were still in memory, the copy below would never need the swap
  // file.
  ASSERT_EQ (shared->data, nullptr);
  Tile *writer = tile_manager_get (planes.b, 0, TRUE, TRUE);
  EXPECT_NE (writer, shared);
  // Nothing was written through the lock, so both planes must still show the pattern. A copy taken
  // without reading the tile back would show up in `b`.
  tile_release (writer, TRUE);
  EXPECT_TRUE (tile_test::plane_holds (planes.a, 1));
  EXPECT_TRUE (tile_test::plane_holds (planes.b, 1));
}

TEST_F (TileManagerTest, WriteWithoutReadWarnsAndLocksLikeAnyOther)
{
  SharedPlanes planes;
  Tile *shared = tile_manager_get (planes.a, 0, FALSE, FALSE);
  // Started after the planes are built, so it holds only what the write-only request logs.
  vesk_test::LogCapture log;
  // Write access without read access. The tile comes back locked all the same, so the caller owes
  // a release.
  Tile *tile = tile_manager_get_tile (planes.b, 0, 0, FALSE, TRUE);
  ASSERT_NE (tile, nullptr);
  EXPECT_TRUE (log.contains ("WRITE-ONLY TILE... OUCHIE"));
  // A private, locked copy that holds the pixels of the shared tile.
  EXPECT_NE (tile, shared);
  EXPECT_GT (tile->ref_count, 0);
  // Already dirty before the release, so the copy counts as changed from the moment it is handed
  // out.
  EXPECT_TRUE (tile->dirty);
  ASSERT_NE (tile->data, nullptr);
  std::memset (tile->data, 7, tile_size (tile));
  tile_release (tile, TRUE);
  EXPECT_EQ (tile->ref_count, 0);
  EXPECT_EQ (tile_test::pixel_at (planes.b, 0, 0)[0], 7);
  EXPECT_TRUE (tile_test::plane_holds (planes.a, 1));
}

// Counts the calls of the validate procedure. It is shared by the tests below, each of which sets
// it back to 0 before use.
int validations = 0;

// Validate procedure that fills a tile with its column number plus one, so a pixel read later
// tells which column the tile was validated for. It expects to be called with the tile locked and
// its data allocated.
void fill_with_tile_column (TileManager *tm, Tile *tile)
{
  validations++;
  EXPECT_GT (tile->ref_count, 0);
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_NE (tile->data, nullptr);
  int x = 0, y = 0;
  tile_manager_get_tile_coordinates (tm, tile, &x, &y);
  // The start of the tile gives the value: column 2 starts at x = 128, and 128 / 64 + 1 = 3.
  std::memset (tile->data, x / 64 + 1, tile_size (tile));
}

TEST_F (TileManagerTest, InvalidTilesAreFilledOnTheirFirstLock)
{
  validations = 0;
  TileManager *tm = tile_manager_new (200, 10, 1);
  tile_manager_set_validate_proc (tm, fill_with_tile_column);
  // x = 150 and x = 140 both fall in column 2, so the second read finds a valid tile and the count
  // stays at 1. Reading there leaves tile 1 invalid.
  EXPECT_EQ (tile_test::pixel_at (tm, 150, 3)[0], 3);
  EXPECT_EQ (tile_test::pixel_at (tm, 140, 9)[0], 3);
  EXPECT_EQ (validations, 1);
  EXPECT_TRUE (tile_is_valid (tile_manager_get (tm, 2, FALSE, FALSE)));
  EXPECT_FALSE (tile_is_valid (tile_manager_get (tm, 1, FALSE, FALSE)));

  // Sharing an invalid tile validates it first, once.
  TileManager *other = tile_manager_new (200, 10, 1);
  // `other` has no validate procedure, so the tile has to be filled through `tm` before it is
  // shared. The count goes from 1 to 2.
  tile_manager_map (other, 1, tile_manager_get (tm, 1, FALSE, FALSE));
  EXPECT_EQ (validations, 2);
  EXPECT_TRUE (tile_is_valid (tile_manager_get (tm, 1, FALSE, FALSE)));
  // Puts the same tile into a second cell of `other`. It is valid by now, so it is not filled
  // again.
  tile_manager_map (other, 0, tile_manager_get (tm, 1, FALSE, FALSE));
  EXPECT_EQ (validations, 2);
  // Cell 0 of `other` shows 2, not 1: the tile keeps the pixels it was given as column 1 of `tm`.
  EXPECT_EQ (tile_test::pixel_at (other, 10, 0)[0], 2);
  tile_manager_destroy (other);
  tile_manager_destroy (tm);
}

TEST_F (TileManagerTest, InvalidatingRefillsAndLeavesOtherHoldersTheirCopy)
{
  validations = 0;
  TileManager *projection = tile_manager_new (128, 64, 1);
  tile_manager_set_validate_proc (projection, fill_with_tile_column);
  TileManager *keeper = tile_manager_new (128, 64, 1);
  // These two reads validate both tiles of the projection, which accounts for the first two of the
  // four validations counted at the end.
  EXPECT_EQ (tile_test::pixel_at (projection, 0, 0)[0], 1);
  EXPECT_EQ (tile_test::pixel_at (projection, 64, 0)[0], 2);
  Tile *shared = tile_manager_get (projection, 0, FALSE, FALSE);
  // The tile of column 0 goes into the keeper's cell 1, so the keeper reads 1 at x = 64, where the
  // projection reads 2.
  tile_manager_map (keeper, 1, shared);

  // The call takes a pointer to the tile pointer because it may put a new tile into the cell.
  // `shared` keeps the old address for comparison.
  Tile *cell = shared;
  // (10, 10) is a pixel position inside tile 0. As the keeper also holds that tile, the projection
  // gets a fresh, invalid one and the old pixels survive.
  tile_manager_invalidate_tile (&cell, projection, 10, 10);
  EXPECT_NE (cell, shared);
  EXPECT_EQ (tile_manager_get (projection, 0, FALSE, FALSE), cell);
  EXPECT_FALSE (tile_is_valid (cell));
  EXPECT_EQ (cell->data, nullptr);
  EXPECT_TRUE (tile_is_valid (shared));
  EXPECT_EQ (tile_test::pixel_at (keeper, 64, 0)[0], 1) << "the keeper's copy is unchanged";

  Tile *own = tile_manager_get (projection, 1, FALSE, FALSE);
  // This call takes the tile number, not a pixel position. With no other holder the tile stays in
  // its cell, but loses its data and its place in the cache.
  tile_invalidate (&own, projection, 1);
  EXPECT_EQ (own, tile_manager_get (projection, 1, FALSE, FALSE)) << "an unshared tile stays";
  EXPECT_FALSE (tile_is_valid (own));
  EXPECT_EQ (own->data, nullptr);
  EXPECT_EQ (own->cache_list, nullptr);

  EXPECT_EQ (tile_test::pixel_at (projection, 0, 0)[0], 1);
  EXPECT_EQ (tile_test::pixel_at (projection, 64, 0)[0], 2);
  // Two first fills plus one refill for each invalidated tile make 4. Reading the keeper in
  // between adds none.
  EXPECT_EQ (validations, 4);

  // Freeing the data of a tile in use is refused.
  Tile *locked = tile_manager_get (projection, 1, TRUE, FALSE);
  // A second pointer, since the call could change the one it is given, while `locked` is still
  // needed for the checks and the release.
  Tile *ptr = locked;
  vesk_test::LogCapture log;
  tile_invalidate (&ptr, projection, 1);
  EXPECT_TRUE (log.contains ("tile_invalidate: tried to invalidate a locked tile"));
  EXPECT_TRUE (tile_is_valid (locked));
  EXPECT_NE (locked->data, nullptr);
  tile_release (locked, FALSE);

  tile_manager_destroy (keeper);
  tile_manager_destroy (projection);
}

TEST_F (TileManagerTest, MappingRefusals)
{
  // 100 = 64 + 36, so tile 1 of `narrow` is 36 wide, while tile 1 of `wide` is a full 64.
  TileManager *narrow = tile_manager_new (100, 64, 4);
  TileManager *wide = tile_manager_new (128, 64, 4);
  tile_test::fill_plane (narrow, 2);
  tile_test::fill_plane (wide, 3);
  Tile *edge = tile_manager_get (narrow, 1, FALSE, FALSE);
  ASSERT_EQ (tile_ewidth (edge), 36);

  // One capture serves the whole test: the messages pile up, and each check looks for a different
  // text.
  vesk_test::LogCapture log;
  tile_manager_map (wide, 1, edge);
  EXPECT_TRUE (log.contains ("tile_manager_map: nonconformant map ("));
  // 128 by 64 pixels make two cells, 0 and 1, so 2 is the first number out of range. The pixel
  // position (128, 0) below is just past the edge in the same way.
  tile_manager_map (wide, 2, edge);
  EXPECT_TRUE (log.contains ("tile_manager_map: tile out of range."));
  tile_manager_map_tile (wide, 128, 0, edge);
  EXPECT_TRUE (log.contains ("tile_manager_map_tile: tile co-ord out of range."));
  // `edge` belongs to `narrow` alone, so `wide` finds no cell for it, either as the tile to
  // replace or when asked for coordinates. In the second case x keeps its -1.
  tile_manager_map_over_tile (wide, edge, edge);
  EXPECT_TRUE (log.contains ("tile_manager_map_over_tile: tile not attached to manager"));
  int x = -1, y = -1;
  tile_manager_get_tile_coordinates (wide, edge, &x, &y);
  EXPECT_TRUE (log.contains ("tile_manager_get_tile_coordinates: tile not attached to manager"));
  EXPECT_EQ (x, -1);

  // Mapping a cell's own tile onto itself keeps it.
  Tile *own = tile_manager_get (wide, 0, FALSE, FALSE);
  // The cell is the only holder. Letting go of the old tile before taking the new one would free
  // the very tile being mapped.
  tile_manager_map (wide, 0, own);
  EXPECT_EQ (tile_manager_get (wide, 0, FALSE, FALSE), own);
  EXPECT_EQ (own->share_count, 1);
  // Also shows that the refused mappings above left the pixels of `wide` as they were.
  EXPECT_TRUE (tile_test::plane_holds (wide, 3));

  // Mapping over a tile puts the source into that tile's cell.
  Tile *other = tile_manager_get (narrow, 0, FALSE, FALSE);
  // Both tiles are a full 64 by 64, so the mapping is accepted. `own` loses its only holder here
  // and is not used again.
  tile_manager_map_over_tile (wide, own, other);
  EXPECT_EQ (tile_manager_get (wide, 0, FALSE, FALSE), other);
  EXPECT_EQ (tile_test::pixel_at (wide, 5, 5), tile_test::pixel_at (narrow, 5, 5));

  // `edge` has no link to cell 1 of `wide`, so the call changes nothing and the hold of `narrow`
  // still counts as 1. That hold is also why destroying the tile is refused next.
  tile_detach (edge, wide, 1);
  EXPECT_TRUE (log.contains ("Tried to detach a nonattached tile"));
  EXPECT_EQ (edge->share_count, 1);
  tile_destroy (edge);
  EXPECT_TRUE (log.contains ("tried to destroy an attached tile"));

  // The same tile as `edge`, now locked. Destroying its manager takes the last hold away, but the
  // lock keeps the tile alive until it is released.
  Tile *locked = tile_manager_get (narrow, 1, TRUE, FALSE);
  tile_manager_destroy (narrow);
  EXPECT_EQ (locked->share_count, 0);
  tile_destroy (locked);
  EXPECT_TRUE (log.contains ("tried to destroy a ref'd tile"));
  tile_release (locked, FALSE);  // the last release frees it
  tile_manager_destroy (wide);
}

} // namespace
