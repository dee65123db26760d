// The swap file: slots, gaps, reuse, truncation, failures and exit.

#include "pixels/tile.h"
#include "pixels/tile_swap.h"
#include "platform/private_files.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using tile_test::TileStoreTest;

namespace {

// A tile outside any manager, filled with `value`.
Tile *make_tile (int bpp, guchar value, int ewidth = 64, int eheight = 64)
{
  // Allocated with new because the tests end with tile_destroy, which disposes of the tile.
  Tile *tile = new Tile;
  tile_init (tile, bpp);
  // The effective size is set before anything asks for tile_size, which is width times height
  // times bytes per pixel.
  tile->ewidth = ewidth;
  tile->eheight = eheight;
  tile_alloc (tile);
  std::memset (tile->data, value, tile_size (tile));
  // Marks the pixels as newer than any copy on disk, so that swapping out has something to write.
  tile->dirty = TRUE;
  return tile;
}

void drop_data (Tile *tile)
{
  // Leaves the swap file as the only place with the pixels, as when the cache evicts a tile.
  // Clearing the pointer keeps the freed memory from being used again.
  g_free (tile->data);
  tile->data = nullptr;
}

// Whether the swap file holds the tile's data at its slot.
::testing::AssertionResult slot_holds (const Tile *tile)
{
  // Reads the file from disk rather than asking the swap code. The tile must still have its data,
  // as that is what the slot is compared with.
  std::string file = vesk_test::read_file (tile_test::swap_file_name ());
  const size_t size = tile_size (tile);
  // A negative offset is ruled out first, because it would turn into a huge number in the unsigned
  // sum. The length test then keeps the comparison inside the file contents.
  if (tile->swap_offset < 0 || file.size () < size_t (tile->swap_offset) + size)
    return ::testing::AssertionFailure () << "no slot data in a file of " << file.size ();
  if (std::memcmp (file.data () + tile->swap_offset, tile->data, size) != 0)
    return ::testing::AssertionFailure () << "the slot at " << tile->swap_offset << " differs";
  return ::testing::AssertionSuccess ();
}

// The base fixture expects an empty swap file after each test, so each tile made here has to be
// destroyed or give its slot back.
class TileSwapTest : public TileStoreTest
{
};

TEST_F (TileSwapTest, SlotsGapsReuseAndTruncation)
{
  // The first four tiles take 64 * 64 * 4 = 16384 bytes each and `e` takes 4096, so the offsets
  // below are multiples of these sizes.
  Tile *a = make_tile (4, 0xa1);
  Tile *b = make_tile (4, 0xb2);
  Tile *c = make_tile (4, 0xc3);
  Tile *d = make_tile (4, 0xd4);
  Tile *e = make_tile (1, 0xe5);

  struct Step
  {
    char op;                   // 'o' swap out, 'd' give the slot back
    Tile *tile;
    std::int64_t offset;       // the tile's slot afterwards
    // The free ranges expected after the step, in ascending order. The start belongs to the gap
    // and the end does not.
    std::vector<Gap> gaps;
    // The end of the space handed out so far, which may lie beyond the file on disk. The first
    // slot grows it to 262144, sixteen slots of 16384, while only 16384 bytes have been written.
    std::int64_t end;
    long long file_size;
  } steps[] = {
    { 'o', a, 0, { { 16384, 262144 } }, 262144, 16384 },
    { 'o', b, 16384, { { 32768, 262144 } }, 262144, 32768 },
    { 'o', a, 0, { { 32768, 262144 } }, 262144, 32768 },
    { 'o', c, 32768, { { 49152, 262144 } }, 262144, 49152 },
    // The slot below the tail gap: the file is cut back to its start.
    { 'd', c, -1, {}, 32768, 32768 },
    { 'o', c, 32768, { { 49152, 294912 } }, 294912, 49152 },
    { 'o', d, 49152, { { 65536, 294912 } }, 294912, 65536 },
    // The free tail left by growing goes at the next release.
    { 'd', a, -1, { { 0, 16384 } }, 65536, 65536 },
    { 'd', c, -1, { { 0, 16384 }, { 32768, 49152 } }, 65536, 65536 },
    // Freeing [16384, 32768) joins its neighbours.
    { 'd', b, -1, { { 0, 49152 } }, 65536, 65536 },
    // A small slot takes the start of the first gap that fits.
    { 'o', e, 0, { { 4096, 49152 } }, 65536, 65536 },
    { 'd', d, -1, {}, 4096, 4096 },
    { 'd', e, -1, {}, 0, 0 },
  };

  // Fetched once and read again after each step, so it shows the live state of the swap file.
  const DefSwapFile *def = tile_swap_default_info (1);
  ASSERT_NE (def, nullptr);
  int i = 0;
  for (const Step &step : steps)
    {
      SCOPED_TRACE (testing::Message () << "step " << i++);
      if (step.op == 'o')
        {
          // Changes a byte before each write, so the slot matches only if this very write reached
          // the disk. That matters when `a` goes out a second time to the same offset.
          step.tile->data[7]++;
          tile_swap_out (step.tile);
          EXPECT_FALSE (step.tile->dirty);
          EXPECT_TRUE (slot_holds (step.tile));
        }
      else
        tile_swap_delete (step.tile);
      EXPECT_EQ (step.tile->swap_offset, step.offset);
      // An assertion, not an expectation, because the loop below indexes both lists up to the
      // expected length.
      ASSERT_EQ (def->gaps.size (), step.gaps.size ());
      for (size_t g = 0; g < step.gaps.size (); g++)
        {
          EXPECT_EQ (def->gaps[g].start, step.gaps[g].start) << "gap " << g;
          EXPECT_EQ (def->gaps[g].end, step.gaps[g].end) << "gap " << g;
        }
      EXPECT_EQ (def->swap_file_end, step.end);
      EXPECT_EQ (tile_test::swap_file_size (), step.file_size);
    }
  for (Tile *tile : { a, b, c, d, e })
    tile_destroy (tile);
}

TEST_F (TileSwapTest, AnEdgeTileWritesWhatItHoldsIntoAFullSlot)
{
  // The tile holds 36 * 64 * 3 = 6912 bytes, but its slot is that of a full tile, 64 * 64 * 3 =
  // 12288.
  Tile *edge = make_tile (3, 0x5e, 36, 64);
  Tile *next = make_tile (3, 0x6f);
  // Neighbouring bytes differ, so data written or read back at a wrong offset does not compare
  // equal as a uniform fill would.
  for (int i = 0; i < tile_size (edge); i++)
    edge->data[i] = guchar (i * 31);
  std::vector<guchar> pixels (edge->data, edge->data + tile_size (edge));

  tile_swap_out (edge);
  tile_swap_out (next);
  EXPECT_EQ (edge->swap_offset, 0);
  // The second slot starts at 12288, not at 6912: slots go by the full tile size, whatever the
  // tile holds.
  EXPECT_EQ (next->swap_offset, 12288);
  EXPECT_EQ (tile_test::swap_file_size (), 12288 + 12288);

  drop_data (edge);
  tile_swap_in (edge);
  ASSERT_NE (edge->data, nullptr);
  EXPECT_EQ (std::vector<guchar> (edge->data, edge->data + 6912), pixels);
  tile_destroy (edge);
  tile_destroy (next);
}

TEST_F (TileSwapTest, FailedReadsGiveZerosAndAreShownOncePerStreak)
{
  Tile *tile = make_tile (2, 0x77);
  tile_swap_out (tile);
  // The 5 is EIO, the error injected below, and 8192 is 64 * 64 * 2, the size of the tile.
  const std::string message = "unable to read tile data from disk: -1/5 ( 8192 ) bytes read";
  vesk_test::LogCapture log;
  // Counts exact matches since the start of the capture, so the result is a running total and not
  // the number shown by the last read.
  auto count_shown = [&] {
    int n = 0;
    for (const std::string &m : log.messages ())
      n += m == message;
    return n;
  };
  auto read_back = [&] (bool fail) {
    drop_data (tile);
    // Arms one failing read, or none when the read is meant to succeed. The data is dropped first,
    // so the pixels can only come from the file.
    private_files_inject_errors (PRIVATE_FILE_READ, EIO, fail ? 1 : 0);
    tile_swap_in (tile);
    return std::vector<guchar> (tile->data, tile->data + tile_size (tile));
  };

  EXPECT_EQ (read_back (true), std::vector<guchar> (8192, 0));
  EXPECT_EQ (count_shown (), 1);
  read_back (true);
  EXPECT_EQ (count_shown (), 1) << "the same failure again is silent";
  // The original bytes come back after two failures, so the zeros handed out earlier did not reach
  // the slot.
  EXPECT_EQ (read_back (false), std::vector<guchar> (8192, 0x77));
  read_back (true);
  EXPECT_EQ (count_shown (), 2) << "a good read re-arms the message";
  tile_destroy (tile);
}

TEST_F (TileSwapTest, FailedWritesLeaveTheTileDirtyAndAreShownOncePerStreak)
{
  Tile *tile = make_tile (4, 0x21);
  const std::string message = "unable to write tile data to disk: -1 ( 16384 ) bytes written";
  vesk_test::LogCapture log;
  auto write_out = [&] (bool fail) {
    private_files_inject_errors (PRIVATE_FILE_WRITE, ENOSPC, fail ? 1 : 0);
    // Set before each try, because a successful write clears it.
    tile->dirty = TRUE;
    tile_swap_out (tile);
    int shown = 0;
    for (const std::string &m : log.messages ())
      shown += m == message;
    // The total so far, which is why the four calls below expect 1, 1, 1 and 2: the repeat is
    // silent, the good write adds nothing, and the next failure is shown again.
    return shown;
  };

  EXPECT_EQ (write_out (true), 1);
  EXPECT_TRUE (tile->dirty);
  // After a failed write the memory holds the only good copy, so it must not be freed.
  EXPECT_NE (tile->data, nullptr);
  EXPECT_EQ (write_out (true), 1);
  EXPECT_EQ (write_out (false), 1);
  EXPECT_FALSE (tile->dirty);
  EXPECT_TRUE (slot_holds (tile));
  EXPECT_EQ (write_out (true), 2);
  tile_destroy (tile);
}

TEST_F (TileSwapTest, AMissingOrUnopenableSwapFileDropsTheCommand)
{
  vesk_test::TempDir dir;
  // The directory `missing` is never created, so the file cannot be opened. Adding it still
  // succeeds, as the failure shows only when a tile is swapped out.
  std::string unreachable = dir.file ("missing/veskswap.1");
  int num = tile_swap_add (unreachable.c_str (), nullptr, nullptr);
  EXPECT_GT (num, 1);

  Tile *tile = make_tile (1, 0x42);
  // Points the tile at the unreachable file by hand; the tiles of the other tests use file 1.
  tile->swap_num = num;
  vesk_test::LogCapture log;
  tile_swap_out (tile);
  EXPECT_TRUE (log.contains ("unable to open swap file...BAD THINGS WILL HAPPEN SOON"));
  EXPECT_TRUE (tile->dirty);
  // No slot is given out when the file cannot be opened, and the pixels stay in memory.
  EXPECT_EQ (tile->swap_offset, -1);
  EXPECT_NE (tile->data, nullptr);

  // Once removed, the number is unknown, so the same call fails earlier and with another message.
  tile_swap_remove (num);
  EXPECT_EQ (tile_swap_default_info (num), nullptr);
  tile_swap_out (tile);
  EXPECT_TRUE (log.contains ("could not find swap file for tile"));

  // A tile whose slot cannot be reached reads as zeros.
  drop_data (tile);
  // Pretends that the tile has a slot, so that swapping in has something to look for under the
  // removed number.
  tile->swap_offset = 0;
  tile_swap_in (tile);
  ASSERT_NE (tile->data, nullptr);
  EXPECT_EQ (tile->data[0], 0);
  // Puts back a state without a slot and with the existing file 1, so tile_destroy has nothing to
  // give back to the removed file.
  tile->swap_offset = -1;
  tile->swap_num = 1;
  tile_destroy (tile);
}

TEST_F (TileSwapTest, TheSwapFileIsPrivate)
{
  Tile *tile = make_tile (1, 0x11);
  // Swapping a tile out makes sure that the file exists before its mode is read.
  tile_swap_out (tile);
  struct stat st;
  // lstat does not follow a symbolic link, so a link in place of the file would fail the
  // regular-file check.
  ASSERT_EQ (lstat (tile_test::swap_file_name ().c_str (), &st), 0);
  EXPECT_TRUE (S_ISREG (st.st_mode));
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ (st.st_mode & 0777, 0600u);
  tile_destroy (tile);
}

// Uses no fixture, because the slot and the lock are left behind on purpose, in the child process
// only.
TEST (TileSwapExitDeathTest, ExitReportsWhatIsLeftAndDeletesTheFile)
{
  // In this style the child runs the test program anew, so it goes through the global set-up and
  // gets a swap file of its own.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  // The child exits with 0 only if the file is gone after tile_swap_exit. The one lock gives the
  // balance of 1, and the slot never given back makes the file count as not empty.
  EXPECT_EXIT (
    {
      Tile *slot_holder = make_tile (4, 1);
      tile_swap_out (slot_holder);
      Tile *locked = make_tile (4, 2);
      tile_lock (locked);
      tile_swap_exit ();
      std::exit (access (tile_test::swap_file_name ().c_str (), F_OK) == 0 ? 1 : 0);
    },
    ::testing::ExitedWithCode (0),
    "tile ref count balance: 1.*swap file not empty: \"[^\"]*veskswap.test\"");
}

} // namespace
