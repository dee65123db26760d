// The layer, channel, floating-selection, drawable, edit and selection
// procedures run by name through the procedure database.

#include "procedure_call.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/channel.h"
#include "model/edit_buffer.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/pdb_id.h"
#include "model/veskimage.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "procedure_defs/channel_cmds.h"
#include "procedure_defs/channel_ops_cmds.h"
#include "procedure_defs/drawable_cmds.h"
#include "procedure_defs/edit_cmds.h"
#include "procedure_defs/floating_sel_cmds.h"
#include "procedure_defs/image_mask_cmds.h"
#include "procedure_defs/internal_procs.h"
#include "procedure_defs/layer_cmds.h"
#include "procedures/procedural_db.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using procedure_test::Result;

// These short builders turn plain values into typed argument cells, so a call reads as one braced
// list in the order the procedure takes its arguments.
Argument I (gint32 v) { return procedure_test::arg_int (v); }
Argument F (double v) { return procedure_test::arg_float (v); }
Argument S (const char *s) { return procedure_test::arg_string (s); }
Argument P (PDBArgType type, const void *p) { return procedure_test::arg_pointer (type, p); }
Argument ID (PDBArgType type, gint32 id) { return procedure_test::arg_int (id, type); }
// An image is handed over by its database ID, and layers and channels by the ID of the drawable
// inside them, so the procedures have to look the object up again. A test can therefore pass a
// made-up ID, or the ID of the wrong kind of object.
Argument Img (VeskImage *image) { return ID (PDB_IMAGE, pdb_image_to_id (image)); }
Argument Lay (VeskLayer *layer) { return ID (PDB_LAYER, layer->drawable.ID); }
Argument Chn (VeskChannel *channel) { return ID (PDB_CHANNEL, channel->drawable.ID); }
// Takes an untyped pointer so that layers, masks and channels can be passed alike. The cast needs
// the drawable to lie at the very start of the object.
Argument Drw (const void *d) { return ID (PDB_DRAWABLE, ((const VeskDrawable *) d)->ID); }

// Call this only when the groups are missing from the database; both callers look up
// "vesk_layer_new" first, so that no group is registered twice.
void register_groups ()
{
  register_channel_procedures ();
  register_channel_ops_procedures ();
  register_drawable_procedures ();
  register_edit_procedures ();
  register_floating_sel_procedures ();
  register_image_mask_procedures ();
  register_layer_procedures ();
}

// Fixture for tests that need the full database and live images. Images made through image() are
// recorded and released in TearDown, so a test has to clean up only what it never hands to an
// image.
class ModelProcs : public ::testing::Test
{
protected:
  // Runs once for the suite, and copes with a database that is empty, partly filled or already
  // complete when it starts.
  static void SetUpTestSuite ()
  {
    run_without_interface = TRUE;
    vimage_init ();
    // A missing "vesk_image_new" is taken to mean that no core procedures exist yet, so the
    // database is set up from nothing.
    if (!procedural_db_lookup ("vesk_image_new"))
      {
        procedural_db_init ();
        internal_procs_init ();
      }
    // Checked again after the core set-up: the groups are added only if that step did not already
    // bring them in.
    if (!procedural_db_lookup ("vesk_layer_new"))
      register_groups ();
  }

  void TearDown () override
  {
    // Drops the reference held for each recorded image, including a duplicate that a test pushed
    // onto the list itself.
    for (VeskImage *image : images_)
      g_object_unref (image);
  }

  // The Result is returned by value. When it is used as a temporary, what it holds can be read
  // only until the end of that statement; tests that need several values keep it in a variable.
  static Result run (const char *name, std::vector<Argument> args)
  {
    return Result (name, std::move (args));
  }

  // The default of 100 by 80 has unequal sides, so swapped width and height show up in tests that
  // check bounds or edges.
  VeskImage *image (int width = 100, int height = 80, int base_type = RGB)
  {
    images_.push_back (vimage_new (width, height, base_type));
    return images_.back ();
  }

  // The layer gets full opacity and normal mode, and belongs to the image's stack once this
  // returns. Use layer_new or "vesk_layer_new" for a layer that must stay outside.
  VeskLayer *add_layer (VeskImage *image, int type = RGBA_IMAGE, int width = 100,
                        int height = 80)
  {
    VeskLayer *layer = layer_new (image, width, height, type, "Layer", 255, NORMAL_MODE);
    vesk_image_add_layer (image, layer, -1);
    return layer;
  }

  // Reads one pixel straight from the tiles, so the result does not depend on the pixel procedures
  // under test. The coordinates count from the drawable's own corner, not the image's.
  static std::vector<guchar> pixel (VeskDrawable *d, int x, int y)
  {
    Tile *tile = tile_manager_get_tile (d->tiles, x, y, TRUE, FALSE);
    // The tile is picked by the full coordinates, but the address within it needs the remainders:
    // x 70 lies 70 - TILE_WIDTH columns into the second tile.
    const guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
    // The bytes are copied out before the tile is released, because the pointer is good only while
    // the tile is held. The length follows the drawable, so an RGBA layer gives four bytes and a
    // mask one.
    std::vector<guchar> out (p, p + d->bytes);
    tile_release (tile, FALSE);
    return out;
  }

  // Each entry stands for one reference that TearDown gives back, so an image must not be pushed
  // twice.
  std::vector<VeskImage *> images_;
};

// Called with the list of records kept under one name. Adding the list length rather than one also
// counts several procedures registered under the same name.
void count_procedures (const char *, GList *records, gpointer data)
{
  *static_cast<int *> (data) += int (g_list_length (records));
}

} // namespace

// Guards against a procedure being dropped from a group or added unnoticed; change the number here
// along with the group.
TEST (ModelProcGroups, EachGroupRegistersItsCount)
{
  struct Group { void (*reg) (); int count; };
  const Group groups[] = {
    { register_channel_procedures, 14 },   { register_channel_ops_procedures, 2 },
    { register_drawable_procedures, 22 },  { register_edit_procedures, 6 },
    { register_floating_sel_procedures, 6 }, { register_image_mask_procedures, 17 },
    { register_layer_procedures, 30 },
  };
  // The database is emptied before each group, so the count covers that group alone and does not
  // depend on the order of the table.
  for (const Group &g : groups)
    {
      procedural_db_free ();
      procedural_db_init ();
      g.reg ();
      int n = 0;
      procedural_db_foreach (count_procedures, &n);
      EXPECT_EQ (n, g.count);
    }
  // The loop leaves only the last group registered. The full set is rebuilt here because other
  // tests in the same process look procedures up by name.
  procedural_db_free ();
  procedural_db_init ();
  internal_procs_init ();
  if (!procedural_db_lookup ("vesk_layer_new"))
    register_groups ();
}

// Each row makes one call that must be refused. The caller still has to receive the full number of
// declared return values, all zero, so that it can read them without checking for a short answer.
TEST_F (ModelProcs, BadIdsAndValuesAnswerExecutionErrorWithZeroedValues)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img);
  // The selection mask is a live channel with a valid ID. Passing it as a layer, and the layer as
  // a channel, checks that the kind of object is tested and not just whether the ID exists.
  VeskChannel *sel = vesk_image_get_mask (img);
  const guchar red[3] = { 255, 0, 0 };
  struct Case { const char *name; std::vector<Argument> args; };
  // Several rows sit right at a limit: opacity 100.5 or -0.1 lies just outside 0 to 100, and x 100
  // is the first column beyond a layer 100 wide. NAN needs its own row because it compares false
  // with both ends of a range, and 1e300 is finite yet far too large for an int.
  const Case cases[] = {
    { "vesk_layer_new", { Img (img), I (10), I (10), I (1), S ("x"), F (50), I (16) } },
    { "vesk_layer_new", { Img (img), I (10), I (10), I (-1), S ("x"), F (50), I (0) } },
    { "vesk_layer_new", { Img (img), I (0), I (10), I (1), S ("x"), F (50), I (0) } },
    { "vesk_layer_new", { Img (img), I (10), I (10), I (1), S ("x"), F (100.5), I (0) } },
    { "vesk_layer_new", { Img (img), I (10), I (10), I (1), S ("x"), F (NAN), I (0) } },
    { "vesk_layer_new", { ID (PDB_IMAGE, 9999), I (10), I (10), I (1), S ("x"), F (5), I (0) } },
    { "vesk_layer_create_mask", { Lay (layer), I (3) } },
    { "vesk_layer_get_name", { ID (PDB_LAYER, sel->drawable.ID) } },
    { "vesk_layer_set_mode", { Lay (layer), I (16) } },
    { "vesk_layer_set_opacity", { Lay (layer), F (-0.1) } },
    { "vesk_layer_scale", { Lay (layer), I (0), I (5), I (0) } },
    { "vesk_channel_get_name", { ID (PDB_CHANNEL, layer->drawable.ID) } },
    { "vesk_channel_new", { Img (img), I (10), I (10), S (nullptr), F (50), P (PDB_COLOR, red) } },
    { "vesk_channel_set_opacity", { Chn (sel), F (101) } },
    { "vesk_channel_ops_offset", { Drw (layer), I (0), I (2), I (1), I (1) } },
    { "vesk_channel_ops_duplicate", { ID (PDB_IMAGE, -5) } },
    { "vesk_drawable_type", { ID (PDB_DRAWABLE, 987654) } },
    { "vesk_drawable_mask_bounds", { ID (PDB_DRAWABLE, 987654) } },
    { "vesk_drawable_fill", { Drw (layer), I (5) } },
    { "vesk_drawable_get_pixel", { Drw (layer), I (100), I (0) } },
    { "vesk_drawable_get_pixel", { Drw (layer), I (0), I (-1) } },
    { "vesk_drawable_thumbnail", { Drw (layer), I (0), I (10) } },
    { "vesk_drawable_merge_shadow", { Drw (layer), I (0) } },
    { "vesk_selection_feather", { Img (img), F (0.0) } },
    { "vesk_selection_feather", { Img (img), F (INFINITY) } },
    { "vesk_selection_feather", { Img (img), F (1e300) } },
    { "vesk_selection_grow", { Img (img), I (0) } },
    { "vesk_selection_border", { Img (img), I (-3) } },
    { "vesk_selection_shrink", { Img (img), I (0) } },
    { "vesk_selection_bounds", { ID (PDB_IMAGE, 9999) } },
    { "vesk_floating_sel_anchor", { Lay (layer) } },
    { "vesk_floating_sel_rigor", { Lay (layer), I (1) } },
  };
  for (const Case &c : cases)
    {
      Result r = run (c.name, c.args);
      EXPECT_EQ (r.status (), PDB_EXECUTION_ERROR) << c.name;
      ProcRecord *proc = procedural_db_lookup (c.name);
      // This must stop the test when it fails, since the loop below would otherwise check a wrong
      // number of cells.
      ASSERT_EQ (r.count (), proc->num_values) << c.name;
      // Return values are numbered from 1. Each is compared through the pointer member whatever
      // its declared type, so a stale ID or pointer left in a slot is noticed.
      for (int k = 1; k <= r.count (); k++)
        EXPECT_EQ (r.cell (k).value.pdb_pointer, nullptr) << c.name << " value " << k;
    }
}

// Follows one layer, created by procedure and never put into the stack, from creation through its
// settings to deletion.
TEST_F (ModelProcs, LayerNewConvertsOpacityAndFlagsReadBack)
{
  VeskImage *img = image ();
  Result made = run ("vesk_layer_new",
                     { Img (img), I (20), I (10), I (RGBA_IMAGE), S ("L"), F (50.0), I (3) });
  ASSERT_TRUE (made.ok ());
  VeskLayer *layer = layer_get_by_ID (made.i (1));
  ASSERT_NE (layer, nullptr);
  // 50 percent of 255 is 127.5, and the fraction is cut off, not rounded up.
  EXPECT_EQ (layer->opacity, 127);
  EXPECT_EQ (layer->mode, 3);
  Result opacity = run ("vesk_layer_get_opacity", { Lay (layer) });
  // Reading back converts the stored byte, so the caller gets 100 * 127 / 255, about 49.8, and not
  // the 50 that was passed in.
  EXPECT_DOUBLE_EQ (opacity.f (1), 100.0 * 127 / 255);

  EXPECT_TRUE (run ("vesk_layer_set_opacity", { Lay (layer), F (100.0) }).ok ());
  EXPECT_EQ (layer->opacity, 255);

  // Booleans are stored as 0 or 1, the linked flag as given.
  EXPECT_TRUE (run ("vesk_layer_set_visible", { Lay (layer), I (7) }).ok ());
  EXPECT_EQ (run ("vesk_layer_get_visible", { Lay (layer) }).i (1), 1);
  EXPECT_TRUE (run ("vesk_layer_set_linked", { Lay (layer), I (7) }).ok ());
  EXPECT_EQ (run ("vesk_layer_get_linked", { Lay (layer) }).i (1), 7);

  Result mask = run ("vesk_layer_mask", { Lay (layer) });
  EXPECT_TRUE (mask.ok ());
  // Having no mask is a normal answer: the call succeeds and gives -1 in place of an ID.
  EXPECT_EQ (mask.i (1), -1);

  EXPECT_TRUE (run ("vesk_layer_set_name", { Lay (layer), S ("Renamed") }).ok ());
  EXPECT_STREQ (run ("vesk_layer_get_name", { Lay (layer) }).s (1), "Renamed");

  // Never added to the image: it cannot be scaled, and it may be deleted.
  EXPECT_FALSE (run ("vesk_layer_scale", { Lay (layer), I (5), I (5), I (0) }).ok ());
  // The ID is read before the deletion, because the layer must not be touched afterwards.
  int id = layer->drawable.ID;
  EXPECT_TRUE (run ("vesk_layer_delete", { Lay (layer) }).ok ());
  EXPECT_EQ (layer_get_by_ID (id), nullptr);
}

// The image owns these objects. Deleting one from outside would leave the image holding a dead
// pointer, so the procedure must refuse and leave the stack as it was.
TEST_F (ModelProcs, LayerInAnImageIsNotDeletedByTheCaller)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img);
  EXPECT_FALSE (run ("vesk_layer_delete", { Lay (layer) }).ok ());
  EXPECT_EQ (vesk_image_get_layer_index (img, layer), 0);
  // The selection mask is held by its image too, although it was never added as an ordinary
  // channel.
  EXPECT_FALSE (run ("vesk_channel_delete", { Chn (vesk_image_get_mask (img)) }).ok ());
}

TEST_F (ModelProcs, SetOffsetsMovesLinkedLayersByOneDistanceInOneUndoStep)
{
  int saved_levels = levels_of_undo;
  // Raised so that the history has room for the new steps; at a low limit old steps would be
  // dropped and the counts below could not grow.
  levels_of_undo = 20;
  VeskImage *img = image ();
  VeskLayer *below = add_layer (img, RGBA_IMAGE, 30, 30);
  VeskLayer *above = add_layer (img, RGBA_IMAGE, 30, 30);
  VeskLayer *other = add_layer (img, RGBA_IMAGE, 30, 30);
  // Gives the linked layer a different starting place, so that moving by a distance can be told
  // from copying the target offset. No undo step is recorded for this.
  layer_translate_no_undo (above, 5, 5);
  above->linked = TRUE;
  // The middle one of three layers cannot be first in the stack, which makes the move reach a
  // linked layer at a position other than 0.
  EXPECT_NE (vesk_image_get_layer_index (img, above), 0);

  int undo_before = img->undo_levels;
  ASSERT_TRUE (run ("vesk_layer_set_offsets", { Lay (below), I (10), I (-4) }).ok ());
  EXPECT_EQ (below->drawable.offset_x, 10);
  EXPECT_EQ (below->drawable.offset_y, -4);
  // The named layer goes from 0, 0 to 10, -4, so the linked one goes from 5, 5 to 15, 1. Had it
  // been given the same offsets, it would stand at 10, -4.
  EXPECT_EQ (above->drawable.offset_x, 15);
  EXPECT_EQ (above->drawable.offset_y, 1);
  EXPECT_EQ (other->drawable.offset_x, 0);
  // Two layers moved but only one step was added, so a single undo takes both back.
  EXPECT_EQ (img->undo_levels, undo_before + 1);

  ASSERT_TRUE (run ("vesk_layer_scale", { Lay (below), I (60), I (15), I (1) }).ok ());
  EXPECT_EQ (below->drawable.width, 60);
  // Scaling adds exactly one more step on top of the move.
  EXPECT_EQ (img->undo_levels, undo_before + 2);
  levels_of_undo = saved_levels;
}

TEST_F (ModelProcs, ChannelOpacityColourAndCopy)
{
  VeskImage *img = image ();
  const guchar green[3] = { 0, 200, 0 };
  Result made = run ("vesk_channel_new",
                     { Img (img), I (100), I (80), S ("C"), F (50.0), P (PDB_COLOR, green) });
  ASSERT_TRUE (made.ok ());
  VeskChannel *channel = channel_get_by_ID (made.i (1));
  ASSERT_NE (channel, nullptr);
  // Channels convert opacity as layers do: 50 is stored as 127 and read back as 100 * 127 / 255.
  EXPECT_NEAR (run ("vesk_channel_get_opacity", { Chn (channel) }).f (1), 49.803921, 1e-6);
  Result colour = run ("vesk_channel_get_color", { Chn (channel) });
  EXPECT_EQ (std::vector<guchar> (colour.bytes (1), colour.bytes (1) + 3),
             std::vector<guchar> (green, green + 3));

  Result copy = run ("vesk_channel_copy", { Chn (channel) });
  ASSERT_TRUE (copy.ok ());
  // The copy is a separate object with its own ID. Neither channel was added to the image, which
  // is why both may be deleted below.
  EXPECT_NE (copy.i (1), made.i (1));
  EXPECT_TRUE (run ("vesk_channel_delete", { ID (PDB_CHANNEL, copy.i (1)) }).ok ());
  EXPECT_TRUE (run ("vesk_channel_delete", { Chn (channel) }).ok ());
}

// Floats the whole selection off a layer, then checks that only the float itself can be anchored.
TEST_F (ModelProcs, FloatingSelectionFromTheSelectionIsAnchored)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, RGB_IMAGE);
  ASSERT_TRUE (run ("vesk_drawable_fill", { Drw (layer), I (2) }).ok ());
  ASSERT_TRUE (run ("vesk_selection_all", { Img (img) }).ok ());
  Result floated = run ("vesk_selection_float", { Drw (layer), I (3), I (4) });
  ASSERT_TRUE (floated.ok ());
  VeskLayer *fs = layer_get_by_ID (floated.i (1));
  // The returned ID must name the layer that the image itself regards as its float, not merely
  // some new layer.
  ASSERT_EQ (fs, vesk_image_floating_sel (img));
  EXPECT_EQ (run ("vesk_layer_is_floating_sel", { Lay (fs) }).i (1), 1);
  // Anchoring the layer underneath is refused and must leave the float in place, or the next call
  // would have nothing to anchor.
  EXPECT_FALSE (run ("vesk_floating_sel_anchor", { Lay (layer) }).ok ());
  EXPECT_TRUE (run ("vesk_floating_sel_anchor", { Lay (fs) }).ok ());
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
}

// These queries succeed for an ID that names nothing: sizes answer -1 and yes-or-no questions 0.
// "vesk_drawable_type" fails for the same ID, so callers of the ones listed here must look at the
// value and not the status.
TEST_F (ModelProcs, DrawableQueriesOfAnUnknownIdAnswerNeutralValues)
{
  Argument none = ID (PDB_DRAWABLE, 987654);
  struct Case { const char *name; int value; };
  const Case cases[] = {
    { "vesk_drawable_width", -1 }, { "vesk_drawable_height", -1 },
    { "vesk_drawable_bytes", -1 }, { "vesk_drawable_has_alpha", 0 },
    { "vesk_drawable_color", 0 },  { "vesk_drawable_layer", 0 },
    { "vesk_drawable_channel", 0 },
  };
  for (const Case &c : cases)
    {
      Result r = run (c.name, { none });
      EXPECT_TRUE (r.ok ()) << c.name;
      EXPECT_EQ (r.i (1), c.value) << c.name;
    }
  // An update of an unknown drawable is accepted too, and has no value to tell the caller that
  // nothing was there.
  EXPECT_TRUE (run ("vesk_drawable_update", { none, I (0), I (0), I (5), I (5) }).ok ());
}

TEST_F (ModelProcs, SinglePixelsAreReadAndWrittenWhereTheyLie)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, RGBA_IMAGE);
  const guchar px[4] = { 1, 2, 3, 4 };
  // In the second tile column and a row other than the column.
  ASSERT_TRUE (run ("vesk_drawable_set_pixel", { Drw (layer), I (70), I (5), I (4),
                                                  P (PDB_INT8ARRAY, px) })
                 .ok ());
  // Checked in the tiles before it is read by procedure, so a write and a read that misplace the
  // pixel in the same way cannot hide each other.
  EXPECT_EQ (pixel (&layer->drawable, 70, 5), std::vector<guchar> (px, px + 4));
  Result got = run ("vesk_drawable_get_pixel", { Drw (layer), I (70), I (5) });
  ASSERT_TRUE (got.ok ());
  EXPECT_EQ (got.i (1), 4);
  EXPECT_EQ (std::vector<guchar> (got.bytes (2), got.bytes (2) + 4),
             std::vector<guchar> (px, px + 4));
  // The byte count must equal the pixel size of the drawable: 3 is refused for an RGBA layer with
  // 4 bytes per pixel.
  EXPECT_FALSE (run ("vesk_drawable_set_pixel", { Drw (layer), I (0), I (0), I (3),
                                                   P (PDB_INT8ARRAY, px) })
                  .ok ());

  // A pixel set in the selection mask is seen by the selection queries.
  VeskChannel *sel = vesk_image_get_mask (img);
  // Asked before the write as well, so the later answer must come from the changed mask and not
  // from the earlier state.
  EXPECT_EQ (run ("vesk_selection_value", { Img (img), I (7), I (9) }).i (1), 0);
  const guchar full[1] = { 255 };
  ASSERT_TRUE (run ("vesk_drawable_set_pixel", { Drw (sel), I (7), I (9), I (1),
                                                  P (PDB_INT8ARRAY, full) })
                 .ok ());
  EXPECT_EQ (run ("vesk_selection_value", { Img (img), I (7), I (9) }).i (1), 255);
  EXPECT_EQ (run ("vesk_selection_is_empty", { Img (img) }).i (1), 0);
}

// The white fill comes first so that a fill that does nothing can be recognised: after type 4 the
// pixel must still be 255 throughout. Type 3 then has to clear all four bytes, alpha included.
TEST_F (ModelProcs, FillWithNothingChangesNothing)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, RGBA_IMAGE);
  ASSERT_TRUE (run ("vesk_drawable_fill", { Drw (layer), I (2) }).ok ());
  ASSERT_TRUE (run ("vesk_drawable_fill", { Drw (layer), I (4) }).ok ());
  EXPECT_EQ (pixel (&layer->drawable, 50, 50), (std::vector<guchar>{ 255, 255, 255, 255 }));
  ASSERT_TRUE (run ("vesk_drawable_fill", { Drw (layer), I (3) }).ok ());
  EXPECT_EQ (pixel (&layer->drawable, 50, 50), (std::vector<guchar>{ 0, 0, 0, 0 }));
}

TEST_F (ModelProcs, ThumbnailIsFittedIntoTheBox)
{
  VeskImage *img = image (100, 300);
  const guchar black[3] = { 0, 0, 0 };
  VeskChannel *channel = channel_new (img, 100, 300, "tall", 255, black);
  vesk_image_add_channel (img, channel, 0);

  Result r = run ("vesk_drawable_thumbnail", { Drw (channel), I (64), I (64) });
  ASSERT_TRUE (r.ok ());
  // The height limits the size: 300 shrinks to 64, and 100 * 64 / 300 is 21.33, cut to 21. The
  // proportions are kept and the box is not filled.
  EXPECT_EQ (r.i (1), 21);
  EXPECT_EQ (r.i (2), 64);
  EXPECT_EQ (r.i (3), 1);
  // The byte count is width * height * bytes per pixel, here 21 * 64 * 1 = 1344.
  EXPECT_EQ (r.i (4), 21 * 64);
  EXPECT_NE (r.bytes (5), nullptr);

  Result big = run ("vesk_drawable_thumbnail", { Drw (channel), I (129), I (64) });
  ASSERT_TRUE (big.ok ());
  // A box 129 wide is not an error: the call succeeds with all four numbers 0, so a caller must
  // check the size before it uses the data.
  for (int k = 1; k <= 4; k++)
    EXPECT_EQ (big.i (k), 0);
}

TEST_F (ModelProcs, PasteNeedsACutOrCopyFirst)
{
  // The edit buffer is shared by the whole process, so whatever an earlier test copied has to go
  // before the first paste can be expected to fail.
  edit_buffer_free ();
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, RGBA_IMAGE);
  EXPECT_FALSE (run ("vesk_edit_paste", { Drw (layer), I (0) }).ok ());

  ASSERT_TRUE (run ("vesk_drawable_fill", { Drw (layer), I (2) }).ok ());
  ASSERT_TRUE (run ("vesk_edit_copy", { Drw (layer) }).ok ());
  Result pasted = run ("vesk_edit_paste", { Drw (layer), I (0) });
  ASSERT_TRUE (pasted.ok ());
  // A paste does not land in the layer directly; it becomes the image's floating selection, and
  // its ID is returned.
  EXPECT_EQ (layer_get_by_ID (pasted.i (1)), vesk_image_floating_sel (img));
  EXPECT_TRUE (run ("vesk_floating_sel_remove", { ID (PDB_LAYER, pasted.i (1)) }).ok ());
  // Emptied again so that the copied pixels do not reach a later test.
  edit_buffer_free ();
}

TEST_F (ModelProcs, SelectionSaveAndLoad)
{
  VeskImage *img = image ();
  add_layer (img);
  ASSERT_TRUE (run ("vesk_selection_all", { Img (img) }).ok ());
  Result bounds = run ("vesk_selection_bounds", { Img (img) });
  // The first value says that something is selected; then come the upper left and lower right
  // corners. The lower right is exclusive: 100, 80 means that the last selected pixel is 99, 79,
  // the one read after loading.
  EXPECT_EQ (std::vector<int> ({ bounds.i (1), bounds.i (2), bounds.i (3), bounds.i (4),
                                 bounds.i (5) }),
             std::vector<int> ({ 1, 0, 0, 100, 80 }));

  Result saved = run ("vesk_selection_save", { Img (img) });
  ASSERT_TRUE (saved.ok ());
  VeskChannel *copy = channel_get_by_ID (saved.i (1));
  ASSERT_NE (copy, nullptr);
  EXPECT_EQ (vesk_image_get_channel_index (img, copy), 0);

  // The selection is cleared first, so that the 255 below can come only from the saved channel.
  ASSERT_TRUE (run ("vesk_selection_none", { Img (img) }).ok ());
  EXPECT_EQ (run ("vesk_selection_is_empty", { Img (img) }).i (1), 1);
  ASSERT_TRUE (run ("vesk_selection_load", { Chn (copy) }).ok ());
  EXPECT_EQ (run ("vesk_selection_value", { Img (img), I (99), I (79) }).i (1), 255);

  const guchar black[3] = { 0, 0, 0 };
  // Half as wide as the image: a channel must match the image's size to be loaded as its
  // selection.
  VeskChannel *small = channel_new (img, 50, 80, "small", 255, black);
  vesk_image_add_channel (img, small, 0);
  EXPECT_FALSE (run ("vesk_selection_load", { Chn (small) }).ok ());
}

TEST_F (ModelProcs, DuplicateAndOffset)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, RGBA_IMAGE);
  const guchar px[4] = { 9, 8, 7, 6 };
  ASSERT_TRUE (run ("vesk_drawable_set_pixel", { Drw (layer), I (0), I (0), I (4),
                                                  P (PDB_INT8ARRAY, px) })
                 .ok ());
  ASSERT_TRUE (run ("vesk_channel_ops_offset", { Drw (layer), I (1), I (1), I (3), I (2) }).ok ());
  // The pixel from 0, 0 must arrive at 3, 2; the unequal distances reveal swapped axes.
  EXPECT_EQ (pixel (&layer->drawable, 3, 2), std::vector<guchar> (px, px + 4));

  Result dup = run ("vesk_channel_ops_duplicate", { Img (img) });
  ASSERT_TRUE (dup.ok ());
  GObject *copy = pdb_id_to_image (dup.i (1));
  ASSERT_NE (copy, nullptr);
  EXPECT_NE (copy, G_OBJECT (img));
  // The duplicate belongs to the caller, so it joins the list that TearDown releases.
  images_.push_back (VESK_IMAGE (copy));
}

// A layer that already sits in a stack may neither become a float nor change its image, since its
// old image would still list it. A layer fresh from "vesk_layer_new" has no such tie.
TEST_F (ModelProcs, OnlyNewLayersAreAttachedOrMovedToAnotherImage)
{
  VeskImage *img = image ();
  VeskImage *other = image ();
  VeskLayer *layer = add_layer (img, RGB_IMAGE);
  VeskLayer *stacked = add_layer (img, RGBA_IMAGE, 10, 10);
  EXPECT_FALSE (run ("vesk_floating_sel_attach", { Lay (stacked), Drw (layer) }).ok ());
  EXPECT_FALSE (run ("vesk_drawable_set_image", { Drw (stacked), Img (other) }).ok ());
  // The refusal must come before anything is changed, so the layer still names its first image.
  EXPECT_EQ (stacked->drawable.image, img);

  Result made = run ("vesk_layer_new",
                     { Img (img), I (10), I (10), I (RGBA_IMAGE), S ("F"), F (100), I (0) });
  ASSERT_TRUE (made.ok ());
  ASSERT_TRUE (run ("vesk_floating_sel_attach", { ID (PDB_LAYER, made.i (1)), Drw (layer) }).ok ());
  EXPECT_EQ (vesk_image_floating_sel (img), layer_get_by_ID (made.i (1)));
  // The same ID stays valid throughout: the layer is attached, then turned from a float into an
  // ordinary layer.
  EXPECT_TRUE (run ("vesk_floating_sel_to_layer", { ID (PDB_LAYER, made.i (1)) }).ok ());
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
}

// Attaching a layer that only the undo history holds first anchors the
// image's float, and the step that records can push out the one holding the
// layer: the layer must come through alive and end up as the float.
TEST_F (ModelProcs, AttachingALayerOnlyUndoHoldsSurvivesAnchoringTheOldFloat)
{
  const int saved_levels = levels_of_undo;
  // A limit this low makes old steps fall out of the history within the few calls below.
  levels_of_undo = 3;
  VeskImage *img = image ();
  VeskLayer *base = add_layer (img, RGBA_IMAGE);
  VeskLayer *removed = add_layer (img, RGBA_IMAGE, 20, 20);
  vesk_image_remove_layer (img, removed);
  gpointer watch = removed;
  // GObject sets the watched pointer to null when the layer goes away, so its end can be seen
  // without touching freed memory.
  g_object_add_weak_pointer (G_OBJECT (removed), &watch);

  ASSERT_TRUE (run ("vesk_selection_all", { Img (img) }).ok ());
  ASSERT_TRUE (run ("vesk_selection_float", { Drw (base), I (0), I (0) }).ok ());
  ASSERT_NE (vesk_image_floating_sel (img), nullptr);
  // The layer must still be alive here; otherwise the attach below would be given a dead object.
  ASSERT_NE (watch, nullptr);
  ASSERT_TRUE (run ("vesk_floating_sel_attach", { Lay (removed), Drw (base) }).ok ());

  // Tested before the layer is used again, because the checks after it read the layer.
  ASSERT_NE (watch, nullptr);
  EXPECT_EQ (vesk_image_floating_sel (img), removed);
  EXPECT_EQ (vesk_image_get_layer_index (img, removed), 0);
  EXPECT_NE (removed->fs.backing_store, nullptr);
  // The watch variable is local but the layer outlives the test body. Left in place, the weak
  // pointer would later write null into a stack slot that is gone.
  g_object_remove_weak_pointer (G_OBJECT (removed), &watch);
  levels_of_undo = saved_levels;
}

// A layer taken out of its image lives on only in the undo history, which
// may free it during the next step: edits of it or its mask are refused.
TEST_F (ModelProcs, EditsOfADrawableOutsideItsImageAreRefused)
{
  VeskImage *img = image ();
  add_layer (img, RGBA_IMAGE);
  VeskLayer *removed = add_layer (img, RGB_IMAGE, 20, 20);
  // The mask is attached while the layer is still in the image, so it leaves together with the
  // layer.
  layer_add_mask (removed, layer_create_mask (removed, 0));
  VeskLayerMask *mask = removed->mask;
  VeskLayer *fresh = layer_new (img, 10, 10, RGBA_IMAGE, "fresh", 255, 0);
  vesk_image_remove_layer (img, removed);

  // Three ways of being outside: removed from the stack, the mask of a removed layer, and never
  // added. The casts give the list a single element type.
  for (const void *d : { (const void *) removed, (const void *) mask, (const void *) fresh })
    {
      EXPECT_FALSE (run ("vesk_edit_fill", { Drw (d) }).ok ());
      EXPECT_FALSE (run ("vesk_edit_copy", { Drw (d) }).ok ());
      EXPECT_FALSE (run ("vesk_channel_ops_offset", { Drw (d), I (1), I (0), I (2), I (2) }).ok ());
      EXPECT_FALSE (run ("vesk_selection_float", { Drw (d), I (0), I (0) }).ok ());
    }
  // No image ever took this layer, so the test takes over its initial reference and then drops it.
  g_object_unref (g_object_ref_sink (fresh));
}
