// The brush list: unique names and sorted places, loading from the brush
// folders in order with duplicate names, the default and the active brush,
// and generated brushes written back when the list is emptied.

#include "brush_test_support.h"

#include <unistd.h>

using brush_test::BrushRecord;
using brush_test::BrushTest;
using brush_test::discard;
using brush_test::pipe_file;
using brush_test::pixmap_cell;
using resource_test::SettingOverride;

namespace {

// Only the name and a one-byte mask are set; the other fields keep the defaults of BrushRecord.
// Tests that need several files with the same brush name get them by calling this again.
std::string kbr (const std::string &name)
{
  BrushRecord r;
  r.name = name;
  r.mask = "\x80";
  return brush_record (r);
}

// The brush comes back with a floating reference, so the list it is added to becomes its owner and
// callers need no unref. A caller that wants to keep the brush past the list has to sink or take a
// reference first.
VeskBrush *plain_brush (const char *name)
{
  VeskBrush *brush = VESK_BRUSH (g_object_new (VESK_TYPE_BRUSH, nullptr));
  brush->name = g_strdup (name);
  return brush;
}

// The names come out in list order, so comparing the result checks the places as well as the
// members. Each member needs a non-null name, because a std::string is built from it.
std::vector<std::string> names (VeskBrushList *list)
{
  std::vector<std::string> out;
  for (GSList *l = VESK_LIST (list)->list; l; l = l->next)
    out.push_back (VESK_BRUSH (l->data)->name);
  return out;
}

class BrushListTest : public BrushTest
{
protected:
  // Written by a weak-reference callback. It is a field and not a local, so the address given to
  // the callback outlives the test body if the brush does.
  bool a_gone_ = false;
};

} // namespace

TEST_F (BrushListTest, NamesAreMadeUnique)
{
  struct Case
  {
    std::vector<const char *> present;
    const char *added;
    const char *becomes;
  };
  // A suffix counts as a number only when it is "#" and digits to the end, without a leading zero.
  // "Round#0", "Round#007" and "Round#3x" are therefore whole names and gain "#2". Counting goes
  // up from the name's own number to the first free one: with 2, 3 and 5 present, "Round#2"
  // becomes "Round#4". The number may pass the range of int, but one of twenty nines is treated as
  // plain text.
  const Case cases[] = {
    { { "Round" }, "Round", "Round#2" },
    { { "Round", "Round#2" }, "Round", "Round#3" },
    { { "Round#2" }, "Round#2", "Round#3" },
    { { "Round#2", "Round#3", "Round#5" }, "Round#2", "Round#4" },
    { { "Round#3x" }, "Round#3x", "Round#3x#2" },
    { { "Round#0" }, "Round#0", "Round#0#2" },
    { { "Round#007" }, "Round#007", "Round#007#2" },
    { { "#4" }, "#4", "#5" },
    { { "Round#" }, "Round#", "Round##2" },
    { { "Round#2147483647" }, "Round#2147483647", "Round#2147483648" },
    { { "Round#99999999999999999999" }, "Round#99999999999999999999",
      "Round#99999999999999999999#2" },
    { { "round" }, "Round", "Round" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.added);
      // The new list is floating too. Sinking it makes the test its owner, so the unref at the end
      // of the loop frees the list before the next case.
      VeskBrushList *list = VESK_BRUSH_LIST (g_object_ref_sink (vesk_brush_list_new ()));
      for (const char *name : c.present)
        vesk_brush_list_add (list, plain_brush (name));
      // The list renames the object itself, so this pointer is enough to read the new name. It is
      // valid until the list is released.
      VeskBrush *brush = plain_brush (c.added);
      vesk_brush_list_add (list, brush);
      EXPECT_STREQ (brush->name, c.becomes);
      EXPECT_EQ (vesk_brush_list_length (list), int (c.present.size ()) + 1);
      g_object_unref (list);
    }
}

TEST_F (BrushListTest, SortedPlacesRenamesAndLookups)
{
  VeskBrushList *list = VESK_BRUSH_LIST (g_object_ref_sink (vesk_brush_list_new ()));
  int added = 0, removed = 0;
  // The swapped connection passes the counter as the first argument, and the handler ignores the
  // rest. The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can
  // cast. The counters must live as long as the list.
  g_signal_connect_swapped (list, "add", G_CALLBACK (+[] (int *n) { ++*n; }), &added);
  g_signal_connect_swapped (list, "remove", G_CALLBACK (+[] (int *n) { ++*n; }), &removed);
  for (const char *name : { "Pine", "Ash", "Oak", "elm", "Birch" })
    vesk_brush_list_add (list, plain_brush (name));
  // Order goes by character code, so capitals come before small letters and "elm" lands after
  // "Pine".
  EXPECT_EQ (names (list), (std::vector<std::string>{ "Ash", "Birch", "Oak", "Pine", "elm" }));
  EXPECT_EQ (added, 5);

  VeskBrush *oak = vesk_brush_list_get_brush (list, "Oak");
  ASSERT_NE (oak, nullptr);
  EXPECT_EQ (vesk_brush_list_get_brush (list, "oak"), nullptr) << "case counts";
  EXPECT_EQ (vesk_brush_list_get_brush (nullptr, "Oak"), nullptr);
  EXPECT_EQ (vesk_brush_list_get_brush_index (list, oak), 2);
  EXPECT_EQ (vesk_brush_list_get_brush_by_index (list, 2), oak);
  EXPECT_EQ (vesk_brush_list_get_brush_by_index (list, 5), nullptr);
  EXPECT_EQ (vesk_brush_list_get_brush_by_index (list, -1), nullptr);

  // A new name no member has: the brush keeps its place.
  vesk_brush_set_name (oak, "Zelkova");
  // The list is thus not sorted at every moment: "Zelkova" stays at index 2, ahead of "Pine".
  EXPECT_EQ (names (list), (std::vector<std::string>{ "Ash", "Birch", "Zelkova", "Pine", "elm" }));
  // Another member's name: the next free suffix, and the sorted place.
  vesk_brush_set_name (oak, "Ash");
  EXPECT_EQ (names (list), (std::vector<std::string>{ "Ash", "Ash#2", "Birch", "Pine", "elm" }));
  EXPECT_EQ (vesk_brush_list_length (list), 5);

  // A brush the list let go of is no longer renamed by it.
  g_object_ref (oak);
  // Removal drops the list's reference; the one taken just before keeps oak alive for the checks
  // that follow.
  vesk_brush_list_remove (list, oak);
  EXPECT_EQ (removed, 2) << "one for the move, one for the removal";
  EXPECT_EQ (vesk_brush_list_length (list), 4);
  // "Pine" is still a member, so a rename handler left connected would turn this into "Pine#2".
  vesk_brush_set_name (oak, "Pine");
  EXPECT_STREQ (oak->name, "Pine");
  EXPECT_EQ (G_OBJECT (oak)->ref_count, 1u);
  g_object_unref (oak);

  VeskBrush *held = plain_brush ("Held");
  g_object_ref_sink (held);
  vesk_brush_list_add (list, held);
  EXPECT_EQ (G_OBJECT (held)->ref_count, 2u) << "the list holds one reference of its own";
  g_object_unref (list);
  // Releasing the list gives back its reference on each brush it still holds, which leaves only
  // the test's own.
  EXPECT_EQ (G_OBJECT (held)->ref_count, 1u);
  g_object_unref (held);
}

TEST_F (BrushListTest, LoadingFromTheBrushFolders)
{
  const std::string first = folder ("first"), second = folder ("second");
  dir.write ("first/star.kbr", kbr ("Star"));
  dir.write ("first/soft.vbr", "VESK-VBR\n1.0\nSoft\n20\n3\n0.5\n1\n0\n");
  dir.write ("first/dot.kpb", pixmap_cell ("Dot", 1, 1, 9));
  dir.write ("first/pipe.kih", pipe_file ("Pipe", "2", 2));
  // This is a valid brush, so only its ending can keep it out of the list.
  dir.write ("first/upper.KBR", kbr ("Upper"));
  dir.write ("first/notes.txt", "not a brush");
  dir.write ("first/x", "");
  dir.write ("second/star.kbr", kbr ("Star"));
  // One broken file for each of the four readers. Each must leave a warning and must not stop the
  // good brush in the same folder from loading.
  dir.write ("second/bad.kbr", "VESK");
  dir.write ("second/bad.vbr", "nope\n");
  dir.write ("second/bad.kpb", "");
  dir.write ("second/bad.kih", "");

  // The missing folder stands between the two real ones, to show that reading goes on past it.
  SettingOverride path (&brush_path, first + ";" + dir.file ("missing") + ";" + second);
  brushes_init (FALSE);
  EXPECT_EQ (names (brush_list),
             (std::vector<std::string>{ "Dot", "Pipe", "Soft", "Star", "Star#2" }));
  EXPECT_STREQ (vesk_brush_list_get_brush (brush_list, "Star")->filename,
                (first + "/star.kbr").c_str ())
    << "the first folder is read first";
  EXPECT_TRUE (VESK_IS_BRUSH_GENERATED (vesk_brush_list_get_brush (brush_list, "Soft")));
  EXPECT_TRUE (VESK_IS_BRUSH_PIPE (vesk_brush_list_get_brush (brush_list, "Dot")));

  std::vector<std::string> warnings = log.messages ();
  std::sort (warnings.begin (), warnings.end ());
  const std::vector<std::string> expected = {
    "Warning: failed to load brush \"" + second + "/bad.kbr\"",
    "Warning: failed to load brush \"" + second + "/bad.vbr\"",
    "Warning: failed to load pixmap brush \"" + second + "/bad.kpb\"",
    "Warning: failed to load pixmap pipe \"" + second + "/bad.kih\"",
  };
  // Only the presence of these lines is required, because the readers may log messages of their
  // own as well.
  for (const std::string &w : expected)
    EXPECT_NE (std::find (warnings.begin (), warnings.end (), w), warnings.end ()) << w;
  for (const std::string &w : warnings)
    EXPECT_EQ (w.find ("upper"), std::string::npos) << "upper-case endings are ignored: " << w;

  // A third file of the same name, on a refresh.
  dir.write ("second/star2.kbr", kbr ("Star"));
  // A refresh empties the list before reading, so the length is 5 + 1 and not 5 + 6. Which file of
  // the second folder gets "Star#3" depends on the directory order, so only the name is looked up.
  brushes_init (FALSE);
  EXPECT_EQ (vesk_brush_list_length (brush_list), 6);
  EXPECT_NE (vesk_brush_list_get_brush (brush_list, "Star#3"), nullptr);

  // Nobody chose a brush: the first by name.
  EXPECT_FALSE (default_brush_made);
  EXPECT_EQ (get_active_brush (), vesk_brush_list_get_brush (brush_list, "Dot"));
}

TEST_F (BrushListTest, TheDefaultBrushAndTheActiveBrush)
{
  {
    // With no path set at all there are no folders to read, and a default brush is made that stays
    // outside the list.
    SettingOverride path (&brush_path, nullptr);
    brushes_init (FALSE);
  }
  EXPECT_EQ (vesk_brush_list_length (brush_list), 0);
  ASSERT_TRUE (default_brush_made);
  VeskBrush *brush = get_active_brush ();
  ASSERT_NE (brush, nullptr);
  EXPECT_FALSE (default_brush_made) << "the first look clears it";
  ASSERT_TRUE (VESK_IS_BRUSH_GENERATED (brush));
  EXPECT_STREQ (brush->name, "Untitled");
  EXPECT_EQ (VESK_BRUSH_GENERATED (brush)->radius, 5.0f);
  EXPECT_EQ (VESK_BRUSH_GENERATED (brush)->hardness, 0.5f);
  EXPECT_EQ (G_OBJECT (brush)->ref_count, 1u) << "held by the active brush alone";

  // The folders are skipped when asked; the active brush outlives a
  // refresh that removes it.
  SettingOverride path (&brush_path, folder ("brushes"));
  dir.write ("brushes/a.kbr", kbr ("A"));
  brushes_init (TRUE);
  EXPECT_EQ (vesk_brush_list_length (brush_list), 0);
  brushes_init (FALSE);
  VeskBrush *a = vesk_brush_list_get_brush (brush_list, "A");
  ASSERT_NE (a, nullptr);
  select_brush (a);
  // A weak reference reports the end of the brush without keeping it alive.
  g_object_weak_ref (
    G_OBJECT (a), +[] (gpointer data, GObject *) { *static_cast<bool *> (data) = true; }, &a_gone_);
  // The refresh builds a new object for "A". The old one is off the list, hence index -1, and
  // lives on only through the reference of the active brush.
  brushes_init (FALSE);
  EXPECT_FALSE (a_gone_);
  EXPECT_EQ (active_brush, a);
  EXPECT_EQ (vesk_brush_list_get_brush_index (brush_list, a), -1);
  // Selecting the new "A" gives up the last reference to the old one, so the pointer a must not be
  // used after this line.
  select_brush (vesk_brush_list_get_brush (brush_list, "A"));
  EXPECT_TRUE (a_gone_);
}

TEST_F (BrushListTest, NoBrushAtAll)
{
  // A path that is set but leads to no brushes is not the same as an unset path: no default is
  // made, and callers of get_active_brush can receive null.
  SettingOverride path (&brush_path, folder ("empty"));
  brushes_init (FALSE);
  EXPECT_EQ (get_active_brush (), nullptr);
}

TEST_F (BrushListTest, AMissingDefaultBrushEndsTheProgram)
{
  // In this style the child process runs the test program afresh up to the statement, instead of
  // going on from a plain fork.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  // Only the exit code of the whole block is checked, not which call exits; the empty pattern
  // accepts any error output.
  EXPECT_EXIT (
    {
      brushes_init (TRUE);
      select_brush (nullptr);
      get_active_brush ();
    },
    testing::ExitedWithCode (1), "");
}

TEST_F (BrushListTest, EmptyingTheListWritesGeneratedBrushesBack)
{
  const std::string personal = folder ("personal"), shared = folder ("shared");
  SettingOverride path (&brush_path, personal + ";" + shared);
  SettingOverride vbr (&brush_vbr_path, personal);
  // Version 1.5 and several numbers on one line differ from the written form, so the comparison
  // below can tell a rewritten file from an untouched one.
  const std::string hand_written = "VESK-VBR\n1.5\nMine\n  30 4 0.5 1 0\n";
  dir.write ("personal/mine.vbr", hand_written);
  dir.write ("shared/theirs.vbr", "VESK-VBR\n1.0\nTheirs\n20\n2\n0\n1\n0\n");
  dir.write ("shared/edited.vbr", "VESK-VBR\n1.0\nEdited\n20\n2\n0\n1\n0\n");
  brushes_init (FALSE);
  ASSERT_EQ (vesk_brush_list_length (brush_list), 3);
  vesk_brush_list_add (brush_list, vesk_brush_generated_new (2, 0, 0, 1));
  vesk_brush_generated_set_radius (
    VESK_BRUSH_GENERATED (vesk_brush_list_get_brush (brush_list, "Edited")), 6);

  // The old list is emptied first, which writes the files, and the folders are read after that.
  // The new list therefore contains what was just saved.
  brushes_init (FALSE);
  EXPECT_EQ (vesk_test::read_file (personal + "/mine.vbr"),
             "VESK-VBR\n1.0\nMine\n30.000000\n4.000000\n0.500000\n1.000000\n0.000000\n")
    << "its own file, in the written form";
  EXPECT_EQ (vesk_test::read_file (personal + "/Untitled.vbr"),
             "VESK-VBR\n1.0\nUntitled\n20.000000\n2.000000\n0.000000\n1.000000\n0.000000\n")
    << "a brush without a file goes to the personal folder";
  EXPECT_NE (vesk_test::read_file (personal + "/Edited.vbr").find ("\n6.000000\n"),
             std::string::npos)
    << "a changed brush of another folder goes to a file of the personal folder";
  EXPECT_EQ (vesk_test::read_file (shared + "/edited.vbr"),
             "VESK-VBR\n1.0\nEdited\n20\n2\n0\n1\n0\n");
  EXPECT_EQ (access ((personal + "/Theirs.vbr").c_str (), F_OK), -1) << "unchanged: not copied";
  // Mine, Untitled and Edited come from the personal folder, Theirs and the old Edited from the
  // shared one.
  EXPECT_EQ (vesk_brush_list_length (brush_list), 5)
    << "the re-read list holds the written brushes";
  // The personal folder is read first, so the changed brush keeps "Edited" and the shared file
  // gets the suffix.
  EXPECT_NE (vesk_brush_list_get_brush (brush_list, "Edited#2"), nullptr);
}
