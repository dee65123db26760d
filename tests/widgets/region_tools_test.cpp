// The free, fuzzy, bucket-fill and blend tools driven by button and motion
// events on a display of a canvas in a real window.

#include "widget_test_support.h"

#include "app/app_procs.h"
#include "display/vdisplay.h"
#include "model/channel_mask.h"
#include "model/context_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "paint/blend.h"
#include "pixels/pixel_region.h"
#include "paint/bucket_fill.h"
#include "procedure_defs/tools_region_cmds.h"
#include "procedures/procedural_db.h"
#include "resources/palette.h"
#include "tools/by_color_select.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"
#include "tools/tools.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives each test a fresh 40 by 40 RGB image of plain grey 100 and a hand-built display for it.
// Events go straight to the tool's function pointers, and their positions are used as image
// pixels.
class RegionTools : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
    // The procedure database outlives a single test while SetUp runs for each one, so one known
    // name is looked up to keep the registration from being repeated.
    if (!procedural_db_lookup ("vesk_bucket_fill"))
      {
        procedural_db_init ();
        register_region_tools_procedures ();
      }
    widget_test::ensure_contexts ();
    image_ = vimage_new (40, 40, RGB);
    layer_ = layer_new (image_, 40, 40, RGB_IMAGE, "l", 255, NORMAL_MODE);
    vesk_drawable_fill (VESK_DRAWABLE (layer_), 100, 100, 100, 255);
    vesk_image_add_layer (image_, layer_, 0);

    canvas_ = widget_test::fixed_size_child (40, 40);
    gtk_container_add (GTK_CONTAINER (window_.widget ()), canvas_);
    window_.show_and_wait ();
    // Zeroed memory, so every field not set below is 0 or null. It is plain memory to match the
    // g_free in TearDown.
    display_ = g_new0 (VDisplay, 1);
    display_->image = image_;
    display_->canvas = canvas_;
    display_->scale = 0x101;
    display_->dot_for_dot = TRUE;
    display_->statusbar = nullptr;
  }

  // Runs after the test body, so each test has already freed its tool while the display and image
  // still existed.
  void TearDown () override
  {
    g_free (display_);
    g_object_unref (image_);
  }

  // Fields not set here are zero, including the event's window. The button is always 1; a
  // cancelled drag is expressed by GDK_BUTTON3_MASK in the state of the release.
  static GdkEventButton button (GdkEventType type, double x, double y, guint state = 0)
  {
    GdkEventButton event {};
    event.type = type;
    event.x = x;
    event.y = y;
    event.state = state;
    event.button = 1;
    event.time = GDK_CURRENT_TIME;
    return event;
  }

  void press (Tool *tool, double x, double y, guint state = 0)
  {
    GdkEventButton event = button (GDK_BUTTON_PRESS, x, y, state);
    tool->button_press_func (tool, &event, display_);
  }
  void release (Tool *tool, double x, double y, guint state = 0)
  {
    GdkEventButton event = button (GDK_BUTTON_RELEASE, x, y, state);
    tool->button_release_func (tool, &event, display_);
  }
  void motion (Tool *tool, double x, double y, guint state = 0)
  {
    GdkEventMotion event {};
    event.type = GDK_MOTION_NOTIFY;
    event.x = x;
    event.y = y;
    event.state = state;
    tool->motion_func (tool, &event, display_);
  }

  // Declared before the window and so destroyed after it. Both outlive TearDown, which means the
  // canvas is still there when the display is freed.
  widget_test::PointerGrabLock grab_lock_;
  widget_test::Toplevel window_;
  GtkWidget *canvas_ = nullptr;
  VDisplay *display_ = nullptr;
  VeskImage *image_ = nullptr;
  VeskLayer *layer_ = nullptr;
};

// Returns the red channel, or -1 if there is no colour at that place, which no expected value
// matches. The colour is allocated for the caller and freed here.
int red_at (VeskLayer *layer, int x, int y)
{
  guchar *c = vesk_drawable_get_color_at (VESK_DRAWABLE (layer), x, y);
  int red = c ? c[0] : -1;
  g_free (c);
  return red;
}

} // namespace

TEST_F (RegionTools, FreeSelectDragSelectsThePathAndButtonThreeCancels)
{
  Tool *tool = tools_new_free_select ();
  press (tool, 2.7, 2.2);
  EXPECT_EQ (tool->state, ACTIVE);
  // With the start near (2, 2) these corners make a square up to 30, so (15, 15) lies inside and
  // (35, 15) outside.
  for (auto [x, y] : { std::pair (30.0, 2.0), std::pair (30.0, 30.0), std::pair (2.0, 30.0) })
    motion (tool, x, y);
  release (tool, 2, 30);
  EXPECT_EQ (tool->state, INACTIVE);
  EXPECT_EQ (vimage_mask_value (image_, 15, 15), 255);
  EXPECT_EQ (vimage_mask_value (image_, 35, 15), 0);

  // A drag released with button 3 held changes nothing.
  press (tool, 31, 31);
  motion (tool, 39, 31);
  motion (tool, 39, 39);
  release (tool, 39, 39, GDK_BUTTON3_MASK);
  EXPECT_EQ (vimage_mask_value (image_, 36, 36), 0);
  EXPECT_EQ (vimage_mask_value (image_, 15, 15), 255);

  // A click alone replaces the selection by nothing.
  press (tool, 5, 5);
  release (tool, 5, 5);
  EXPECT_TRUE (vimage_mask_is_empty (image_));
  tools_free_free_select (tool);
  // The tool's free function leaves the Tool structure itself, so it is released separately.
  g_free (tool);
}

TEST_F (RegionTools, FuzzyDragChangesTheThresholdByHalfThePointerMovement)
{
  // A pixel 20 levels off the seed: soft at threshold 15 (antialiased),
  // fully selected at 25.
  VeskDrawable *d = VESK_DRAWABLE (layer_);
  guchar off[3] = { 120, 100, 100 };
  PixelRegion pr;
  pixel_region_init (&pr, d->tiles, 10, 0, 1, 1, TRUE);
  pixel_region_set_row (&pr, 10, 0, 1, off);

  Tool *tool = tools_new_fuzzy_select ();
  press (tool, 1, 1);
  // Eight moves of one pixel each add 1 / 2 = 0, so the threshold stays at 15. The single move of
  // 20 pixels further down adds 10 and reaches 25, enough for a difference of 20.
  for (int x = 2; x < 10; x++)
    motion (tool, x, 1);   // one pixel at a time: each half step truncates to 0
  release (tool, 9, 1);
  const int soft = vimage_mask_value (image_, 10, 0);
  EXPECT_GT (soft, 0);
  EXPECT_LT (soft, 255);

  press (tool, 1, 1);
  motion (tool, 21, 1);   // +10
  release (tool, 21, 1);
  EXPECT_EQ (vimage_mask_value (image_, 10, 0), 255);

  // Cancelled: the selection stays as it was.
  press (tool, 1, 1);
  // A move of 40 pixels is worth 20 threshold levels, but the release with button 3 discards it.
  motion (tool, 1, 1 - 40);
  release (tool, 1, 1, GDK_BUTTON3_MASK);
  EXPECT_EQ (vimage_mask_value (image_, 10, 0), 255);
  tools_free_fuzzy_select (tool);
  g_free (tool);
}

TEST_F (RegionTools, BucketFillClickRunsTheProcedureAndControlSwapsColours)
{
  // The red values 10, 200 and the layer's initial 100 all differ, so one channel tells which
  // colour was used. Reading the far corner (39, 39) also shows that the fill spread from the
  // click.
  palette_set_foreground (10, 20, 30);
  palette_set_background (200, 210, 220);
  Tool *tool = bucket_fill_tool_new ();
  press (tool, 5, 5);
  release (tool, 5, 5);
  EXPECT_EQ (red_at (layer_, 39, 39), 10);

  // Holding Control fills with the background colour.
  GdkEventKey key {};
  key.type = GDK_KEY_PRESS;
  key.keyval = GDK_Control_L;
  // The tool remembers Control from the key event, as the presses below carry no modifier state.
  // Only the key release further down brings the foreground colour back.
  tool->modifier_key_func (tool, &key, display_);
  press (tool, 5, 5);
  release (tool, 5, 5);
  EXPECT_EQ (red_at (layer_, 39, 39), 200);
  key.type = GDK_KEY_RELEASE;
  tool->modifier_key_func (tool, &key, display_);

  press (tool, 5, 5);
  // The foreground is active again here, so a fill that was not cancelled would turn the 200 into
  // 10.
  release (tool, 5, 5, GDK_BUTTON3_MASK);
  EXPECT_EQ (red_at (layer_, 39, 39), 200);
  press (tool, 5, 5);
  release (tool, 5, 5);
  EXPECT_EQ (red_at (layer_, 39, 39), 10);
  bucket_fill_tool_free (tool);
  g_free (tool);
}

TEST_F (RegionTools, BlendDragFillsAndEmptyOrCancelledDragsDoNot)
{
  palette_set_foreground (0, 0, 0);
  palette_set_background (255, 255, 255);
  Tool *tool = blend_tool_new ();
  press (tool, 5, 5);
  release (tool, 5, 5);   // empty drag
  EXPECT_EQ (red_at (layer_, 0, 0), 100);
  press (tool, 0, 5);
  motion (tool, 39, 5);
  release (tool, 39, 5, GDK_BUTTON3_MASK);
  EXPECT_EQ (red_at (layer_, 0, 0), 100);

  // Control keeps the line horizontal.
  press (tool, 0, 5);
  // Control moves the end from (20, 30) to (20, 5), so only x matters: at x = 10 the blend is
  // halfway, 255 / 2 cut to 127, and x = 30 lies past the end. Along the slanted line (10, 30)
  // would be about 205. The release carries no Control, so the end point has to come from this
  // motion.
  motion (tool, 20, 30, GDK_CONTROL_MASK);
  release (tool, 20, 30);
  EXPECT_EQ (red_at (layer_, 0, 0), 0);
  EXPECT_EQ (red_at (layer_, 10, 30), 127);
  EXPECT_EQ (red_at (layer_, 30, 0), 255);
  blend_tool_free (tool);
  g_free (tool);
}

TEST_F (RegionTools, ByColourClickTakesTheOperationFromTheModifiers)
{
  // Left half one colour, right half another; the selection starts as the
  // top half.
  VeskDrawable *d = VESK_DRAWABLE (layer_);
  std::vector<guchar> row (40 * 3, 100);
  // Changes only the red byte of each pixel from x = 20 on, giving (200, 100, 100) beside (100,
  // 100, 100).
  for (int x = 20; x < 40; x++)
    row[size_t (x) * 3] = 200;
  PixelRegion pr;
  pixel_region_init (&pr, d->tiles, 0, 0, 40, 40, TRUE);
  for (int y = 0; y < 40; y++)
    pixel_region_set_row (&pr, 0, y, 40, row.data ());
  channel_combine_rect (vesk_image_get_mask (image_), REPLACE, 0, 0, 40, 20);

  Tool *tool = tools_new_by_color_select ();
  // Shift and Control together intersect, whatever the dialog's mode.
  press (tool, 5, 5, GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  EXPECT_TRUE (image_->colour_select_dialog_open);
  release (tool, 5, 5);
  EXPECT_EQ (vimage_mask_value (image_, 5, 5), 255);
  EXPECT_EQ (vimage_mask_value (image_, 5, 30), 0);
  EXPECT_EQ (vimage_mask_value (image_, 30, 5), 0);

  // Released with button 3: nothing; without modifiers the dialog's
  // REPLACE.
  press (tool, 30, 30);
  release (tool, 30, 30, GDK_BUTTON3_MASK);
  EXPECT_EQ (vimage_mask_value (image_, 30, 30), 0);
  press (tool, 30, 30);
  // REPLACE drops the old quarter and takes the right half over its full height, so (30, 30) is
  // selected and (5, 5) no longer is.
  release (tool, 30, 30);
  EXPECT_EQ (vimage_mask_value (image_, 30, 30), 255);
  EXPECT_EQ (vimage_mask_value (image_, 5, 5), 0);

  // Halting closes the dialog, done while the tool, display and image still exist.
  tool->control_func (tool, HALT, display_);
  EXPECT_FALSE (image_->colour_select_dialog_open);
  tools_free_by_color_select (tool);
  g_free (tool);
}
