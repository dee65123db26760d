// The region processor: portion order, progress, stop and continue.

#include "pixels/pixel_processor.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <tuple>

using tile_test::TileStoreTest;

namespace {

// A 200 × 100 one-byte plane is processed in place, and the tests check which portions ran, in
// which order and how often. One Record serves as data for both callbacks: increment_portion notes
// the portion and adds 1 to its pixels, then report compares the coordinates it is given with that
// note and decides whether to go on. A stopped run hands back a processor, which has to be
// continued or stopped to give up the tile it still holds. Comparing tile_lock_balance before and
// after shows whether that happened.
class PixelProcessorTest : public TileStoreTest
{
protected:
  void SetUp () override
  {
    TileStoreTest::SetUp ();
    // With tiles of 64 this gives columns of 64, 64, 64 and 8 and rows of 64 and 36, so eight
    // portions, short ones among them.
    tm = tile_manager_new (200, 100, 1);
    // The seed 3 comes back in each pattern_byte call that works out an expected pixel.
    tile_test::fill_plane (tm, 3);
    pixel_region_init (&region, tm, 0, 0, 200, 100, TRUE);
  }
  void TearDown () override
  {
    // The plane goes before the tile store it was made in, the reverse of SetUp.
    tile_manager_destroy (tm);
    TileStoreTest::TearDown ();
  }

  TileManager *tm = nullptr;
  PixelRegion region;
};

using Portion = std::tuple<int, int, int, int>;

struct Record
{
  std::vector<Portion> portions;
  // The default of −1 can't equal a count that starts at 0 and rises, so such a run goes to its
  // end.
  int stop_after = -1;       // progress answers 0 after this many portions
  int reported = 0;
};

// An in-place operation: running a portion twice shows.
void increment_portion (Record *record, PixelRegion *PR)
{
  record->portions.emplace_back (PR->x, PR->y, PR->w, PR->h);
  for (int j = 0; j < PR->h; j++)
    for (int i = 0; i < PR->w; i++)
      PR->data[j * PR->rowstride + i]++;
  // The copy may be moved freely.
  PR->data = nullptr;
  // report is still given the right rectangle after this, so the processor must not take its
  // coordinates from the region the function was handed.
  PR->x = -1;
}

int report (void *data, int x, int y, int w, int h)
{
  Record *record = static_cast<Record *> (data);
  EXPECT_EQ (Portion (x, y, w, h), record->portions.back ());
  // Counts first, then compares: with stop_after = 2 the second call answers 0, after that portion
  // has been processed.
  return ++record->reported != record->stop_after;
}

const std::vector<Portion> all_portions = {
  { 0, 0, 64, 64 },   { 64, 0, 64, 64 },   { 128, 0, 64, 64 },   { 192, 0, 8, 64 },
  { 0, 64, 64, 36 },  { 64, 64, 64, 36 },  { 128, 64, 64, 36 },  { 192, 64, 8, 36 },
};

// Whether every pixel holds the pattern plus `times` increments.
::testing::AssertionResult incremented (TileManager *tm, int times)
{
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++)
      {
        // Cast back to a byte so that a pattern value of 255 wraps to 0, as the increment in the
        // plane does.
        guchar want = guchar (tile_test::pattern_byte (3, x, y, 0) + times);
        if (tile_test::pixel_at (tm, x, y)[0] != want)
          return ::testing::AssertionFailure () << "pixel " << x << ", " << y;
      }
  return ::testing::AssertionSuccess ();
}

TEST_F (PixelProcessorTest, RunsEveryPortionLeftToRightTopToBottom)
{
  Record record;
  pixel_regions_process_parallel (increment_portion, &record, 1, &region);
  EXPECT_EQ (record.portions, all_portions);
  EXPECT_TRUE (incremented (tm, 1));
}

TEST_F (PixelProcessorTest, AStoppedRunContinuesAfterThePortionItStoppedOn)
{
  Record record;
  record.stop_after = 2;
  // Measured as a baseline, since the test is about the difference the run makes.
  const int balance = tile_lock_balance ();
  PixelProcessor *processor = pixel_regions_process_parallel_progress (
    increment_portion, &record, report, &record, 1, &region);
  ASSERT_NE (processor, nullptr);
  EXPECT_EQ (record.portions.size (), 2u);
  EXPECT_EQ (tile_lock_balance (), balance + 1) << "the stopped portion's tile stays locked";

  record.stop_after = -1;
  // Null means that the run is finished. The list then holds the eight portions once, and each
  // pixel has been raised once, so the portion it stopped on was not run again.
  EXPECT_EQ (pixel_processor_continue (processor), nullptr);
  EXPECT_EQ (record.portions, all_portions);
  EXPECT_EQ (tile_lock_balance (), balance);
  EXPECT_TRUE (incremented (tm, 1));
}

TEST_F (PixelProcessorTest, StoppingAStoppedRunReleasesItsTiles)
{
  Record record;
  record.stop_after = 2;
  const int balance = tile_lock_balance ();
  PixelProcessor *processor = pixel_regions_process_parallel_progress (
    increment_portion, &record, report, &record, 1, &region);
  ASSERT_NE (processor, nullptr);
  // Ends the run without touching the remaining portions. A null processor is accepted as well, as
  // the next line checks.
  pixel_processor_stop (processor);
  pixel_processor_stop (nullptr);
  EXPECT_EQ (tile_lock_balance (), balance);
  // Column 70 lies in the second portion, which ran before the stop, and column 130 in the third,
  // which did not. Stopping undoes nothing.
  EXPECT_EQ (tile_test::pixel_at (tm, 70, 10)[0], guchar (tile_test::pattern_byte (3, 70, 10, 0) + 1));
  EXPECT_EQ (tile_test::pixel_at (tm, 130, 10)[0], tile_test::pattern_byte (3, 130, 10, 0));
}

TEST_F (PixelProcessorTest, StoppingOnTheLastPortionLeavesNothingToContinue)
{
  Record record;
  // The stop falls on the last of the eight portions. The processor comes back non-null all the
  // same, and continuing it finds nothing left to run.
  record.stop_after = 8;
  PixelProcessor *processor = pixel_regions_process_parallel_progress (
    increment_portion, &record, report, &record, 1, &region);
  ASSERT_NE (processor, nullptr);
  EXPECT_EQ (pixel_processor_continue (processor), nullptr);
  EXPECT_EQ (record.portions.size (), 8u);
  EXPECT_TRUE (incremented (tm, 1));
}

struct Seen
{
  int calls = 0;
  // Overwritten by each call, so after a run it tells about the last portion.
  bool second_was_none = false;
};

void two_regions (Seen *seen, PixelRegion *a, PixelRegion *b)
{
  seen->calls++;
  seen->second_was_none = a != nullptr && b == nullptr;
}

TEST_F (PixelProcessorTest, ARegionGivenAsNoneIsPassedAsNone)
{
  Seen seen;
  // The null counts towards the 2, so it keeps its place in the argument list.
  pixel_regions_process_parallel (two_regions, &seen, 2, &region, nullptr);
  EXPECT_EQ (seen.calls, 8);
  EXPECT_TRUE (seen.second_was_none);
}

void four_regions (Seen *seen, PixelRegion *, PixelRegion *, PixelRegion *, PixelRegion *)
{
  seen->calls++;
}

TEST_F (PixelProcessorTest, AWrongRegionCountProcessesNothing)
{
  Seen seen;
  // The same region five times. The count is refused before the regions matter.
  PixelRegion *five[5] = { &region, &region, &region, &region, &region };
  vesk_test::LogCapture log;
  // The two nulls stand for the progress function and its data. Five is refused with a message of
  // its own. The count of 2 further down is a valid number, but differs from the four regions the
  // function takes.
  EXPECT_EQ (pixel_regions_real_process_parallel (four_regions, &seen, nullptr, nullptr, 5, five),
             nullptr);
  EXPECT_TRUE (log.contains ("pixel_regions_real_process_parallel: Bad number of regions 5\n"));

  // A function of four regions run over two.
  EXPECT_EQ (pixel_regions_real_process_parallel (four_regions, &seen, nullptr, nullptr, 2, five),
             nullptr);
  EXPECT_TRUE (log.contains ("assertion `func.n_regions () == n_regions' failed"));
  // Checked after both refusals, so neither of them ran even a first portion.
  EXPECT_EQ (seen.calls, 0);

  // The matching count does run, over the eight portions. One region may fill all four places, as
  // the function looks at none of them.
  pixel_regions_process_parallel (four_regions, &seen, 4, &region, &region, &region, &region);
  EXPECT_EQ (seen.calls, 8);
}

} // namespace
