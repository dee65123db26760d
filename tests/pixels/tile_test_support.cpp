// Shared set-up of the tile-store tests.

#include "tile_test_support.h"

#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "pixels/tile_swap.h"
#include "support/test_support.h"

#include <sys/stat.h>

#include <memory>

namespace tile_test {

namespace {

// Holds the directory by pointer so that it can be made in the global set-up and removed at a
// chosen moment, after the swap file is closed down.
std::unique_ptr<vesk_test::TempDir> swap_dir;
std::string swap_name;

class SwapEnvironment : public ::testing::Environment
{
public:
  void SetUp () override
  {
    swap_dir = std::make_unique<vesk_test::TempDir> ();
    swap_name = swap_dir->file ("veskswap.test");
    // Must be the first swap file added, since the tile tests rely on it having number 1.
    ASSERT_EQ (tile_swap_add (swap_name.c_str (), nullptr, nullptr), 1);
  }
  void TearDown () override
  {
    // Runs while the directory still exists, so the swap code can delete its file before the
    // directory goes.
    tile_swap_exit ();
    swap_dir.reset ();
  }
};

// Initialising this variable registers the set-up before main runs; the pointer itself is not
// needed. The test framework takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment *const environment
  = ::testing::AddGlobalTestEnvironment (new SwapEnvironment);

} // namespace

const std::string &swap_file_name ()
{
  return swap_name;
}

long long swap_file_size ()
{
  // Asks the file system, so the result can be smaller than the end the swap code keeps for
  // itself.
  struct stat st;
  if (stat (swap_name.c_str (), &st) != 0)
    return -1;
  return st.st_size;
}

void fill_plane (TileManager *tm, int seed)
{
  const int bpp = tile_manager_bpp (tm);
  std::vector<guchar> row (tile_manager_width (tm) * bpp);
  PixelRegion region;
  // One region over the whole plane, opened for writing, so rows are given in plane coordinates
  // and may span several tiles.
  pixel_region_init (&region, tm, 0, 0, tile_manager_width (tm), tile_manager_height (tm), TRUE);
  for (int y = 0; y < tile_manager_height (tm); y++)
    {
      for (int x = 0; x < tile_manager_width (tm); x++)
        for (int b = 0; b < bpp; b++)
          row[x * bpp + b] = pattern_byte (seed, x, y, b);
      pixel_region_set_row (&region, 0, y, tile_manager_width (tm), row.data ());
    }
}

::testing::AssertionResult plane_holds (TileManager *tm, int seed)
{
  const int bpp = tile_manager_bpp (tm);
  std::vector<guchar> row (tile_manager_width (tm) * bpp);
  PixelRegion region;
  // Opened for reading only, so checking a shared plane does not make private copies of its tiles.
  pixel_region_init (&region, tm, 0, 0, tile_manager_width (tm), tile_manager_height (tm), FALSE);
  for (int y = 0; y < tile_manager_height (tm); y++)
    {
      pixel_region_get_row (&region, 0, y, tile_manager_width (tm), row.data (), 1);
      for (int x = 0; x < tile_manager_width (tm); x++)
        for (int b = 0; b < bpp; b++)
          if (row[x * bpp + b] != pattern_byte (seed, x, y, b))
            return ::testing::AssertionFailure ()
                   << "pixel (" << x << ", " << y << ") byte " << b << " is "
                   << int (row[x * bpp + b]) << ", not " << int (pattern_byte (seed, x, y, b));
    }
  return ::testing::AssertionSuccess ();
}

std::vector<guchar> pixel_at (TileManager *tm, int x, int y)
{
  std::vector<guchar> pixel (tile_manager_bpp (tm));
  PixelRegion region;
  // The region covers the whole plane, so x and y need no conversion. The read locks the tile,
  // which validates it if needed; the tests of validation depend on that.
  pixel_region_init (&region, tm, 0, 0, tile_manager_width (tm), tile_manager_height (tm), FALSE);
  pixel_region_get_row (&region, x, y, 1, pixel.data (), 1);
  return pixel;
}

void TileStoreTest::SetUp ()
{
  // Taken before the test body runs, so the tear-down can compare with the state the test started
  // from.
  saved_cache_size_ = tile_cache_usage ().max_size;
  lock_balance_ = tile_lock_balance ();
}

void TileStoreTest::TearDown ()
{
  // Comes before the checks, as the assertion below can return early and would otherwise leave a
  // small cache bound for the next test.
  tile_cache_set_size (saved_cache_size_);
  // Compared with the value at the start and not with 0, so a lock leaked by one test is not
  // blamed on the next ones.
  EXPECT_EQ (tile_lock_balance (), lock_balance_) << "a tile is still locked";
  TileCacheUsage usage = tile_cache_usage ();
  EXPECT_EQ (usage.size, 0u) << "a tile is still cached";
  EXPECT_EQ (usage.dirty, 0u);
  const DefSwapFile *def = tile_swap_default_info (1);
  ASSERT_NE (def, nullptr);
  // With no slot in use the file is cut back to nothing, so an end other than 0 means that some
  // tile kept its slot.
  EXPECT_EQ (def->swap_file_end, 0) << "a swap slot is still in use";
  EXPECT_TRUE (def->gaps.empty ());
}

void TileStoreTest::set_cache_size (std::size_t bytes)
{
  tile_cache_set_size (bytes);
}

} // namespace tile_test
