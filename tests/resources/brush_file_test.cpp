// Brush files: both header versions, names, spacing and axes, every way a
// record can be short or wrong, sizes that no file could hold, and the
// brush object's name and its "rename".

#include "brush_test_support.h"

using brush_test::BrushRecord;
using brush_test::BrushTest;

namespace {

// Both texts are compared whole with log.messages (), so the loader's wording, and the absence of
// a newline at the end, are fixed here.
const char TRUNCATED[] = "VESK brush file appears to be truncated.";
const char BAD_FILE[] = "Error in VESK brush file...aborting.";

class BrushFileTest : public BrushTest
{
protected:
  // The brush read from a file of these bytes, or NULL; the file's path in
  // `path`.
  VeskBrush *load (const std::string &bytes)
  {
    // Each call reuses the one file name, so a loaded brush must be checked before the next load.
    // The path is kept because the message for an unknown version quotes it.
    path = dir.write ("test.kbr", bytes);
    return vesk_brush_new (path.c_str ());
  }
  std::string path;
};

} // namespace

TEST_F (BrushFileTest, RecordsOfBothVersionsAndTheirFaults)
{
  BrushRecord round;
  round.width = 3, round.height = 2, round.spacing = 30, round.name = "Round";
  // The length is given because the mask starts with a zero byte; built from the bare literal, the
  // string would be empty.
  round.mask = std::string ("\x00\x80\xff\xff\x80\x00", 6);

  BrushRecord v1 = round;
  v1.version = 1;
  v1.name = "VESKy";   // stands where version 2 has its magic

  BrushRecord unnamed = round;
  unnamed.name = "";
  BrushRecord no_zero = round;
  no_zero.terminate_name = false;
  BrushRecord v3 = round;
  v3.version = 3;
  BrushRecord no_magic = round;
  no_magic.magic = "VESQ";
  // Four of the six bytes: the first row of 3 is whole and the second has one pixel. Such a brush
  // still loads, with the missing two pixels 0 and a message.
  BrushRecord cut_mask = round;
  cut_mask.mask = "\x01\x02\x03\x04";
  BrushRecord cut_row = round;   // not even the first row: no side may be longer than the rest
  cut_row.mask = "\x01\x02";
  BrushRecord cut_name = round;
  // The header promises 40 bytes of name, more than "Round" supplies once the mask is emptied, so
  // the name cannot be read in full.
  cut_name.header_size = 28 + 40;
  cut_name.mask = "";
  BrushRecord small_header = round;
  small_header.header_size = 27;
  BrushRecord zero_spacing = round;
  zero_spacing.spacing = 0;
  BrushRecord huge_spacing = round;
  // As a signed 32-bit number this would be -1, so the expected INT_MAX shows that the value is
  // limited before it is stored as an int. A spacing of 0 is raised to 1 instead.
  huge_spacing.spacing = 0xffffffffu;
  BrushRecord zero_width = round;
  zero_width.width = 0;
  BrushRecord wide = round;     // a side longer than the rest of the file
  wide.width = 7;
  BrushRecord huge = round;     // 2^32 - 1 square: nothing may be allocated
  huge.width = huge.height = 0xffffffffu;
  BrushRecord bytes_zero = round;
  bytes_zero.bytes = 0;
  // A count of 3 is accepted without changing how the mask is read: the expected bytes are the
  // same six as for one byte per pixel. Only the count 0 above is refused.
  BrushRecord three_bytes = round;
  three_bytes.bytes = 3;

  struct Case
  {
    const char *what;
    std::string bytes;
    bool loads;
    std::string name;
    int spacing;
    std::string mask;
    // The full list in order; an empty one means that the file is refused, or loaded, without a
    // word.
    std::vector<std::string> messages;
  };
  const std::string mask = round.mask;
  const Case cases[] = {
    { "version 2", brush_record (round), true, "Round", 30, mask, {} },
    { "version 1 (spacing 25)", brush_record (v1), true, "VESKy", 25, mask, {} },
    { "header size 28", brush_record (unnamed), true, "Unnamed", 30, mask, {} },
    { "name without its zero", brush_record (no_zero), true, "Round", 30, mask, {} },
    { "spacing 0 from the file", brush_record (zero_spacing), true, "Round", 1, mask, {} },
    { "spacing beyond int", brush_record (huge_spacing), true, "Round", INT_MAX, mask, {} },
    { "3 bytes per pixel", brush_record (three_bytes), true, "Round", 30, mask, {} },
    { "mask cut short", brush_record (cut_mask), true, "Round", 30,
      std::string ("\x01\x02\x03\x04\x00\x00", 6), { TRUNCATED } },
    { "mask cut inside its first row", brush_record (cut_row), false, "", 0, "", { BAD_FILE } },
    { "version 3", brush_record (v3), false, "", 0, "", {} },
    { "wrong magic", brush_record (no_magic), false, "", 0, "", {} },
    { "short header", brush_record (round).substr (0, 27), false, "", 0, "", {} },
    { "version 1 shorter than 28 bytes", brush_record (v1).substr (0, 27), false, "", 0, "", {} },
    { "name cut short", brush_record (cut_name), false, "", 0, "", { BAD_FILE } },
    { "header size below 28", brush_record (small_header), false, "", 0, "", { BAD_FILE } },
    { "width 0", brush_record (zero_width), false, "", 0, "", { BAD_FILE } },
    { "side longer than the file", brush_record (wide), false, "", 0, "", { BAD_FILE } },
    { "sides of 2^32 - 1", brush_record (huge), false, "", 0, "", { BAD_FILE } },
    { "0 bytes per pixel", brush_record (bytes_zero), false, "", 0, "", { BAD_FILE } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // Without this the messages of earlier cases would be counted against this one.
      log.clear ();
      VeskBrush *brush = load (c.bytes);
      std::vector<std::string> messages = c.messages;
      // This text contains the path, which is known only once load () has run, so the table cannot
      // hold it.
      if (std::string (c.what) == "version 3")
        messages = { "Unknown brush format version #3 in \"" + path + "\"\n" };
      EXPECT_EQ (log.messages (), messages);
      ASSERT_EQ (brush != nullptr, c.loads);
      if (!brush)
        continue;
      EXPECT_TRUE (G_TYPE_CHECK_INSTANCE_TYPE (brush, VESK_TYPE_BRUSH));
      EXPECT_STREQ (brush->name, c.name.c_str ());
      EXPECT_STREQ (brush->filename, path.c_str ());
      EXPECT_EQ (brush->spacing, c.spacing);
      ASSERT_NE (brush->mask, nullptr);
      EXPECT_EQ (brush->mask->width, 3);
      EXPECT_EQ (brush->mask->height, 2);
      // Built with a length for the same reason as the input: a mask may contain zero bytes.
      EXPECT_EQ (std::string (reinterpret_cast<char *> (temp_buf_data (brush->mask)), 6), c.mask);
      // The axes are half the mask's sides: 3 / 2 = 1.5 and 2 / 2 = 1. An integer division would
      // give 1 for the first.
      EXPECT_DOUBLE_EQ (brush->x_axis.x, 1.5);
      EXPECT_DOUBLE_EQ (brush->x_axis.y, 0.0);
      EXPECT_DOUBLE_EQ (brush->y_axis.x, 0.0);
      EXPECT_DOUBLE_EQ (brush->y_axis.y, 1.0);
      brush_test::discard (brush);
    }
}

TEST_F (BrushFileTest, AxesFollowTheMaskSizeAndRecordsFollowEachOther)
{
  BrushRecord wide;
  wide.width = 30, wide.height = 20, wide.name = "Wide";
  // Exactly 30 x 20 bytes, so the next record begins right behind this mask.
  wide.mask = std::string (600, '\x40');
  BrushRecord next;
  next.name = "Next";
  next.mask = "\x7f";
  std::string file = dir.write ("two.kbr", brush_record (wide) + brush_record (next));

  FILE *fp = std::fopen (file.c_str (), "rb");
  VeskBrush *first = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  VeskBrush *second = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  // Both calls read from the same stream, so the first must stop at the last byte of its own
  // record for the second to find a header. The third call fails at the end and must leave the
  // name and mask that the second brush already has.
  ASSERT_TRUE (vesk_brush_load_brush (first, fp, file.c_str ()));
  ASSERT_TRUE (vesk_brush_load_brush (second, fp, file.c_str ()));
  EXPECT_FALSE (vesk_brush_load_brush (second, fp, file.c_str ())) << "at the end of the file";
  std::fclose (fp);

  EXPECT_DOUBLE_EQ (first->x_axis.x, 15.0);
  EXPECT_DOUBLE_EQ (first->y_axis.y, 10.0);
  EXPECT_EQ (first->filename, nullptr) << "the record reader sets no file name";
  EXPECT_STREQ (second->name, "Next");
  EXPECT_EQ (temp_buf_data (second->mask)[0], 0x7f);
  EXPECT_TRUE (log.messages ().empty ());
  g_object_unref (first);
  g_object_unref (second);
}

TEST_F (BrushFileTest, NewBrushDefaultsAndMissingFile)
{
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  EXPECT_EQ (brush->spacing, 20);
  EXPECT_DOUBLE_EQ (brush->x_axis.x, 15.0);
  EXPECT_DOUBLE_EQ (brush->y_axis.y, 15.0);
  EXPECT_EQ (brush->mask, nullptr);
  // A file that cannot be opened is reported by the return value alone; the log stays empty for
  // both calls.
  EXPECT_FALSE (vesk_brush_load (brush, dir.file ("missing.kbr").c_str ()));
  g_object_unref (brush);
  EXPECT_EQ (vesk_brush_new (dir.file ("missing.kbr").c_str ()), nullptr);
  EXPECT_TRUE (log.messages ().empty ());
}

TEST_F (BrushFileTest, RenameIsEmittedOnlyForANewName)
{
  BrushRecord r;
  r.name = "Star";
  r.mask = "\x01";
  VeskBrush *brush = load (brush_record (r));
  ASSERT_NE (brush, nullptr);
  int renames = 0;
  // A swapped connection passes &renames as the first argument, so the handler gets the counter
  // and not the brush.
  g_signal_connect_swapped (brush, "rename", G_CALLBACK (+[] (int *n) { ++*n; }), &renames);

  vesk_brush_set_name (brush, "Star");
  EXPECT_EQ (renames, 0);
  // The argument may be the brush's own string. A setter that freed the old name before comparing
  // or copying would then read freed memory.
  vesk_brush_set_name (brush, vesk_brush_get_name (brush));
  EXPECT_EQ (renames, 0);
  vesk_brush_set_name (brush, "Moon");
  EXPECT_EQ (renames, 1);
  EXPECT_STREQ (vesk_brush_get_name (brush), "Moon");

  // The setter has no lower limit, unlike the file reader, which turns a spacing of 0 into 1.
  vesk_brush_set_spacing (brush, -5);
  EXPECT_EQ (vesk_brush_get_spacing (brush), -5) << "stored as given";
  brush_test::discard (brush);

  log.clear ();
  // This object is no brush, and the plain cast below gets it past the compiler, so that the
  // getter's own type check has to answer with 0 and a message.
  GtkObject *other = GTK_OBJECT (g_object_ref_sink (g_object_new (VESK_TYPE_OBJECT, nullptr)));
  EXPECT_EQ (vesk_brush_get_spacing (reinterpret_cast<VeskBrush *> (other)), 0);
  EXPECT_TRUE (log.contains ("assertion `VESK_IS_BRUSH (brush)' failed."));
  g_object_unref (other);
}

TEST_F (BrushFileTest, StingyMemoryParksTheMaskUntilTheBrushIsActive)
{
  resource_test::SettingOverride temp (&temp_path, folder ("temp"));
  int old_stingy = stingy_memory_use;
  stingy_memory_use = TRUE;
  BrushRecord r;
  r.mask = "\x55";
  VeskBrush *brush = load (brush_record (r));
  ASSERT_NE (brush, nullptr);
  // The test holds a reference of its own because the mask is still read after select_brush
  // (nullptr).
  g_object_ref_sink (brush);
  EXPECT_TRUE (brush->mask->swapped);
  select_brush (brush);
  EXPECT_FALSE (brush->mask->swapped);
  // Deselecting swaps the mask out again, and the pixel read afterwards shows that its data
  // survived the round trip.
  select_brush (nullptr);
  EXPECT_TRUE (brush->mask->swapped);
  EXPECT_EQ (temp_buf_data (brush->mask)[0], 0x55);
  g_object_unref (brush);
  stingy_memory_use = old_stingy;
}
