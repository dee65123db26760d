// The brush tools' records, options and the paint core's event handlers,
// driven with synthesized events on a display record without a window.

#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "model/undo.h"
#include "paint/airbrush.h"
#include "paint/eraser.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "paint_support.h"
#include "tools/tools.h"

#include <gtk/gtk.h>

using namespace paint_test;

namespace {

class PaintHandlers : public PaintTest
{
protected:
  void SetUp () override
  {
    PaintTest::SetUp ();
    if (!gdk_display_get_default ())
      GTEST_SKIP () << "no X display";
    display_ = g_new0 (VDisplay, 1);
    display_->scale = 0x101;
  }

  void TearDown () override
  {
    g_free (display_);
    PaintTest::TearDown ();
  }

  // An image of one RGB layer in the colour, shown on the display, its
  // undo history empty so that a test's own steps are the only ones.
  VeskLayer *layer_on_display (int width, int height,
                               std::vector<guchar> colour = { 255, 255, 255 })
  {
    VeskImage *img = image (width, height);
    VeskLayer *layer = add_layer (img, width, height, RGB_IMAGE, "l", std::move (colour));
    undo_free (img);
    display_->image = img;
    return layer;
  }

  GdkEventButton button (double x, double y, guint state = 0)
  {
    GdkEventButton event {};
    event.type = GDK_BUTTON_PRESS;
    event.x = x;
    event.y = y;
    event.state = state;
    return event;
  }

  GdkEventMotion motion (double x, double y, guint state = 0)
  {
    GdkEventMotion event {};
    event.type = GDK_MOTION_NOTIFY;
    event.x = x;
    event.y = y;
    event.state = state;
    return event;
  }

  VDisplay *display_ = nullptr;
};

} // namespace

// Press, drag and release paint one stroke and record one undo step; a
// Shift-click then draws a straight line from the end of that stroke.
TEST_F (PaintHandlers, StrokeThenShiftLine)
{
  VeskLayer *layer = layer_on_display (64, 32);
  VeskImage *img = display_->image;
  solid_brush (1, 10);

  Tool *tool = pencil_tool_new ();
  EXPECT_EQ (tool->type, PENCIL);
  auto *core = static_cast<PaintCore *> (tool->private_data);
  EXPECT_TRUE (core->pick_colors);

  GdkEventButton press = button (5, 5);
  tool->button_press_func (tool, &press, display_);
  EXPECT_EQ (tool->state, ACTIVE);
  EXPECT_EQ (byte_at (D (layer), 5, 5), 0);   // the press paints one dab
  GdkEventMotion move = motion (10, 5);
  tool->motion_func (tool, &move, display_);
  tool->button_release_func (tool, &press, display_);
  EXPECT_EQ (tool->state, INACTIVE);
  EXPECT_EQ (byte_at (D (layer), 8, 5), 0);
  EXPECT_EQ (byte_at (D (layer), 8, 20), 255);

  // Shift with Control: a horizontal line from (10, 5) at the height of the
  // last point, whatever the pointer's y.
  GdkEventButton line = button (30, 20, GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  tool->button_press_func (tool, &line, display_);
  tool->button_release_func (tool, &line, display_);
  EXPECT_EQ (byte_at (D (layer), 20, 5), 0);
  EXPECT_EQ (byte_at (D (layer), 30, 5), 0);
  EXPECT_EQ (byte_at (D (layer), 30, 20), 255);

  ASSERT_TRUE (undo_pop (img));   // the line
  EXPECT_EQ (byte_at (D (layer), 20, 5), 255);
  EXPECT_EQ (byte_at (D (layer), 8, 5), 0);
  pencil_tool_free (tool);
  g_free (tool);
}

// With colour picking on, Control-click takes the foreground colour and
// paints nothing.
TEST_F (PaintHandlers, ControlClickPicksTheForeground)
{
  VeskLayer *layer = layer_on_display (16, 16, { 10, 20, 30 });
  VeskImage *img = display_->image;
  solid_brush (3);
  Tool *tool = paintbrush_tool_new ();
  GdkEventButton press = button (4, 4, GDK_CONTROL_MASK);
  tool->button_press_func (tool, &press, display_);
  tool->button_release_func (tool, &press, display_);
  guchar r, g, b;
  palette_get_foreground (&r, &g, &b);
  EXPECT_EQ ((std::vector<int>{ r, g, b }), (std::vector<int>{ 10, 20, 30 }));
  EXPECT_EQ (pixel (D (layer), 4, 4), (std::vector<guchar>{ 10, 20, 30 }));
  EXPECT_EQ (undo_get_undo_name (img), nullptr);
  paintbrush_tool_free (tool);
  g_free (tool);
}

// Holding Control flips the eraser's "Anti erase"; releasing flips it back.
TEST_F (PaintHandlers, EraserControlKeyFlipsAntiErase)
{
  Tool *tool = eraser_tool_new ();
  EXPECT_STREQ (tool_info[ERASER].options->title, "Erazer Options");
  auto *options = reinterpret_cast<EraserOptions *> (tool_info[ERASER].options);
  ASSERT_FALSE (options->anti_erase);
  GdkEventKey key {};
  key.keyval = 0xFFE3;
  tool->modifier_key_func (tool, &key, display_);
  EXPECT_TRUE (options->anti_erase);
  key.keyval = 'a';
  tool->modifier_key_func (tool, &key, display_);
  EXPECT_TRUE (options->anti_erase);
  key.keyval = 0xFFE4;
  tool->modifier_key_func (tool, &key, display_);
  EXPECT_FALSE (options->anti_erase);
  eraser_tool_free (tool);
  g_free (tool);
}

// Resting on one place keeps the airbrush spraying every 10000 / rate ms
// until the release.
TEST_F (PaintHandlers, AirbrushRepeatsWhileThePointerRests)
{
  VeskLayer *layer = layer_on_display (16, 16);
  solid_brush (3);
  Tool *tool = airbrush_tool_new ();
  auto *options = reinterpret_cast<AirbrushOptions *> (tool_info[AIRBRUSH].options);
  EXPECT_EQ (options->rate, 80.0);
  options->paint_options.incremental = TRUE;
  Tool *saved = active_tool;
  active_tool = tool;
  GdkEventButton press = button (8, 8);
  tool->button_press_func (tool, &press, display_);
  const int first = byte_at (D (layer), 8, 8);
  EXPECT_LT (first, 255);
  const gint64 until = g_get_monotonic_time () + 300 * 1000;
  while (g_get_monotonic_time () < until)
    g_main_context_iteration (nullptr, FALSE);
  const int later = byte_at (D (layer), 8, 8);
  EXPECT_LT (later, first);   // two more dabs at 125 ms
  tool->button_release_func (tool, &press, display_);
  const gint64 after = g_get_monotonic_time () + 200 * 1000;
  while (g_get_monotonic_time () < after)
    g_main_context_iteration (nullptr, FALSE);
  EXPECT_EQ (byte_at (D (layer), 8, 8), later);   // the release stops it
  active_tool = saved;
  airbrush_tool_free (tool);
  g_free (tool);
}

// A halt in the middle of a stroke (a tool change) leaves what was painted
// undoable, and the tool inactive.
TEST_F (PaintHandlers, HaltKeepsTheStrokeUndoable)
{
  VeskLayer *layer = layer_on_display (32, 16);
  VeskImage *img = display_->image;
  solid_brush (1, 10);
  Tool *tool = pencil_tool_new ();
  GdkEventButton press = button (5, 5);
  tool->button_press_func (tool, &press, display_);
  GdkEventMotion move = motion (20, 5);
  tool->motion_func (tool, &move, display_);
  tool->control_func (tool, HALT, display_);
  EXPECT_EQ (tool->state, INACTIVE);
  EXPECT_EQ (byte_at (D (layer), 12, 5), 0);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (byte_at (D (layer), 12, 5), 255);
  pencil_tool_free (tool);
  g_free (tool);
}

// Undoing a stroke puts its start back as the last point, so that a Shift
// line then starts where the undone stroke began.
TEST_F (PaintHandlers, UndoneStrokeStartsTheNextLine)
{
  VeskLayer *layer = layer_on_display (64, 32);
  VeskImage *img = display_->image;
  solid_brush (1, 10);
  Tool *tool = pencil_tool_new ();
  Tool *saved = active_tool;
  active_tool = tool;
  GdkEventButton press = button (5, 20);
  tool->button_press_func (tool, &press, display_);
  GdkEventMotion move = motion (40, 20);
  tool->motion_func (tool, &move, display_);
  tool->button_release_func (tool, &press, display_);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (byte_at (D (layer), 20, 20), 255);

  GdkEventButton line = button (5, 2, GDK_SHIFT_MASK | GDK_MOD1_MASK);   // vertical
  tool->button_press_func (tool, &line, display_);
  tool->button_release_func (tool, &line, display_);
  EXPECT_EQ (byte_at (D (layer), 5, 10), 0);
  EXPECT_EQ (byte_at (D (layer), 40, 10), 255);
  active_tool = saved;
  pencil_tool_free (tool);
  g_free (tool);
}

namespace {

const char *status_text (GtkWidget *statusbar)
{
  GtkWidget *label = gtk_statusbar_get_message_area (GTK_STATUSBAR (statusbar));
  GList *children = gtk_container_get_children (GTK_CONTAINER (label));
  const char *text = children ? gtk_label_get_text (GTK_LABEL (children->data)) : "";
  g_list_free (children);
  return text;
}

} // namespace

// With Shift held after a stroke the status bar shows the line's length:
// in pixels dot for dot, else in the image's unit with its digits.
TEST_F (PaintHandlers, ShiftLineLengthInTheStatusBar)
{
  VeskImage *img = image (100, 20);
  add_layer (img, 100, 20, RGB_IMAGE, "l", { 255, 255, 255 });
  vesk_image_set_resolution (img, 72, 72);
  vesk_image_set_unit (img, UNIT_INCH);
  display_->image = img;
  display_->statusbar = gtk_statusbar_new ();
  g_object_ref_sink (display_->statusbar);
  solid_brush (1);
  Tool *tool = pencil_tool_new ();
  GdkEventButton press = button (10, 10);
  tool->button_press_func (tool, &press, display_);
  tool->button_release_func (tool, &press, display_);

  GdkEventMotion hover = motion (82, 10, GDK_SHIFT_MASK);
  display_->dot_for_dot = TRUE;
  tool->cursor_update_func (tool, &hover, display_);
  EXPECT_STREQ (status_text (display_->statusbar), "72.0 pixels");
  EXPECT_EQ (display_->current_cursor, 86);

  display_->dot_for_dot = FALSE;
  tool->cursor_update_func (tool, &hover, display_);
  char *expected = g_strdup_printf ("%.*f %s", vesk_unit_get_digits (UNIT_INCH), 1.0,
                                    vesk_unit_get_symbol (UNIT_INCH));
  EXPECT_STREQ (status_text (display_->statusbar), expected);
  g_free (expected);

  GdkEventMotion plain = motion (50, 5);
  tool->cursor_update_func (tool, &plain, display_);
  EXPECT_EQ (display_->current_cursor, 86);
  GdkEventMotion picking = motion (50, 5, GDK_CONTROL_MASK);
  tool->cursor_update_func (tool, &picking, display_);
  EXPECT_EQ (display_->current_cursor, 160);
  GdkEventMotion outside = motion (150, 5);
  tool->cursor_update_func (tool, &outside, display_);
  EXPECT_EQ (display_->current_cursor, 132);

  pencil_tool_free (tool);
  g_free (tool);
  g_object_unref (display_->statusbar);
}

// "Gradient" forces "Incremental" on and gives back the old value when it
// goes off; the non-interactive default stroke follows the options.
TEST_F (PaintHandlers, PaintbrushGradientSwitch)
{
  Tool *tool = paintbrush_tool_new ();
  auto *o = reinterpret_cast<PaintbrushOptions *> (tool_info[PAINTBRUSH].options);
  EXPECT_STREQ (o->paint_options.tool_options.title, "Paintbrush Options");
  EXPECT_EQ (o->gradient_type, LOOP_TRIANGLE);
  EXPECT_EQ (o->gradient_length, 10.0);
  o->paint_options.incremental = FALSE;
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->use_gradient_w), TRUE);
  EXPECT_TRUE (o->use_gradient);
  EXPECT_TRUE (o->paint_options.incremental);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->use_gradient_w), FALSE);
  EXPECT_FALSE (o->paint_options.incremental);

  VeskImage *img = image (16, 16);
  VeskLayer *layer = add_layer (img, 16, 16, RGB_IMAGE, "l", { 255, 255, 255 });
  solid_brush (3);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->fade_out_w), 1.0);
  EXPECT_EQ (o->fade_out, 1.0);
  double points[] = { 2, 8, 14, 8 };
  ASSERT_TRUE (paintbrush_non_gui_default (D (layer), 2, points));
  EXPECT_LT (byte_at (D (layer), 2, 8), 255);    // the first dab, at full strength
  EXPECT_EQ (byte_at (D (layer), 14, 8), 255);   // faded out long before the end
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->fade_out_w), 0.0);
  paintbrush_tool_free (tool);
  g_free (tool);
}
