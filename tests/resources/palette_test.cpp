// Palette files: reading with its messages, list order across folders, the
// default palette, byte-exact write-back, names that are not paths, and the
// two current colours.

#include "app/app_procs.h"
#include "resource_test_support.h"
#include "widgets/color_pixel.h"

#include <gdk/gdk.h>
#include <sys/stat.h>

#include <filesystem>
#include <tuple>

using resource_test::ResourceTest;
using resource_test::SettingOverride;
using resource_test::drop_resources;

namespace {

// Palette bytes written into a scratch folder go through the loader, and the tests compare the
// resulting palette_list, the captured log and the files left on disk with exact expectations. The
// fixture empties the lists before and after a test, because the palettes, the default palette and
// the two current colours are globals that would carry over. Tests that read whole folders or
// create palettes set palette_path first, since both take their folders from it. Freeing the list
// also saves, so a dirty mark decides whether a file gets written. Entries are copied into plain
// values so that whole lists compare at once.
struct Entry
{
  int r, g, b;
  std::string name;
  bool operator== (const Entry &) const = default;
};

// Lets a failed comparison print as (255 0 0 "Red") instead of raw bytes.
std::ostream &operator<< (std::ostream &os, const Entry &e)
{
  return os << "(" << e.r << " " << e.g << " " << e.b << " \"" << e.name << "\")";
}

// Widens the stored colour bytes to int, so the expected values can be written as plain numbers
// and print as numbers.
std::vector<Entry> entries_of (const Palette *palette)
{
  std::vector<Entry> out;
  for (const PaletteEntry *e : palette->entries)
    out.push_back ({ e->color[0], e->color[1], e->color[2], e->name });
  return out;
}

// Pairs the palette name with the last folder of its path: second/a gives "a second". Palettes of
// equal name from two folders can be told apart only this way.
std::vector<std::string> names_and_files ()
{
  std::vector<std::string> out;
  for (const Palette *palette : palette_list)
    out.push_back (palette->name + " " + std::filesystem::path (palette->filename).parent_path ()
                                           .filename ().string ());
  return out;
}

class PaletteTest : public ResourceTest
{
protected:
  // Loads one file of the given bytes; the palette, or NULL when refused.
  Palette *load (const std::string &bytes, const std::string &name = "p")
  {
    std::string path = dir.write ("one/" + name, bytes);
    palette_load (path.c_str ());
    // The result is looked up by path in the global list. A palette left from an earlier load of
    // the same name would match too, so callers that reload a name must empty the list first.
    for (Palette *palette : palette_list)
      if (palette->filename == path)
        return palette;
    return nullptr;
  }
  std::string path_of (const std::string &name) { return dir.file ("one/" + name); }
};

} // namespace

TEST_F (PaletteTest, EntryLinesAndTheirMessages)
{
  struct Case
  {
    const char *what;
    std::string body;                  // after the magic line
    std::vector<Entry> entries;
    std::vector<std::string> messages;  // after "Loading palette <path> (line N):\n"
  };
  const Case cases[] = {
    { "name after a tab", "255 0 0\tRed\n", { { 255, 0, 0, "Red" } }, {} },
    { "no name", "255 0 0\n", { { 255, 0, 0, "Untitled" } }, {} },
    { "no name, trailing blank", "1 2 3 \n", { { 1, 2, 3, "Untitled" } }, {} },
    { "blanks and tabs between fields, only the first separator ends the blue field",
      "  1\t 2  3\t\tTwo tabs\n4 5 6 spaced name \n",
      { { 1, 2, 3, "\tTwo tabs" }, { 4, 5, 6, "spaced name " } }, {} },
    { "last line without a line feed", "7 8 9\tEnd", { { 7, 8, 9, "End" } }, {} },
    { "a blank line keeps green and blue of the line before",
      "10 20 30\tA\n\n", { { 10, 20, 30, "A" }, { 0, 20, 30, "Untitled" } },
      { "(line 3):\nMissing GREEN component", "(line 3):\nMissing BLUE component" } },
    { "out of range is kept modulo 256",
      "300 0 0\tBig\n-1 256 7\tNeg\n",
      { { 44, 0, 0, "Big" }, { 255, 0, 7, "Neg" } },
      { "(line 2):\nRGB value out of range", "(line 3):\nRGB value out of range" } },
    { "comments are skipped but counted",
      "# a comment\n1 1 1\tX\n#\n2 2\n",
      { { 1, 1, 1, "X" }, { 2, 2, 1, "Untitled" } },
      { "(line 5):\nMissing BLUE component" } },
    { "not a number reads 0, a huge one does not overflow",
      "x 99999999999999999999 -99999999999999999999\tY\n",
      { { 0, 255, 0, "Y" } }, { "(line 2):\nRGB value out of range" } },
    { "a line longer than 511 characters continues as the next line",
      "1 2 3\t" + std::string (505, 'n') + "rest\n",
      { { 1, 2, 3, std::string (505, 'n') }, { 0, 2, 3, "Untitled" } },
      { "(line 3):\nMissing GREEN component", "(line 3):\nMissing BLUE component" } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // The cases share the path one/p, so the palette of the case before has to go or load could
      // return that one. The log is cleared afterwards, leaving just the messages of this load.
      drop_resources ();
      log.clear ();
      Palette *palette = load ("VESK Palette\n" + c.body);
      ASSERT_NE (palette, nullptr);
      EXPECT_EQ (entries_of (palette), c.entries);
      // Reading leaves the palette unmarked even when values were wrapped or filled in, so a
      // faulty file is not rewritten merely because it was opened.
      EXPECT_FALSE (palette->dirty);
      // The count and the positions are stored apart from the vector and must agree with it: the
      // count is its size, and the positions run from 0 without gaps.
      EXPECT_EQ (palette->entry_count, static_cast<int> (c.entries.size ()));
      for (size_t i = 0; i < palette->entries.size (); i++)
        EXPECT_EQ (palette->entries[i]->position, static_cast<int> (i));
      // The whole log is compared, so an extra message fails as well as a missing one, and green
      // must be reported before blue.
      std::vector<std::string> expected;
      for (const std::string &m : c.messages)
        expected.push_back ("Loading palette " + path_of ("p") + " " + m);
      EXPECT_EQ (log.messages (), expected);
    }
}

TEST_F (PaletteTest, FilesWithoutTheMagicLineAreRefused)
{
  // The magic line has to match in case and end in a bare line feed. A carriage return before the
  // line feed gets its own message with the DOS hint; the other faults share one text.
  const std::tuple<const char *, std::string, const char *> cases[] = {
    { "DOS line ends", "VESK Palette\r\n1 2 3\tA\r\n",
      ":\nCorrupt palette:\nmissing magic header\nDoes this file need converting from DOS?" },
    { "other text", "VESK palette\n1 2 3\n", ":\nCorrupt palette: missing magic header" },
    { "shorter than the magic", "VESK Pal", ":\nCorrupt palette: missing magic header" },
    { "empty", "", ":\nCorrupt palette: missing magic header" },
  };
  for (const auto &[what, bytes, message] : cases)
    {
      SCOPED_TRACE (what);
      log.clear ();
      // The list needs no emptying between these cases, because a refused file adds nothing to it.
      EXPECT_EQ (load (bytes), nullptr);
      EXPECT_EQ (log.messages (),
                 std::vector<std::string>{ "Loading palette " + path_of ("p") + message });
    }
  EXPECT_TRUE (palette_list.empty ());
}

TEST_F (PaletteTest, UnreadableFileIsSkippedWithAWarning)
{
  // This path is only named, never written, so opening it fails. The warning differs from the one
  // for a file that opens but has the wrong content.
  std::string path = dir.file ("none");
  palette_load (path.c_str ());
  EXPECT_EQ (log.messages (),
             std::vector<std::string>{ "failed to open palette file " + path + ": can't happen?" });
  EXPECT_TRUE (palette_list.empty ());
}

TEST_F (PaletteTest, FoldersLoadInOrderWithEqualNamesInLoadOrderAndTheDefault)
{
  dir.write ("first/b", "VESK Palette\n1 1 1\tb\n");
  dir.write ("first/a", "VESK Palette\n2 2 2\tfirst a\n");
  dir.write ("first/broken", "not a palette\n");
  dir.write ("second/a", "VESK Palette\n3 3 3\tsecond a\n");
  // The missing folder sits between two good ones to show that it is passed over without a message
  // and that the search goes on to the next.
  SettingOverride path (&palette_path, dir.file ("first") + ";" + dir.file ("missing") + ";"
                                           + dir.file ("second"));
  SettingOverride def (&default_palette_name, "a");

  palettes_init (FALSE);
  // The list is sorted by name. The two palettes named "a" stay in load order, so the one from the
  // first folder comes before the one from the second.
  EXPECT_EQ (names_and_files (), (std::vector<std::string>{ "a first", "a second", "b first" }));
  EXPECT_EQ (palette_count, 3);
  // The last file of that name loaded is the default.
  ASSERT_NE (default_palette, nullptr);
  EXPECT_EQ (default_palette->filename, dir.file ("second/a"));
  EXPECT_EQ (log.messages (),
             std::vector<std::string>{ "Loading palette " + dir.file ("first/broken")
                                       + ":\nCorrupt palette: missing magic header" });

  // Freeing also resets the count and the default pointer, which would otherwise point at a freed
  // palette.
  palette_free_palettes ();
  EXPECT_TRUE (palette_list.empty ());
  EXPECT_EQ (palette_count, 0);
  EXPECT_EQ (default_palette, nullptr);

  palette_init_palettes (TRUE);   // the no-data start reads nothing
  EXPECT_TRUE (palette_list.empty ());
  // This override nests inside the earlier one on the same setting. Locals are destroyed in
  // reverse order, so it puts back the string of the outer one, which then frees that string and
  // restores the original.
  SettingOverride unset (&palette_path, nullptr);
  palette_init_palettes (FALSE);
  EXPECT_TRUE (palette_list.empty ());
}

TEST_F (PaletteTest, WriterOutputReadsBackAndSavesToTheByte)
{
  // This is the writer's own layout: magic, a comment with the palette name, then the numbers, one
  // tab and the name. The names test what a round trip could lose: a hash inside, a leading tab, a
  // trailing blank and bytes beyond ASCII.
  const std::string bytes = "VESK Palette\n"
                            "# Mixed -- VESK Palette file\n"
                            "0 0 0\tBlack\n"
                            "255 128 7\t#ff8007 has a hash\n"
                            "1 2 3\t\tleading tab\n"
                            "10 20 30\tgr\xc3\xbcn, with spaces \n"
                            "255 255 255\tUntitled\n";
  SettingOverride path (&palette_path, dir.file ("one"));
  dir.write ("one/Mixed", bytes);
  palette_init_palettes (FALSE);
  ASSERT_EQ (palette_list.size (), 1u);
  Palette *palette = palette_list[0];
  EXPECT_EQ (palette->entry_count, 5);
  EXPECT_EQ (palette_file_text (palette), bytes);

  // A changed palette is written at exit, through a new file: the old one
  // is replaced, not rewritten in place.
  struct stat before;
  ASSERT_EQ (stat (palette->filename.c_str (), &before), 0);
  // Marked by hand without a real change, so the save at exit must produce the same bytes again.
  palette->dirty = TRUE;
  palette_free_palettes ();
  // The palette is freed by now, so the path is built from the folder again instead of read from
  // palette->filename.
  EXPECT_EQ (vesk_test::read_file (dir.file ("one/Mixed")), bytes);
  struct stat after;
  ASSERT_EQ (stat (dir.file ("one/Mixed").c_str (), &after), 0);
  // Rewriting in place would have kept the inode number.
  EXPECT_NE (before.st_ino, after.st_ino);
  // One directory entry means that no temporary file was left beside the palette.
  EXPECT_EQ (std::distance (std::filesystem::directory_iterator (dir.file ("one")),
                            std::filesystem::directory_iterator ()), 1);
}

TEST_F (PaletteTest, UnchangedPalettesAreNeverWrittenAndSavingKeepsTheMark)
{
  // The writer would turn this spacing into its own layout, so even a save without changes would
  // show in the bytes.
  const std::string bytes = "VESK Palette\n#  odd   spacing\n1   2 3\tA\n";
  SettingOverride path (&palette_path, dir.file ("one"));
  dir.write ("one/Odd", bytes);
  dir.write ("one/Changed", "VESK Palette\n");
  palette_init_palettes (FALSE);
  ASSERT_EQ (palette_list.size (), 2u);
  Palette *changed = palette_list[0];
  ASSERT_EQ (changed->name, "Changed");
  // A null name becomes "Untitled", and 300 wraps to 44 just as it does in a file. Adding the
  // entry marks the palette dirty.
  PaletteEntry *entry = palette_add_entry (changed, nullptr, 300, 2, 3);
  ASSERT_NE (entry, nullptr);
  EXPECT_EQ (entry->name, "Untitled");
  EXPECT_EQ (entry->color[0], 44);
  EXPECT_TRUE (changed->dirty);
  EXPECT_EQ (palette_add_entry (nullptr, "x", 1, 2, 3), nullptr);

  // Saving writes the file but keeps the mark, so the later free writes this palette once more.
  // The file is checked in between to show that this call wrote it.
  palette_save_changed ();
  EXPECT_TRUE (changed->dirty);
  EXPECT_EQ (vesk_test::read_file (dir.file ("one/Changed")),
             "VESK Palette\n# Changed -- VESK Palette file\n44 2 3\tUntitled\n");
  palette_free_palettes ();
  EXPECT_EQ (vesk_test::read_file (dir.file ("one/Odd")), bytes);
}

TEST_F (PaletteTest, AFailedSaveIsReportedAndTriedAgain)
{
  // Built by hand because no file could be loaded from a folder that does not exist. Once it is in
  // the list, freeing the list frees it too.
  Palette *palette = new Palette;
  palette->name = "Lost";
  palette->filename = dir.file ("no-such-folder/Lost");
  palette_add_entry (palette, "x", 1, 2, 3);
  palette_list_add (palette, 0);

  const std::string message = "can't save palette \"" + palette->filename + "\"\n";
  // The failed save leaves the palette dirty, which is why the free below tries again and logs the
  // same message a second time.
  palette_save_changed ();
  EXPECT_EQ (log.messages (), std::vector<std::string>{ message });
  EXPECT_TRUE (palette->dirty);
  palette_free_palettes ();   // at exit: the same report, and the program goes on
  EXPECT_EQ (log.messages (), (std::vector<std::string>{ message, message }));
  EXPECT_TRUE (palette_list.empty ());
}

TEST_F (PaletteTest, NewPalettesStayInTheirFolderAndTakeNoOtherFile)
{
  // New palettes go into the first folder of the path. The second is never created, so its absence
  // at the end shows that nothing was written there.
  SettingOverride path (&palette_path, dir.file ("pal") + ";" + dir.file ("other"));
  std::filesystem::create_directories (dir.file ("pal"));
  const std::string existing = "VESK Palette\n1 1 1\tkeep me\n";
  dir.write ("pal/Same", existing);
  palette_init_palettes (FALSE);

  // Slashes and control characters become underscores, and so does a leading dot; later dots stay.
  // "../escape" therefore turns into "_._escape", a plain file name inside the folder. An empty
  // name gives "_", and a taken file name gets "_2" added.
  const std::pair<const char *, const char *> cases[] = {
    { "Plain", "Plain" },
    { "Same", "Same_2" },           // the file of the loaded "Same"
    { "../escape", "_._escape" },
    { "a/b/c", "a_b_c" },
    { ".hidden", "_hidden" },
    { "..", "_." },
    { "tab\tnew\nline\x7f", "tab_new_line_" },
    { "", "_" },
  };
  for (const auto &[name, file] : cases)
    {
      SCOPED_TRACE (name);
      int position = -1;
      Palette *palette = palette_create (name, &position);
      // The palette keeps the name as given; only the file name is changed.
      EXPECT_EQ (palette->name, name);
      EXPECT_EQ (palette->filename, dir.file ("pal/") + file);
      ASSERT_GE (position, 0);
      EXPECT_EQ (palette_list[position], palette);
      // Written at once, with its two header lines.
      EXPECT_EQ (vesk_test::read_file (palette->filename),
                 "VESK Palette\n# " + std::string (name) + " -- VESK Palette file\n");
    }
  EXPECT_EQ (vesk_test::read_file (dir.file ("pal/Same")), existing);
  // A second palette of one name gets a file of its own, and so does a
  // name whose file a listed palette holds before it is written.
  EXPECT_EQ (palette_create ("Plain", nullptr)->filename, dir.file ("pal/Plain_2"));
  Palette *ghost = new Palette;
  ghost->name = "Ghost";
  ghost->filename = dir.file ("pal/Ghost");
  palette_list_add (ghost, palette_list_position ("Ghost"));
  // No file named Ghost exists on disk, so the suffix comes from the listed palette alone.
  EXPECT_EQ (palette_user_filename ("Ghost"), dir.file ("pal/Ghost_2"));
  // Nothing appeared outside the folder.
  EXPECT_FALSE (std::filesystem::exists (dir.file ("escape")));
  EXPECT_FALSE (std::filesystem::exists (dir.file ("other")));
  EXPECT_TRUE (log.messages ().empty ());

  // A file that appears under a new palette's name before its first write
  // is not replaced.
  Palette *late = new Palette;
  // The order matters: the file name is chosen while it is still free, and the other file appears
  // before the save. With new_file set, the writer must refuse to replace what it finds.
  late->name = "Late";
  late->filename = palette_user_filename ("Late");
  late->new_file = true;
  late->dirty = TRUE;
  palette_list_add (late, palette_list_position ("Late"));
  dir.write ("pal/Late", "someone else's\n");
  palette_save_changed ();
  EXPECT_EQ (vesk_test::read_file (dir.file ("pal/Late")), "someone else's\n");
  EXPECT_TRUE (log.contains ("can't save palette"));

  SettingOverride unset (&palette_path, nullptr);
  // Without a search path there is no folder to write to, so the palette exists in memory with an
  // empty file name.
  EXPECT_EQ (palette_create ("Nowhere", nullptr)->filename, "");
}

TEST_F (PaletteTest, CurrentColoursSetSwapAndReset)
{
  palette_set_default_colors ();
  guchar r, g, b;
  palette_get_foreground (&r, &g, &b);
  EXPECT_EQ (std::make_tuple (r, g, b), std::make_tuple (0, 0, 0));
  palette_get_background (&r, &g, &b);
  EXPECT_EQ (std::make_tuple (r, g, b), std::make_tuple (255, 255, 255));

  palette_set_foreground (255, 0, 0);
  palette_set_background (0, 0, 255);
  // The colours set just before differ from each other and from the defaults, so a swap that
  // copied one over the other would show.
  palette_swap_colors ();
  palette_get_foreground (&r, &g, &b);
  EXPECT_EQ (std::make_tuple (r, g, b), std::make_tuple (0, 0, 255));
  palette_get_background (&r, &g, &b);
  EXPECT_EQ (std::make_tuple (r, g, b), std::make_tuple (255, 0, 0));

  palette_set_default_colors ();
  EXPECT_EQ (std::make_tuple (fg_color[0], fg_color[1], fg_color[2]), std::make_tuple (0, 0, 0));
  EXPECT_EQ (std::make_tuple (bg_color[0], bg_color[1], bg_color[2]),
             std::make_tuple (255, 255, 255));
}

TEST_F (PaletteTest, DisplayPixelsFollowTheColoursOnlyWithAnInterface)
{
  // Leaves before any global is changed, so there is nothing to restore on this way out.
  if (!gdk_init_check (nullptr, nullptr))
    GTEST_SKIP () << "no X display";
  gboolean saved = run_without_interface;

  run_without_interface = FALSE;
  palette_set_foreground (255, 128, 1);
  palette_set_background (1, 2, 3);
  EXPECT_EQ (fg_display_pixel, get_color_pixel (255, 128, 1));
  EXPECT_EQ (bg_display_pixel, get_color_pixel (1, 2, 3));
  EXPECT_NE (fg_display_pixel, bg_display_pixel);

  run_without_interface = TRUE;
  // Both pixels are kept before the swap. Without an interface the colours trade places, so the
  // red parts become 1 and 255, while the pixels must stay as they were.
  gulong fg_pixel = fg_display_pixel, bg_pixel = bg_display_pixel;
  palette_swap_colors ();
  EXPECT_EQ (fg_color[0], 1);
  EXPECT_EQ (bg_color[0], 255);
  EXPECT_EQ (fg_display_pixel, fg_pixel);
  EXPECT_EQ (bg_display_pixel, bg_pixel);

  // The checks above are EXPECT, which carry on after a failure, so this restore is reached either
  // way.
  run_without_interface = saved;
  palette_set_default_colors ();
}
