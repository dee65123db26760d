// Patterns: the record reader's versions, magics, names and truncations
// with their messages, sizes no file could hold, the list order of equal
// names, the default and the active pattern.

#include "brush_test_support.h"

using brush_test::BrushTest;
using brush_test::PatternRecord;
using resource_test::SettingOverride;
using namespace std::string_literals;

namespace {

// Pattern files are built from PatternRecord values, written to a scratch folder and read back
// through the file loader, the bare record reader or the folder search. The results are checked in
// loaded_patterns, pattern_count, current_pattern and the captured log. These are shared globals,
// so patterns_free or a fresh patterns_init has to run before a new list is examined. A bad record
// logs its own fault first, where it has one, and then the general failure text.
const char FAILED[] = "Pattern load failed";
const char BAD_FILE[] = "Error in VESK pattern file...aborting.";

// Names in list order, with repeats kept, so that sorting and equal names can be checked together.
std::vector<std::string> names ()
{
  std::vector<std::string> out;
  for (VPattern *pattern : loaded_patterns)
    out.push_back (pattern->name);
  return out;
}

class PatternTest : public BrushTest
{
};

} // namespace

TEST_F (PatternTest, RecordsAndTheirFaults)
{
  // The base record is a sound 2 by 2 RGB pattern of 2 * 2 * 3 = 12 bytes. The records below copy
  // it and alter what their case is about, so a refusal can be traced to that change.
  PatternRecord dot;
  dot.width = 2, dot.height = 2, dot.name = "Dot";
  // The s suffix keeps the zero bytes; a plain literal would end at the first of them.
  dot.pixels = "\xff\x00\x00\x00\x00\xff\x00\xff\x00\x80\x80\x80"s;
  PatternRecord grey = dot;
  grey.bytes = 1, grey.pixels = "\x10\x20\x30\x40"s;
  PatternRecord v2 = dot;
  v2.version = 2;
  PatternRecord other_magic = dot;
  other_magic.magic = "PATV";
  // With version 1 the other magic still loads. With version 2 it is refused without the message
  // about an unknown version, which needs the usual magic.
  PatternRecord other_magic_v2 = other_magic;
  other_magic_v2.version = 2;
  PatternRecord unnamed = dot;
  unnamed.name = "";
  PatternRecord cut = dot;
  // 8 of 12 bytes: the first row of 6 is whole, so the pattern loads with a warning and the last 4
  // bytes are zero.
  cut.pixels = "\x01\x02\x03\x04\x05\x06\x07\x08"s;
  PatternRecord cut_row = dot;   // no row may be longer than the rest of the file
  cut_row.pixels = "\x01\x02\x03"s;
  PatternRecord cut_name = dot;
  // The header size covers 24 fixed bytes plus the name. This one promises a 50 byte name, but the
  // file ends before that.
  cut_name.header_size = 24 + 50;
  cut_name.pixels = "";
  PatternRecord small_header = dot;
  small_header.header_size = 20;
  PatternRecord huge = dot;
  // 65536 * 65536 is 2 to the power of 32, which becomes 0 in 32 bits. A size check done in that
  // width would take the pattern for an empty one, so the record must be refused before its pixels
  // are allocated.
  huge.width = 0x10000, huge.height = 0x10000;
  PatternRecord zero = dot;
  zero.height = 0;
  PatternRecord five_bytes = dot;
  five_bytes.bytes = 5;

  struct Case
  {
    const char *what;
    std::string bytes;
    bool loads;
    std::string name;
    int bytes_per_pixel;
    std::string pixels;
    std::vector<std::string> messages;
  };
  const std::string rgb = dot.pixels;
  const Case cases[] = {
    { "RGB", pattern_record (dot), true, "Dot", 3, rgb, {} },
    { "grey", pattern_record (grey), true, "Dot", 1, grey.pixels, {} },
    { "another magic with version 1", pattern_record (other_magic), true, "Dot", 3, rgb, {} },
    { "header size 24", pattern_record (unnamed), true, "Unnamed", 3, rgb, {} },
    { "pixels cut short", pattern_record (cut), true, "Dot", 3,
      "\x01\x02\x03\x04\x05\x06\x07\x08\x00\x00\x00\x00"s,
      { "VESK pattern file appears to be truncated." } },
    { "pixels cut inside the first row", pattern_record (cut_row), false, "", 0, "",
      { BAD_FILE, FAILED } },
    { "version 2", pattern_record (v2), false, "", 0, "", { "@", FAILED } },
    { "another magic with version 2", pattern_record (other_magic_v2), false, "", 0, "", { FAILED } },
    { "shorter than a header", pattern_record (dot).substr (0, 23), false, "", 0, "", { FAILED } },
    { "name cut short", pattern_record (cut_name), false, "", 0, "", { BAD_FILE, FAILED } },
    { "header size below 24", pattern_record (small_header), false, "", 0, "", { BAD_FILE, FAILED } },
    { "65536 square from a small file", pattern_record (huge), false, "", 0, "", { BAD_FILE, FAILED } },
    { "height 0", pattern_record (zero), false, "", 0, "", { BAD_FILE, FAILED } },
    { "5 bytes per pixel", pattern_record (five_bytes), false, "", 0, "", { BAD_FILE, FAILED } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      patterns_free ();
      log.clear ();
      const std::string path = dir.write ("test.pat", c.bytes);
      patterns_load_file (path.c_str ());
      std::vector<std::string> messages = c.messages;
      // The version message contains the path, which is not known when the table is built, so "@"
      // marks the place where it is filled in.
      if (!messages.empty () && messages[0] == "@")
        messages[0] = "Unknown VESK version #2 in \"" + path + "\"\n";
      EXPECT_EQ (log.messages (), messages);
      // The size is asserted because the checks below index the list, and a refused record must
      // leave it empty.
      ASSERT_EQ (loaded_patterns.size (), c.loads ? 1u : 0u);
      if (!c.loads)
        continue;
      VPattern *pattern = loaded_patterns[0];
      EXPECT_EQ (pattern->name, c.name);
      EXPECT_EQ (pattern->filename, path);
      ASSERT_NE (pattern->pixels, nullptr);
      EXPECT_EQ (pattern->pixels->width, 2);
      EXPECT_EQ (pattern->pixels->height, 2);
      EXPECT_EQ (pattern->pixels->bytes, c.bytes_per_pixel);
      // Built with an explicit length because pixels may contain zero bytes. The expected length
      // covers the zero-filled tail as well.
      EXPECT_EQ (std::string (reinterpret_cast<char *> (temp_buf_data (pattern->pixels)),
                              c.pixels.size ()),
                 c.pixels);
    }
  log.clear ();
  patterns_load_file (dir.file ("missing.pat").c_str ());
  EXPECT_TRUE (log.messages ().empty ()) << "an unreadable file is skipped silently";
}

TEST_F (PatternTest, TheRecordReaderLeavesTheStreamBehindThePixels)
{
  PatternRecord one, two;
  one.pixels = "abc";
  two.name = "second";
  two.pixels = "xyz";
  // The "!" after the second record is a marker: reading too many or too few bytes in either
  // record would make the last fgetc return something else.
  const std::string path = dir.write ("two.pat", pattern_record (one) + pattern_record (two) + "!");
  FILE *fp = std::fopen (path.c_str (), "rb");
  // The reader fills patterns that the caller supplies and does not list them here, so this test
  // frees both itself.
  VPattern *first = new VPattern, *second = new VPattern;
  ASSERT_TRUE (pattern_load (first, fp, path.c_str ()));
  ASSERT_TRUE (pattern_load (second, fp, path.c_str ()));
  EXPECT_EQ (second->name, "second");
  EXPECT_EQ (std::fgetc (fp), '!');
  std::fclose (fp);
  pattern_free (first);
  pattern_free (second);
}

TEST_F (PatternTest, FoldersOrderAndTheActivePattern)
{
  const std::string first = folder ("first"), second = folder ("second");
  PatternRecord p;
  p.pixels = "rgb";
  // Makes a record that differs from the others in name alone, as list order and lookup depend on
  // the name.
  auto named = [&] (const std::string &name) {
    PatternRecord r = p;
    r.name = name;
    return pattern_record (r);
  };
  dir.write ("first/b.pat", named ("Bricks"));
  dir.write ("first/same.pat", named ("Same"));
  dir.write ("first/w.pat", named ("Wood"));
  dir.write ("second/same.pat", named ("Same"));
  dir.write ("second/a.pat", named ("Amber"));
  dir.write ("second/readme", "not a pattern");

  {
    // With no path the list is empty and there is no active pattern. The block ends the override
    // before the real path is set.
    SettingOverride none (&pattern_path, nullptr);
    patterns_init (FALSE);
    EXPECT_EQ (pattern_count, 0);
    EXPECT_EQ (get_active_pattern (), nullptr);
  }

  SettingOverride path (&pattern_path, first + ";" + second);
  patterns_init (TRUE);
  EXPECT_EQ (pattern_count, 0) << "skipped";

  log.clear ();
  {
    SettingOverride default_none (&default_pattern_name, nullptr);
    patterns_init (FALSE);
  }
  // The single failure comes from readme: files are not chosen by their ending, and its 13 bytes
  // are fewer than a header.
  EXPECT_EQ (log.messages (), std::vector<std::string>{ FAILED }) << "every file is tried";
  EXPECT_EQ (names (), (std::vector<std::string>{ "Amber", "Bricks", "Same", "Same", "Wood" }));
  EXPECT_EQ (pattern_count, 5);
  // The stored index must follow the sorted place, not the order of reading: Amber is read from
  // the second folder yet gets 0.
  for (int i = 0; i < 5; i++)
    EXPECT_EQ (loaded_patterns[i]->index, i);
  EXPECT_EQ (loaded_patterns[2]->filename, second + "/same.pat") << "the later one comes first";
  EXPECT_EQ (get_active_pattern (), loaded_patterns[0]);
  // Lookup by name gives the first of two equal names and respects case, so "wood" does not find
  // "Wood".
  EXPECT_EQ (pattern_list_get_pattern (loaded_patterns, "Same"), loaded_patterns[2]);
  EXPECT_EQ (pattern_list_get_pattern (loaded_patterns, "wood"), nullptr);

  // The default is a file's base name; of several, the last one read.
  SettingOverride default_same (&default_pattern_name, "same.pat");
  patterns_init (FALSE);
  EXPECT_EQ (get_active_pattern (), loaded_patterns[2]);
  EXPECT_EQ (get_active_pattern ()->filename, second + "/same.pat");
  {
    SettingOverride default_unknown (&default_pattern_name, "nothing.pat");
    patterns_init (FALSE);
    // A default name that matches no file falls back to the first pattern in the list, just as
    // having no default does.
    EXPECT_EQ (get_active_pattern (), loaded_patterns[0]);
  }

  // Static so that the lambda can set it without a capture, which keeps it convertible to a plain
  // function pointer.
  static int shown = -1;
  pattern_select_select_hook = [] (int index) { shown = index; };
  select_pattern (loaded_patterns[4]);
  // The hook is global, so it is removed before the checks and later selections do not reach this
  // lambda.
  pattern_select_select_hook = nullptr;
  EXPECT_EQ (shown, 4);
  EXPECT_EQ (current_pattern, loaded_patterns[4]);

  patterns_free ();
  EXPECT_EQ (current_pattern, nullptr);
  EXPECT_EQ (pattern_count, 0);
  EXPECT_TRUE (loaded_patterns.empty ());
}
