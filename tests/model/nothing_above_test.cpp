// The image model with nothing above it: with every display, tool, dialog
// and palette hook unset, editing, undo, conversion and the menu commands
// run as they do with no window open, and what needs a tool or a palette
// answers as when there is none.

#include "display/vdisplay.h"
#include "model/channel_mask.h"
#include "model/channel_ops.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/convert.h"
#include "model/dialog_hooks.h"
#include "model/display_hooks.h"
#include "model/edit_buffer.h"
#include "model/guides.h"
#include "model/image_support.h"
#include "model/palette_hooks.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "pixels/tile_manager.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace image_test;

// Runs image-model operations while the display, tool, dialog and palette hook tables are reset to
// empty ones, so the tests see what the model does on its own. SetUp saves the live tables after
// the base fixture's setup, and TearDown restores them before the base fixture's cleanup, which
// keeps the reset from reaching other tests. The tests build images with the base fixture's
// helpers, then check pixels, return values and the number of open images. Process-wide state that
// a test changes itself, such as the chosen palette or the paint option setting, is put back in
// that test.
class NothingAbove : public UndoImageTest
{
protected:
  NothingAbove () : UndoImageTest (10) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    // The braces fill Saved by position, so this order must follow its fields. The copy has to be
    // taken before the tables are reset below.
    saved_ = { display_hooks, tool_hooks, dialog_hooks, palette_hooks };
    display_hooks = {};
    tool_hooks = {};
    dialog_hooks = {};
    palette_hooks = {};
  }

  void TearDown () override
  {
    display_hooks = saved_.display;
    tool_hooks = saved_.tool;
    dialog_hooks = saved_.dialog;
    palette_hooks = saved_.palette;
    UndoImageTest::TearDown ();
  }

private:
  // Holds whole tables by value, so restoring does not depend on which hooks were set.
  struct Saved
  {
    DisplayHooks display;
    ToolHooks tool;
    DialogHooks dialog;
    PaletteHooks palette;
  } saved_ = {};
};

TEST_F (NothingAbove, EditingAndUndoNeedNoDisplay)
{
  VeskImage *img = image (20, 10);
  VeskLayer *bottom = add_layer (img, 20, 10, RGB_IMAGE, "Bottom", { 10, 20, 30 });
  add_layer (img, 20, 10, RGBA_IMAGE, "Top", { 1, 2, 3, 255 });
  // Taken before the first edit, because the full undo further down is compared with it.
  const std::vector<guchar> before = pixels_of (D (bottom));

  vesk_image_set_filename (img, "renamed.xcf");
  channel_combine_rect (img->selection, ADD, 2, 2, 5, 5);
  vesk_image_add_hguide (img)->position = 3;   // the resize moves it
  drawable_update (D (bottom), 0, 0, 20, 10);
  ASSERT_TRUE (vesk_image_resize (img, 30, 15, 1, 1));
  ASSERT_TRUE (convert_image (img, GRAY, 0, 0, 0, 0, 0));
  // This starts from the grey image, so undo has to step back through two base types, INDEXED to
  // GRAY to RGB.
  ASSERT_TRUE (convert_image (img, INDEXED, 4, NO_DITHER, 0, 0, MAKE_PALETTE));
  ASSERT_NE (vesk_image_flatten (img), nullptr);
  EXPECT_EQ (img->base_type, INDEXED);

  // The empty loop body drains the stack: undo_pop is called until it answers false.
  while (undo_pop (img))
    ;
  EXPECT_EQ (img->base_type, RGB);
  EXPECT_EQ (img->width, 20);
  // The flatten merged this layer away, so the check also needs undo to bring the same layer
  // object back with its pixels.
  EXPECT_EQ (pixels_of (D (bottom)), before);
  while (undo_redo (img))
    ;
  EXPECT_EQ (img->base_type, INDEXED);
  EXPECT_EQ (img->width, 30);
}

// The colours the editor starts with.
TEST_F (NothingAbove, CurrentColoursAreBlackOnWhite)
{
  VeskImage *img = image (4, 4);
  VeskLayer *layer = add_layer (img, 4, 4, RGB_IMAGE, "Layer", { 9, 9, 9 });
  const struct
  {
    int fill;
    std::vector<guchar> colour;
  } cases[] = { { FG_IMAGE_FILL, { 0, 0, 0 } }, { BG_IMAGE_FILL, { 255, 255, 255 } } };
  // Both colours differ from the layer's initial 9, 9, 9, so a fill that does nothing fails in
  // either round.
  for (const auto &c : cases)
    {
      drawable_fill (D (layer), c.fill);
      EXPECT_EQ (pixel (D (layer), 3, 3), c.colour) << c.fill;
    }

  // The buffer has room for four bytes, but just the three colour bytes are compared for this RGB
  // layer.
  guchar bg[4] = {};
  vesk_image_get_background (img, D (layer), bg);
  EXPECT_EQ (std::vector<guchar> (bg, bg + 3), (std::vector<guchar>{ 255, 255, 255 }));
}

TEST_F (NothingAbove, WhatNeedsAToolOrAPaletteFindsNone)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE, "Layer", { 1, 2, 3 });
  const std::vector<guchar> before = pixels_of (D (layer));

  // No paint core strokes the selection.
  channel_combine_rect (img->selection, ADD, 5, 5, 10, 10);
  EXPECT_FALSE (vimage_mask_stroke (img, D (layer)));
  // A refused stroke must not leave this global flag raised.
  EXPECT_FALSE (vimage_mask_stroking);
  EXPECT_EQ (pixels_of (D (layer)), before);

  // Nothing lists palettes, not even one the palette list holds.
  Palette *palette = new Palette ();
  palette_add_entry (palette, "c", 0, 0, 0);
  palette_list_add (palette, 0);
  convert_custom_palette = palette;
  {
    vesk_test::LogCapture log;
    EXPECT_FALSE (convert_image (img, INDEXED, 256, NO_DITHER, 0, 0, CUSTOM_PALETTE));
    EXPECT_TRUE (log.contains ("No custom palette"));
  }
  // Cleared before the palette is freed, so the global does not keep a dangling pointer.
  convert_custom_palette = nullptr;
  palette_list_remove (palette);
  palette_entries_free (palette);

  // Tool-state steps pass with no tool to exchange with, and free their data.
  auto *transform = g_new0 (TransformUndo, 1);
  transform->original = tile_manager_new (2, 2, 4);
  ASSERT_TRUE (undo_push_transform (img, transform));
  ASSERT_TRUE (undo_push_paint (img, g_new0 (PaintUndo, 1)));
  // The paint step was pushed last and comes off first, then the transform step. After the single
  // redo one step is left on each side, and undo_free has to release both.
  EXPECT_TRUE (undo_pop (img));
  EXPECT_TRUE (undo_pop (img));
  EXPECT_TRUE (undo_redo (img));
  undo_free (img);
}

TEST_F (NothingAbove, ContextsWithoutATable)
{
  const int saved_global = global_paint_options;
  context_manager_init ();
  VeskContext *user = vesk_context_get_user ();
  ASSERT_NE (user, nullptr);

  // The setting still switches, and the hidden context keeps the values.
  global_paint_options = 0;
  vesk_context_set_opacity (user, 0.25);
  // The setting was forced to 0 just above, so this call is a real change whatever value the
  // process started with.
  context_manager_set_global_paint_options (TRUE);
  EXPECT_EQ (global_paint_options, 1);
  vesk_context_set_opacity (user, 0.75);
  context_manager_set_global_paint_options (FALSE);
  EXPECT_EQ (global_paint_options, 0);
  context_manager_tool_changed (0);

  // A display whose image nothing tells leaves the context's image.
  VDisplay display = {};
  display.image = image (4, 4);
  vesk_context_set_display (user, &display);
  EXPECT_EQ (vesk_context_get_display (user), &display);
  EXPECT_EQ (vesk_context_get_image (user), nullptr);
  // The display lives on this test's stack, so the context must let go of it before the test ends.
  vesk_context_set_display (user, nullptr);

  context_manager_free ();
  global_paint_options = saved_global;
}

TEST_F (NothingAbove, CommandsOnADisplayFindNoImage)
{
  VeskImage *img = image (8, 8);
  add_layer (img, 8, 8, RGB_IMAGE, "Layer", { 5, 5, 5 });
  VDisplay display = {};
  display.image = img;
  // The image field is filled in, yet the commands answer FALSE: a VDisplay alone does not lead
  // them to its image.
  EXPECT_FALSE (edit_display_cut (&display));
  EXPECT_FALSE (edit_display_copy (&display));
  EXPECT_FALSE (edit_display_paste (&display, FALSE));

  // Images shown in no window stay open.
  const int open = vimage_count ();
  EXPECT_EQ (channel_ops_duplicate_and_display (img), nullptr);
  ASSERT_NE (edit_copy (img, vesk_image_active_drawable (img)), nullptr);
  EXPECT_TRUE (edit_paste_as_new (img, edit_buffer));
  // The duplicate and the pasted image each add one, although the duplicate call answered null.
  EXPECT_EQ (vimage_count (), open + 2);

  // Images are collected first and released afterwards, because dropping one during vimage_foreach
  // could change the list being walked. The image from the fixture's helper is skipped, and the
  // others are taken to be this test's own.
  std::vector<VeskImage *> made;
  vimage_foreach (
    +[] (gpointer other, gpointer data) {
      static_cast<std::vector<VeskImage *> *> (data)->push_back (VESK_IMAGE (other));
    },
    &made);
  for (VeskImage *other : made)
    if (other != img)
      g_object_unref (other);
  edit_buffer_free ();
}

} // namespace
