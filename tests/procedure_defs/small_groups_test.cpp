// The guide, undo, unit, resource-file, display and convert procedures.

#include "procedure_test_support.h"

#include "config/settings.h"
#include "config/veskunit.h"
#include "model/convert.h"
#include "model/guides.h"
#include "model/undo.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <string>
#include <vector>

using namespace procedure_test;

namespace {

// Helpers that go through the procedures themselves rather than the model, so that the tests see
// guides just as a caller would.
class SmallGroups : public ProcedureTest
{
protected:
  // Returns the new guide's ID, or -1 when the procedure refuses. Real IDs are above 0, so the two
  // cannot be confused.
  int add_guide (VeskImage *img, const char *name, int position)
  {
    Result result (name, { arg_image (id (img)), arg_int (position) });
    return result.ok () ? result.i (1) : -1;
  }

  // Collects guide IDs the way a caller would: 0 asks for the first, each answer is passed back to
  // get the next, and an answer of 0 ends the walk.
  std::vector<int> walk (VeskImage *img)
  {
    std::vector<int> ids;
    int guide = 0;
    // The limit keeps a chain of guides that loops back on itself from hanging the test; it would
    // return 100 IDs and fail the comparison instead.
    for (int steps = 0; steps < 100; steps++)
      {
        Result next ("vesk_image_find_next_guide", { arg_image (id (img)), arg_int (guide) });
        EXPECT_TRUE (next.ok ());
        // EXPECT does not leave the function, so a failed call has to end the loop here.
        if (!next.ok () || next.i (1) == 0)
          break;
        guide = next.i (1);
        ids.push_back (guide);
      }
    return ids;
  }
};

TEST_F (SmallGroups, GuidesLieStrictlyInsideTheImage)
{
  VeskImage *img = image (40, 30, RGB);
  // In an image 40 wide and 30 high, a horizontal guide may lie from 1 to 29. The two edges, 0 and
  // 30, are refused.
  EXPECT_EQ (add_guide (img, "vesk_image_add_hguide", 0), -1);
  EXPECT_EQ (add_guide (img, "vesk_image_add_hguide", 30), -1);
  EXPECT_EQ (add_guide (img, "vesk_image_add_vguide", 40), -1);
  // Read from the model directly, to show that the refused calls left no guide behind.
  EXPECT_EQ (img->guides, nullptr);

  // The accepted guides sit one pixel inside the limits, right next to the positions just refused.
  int top = add_guide (img, "vesk_image_add_hguide", 1);
  int bottom = add_guide (img, "vesk_image_add_hguide", 29);
  int right = add_guide (img, "vesk_image_add_vguide", 39);
  ASSERT_GT (top, 0);
  ASSERT_GT (bottom, 0);
  ASSERT_GT (right, 0);

  Result orientation ("vesk_image_get_guide_orientation", { arg_image (id (img)), arg_int (top) });
  // 0 stands for horizontal and 1 for vertical.
  EXPECT_EQ (orientation.i (1), 0);
  Result vertical ("vesk_image_get_guide_orientation", { arg_image (id (img)), arg_int (right) });
  EXPECT_EQ (vertical.i (1), 1);
  Result position ("vesk_image_get_guide_position", { arg_image (id (img)), arg_int (bottom) });
  EXPECT_EQ (position.i (1), 29);

  // Newest first, each once, then 0.
  EXPECT_EQ (walk (img), (std::vector<int> { right, bottom, top }));
}

TEST_F (SmallGroups, DeletedGuidesComeBackWithUndo)
{
  VeskImage *img = image (40, 30, RGB);
  Result empty ("vesk_image_find_next_guide", { arg_image (id (img)), arg_int (12345) });
  ASSERT_TRUE (empty.ok ());      // no guides at all: 0 at once
  EXPECT_EQ (empty.i (1), 0);

  int a = add_guide (img, "vesk_image_add_hguide", 10);
  int b = add_guide (img, "vesk_image_add_vguide", 20);
  ASSERT_TRUE (Result ("vesk_image_delete_guide", { arg_image (id (img)), arg_int (a) }).ok ());
  // A deleted guide can still be brought back by undo, yet until then its ID must count as unknown
  // to the delete, position and find procedures alike.
  EXPECT_FALSE (Result ("vesk_image_delete_guide", { arg_image (id (img)), arg_int (a) }).ok ());
  EXPECT_FALSE (Result ("vesk_image_get_guide_position", { arg_image (id (img)), arg_int (a) }).ok ());
  // The unknown ID fails here although it succeeded at the top of the test, because the image now
  // has another guide to search through.
  EXPECT_FALSE (Result ("vesk_image_find_next_guide", { arg_image (id (img)), arg_int (a) }).ok ());
  EXPECT_EQ (walk (img), (std::vector<int> { b }));

  // The deletion is the latest step, so one undo restores the guide with both its old ID and its
  // old position.
  ASSERT_TRUE (undo_pop (img));
  Result position ("vesk_image_get_guide_position", { arg_image (id (img)), arg_int (a) });
  ASSERT_TRUE (position.ok ());
  EXPECT_EQ (position.i (1), 10);
}

TEST_F (SmallGroups, UndoGroupMakesOneStep)
{
  VeskImage *img = image (40, 30, RGB);
  int a = add_guide (img, "vesk_image_add_hguide", 5);
  int b = add_guide (img, "vesk_image_add_hguide", 6);
  ASSERT_TRUE (Result ("vesk_undo_push_group_start", { arg_image (id (img)) }).ok ());
  // The results of both deletions are dropped here; the empty walk below shows that they worked.
  Result ("vesk_image_delete_guide", { arg_image (id (img)), arg_int (a) });
  Result ("vesk_image_delete_guide", { arg_image (id (img)), arg_int (b) });
  ASSERT_TRUE (Result ("vesk_undo_push_group_end", { arg_image (id (img)) }).ok ());
  // Start and end must balance: a count above 0 would mean that the group is still open.
  EXPECT_EQ (img->group_count, 0);
  EXPECT_TRUE (walk (img).empty ());

  ASSERT_TRUE (undo_pop (img));
  // Two deletions come back with a single undo, which is the point of the group.
  EXPECT_EQ (walk (img).size (), 2u);
  // A null name means that nothing is left to undo.
  EXPECT_STREQ (undo_get_undo_name (img), nullptr);
}

TEST_F (SmallGroups, UnitsAreCheckedAgainstTheDatabase)
{
  Result count ("vesk_unit_get_number_of_units", {});
  ASSERT_TRUE (count.ok ());
  EXPECT_EQ (count.i (1), vesk_unit_get_number_of_units ());

  Result inch ("vesk_unit_get_abbreviation", { arg_int (1) });
  ASSERT_TRUE (inch.ok ());
  EXPECT_STREQ (inch.s (1), vesk_unit_get_abbreviation (1));
  Result factor ("vesk_unit_get_factor", { arg_int (1) });
  // Factors are relative to the inch, which is unit 1, so its own is exactly 1.
  EXPECT_EQ (factor.f (1), 1.0);
  // Percent is a unit of the database but not of these procedures.
  EXPECT_FALSE (Result ("vesk_unit_get_symbol", { arg_int (65536) }).ok ());

  Result made ("vesk_unit_new", { arg_string ("furlong"), arg_float (0.005), arg_int (3),
                                  arg_string ("fur"), arg_string ("fur"), arg_string ("furlong"),
                                  arg_string ("furlongs") });
  ASSERT_TRUE (made.ok ());
  int unit = made.i (1);
  // Units are numbered from 0, so a new one gets the number that was the count before it was
  // added.
  EXPECT_EQ (unit, count.i (1));
  Result plural ("vesk_unit_get_plural", { arg_int (unit) });
  EXPECT_STREQ (plural.s (1), "furlongs");
  Result flag ("vesk_unit_get_deletion_flag", { arg_int (unit) });
  // A new unit starts out marked for deletion; the next call clears that mark.
  EXPECT_EQ (flag.i (1), 1);
  ASSERT_TRUE (Result ("vesk_unit_set_deletion_flag", { arg_int (unit), arg_int (0) }).ok ());
  EXPECT_FALSE (vesk_unit_get_deletion_flag (unit));

  // A built-in unit: the procedure succeeds, the database refuses.
  {
    // Catches what the database logs when it refuses, so that it does not reach the test's output.
    vesk_test::LogCapture log;
    EXPECT_TRUE (Result ("vesk_unit_set_deletion_flag", { arg_int (1), arg_int (1) }).ok ());
  }
  EXPECT_FALSE (vesk_unit_get_deletion_flag (1));
  // Units are shared by the whole process, so the furlong has to go or later tests would count one
  // unit too many.
  vesk_unit_free_user_units ();
}

TEST_F (SmallGroups, ResourceEntriesSetThenQueried)
{
  // The first rewrite of the personal file starts from the system one.
  std::string system_rc = std::string (g_getenv ("VESK_DATADIR")) + "/veskrc";
  // Written only when missing, so an existing file is kept. The length -1 tells GLib to measure
  // the text itself.
  if (!g_file_test (system_rc.c_str (), G_FILE_TEST_EXISTS))
    g_file_set_contents (system_rc.c_str (), "# system resource file\n", -1, nullptr);

  // The value contains quotes on purpose. They must be escaped in the file, which is checked
  // further down, and come back unescaped from the query.
  ASSERT_TRUE (Result ("vesk_veskrc_set", { arg_string ("my-plugin-setting"),
                                            arg_string ("a \"quoted\" value") }).ok ());
  Result query ("vesk_veskrc_query", { arg_string ("my-plugin-setting") });
  ASSERT_TRUE (query.ok ());
  EXPECT_STREQ (query.s (1), "a \"quoted\" value");

  // Known settings answer their current value as text.
  Result known ("vesk_veskrc_query", { arg_string ("undo-levels") });
  ASSERT_TRUE (known.ok ());
  EXPECT_EQ (std::string (known.s (1)), std::to_string (levels_of_undo));

  // A token that would not read back as one symbol could add statements.
  for (const char *token : { "", "a b", "x\") (plug-in-path \"evil", "t(", "line\nbreak", "#c" })
    {
      // The tokens contain line breaks, quotes and nothing at all, so the trace is needed to tell
      // which one failed.
      SCOPED_TRACE (token);
      EXPECT_FALSE (Result ("vesk_veskrc_set", { arg_string (token), arg_string ("v") }).ok ());
    }
  // Where programs and modules come from is not a procedure's to say.
  for (const char *token : { "plug-in-path", "module-path", "module-load-inhibit", "Module-Path" })
    {
      // "Module-Path" is in the list to show that a change of case does not get round the refusal.
      SCOPED_TRACE (token);
      vesk_test::LogCapture log;
      EXPECT_FALSE (Result ("vesk_veskrc_set", { arg_string (token), arg_string ("/tmp") }).ok ());
      // The message repeats the token in the caller's own spelling.
      EXPECT_TRUE (log.contains (std::string ("\"") + token + "\" says where code is loaded from"));
    }
  // Read after all the refused calls, so that one file shows both what was written and what was
  // kept out.
  std::string rc = vesk_test::read_file (std::string (g_getenv ("VESK_DIRECTORY")) + "/veskrc");
  EXPECT_NE (rc.find ("(my-plugin-setting \"a \\\"quoted\\\" value\")"), std::string::npos) << rc;
  EXPECT_EQ (rc.find ("plug-in-path"), std::string::npos) << rc;
  // The first letter is left out so that "module-" and "Module-" are both found.
  EXPECT_EQ (rc.find ("odule-"), std::string::npos) << rc;

  Result resolution ("vesk_get_monitor_resolution", {});
  ASSERT_TRUE (resolution.ok ());
  EXPECT_EQ (resolution.f (1), monitor_xres);
  EXPECT_EQ (resolution.f (2), monitor_yres);
}

TEST_F (SmallGroups, DisplaysNeedAnInterfaceAndALayer)
{
  VeskImage *img = image (10, 10, RGB);
  // The image has no layer yet, so this call and the one after add_layer fail for different
  // reasons.
  EXPECT_FALSE (Result ("vesk_display_new", { arg_image (id (img)) }).ok ());
  add_layer (img, 10, 10, RGB_IMAGE);
  // No image window can open without an interface; the image stays.
  EXPECT_FALSE (Result ("vesk_display_new", { arg_image (id (img)) }).ok ());
  // Looking the ID up again shows that the failed display did not take the image down with it.
  EXPECT_EQ (pdb_id_to_image (id (img)), G_OBJECT (img));
  EXPECT_TRUE (Result ("vesk_displays_flush", {}).ok ());
}

// The steps share one image and depend on their order: each conversion starts from the type that
// the one before it left. Converting to the type the image already has is refused.
TEST_F (SmallGroups, ConversionsChangeTheBaseType)
{
  VeskImage *img = image (8, 8, RGB);
  add_layer (img, 8, 8, RGB_IMAGE);
  ASSERT_TRUE (Result ("vesk_convert_grayscale", { arg_image (id (img)) }).ok ());
  EXPECT_EQ (img->base_type, GRAY);
  EXPECT_FALSE (Result ("vesk_convert_grayscale", { arg_image (id (img)) }).ok ());

  ASSERT_TRUE (Result ("vesk_convert_indexed",
                       { arg_image (id (img)), arg_int (1), arg_int (MAKE_PALETTE), arg_int (4),
                         arg_int (0), arg_int (1), arg_string ("") }).ok ());
  EXPECT_EQ (img->base_type, INDEXED);
  // 4 is the most colours that may come out, not a promise, so only a lower limit is checked.
  EXPECT_GE (img->num_cols, 1);
  // The palette kind differs from the first conversion, but the image is already indexed, and that
  // alone is reason to refuse.
  EXPECT_FALSE (Result ("vesk_convert_indexed",
                        { arg_image (id (img)), arg_int (0), arg_int (WEB_PALETTE), arg_int (4),
                          arg_int (0), arg_int (0), arg_string ("") }).ok ());

  ASSERT_TRUE (Result ("vesk_convert_rgb", { arg_image (id (img)) }).ok ());
  EXPECT_EQ (img->base_type, RGB);
}

TEST_F (SmallGroups, CustomPaletteIsFoundByItsExactName)
{
  Palette *palette = new Palette;
  palette->name = "Two Greys";
  palette_add_entry (palette, "dark", 20, 20, 20);
  palette_add_entry (palette, "light", 220, 220, 220);
  // The list takes the palette over; palette_free_palettes releases it at the end.
  palette_list_add (palette, 0);

  VeskImage *img = image (8, 8, RGB);
  add_layer (img, 8, 8, RGB_IMAGE);
  // The name differs only in case and is not found. The image has to stay RGB for the second
  // attempt to succeed.
  EXPECT_FALSE (Result ("vesk_convert_indexed",
                        { arg_image (id (img)), arg_int (0), arg_int (CUSTOM_PALETTE), arg_int (0),
                          arg_int (0), arg_int (0), arg_string ("two greys") }).ok ());
  // The colour count of 0 is accepted with a custom palette, which brings its own number of
  // colours, while a generated palette refuses it.
  ASSERT_TRUE (Result ("vesk_convert_indexed",
                       { arg_image (id (img)), arg_int (0), arg_int (CUSTOM_PALETTE), arg_int (0),
                         arg_int (0), arg_int (0), arg_string ("Two Greys") }).ok ());
  EXPECT_EQ (img->base_type, INDEXED);
  EXPECT_EQ (convert_custom_palette, palette);
  // One colour for each entry added above.
  EXPECT_EQ (img->num_cols, 2);
  palette_free_palettes ();
  // The conversion left this global pointing at the palette that has just been freed, so it is
  // cleared before another test can follow it.
  convert_custom_palette = nullptr;
}

} // namespace
