// The tile cache: its bound, the order of eviction and the pre-swap timer.

#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "platform/private_files.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <errno.h>

#include <cstring>

using tile_test::TileStoreTest;

namespace {

// 16384 bytes, the unit for the bounds and usages in these tests.
constexpr std::size_t full_tile = 64 * 64 * 4;

// A column of full RGBA tiles, one byte value per tile.
class TileCacheTest : public TileStoreTest
{
protected:
  void SetUp () override
  {
    TileStoreTest::SetUp ();
    // The bound is four tiles, 65536 bytes, and the image has six, so writing the last two forces
    // evictions.
    set_cache_size (4 * full_tile);
    tm = tile_manager_new (64, 64 * 6, 4);
  }
  void TearDown () override
  {
    // The manager goes before the base class takes the tile store down, the reverse of SetUp ().
    tile_manager_destroy (tm);
    TileStoreTest::TearDown ();
  }

  // Looks at a tile without locking it, so evicted data is not read back in and the tests can see
  // data as nullptr.
  Tile *tile (int n) { return tile_manager_get (tm, n, FALSE, FALSE); }
  void write_tile (int n)
  {
    Tile *t = tile_manager_get (tm, n, TRUE, TRUE);
    // The value is n + 1, so tile 0 also differs from zeroed memory.
    std::memset (t->data, n + 1, tile_size (t));
    tile_release (t, TRUE);
  }
  // Locks the tile, checks its bytes and releases it.
  ::testing::AssertionResult tile_holds_its_value (int n)
  {
    // Locking brings evicted data back from the swap file. Both ways out release the tile, so a
    // failed check leaves no lock behind.
    Tile *t = tile_manager_get (tm, n, TRUE, FALSE);
    for (int i = 0; i < tile_size (t); i++)
      if (t->data[i] != n + 1)
        {
          tile_release (t, FALSE);
          return ::testing::AssertionFailure () << "tile " << n << " byte " << i;
        }
    tile_release (t, FALSE);
    return ::testing::AssertionSuccess ();
  }

  TileManager *tm = nullptr;
};

TEST_F (TileCacheTest, EvictsTheOldestCleanTileFirst)
{
  for (int n = 0; n < 4; n++)
    write_tile (n);
  // Four tiles fit: before the fourth, 49152 + 16384 is not above 65536.
  EXPECT_EQ (tile_cache_usage ().size, 4 * full_tile);
  EXPECT_EQ (tile_cache_usage ().dirty, 4 * full_tile);
  for (int n = 0; n < 4; n++)
    EXPECT_NE (tile (n)->data, nullptr);

  // Each tick writes one tile while dirty data fills half the bound.
  for (int tick = 0; tick < 4; tick++)
    tile_idle_preswap (nullptr);
  // Three ticks take the dirty bytes from 65536 to 16384. That is below half the bound, 32768, so
  // the fourth tick writes nothing and tile 3 stays dirty.
  EXPECT_EQ (tile_cache_usage ().dirty, full_tile);
  EXPECT_FALSE (tile (0)->dirty);
  EXPECT_FALSE (tile (2)->dirty);
  EXPECT_TRUE (tile (3)->dirty);
  // −1 means the tile has no place in the swap file yet.
  EXPECT_EQ (tile (3)->swap_offset, -1);

  write_tile (4);
  EXPECT_EQ (tile (0)->data, nullptr) << "the oldest clean tile goes";
  EXPECT_NE (tile (1)->data, nullptr);

  // Inserting a cached tile again makes it the newest of its list.
  tile_cache_insert (tile (1));
  EXPECT_EQ (tile_cache_usage ().size, 4 * full_tile);
  // Tile 1 has just moved to the end of the clean list, so tile 2 is now the oldest and makes
  // room.
  write_tile (5);
  EXPECT_NE (tile (1)->data, nullptr);
  EXPECT_EQ (tile (2)->data, nullptr);
  EXPECT_NE (tile (3)->data, nullptr) << "dirty tiles go only when no clean one is left";

  for (int n = 0; n < 6; n++)
    EXPECT_TRUE (tile_holds_its_value (n));
  EXPECT_LE (tile_cache_usage ().size, 4 * full_tile);
}

TEST_F (TileCacheTest, ANeverWrittenTileCountsAsDirtyUntilTheTimerWritesIt)
{
  Tile *t = tile_manager_get (tm, 0, TRUE, FALSE);
  tile_release (t, FALSE);
  // The tile's own flag is clear because it was released unchanged, yet its bytes count as dirty
  // since the swap file holds no copy.
  EXPECT_FALSE (t->dirty);
  EXPECT_EQ (tile_cache_usage ().dirty, full_tile);

  tile_idle_preswap (nullptr);
  EXPECT_EQ (t->swap_offset, -1) << "dirty data is below half the bound";

  // The bound is now 32768 and half of it is 16384, just what this tile holds, so the next tick
  // writes it.
  set_cache_size (2 * full_tile);
  EXPECT_NE (t->data, nullptr) << "a bound above the cached size evicts nothing";
  tile_idle_preswap (nullptr);
  EXPECT_EQ (t->swap_offset, 0);
  EXPECT_EQ (tile_cache_usage ().dirty, 0u);
  EXPECT_EQ (tile_cache_usage ().size, full_tile);

  // 8192 bytes cannot hold the tile, so lowering the bound evicts it at once; its copy is already
  // on disk.
  set_cache_size (full_tile / 2);
  EXPECT_EQ (t->data, nullptr);
  EXPECT_EQ (tile_cache_usage ().size, 0u);
}

TEST_F (TileCacheTest, ACacheSmallerThanATileKeepsTilesOutside)
{
  set_cache_size (1000);
  vesk_test::LogCapture log;
  write_tile (0);
  EXPECT_TRUE (log.contains ("cache: unable to find room for a tile"));
  EXPECT_EQ (tile_cache_usage ().size, 0u);
  EXPECT_NE (tile (0)->data, nullptr) << "the tile keeps its data";
  // Without a list the tile is not part of the cache and its bytes do not count towards the usage.
  EXPECT_EQ (tile (0)->cache_list, nullptr);
  EXPECT_TRUE (tile_holds_its_value (0));
}

gboolean quit_when_written (gpointer loop)
{
  // One dirty tile is where the timer stops, as that is below half of the four-tile bound.
  if (tile_cache_usage ().dirty <= full_tile)
    g_main_loop_quit (static_cast<GMainLoop *> (loop));
  // TRUE keeps the check repeating until the test removes it.
  return TRUE;
}

// Ends the wait after ten seconds, so a timer that never writes fails the checks below and does
// not hang the run.
gboolean give_up (gpointer loop)
{
  g_main_loop_quit (static_cast<GMainLoop *> (loop));
  return FALSE;
}

TEST_F (TileCacheTest, TheTimerWritesDirtyTilesOnTheMainLoop)
{
  for (int n = 0; n < 4; n++)
    write_tile (n);
  GMainLoop *loop = g_main_loop_new (nullptr, FALSE);
  guint check = g_timeout_add (20, quit_when_written, loop);
  guint limit = g_timeout_add (10000, give_up, loop);
  g_main_loop_run (loop);
  g_source_remove (check);
  g_source_remove (limit);
  g_main_loop_unref (loop);

  EXPECT_EQ (tile_cache_usage ().dirty, full_tile);
  EXPECT_FALSE (tile (0)->dirty);
  EXPECT_FALSE (tile (1)->dirty);
  EXPECT_FALSE (tile (2)->dirty);
  EXPECT_TRUE (tile (3)->dirty);
  EXPECT_GE (tile_test::swap_file_size (), 3 * (long long) full_tile);
}

TEST_F (TileCacheTest, AFailedWriteOutKeepsThePixels)
{
  for (int n = 0; n < 4; n++)
    write_tile (n);
  vesk_test::LogCapture log;
  // A count of −1 keeps writes failing until the reset below, through both evictions.
  private_files_inject_errors (PRIVATE_FILE_WRITE, ENOSPC, -1);
  // No tile is clean, so room has to come from dirty tile 0, and then from tile 1 for tile 5.
  // Neither can be written, so each leaves the cache list but keeps its data in memory.
  write_tile (4);
  write_tile (5);
  private_files_inject_errors (PRIVATE_FILE_WRITE, 0, 0);

  int shown = 0;
  for (const std::string &m : log.messages ())
    shown += m == "unable to write tile data to disk: -1 ( 16384 ) bytes written";
  EXPECT_EQ (shown, 1) << "shown once per streak of failures";
  for (int n : { 0, 1 })
    {
      EXPECT_NE (tile (n)->data, nullptr) << "tile " << n;
      EXPECT_TRUE (tile (n)->dirty);
      EXPECT_EQ (tile (n)->cache_list, nullptr);
    }
  // The two kept tiles no longer count, so the usage stays within the bound while more than that
  // is in memory.
  EXPECT_LE (tile_cache_usage ().size, 4 * full_tile);

  // Once the disk takes writes again, nothing is lost.
  for (int n = 0; n < 6; n++)
    EXPECT_TRUE (tile_holds_its_value (n));
}

} // namespace
