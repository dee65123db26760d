// Registration of the procedure groups and the invoker conventions every
// group shares.

#include "procedure_test_support.h"

#include "model/convert.h"
#include "config/veskunit.h"
#include "support/test_support.h"

#include "procedure_defs/brush_ui_cmds.h"
#include "procedure_defs/brushes_cmds.h"
#include "procedure_defs/channel_cmds.h"
#include "procedure_defs/channel_ops_cmds.h"
#include "procedure_defs/color_cmds.h"
#include "procedure_defs/convert_cmds.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/edit_cmds.h"
#include "procedure_defs/fileops_cmds.h"
#include "procedure_defs/floating_sel_cmds.h"
#include "procedure_defs/gradient_ui_cmds.h"
#include "procedure_defs/gradients_cmds.h"
#include "procedure_defs/guide_cmds.h"
#include "procedure_defs/image_cmds.h"
#include "procedure_defs/image_mask_cmds.h"
#include "procedure_defs/interface_cmds.h"
#include "procedure_defs/layer_cmds.h"
#include "procedure_defs/misc_cmds.h"
#include "procedure_defs/palette_cmds.h"
#include "procedure_defs/parasite_cmds.h"
#include "procedure_defs/paths_cmds.h"
#include "procedure_defs/pattern_ui_cmds.h"
#include "procedure_defs/patterns_cmds.h"
#include "procedure_defs/plug_in_cmds.h"
#include "procedure_defs/procedural_db_cmds.h"
#include "procedure_defs/tools_paint_cmds.h"
#include "procedure_defs/tools_region_cmds.h"
#include "procedure_defs/text_tool_cmds.h"
#include "procedure_defs/undo_cmds.h"
#include "procedure_defs/tools_rect_cmds.h"
#include "procedure_defs/tools_transform_cmds.h"
#include "procedure_defs/unit_cmds.h"
#include "procedure_defs/vdisplay_cmds.h"
#include "procedure_defs/veskrc_cmds.h"

using namespace procedure_test;

namespace {

// Callback for procedural_db_foreach, which hands over a list of records for a name rather than a
// single record. Adding the length of the list instead of 1 makes a second record under an
// existing name show up in the total.
void count_records (const char *, GList *records, gpointer data)
{
  *static_cast<int *> (data) += static_cast<int> (g_list_length (records));
}

int registered_records ()
{
  // The callback only ever adds to this, so it has to start at zero for each count.
  int count = 0;
  procedural_db_foreach (count_records, &count);
  return count;
}

// Second callback for procedural_db_foreach, checking what each registered record declares. Most
// checks are EXPECT, so one run reports several faults of a record. The two ASSERT lines return
// from this callback only: the rest of that list is skipped, while the walk over the database is
// not stopped from here.
void check_record (const char *, GList *records, gpointer)
{
  for (GList *l = records; l; l = l->next)
    {
      const ProcRecord *record = static_cast<const ProcRecord *> (l->data);
      // Puts the procedure's name into each failure reported below, since the checks themselves
      // only print field values.
      SCOPED_TRACE (record->name);
      EXPECT_EQ (record->proc_type, INTERNAL);
      // The pointer is tested before it is read, so a null text fails the check instead of
      // crashing the run. An empty text fails as well.
      for (const char *text : { record->blurb, record->help, record->author, record->copyright,
                                record->date })
        EXPECT_TRUE (text && *text);
      EXPECT_NE (record->exec_method.internal.marshal_func, nullptr);
      for (int i = 0; i < record->num_args; i++)
        {
          // Only null is refused here, so an empty name or description would pass, unlike the
          // texts above.
          EXPECT_TRUE (record->args[i].name && record->args[i].description);
          // An array follows the cell of its count.
          if (record->args[i].arg_type >= PDB_INT32ARRAY
              && record->args[i].arg_type <= PDB_STRINGARRAY)
            {
              // An array in the first place has no cell before it, and this has to stop the
              // callback before args[-1] is read. In vesk_image_set_cmap, for example, the bytes
              // are args[2] and their count is args[1].
              ASSERT_GT (i, 0);
              EXPECT_EQ (record->args[i - 1].arg_type, PDB_INT32);
            }
        }
      // Return values keep the same rule as arguments, because a caller needs the length before it
      // can walk an array. The range test relies on the array types lying together in the
      // enumeration, from PDB_INT32ARRAY to PDB_STRINGARRAY.
      for (int i = 0; i < record->num_values; i++)
        if (record->values[i].arg_type >= PDB_INT32ARRAY
            && record->values[i].arg_type <= PDB_STRINGARRAY)
          {
            ASSERT_GT (i, 0);
            EXPECT_EQ (record->values[i - 1].arg_type, PDB_INT32);
          }
    }
}

} // namespace

// Each group alone in a fresh database; the shared one comes back after.
TEST (ProcedureGroups, EachGroupRegistersItsProcedures)
{
  // One row for a group: the label only serves failure messages, and the number is the exact count
  // of records its register function must add. Adding or removing a procedure means changing the
  // number here too.
  struct Group
  {
    const char *label;
    void (*register_group) ();
    int procedures;
  };
  const Group groups[] = {
    { "Procedural database", register_procedural_db_procedures, 8 },
    { "Plug-in", register_plug_in_procedures, 4 },
    { "Patterns", register_patterns_procedures, 4 },
    { "Pattern UI", register_pattern_ui_procedures, 3 },
    { "Paths", register_paths_procedures, 10 },
    { "Paint tools", register_paint_tools_procedures, 15 },
    { "Parasite procedures", register_parasite_procedures, 13 },
    { "Palette", register_palette_procedures, 7 },
    { "Miscellaneous", register_misc_procedures, 2 },
    { "Interface", register_interface_procedures, 3 },
    { "Gradient UI", register_gradient_ui_procedures, 4 },
    { "Gradients", register_gradients_procedures, 5 },
    { "File Operations", register_fileops_procedures, 6 },
    { "Brushes", register_brushes_procedures, 11 },
    { "Brush UI", register_brush_ui_procedures, 3 },
    { "Channel", register_channel_procedures, 14 },
    { "Channel Ops", register_channel_ops_procedures, 2 },
    { "Color", register_color_procedures, 12 },
    { "Convert", register_convert_procedures, 3 },
    { "Drawable procedures", register_drawable_procedures, 22 },
    { "Edit procedures", register_edit_procedures, 6 },
    { "Floating selections", register_floating_sel_procedures, 6 },
    { "VDisplay procedures", register_vdisplay_procedures, 3 },
    { "Image", register_image_procedures, 56 },
    { "Image mask", register_image_mask_procedures, 17 },
    { "Veskrc procedures", register_veskrc_procedures, 3 },
    { "Guide procedures", register_guide_procedures, 6 },
    { "Layer", register_layer_procedures, 30 },
    { "Undo", register_undo_procedures, 2 },
    { "Units", register_unit_procedures, 11 },
    { "Rectangle and ellipse tools", register_rect_tools_procedures, 2 },
    { "Tool procedures: crop, colour picker, transforms", register_transform_tools_procedures,
      7 },
    { "Tool procedures: regions and fills", register_region_tools_procedures, 5 },
    { "Text procedures", register_text_procedures, 4 },
  };
  // Sums the expected counts, not the counted ones, so the check at the end does not depend on
  // what the loop found. With the rows above it comes to 309.
  int total = 0;
  for (const Group &group : groups)
    {
      total += group.procedures;
      SCOPED_TRACE (group.label);
      // Without emptying the database first, the counts would pile up: after the first group's 8
      // records, the 4 of the second would be counted as 12.
      procedural_db_free ();
      procedural_db_init ();
      group.register_group ();
      EXPECT_EQ (registered_records (), group.procedures);
      procedural_db_foreach (check_record, nullptr);
    }
  // The last group alone is still registered at this point. The full set is rebuilt because other
  // tests in the same process look procedures up by name, and the rebuild doubles as a check: a
  // group that internal_procs_init leaves out, or one that has no row in the table, makes the two
  // totals differ.
  procedural_db_free ();
  procedural_db_init ();
  internal_procs_init ();
  EXPECT_EQ (registered_records (), total);
}

// Adds nothing to ProcedureTest; it only gives these tests a suite name of their own.
class ConventionTest : public ProcedureTest
{
};

TEST_F (ConventionTest, StartUpRegistersTheImageGroup)
{
  ProcRecord *record = procedural_db_lookup ("vesk_image_lower_channel");
  // Has to be an ASSERT, as the next line reads through the pointer.
  ASSERT_NE (record, nullptr);
  // Indexes start at 0, so this is the argument after the image. It is declared as a layer in
  // spite of the procedure's name, and the table in the next test passes arg_layer to this
  // procedure for that reason.
  EXPECT_EQ (record->args[1].arg_type, PDB_LAYER);
  EXPECT_NE (procedural_db_lookup ("vesk_unit_get_plural"), nullptr);
  EXPECT_NE (procedural_db_lookup ("vesk_convert_indexed"), nullptr);
}

// Bad IDs and values outside their ranges fail with zeroed values, never
// with a calling error or a message.
TEST_F (ConventionTest, BadIdsAndValuesAnswerExecutionErrorWithZeroedValues)
{
  // One RGB image with one layer serves most cases, so that the image ID is good and only the
  // value under test is refused.
  VeskImage *rgb = image (20, 10, RGB);
  VeskLayer *layer = add_layer (rgb, 20, 10, RGBA_IMAGE);
  VeskChannel *selection = vesk_image_get_mask (rgb);
  const int img = id (rgb), lay = id (layer), sel = id (selection);
  // A real array for the colour map cases, so that the count alone is at fault in the first two.
  // It holds 3 bytes while one case claims 769, so the count must be refused before any bytes are
  // read. 769 is one more than 256 colours of three bytes.
  static const guchar cmap[3] = { 1, 2, 3 };

  struct Case
  {
    const char *name;
    std::vector<Argument> args;
  };
  // Many values sit right at the edge of a range, such as 257 colours, or the number of units
  // itself, which is one past the last unit because numbering starts at 0. The cases that create a
  // 4 by 4 image give it no layer, so active drawable, flatten and display have nothing to work
  // on.
  const Case cases[] = {
    { "vesk_image_width", { arg_image (9999) } },
    { "vesk_image_width", { arg_image (-1) } },
    { "vesk_image_get_layers", { arg_image (img + 1000) } },
    { "vesk_image_new", { arg_int (0), arg_int (10), arg_int (RGB) } },
    { "vesk_image_new", { arg_int (10), arg_int (-5), arg_int (RGB) } },
    { "vesk_image_new", { arg_int (10), arg_int (10), arg_int (-1) } },
    { "vesk_image_new", { arg_int (10), arg_int (10), arg_int (3) } },
    { "vesk_image_resize", { arg_image (img), arg_int (0), arg_int (5), arg_int (0), arg_int (0) } },
    { "vesk_image_scale", { arg_image (img), arg_int (5), arg_int (0) } },
    // A layer where a channel is declared: the type matches, the lookup not.
    { "vesk_image_raise_channel", { arg_image (img), arg_channel (lay) } },
    // A channel where a layer is declared.
    { "vesk_image_lower_channel", { arg_image (img), arg_layer (sel) } },
    { "vesk_image_merge_visible_layers", { arg_image (img), arg_int (-1) } },
    { "vesk_image_merge_visible_layers", { arg_image (img), arg_int (3) } },
    { "vesk_image_merge_down", { arg_image (img), arg_layer (lay), arg_int (3) } },
    { "vesk_image_remove_layer_mask", { arg_image (img), arg_layer (lay), arg_int (2) } },
    { "vesk_image_add_layer_mask", { arg_image (img), arg_layer (lay), arg_channel (sel) } },
    { "vesk_image_set_cmap", { arg_image (img), arg_int (769), arg_pointer (PDB_INT8ARRAY, cmap) } },
    { "vesk_image_set_cmap", { arg_image (img), arg_int (-3), arg_pointer (PDB_INT8ARRAY, cmap) } },
    { "vesk_image_set_cmap", { arg_image (img), arg_int (3), arg_pointer (PDB_INT8ARRAY, nullptr) } },
    { "vesk_image_thumbnail", { arg_image (img), arg_int (0), arg_int (10) } },
    { "vesk_image_get_component_active", { arg_image (img), arg_int (GRAY_CHANNEL) } },
    { "vesk_image_get_component_visible", { arg_image (img), arg_int (5) } },
    { "vesk_image_set_component_active", { arg_image (img), arg_int (-1), arg_int (1) } },
    { "vesk_image_set_component_visible", { arg_image (img), arg_int (INDEXED_CHANNEL), arg_int (1) } },
    { "vesk_image_set_filename", { arg_image (img), arg_string (nullptr) } },
    { "vesk_image_set_unit", { arg_image (img), arg_int (0) } },
    { "vesk_image_set_unit", { arg_image (img), arg_int (65536) } },
    { "vesk_image_get_layer_by_tattoo", { arg_image (img), arg_int (0) } },
    { "vesk_image_get_layer_by_tattoo", { arg_image (img), arg_int (123456) } },
    { "vesk_image_get_channel_by_tattoo", { arg_image (img), arg_int (0) } },
    { "vesk_image_active_drawable", { arg_image (id (image (4, 4, RGB))) } },
    { "vesk_image_flatten", { arg_image (id (image (4, 4, RGB))) } },
    { "vesk_image_add_hguide", { arg_image (9999), arg_int (5) } },
    { "vesk_image_get_guide_position", { arg_image (img), arg_int (4242) } },
    { "vesk_image_find_next_guide", { arg_image (9999), arg_int (0) } },
    { "vesk_undo_push_group_start", { arg_image (9999) } },
    { "vesk_unit_get_symbol", { arg_int (65536) } },
    { "vesk_unit_get_factor", { arg_int (-1) } },
    { "vesk_unit_get_identifier", { arg_int (vesk_unit_get_number_of_units ()) } },
    { "vesk_unit_new", { arg_string ("id"), arg_float (2.0), arg_int (1), arg_string ("s"),
                         arg_string (nullptr), arg_string ("x"), arg_string ("xs") } },
    { "vesk_veskrc_query", { arg_string (nullptr) } },
    { "vesk_veskrc_query", { arg_string ("no-such-token-anywhere") } },
    { "vesk_veskrc_set", { arg_string ("token"), arg_string (nullptr) } },
    { "vesk_display_new", { arg_image (id (image (4, 4, RGB))) } },
    { "vesk_display_delete", { arg_int (7777, PDB_DISPLAY) } },
    { "vesk_convert_rgb", { arg_image (img) } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (4), arg_int (MAKE_PALETTE), arg_int (16),
                                arg_int (0), arg_int (0), arg_string ("") } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (0), arg_int (MAKE_PALETTE), arg_int (257),
                                arg_int (0), arg_int (0), arg_string ("") } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (0), arg_int (MAKE_PALETTE), arg_int (0),
                                arg_int (0), arg_int (0), arg_string ("") } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (0), arg_int (5), arg_int (16),
                                arg_int (0), arg_int (0), arg_string ("") } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (0), arg_int (MAKE_PALETTE), arg_int (16),
                                arg_int (0), arg_int (0), arg_string (nullptr) } },
    { "vesk_convert_indexed", { arg_image (img), arg_int (0), arg_int (CUSTOM_PALETTE), arg_int (16),
                                arg_int (0), arg_int (0), arg_string ("No Such Palette") } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      // Created before the call so that it catches whatever the call logs, and created anew for
      // each case so that a message is blamed on the right one.
      vesk_test::LogCapture log;
      // The constructor runs the procedure; the object then holds the status and the returned
      // values.
      Result result (c.name, c.args);
      EXPECT_EQ (result.status (), PDB_EXECUTION_ERROR);
      // A failed call still returns as many values as the record declares, so callers may index
      // them without looking at the status first.
      EXPECT_EQ (result.count (), procedural_db_lookup (c.name)->num_values);
      for (int k = 1; k <= result.count (); k++)
        {
          // Each cell is read both as a pointer and as an integer, because the loop does not know
          // which kind the procedure declares. Cells of returned values are numbered from 1.
          EXPECT_EQ (result.cell (k).value.pdb_pointer, nullptr);
          EXPECT_EQ (result.i (k), 0);
        }
      // The streamed part is evaluated only when the check fails, so front () is not called on an
      // empty list.
      EXPECT_TRUE (log.messages ().empty ()) << log.messages ().front ();
    }
  // Nothing was converted.
  EXPECT_EQ (vesk_image_base_type (rgb), RGB);
}
