// Temporary and mask buffers: fills, copies between pixel sizes, copied
// areas, and parking in files: the cache of one, stingy parking, round
// trips, and files that come back truncated, oversized, unwritable or in
// the way.

#include "pixels/temp_buf.h"
#include "config/settings.h"
#include "platform/private_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<guchar>;

// Reading goes through temp_buf_data (), which brings a parked buffer back into memory and deletes
// its file. Tests that look at the parked state must do so before calling this. The bytes are
// copied, so the result outlives the buffer.
Bytes pixels_of (TempBuf *buf)
{
  const guchar *data = temp_buf_data (buf);
  return Bytes (data, data + size_t (buf->width) * buf->height * buf->bytes);
}

TEST (TempBuf, NewFillsEveryPixel)
{
  MaskBuf *mask = mask_buf_new (3, 2);
  EXPECT_EQ (pixels_of (mask), Bytes (6, 0));
  EXPECT_EQ (mask->bytes, 1);
  mask_buf_free (mask);

  // Pixels of one to four bytes, some with equal bytes and some mixed; a fill that merely repeated
  // the first byte would fail on the mixed ones.
  const Bytes colours[] = { { 9 }, { 1, 2 }, { 5, 5, 5 }, { 1, 2, 3 }, { 10, 10, 10, 10 },
                            { 1, 2, 3, 255 } };
  for (const Bytes &colour : colours)
    {
      TempBuf *buf = temp_buf_new (5, 3, int (colour.size ()), 7, 8, colour.data ());
      Bytes expected;
      for (int i = 0; i < 15; i++)
        expected.insert (expected.end (), colour.begin (), colour.end ());
      EXPECT_EQ (pixels_of (buf), expected) << colour.size ();
      EXPECT_EQ (buf->x, 7);
      EXPECT_EQ (buf->y, 8);
      temp_buf_free (buf);
    }
}

TEST (TempBuf, CopyBetweenPixelSizes)
{
  const guchar rgba[] = { 200, 100, 50, 77 };
  TempBuf *colour = temp_buf_new (2, 1, 4, 0, 0, rgba);
  // The sum is 200 · 0.30 + 100 · 0.59 + 50 · 0.11 plus the small 0.001; its fraction is dropped
  // and alpha 77 is carried over.
  TempBuf *grey = temp_buf_copy (colour, temp_buf_new (2, 1, 2, 0, 0, nullptr));
  // 0.001 + 60 + 59 + 5.5 = 124.501
  EXPECT_EQ (pixels_of (grey), (Bytes{ 124, 77, 124, 77 }));

  // Going back, the one grey value is put into the three colour channels.
  TempBuf *back = temp_buf_copy (grey, temp_buf_new (2, 1, 4, 0, 0, nullptr));
  EXPECT_EQ (pixels_of (back), (Bytes{ 124, 124, 124, 77, 124, 124, 124, 77 }));

  // Without a destination the copy makes a buffer of its own, which has to be freed like the
  // others.
  TempBuf *same = temp_buf_copy (colour, nullptr);
  EXPECT_EQ (pixels_of (same), pixels_of (colour));

  vesk_test::LogCapture log;
  const guchar three[] = { 1, 2, 3 };
  TempBuf *rgb = temp_buf_new (2, 1, 3, 0, 0, three);
  // Three bytes into two is refused: the message is logged and grey keeps its pixels.
  temp_buf_copy (rgb, grey);
  EXPECT_TRUE (log.contains ("Cannot convert from indexed color."));
  EXPECT_EQ (pixels_of (grey), (Bytes{ 124, 77, 124, 77 }));
  TempBuf *wide = temp_buf_new (3, 1, 4, 0, 0, nullptr);
  temp_buf_copy (colour, wide);
  EXPECT_TRUE (log.contains ("In temp_buf_copy, the widths or heights don't match."));
  // With no source the given destination is handed back, and the log says so.
  EXPECT_EQ (temp_buf_copy (nullptr, wide), wide);
  EXPECT_TRUE (log.contains ("trying to copy a temp buf which is NULL."));

  for (TempBuf *buf : { colour, grey, back, same, rgb, wide })
    temp_buf_free (buf);
}

TEST (TempBuf, CopyAreaClipsToSourceAndDestination)
{
  // The rows hold 1–4, 5–8 and 9–12. The origin of (100, 200) shows whether a copied area gets its
  // place from the source's.
  TempBuf *src = temp_buf_new (4, 3, 1, 100, 200, nullptr);
  guchar *data = temp_buf_data (src);
  for (int i = 0; i < 12; i++)
    data[i] = guchar (i + 1);

  // Partly outside: only the overlap, at (border, border).
  TempBuf *area = temp_buf_copy_area (src, nullptr, 2, -1, 5, 3, 1);
  ASSERT_NE (area, nullptr);
  // Columns 2 to 6 and rows −1 to 1 clip to columns 2–3 and rows 0–1. That 2 × 2 overlap plus a
  // border of 1 on each side makes 4 × 4.
  EXPECT_EQ (area->width, 4);
  EXPECT_EQ (area->height, 4);
  // The area's origin is the source's plus the clipped start, less the border: 101 across and 199
  // down.
  EXPECT_EQ (area->x, 100 + 2 - 1);
  EXPECT_EQ (area->y, 200 + 0 - 1);
  EXPECT_EQ (pixels_of (area), (Bytes{ 0, 0, 0, 0, 0, 3, 4, 0, 0, 7, 8, 0, 0, 0, 0, 0 }));

  // A destination too small for the area gets what fits.
  TempBuf *small = temp_buf_new (2, 2, 1, 0, 0, nullptr);
  std::fill_n (temp_buf_data (small), 4, 0xee);
  // With a border of 1 just the bottom right pixel of the 2 × 2 buffer is left for the copy, so it
  // gets the source's first value and the other three keep their fill.
  temp_buf_copy_area (src, small, 0, 0, 4, 3, 1);
  EXPECT_EQ (pixels_of (small), (Bytes{ 0xee, 0xee, 0xee, 1 }));

  // Nothing inside: dest unchanged.
  EXPECT_EQ (temp_buf_copy_area (src, nullptr, 10, 10, 2, 2, 0), nullptr);

  vesk_test::LogCapture log;
  TempBuf *rgb = temp_buf_new (4, 3, 3, 0, 0, nullptr);
  // A destination with another pixel size is refused, even for a single pixel.
  temp_buf_copy_area (src, rgb, 0, 0, 1, 1, 0);
  EXPECT_TRUE (log.contains ("In temp_buf_copy_area, the widths or heights or bytes don't match."));

  for (TempBuf *buf : { src, area, small, rgb })
    temp_buf_free (buf);
}

TEST (TempBuf, ResizeKeepsOrReallocates)
{
  // Resizing from nullptr creates the buffer: 2 bytes · 3 · 4 = 24 bytes.
  TempBuf *buf = temp_buf_resize (nullptr, 2, 1, 2, 3, 4);
  ASSERT_NE (buf, nullptr);
  EXPECT_EQ (buf->bytes * buf->width * buf->height, 24);
  guchar *same = temp_buf_data (buf);
  // 4 bytes · 3 · 2 is again 24, so the storage stays although the shape changes.
  temp_buf_resize (buf, 4, 0, 0, 3, 2);      // the same 24 bytes
  EXPECT_EQ (temp_buf_data (buf), same);
  temp_buf_resize (buf, 4, 5, 6, 30, 20);
  EXPECT_EQ (buf->x, 5);
  EXPECT_EQ (buf->width, 30);
  // Writing the full 2400 bytes would run past the block if it had not grown.
  std::fill_n (temp_buf_data (buf), 30 * 20 * 4, 1);
  temp_buf_free (buf);
}

// Parking files in a private folder of the test's own.
class TempBufParkingTest : public ::testing::Test
{
protected:
  vesk_test::TempDir dir;
  char *saved_path = nullptr;
  int saved_stingy = 0;

  void SetUp () override
  {
    saved_path = temp_path;
    saved_stingy = stingy_memory_use;
    // The path is duplicated with GLib because TearDown () releases it with g_free ().
    temp_path = g_strdup (dir.path ().c_str ());
    stingy_memory_use = 0;
  }
  void TearDown () override
  {
    // The cache is emptied first, while temp_path still names this test's folder.
    temp_buf_cache_free ();
    g_free (temp_path);
    temp_path = saved_path;
    stingy_memory_use = saved_stingy;
    // An assertion that ends a test early may leave an injected error waiting, so both kinds are
    // cleared for the next test.
    private_files_inject_errors (PRIVATE_FILE_READ, 0, 0);
    private_files_inject_errors (PRIVATE_FILE_WRITE, 0, 0);
  }

  // Names starting with a dot are skipped, which leaves out the folder's own "." and ".." entries.
  std::vector<std::string> files () const
  {
    std::vector<std::string> names;
    DIR *d = opendir (dir.path ().c_str ());
    while (dirent *e = readdir (d))
      if (e->d_name[0] != '.')
        names.push_back (e->d_name);
    closedir (d);
    return names;
  }

  // 384 bytes that depend on the seed, so two buffers with different seeds cannot be mistaken for
  // each other.
  static TempBuf *patterned (int seed)
  {
    TempBuf *buf = temp_buf_new (16, 8, 3, 0, 0, nullptr);
    guchar *data = temp_buf_data (buf);
    for (int i = 0; i < 16 * 8 * 3; i++)
      data[i] = guchar (i * 7 + seed);
    return buf;
  }
};

TEST_F (TempBufParkingTest, TheLastParkedStaysInMemory)
{
  TempBuf *a = patterned (1), *b = patterned (2);
  const Bytes a_pixels = pixels_of (a), b_pixels = pixels_of (b);

  // The cache holds one buffer: a stays in memory until parking b pushes it out to a file.
  temp_buf_swap (a);
  EXPECT_TRUE (files ().empty ()) << "A waits in the cache";
  temp_buf_swap (b);
  ASSERT_EQ (files ().size (), 1u) << "parking B writes A";
  const std::string prefix = "vesk" + std::to_string (getpid ()) + ".";
  // rfind with position 0 matches only at the start, so the name must begin with "vesk", the
  // process id and a dot.
  EXPECT_EQ (files ()[0].rfind (prefix, 0), 0u) << files ()[0];
  // The fields are read directly here, since asking for a's pixels would bring it back.
  EXPECT_EQ (a->data, nullptr);
  EXPECT_NE (b->data, nullptr);
  struct stat st;
  ASSERT_EQ (stat (a->filename, &st), 0);
  EXPECT_EQ (st.st_mode & 0777, 0600u);
  EXPECT_EQ (st.st_size, 16 * 8 * 3);

  EXPECT_EQ (pixels_of (a), a_pixels);
  EXPECT_TRUE (files ().empty ()) << "bringing A back deletes its file";
  // b never left the cache, so it comes back without a file and its swapped mark is cleared.
  EXPECT_EQ (pixels_of (b), b_pixels);
  EXPECT_FALSE (b->swapped);
  temp_buf_free (a);
  temp_buf_free (b);
}

TEST_F (TempBufParkingTest, StingyParksAtOnceAndFreeingForgetsTheFile)
{
  stingy_memory_use = 1;
  TempBuf *a = patterned (3);
  const Bytes pixels = pixels_of (a);
  temp_buf_swap (a);
  EXPECT_EQ (files ().size (), 1u);
  temp_buf_swap (a);                       // already parked: nothing
  EXPECT_EQ (files ().size (), 1u);
  EXPECT_EQ (pixels_of (a), pixels);

  temp_buf_swap (a);
  ASSERT_EQ (files ().size (), 1u);
  // This time the buffer is freed while parked, so freeing has to remove the file itself.
  temp_buf_free (a);
  EXPECT_TRUE (files ().empty ());
}

// A parking file that comes back at another size is not taken for pixels.
TEST_F (TempBufParkingTest, TruncatedOrOversizedFilesAreRefused)
{
  stingy_memory_use = 1;
  // The 384-byte file becomes 374 or 389 bytes long; either way the size no longer fits the
  // buffer.
  for (long change : { -10L, 5L })
    {
      SCOPED_TRACE (change);
      TempBuf *a = patterned (4);
      temp_buf_swap (a);
      ASSERT_NE (a->filename, nullptr);
      // The name is copied so that the file can still be looked for after the buffer has come
      // back.
      const std::string name = a->filename;
      ASSERT_EQ (truncate (name.c_str (), 16 * 8 * 3 + change), 0);
      vesk_test::LogCapture log;
      // The lost pixels read as zeros, not as the part of the file that is still there.
      EXPECT_EQ (pixels_of (a), Bytes (16 * 8 * 3, 0));
      EXPECT_TRUE (log.contains ("information swapped to disk was lost!"));
      EXPECT_NE (access (name.c_str (), F_OK), 0) << "the file is gone";
      temp_buf_free (a);
    }
}

TEST_F (TempBufParkingTest, AFailedWriteKeepsThePixels)
{
  stingy_memory_use = 1;
  TempBuf *a = patterned (5);
  const Bytes pixels = pixels_of (a);
  // One failure is injected and a uses it up; b below must reach the disk, or there would be no
  // read to fail.
  private_files_inject_errors (PRIVATE_FILE_WRITE, ENOSPC, 1);
  vesk_test::LogCapture log;
  temp_buf_swap (a);
  EXPECT_TRUE (log.contains ("Cannot write"));
  EXPECT_TRUE (files ().empty ());
  EXPECT_EQ (pixels_of (a), pixels);
  temp_buf_free (a);

  // A failed read loses them, and says so.
  TempBuf *b = patterned (6);
  temp_buf_swap (b);
  private_files_inject_errors (PRIVATE_FILE_READ, EIO, 1);
  EXPECT_EQ (pixels_of (b), Bytes (16 * 8 * 3, 0));
  EXPECT_TRUE (log.contains ("information swapped to disk was lost!"));
  EXPECT_TRUE (files ().empty ());
  temp_buf_free (b);
}

TEST_F (TempBufParkingTest, ANameTakenByAFolderIsNotOverwritten)
{
  stingy_memory_use = 1;
  // Learn the next number, then put a folder under the name after it.
  TempBuf *probe = patterned (7);
  temp_buf_swap (probe);
  std::string name = probe->filename;
  temp_buf_free (probe);
  const size_t dot = name.rfind ('.');
  // Parking files are numbered upwards by one: if the probe got a name ending in .5, the next
  // parking will want .6. Nothing else may be parked in between.
  const std::string next = name.substr (0, dot + 1) + std::to_string (std::stoi (name.substr (dot + 1)) + 1);
  ASSERT_EQ (mkdir (next.c_str (), 0700), 0);

  vesk_test::LogCapture log;
  TempBuf *a = patterned (8);
  const Bytes pixels = pixels_of (a);
  temp_buf_swap (a);
  EXPECT_TRUE (log.contains ("is a directory (cannot overwrite)"));
  // The refused parking leaves the pixels in memory.
  EXPECT_EQ (pixels_of (a), pixels);
  temp_buf_free (a);
  rmdir (next.c_str ());
}

TEST_F (TempBufParkingTest, TheCachedBufferOutlivesTheCacheAtExit)
{
  TempBuf *a = patterned (9);
  const Bytes pixels = pixels_of (a);
  temp_buf_swap (a);
  // Freeing the cache hands the waiting buffer back with its pixels and does not free it; a is
  // then an ordinary buffer that its owner still has to free.
  temp_buf_cache_free ();
  EXPECT_FALSE (a->swapped);
  EXPECT_EQ (pixels_of (a), pixels);
  temp_buf_free (a);
  EXPECT_TRUE (files ().empty ());
}

} // namespace
