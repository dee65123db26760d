// Canvas events: what reaches the active tool, and the scrolling, zooming
// and drops the window does itself.

#include "display_support.h"

#include "display/disp_callbacks.h"
#include "display/scale.h"
#include "model/channel_mask.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <gdk/gdkkeysyms.h>

#include <string>

using namespace display_test;

namespace {

// What the recording tool's handlers saw.
struct Calls
{
  // Each handler except on_cursor appends its word and a space, so comparing the whole string
  // checks which calls came, how often and in what order.
  std::string log;
  // Cursor updates are kept out of the log, so they cannot disturb the comparisons of it; only the
  // state of the latest one is kept.
  guint last_cursor_state = 0;
};

// The tool's handlers are plain function pointers, so what they record has to live outside the
// fixture; SetUp empties it before each test.
Calls calls;

void on_press (Tool *, GdkEventButton *, VDisplay *) { calls.log += "press "; }
void on_release (Tool *, GdkEventButton *, VDisplay *) { calls.log += "release "; }
void on_motion (Tool *, GdkEventMotion *, VDisplay *) { calls.log += "motion "; }
void on_arrow (Tool *, GdkEventKey *, VDisplay *) { calls.log += "arrow "; }
void on_modifier (Tool *, GdkEventKey *, VDisplay *) { calls.log += "modifier "; }
void on_cursor (Tool *, GdkEventMotion *m, VDisplay *) { calls.last_cursor_state = m->state; }

// Runs a real display with a tool whose handlers only record. A test opens a display, makes tool_
// the active tool with use_tool, sends events through the canvas and then reads calls. The
// handlers change no tool state, so a test that needs an active tool sets tool_.state itself.
class CanvasEventsTest : public DisplayTest
{
protected:
  void SetUp () override
  {
    DisplayTest::SetUp ();
    calls = Calls ();
    tool_ = Tool ();
    tool_.button_press_func = on_press;
    tool_.button_release_func = on_release;
    tool_.motion_func = on_motion;
    tool_.arrow_keys_func = on_arrow;
    tool_.modifier_key_func = on_modifier;
    tool_.cursor_update_func = on_cursor;
    // Keeps the tool from being re-made on a press.
    tool_.preserve = TRUE;
  }

  // Call this after the display is open, since the tool is tied to the active drawable of the
  // display's image. The tool's state is left as it stands.
  Tool *use_tool (int type, VDisplay *display)
  {
    tool_.type = type;
    tool_.drawable = display->image ? vesk_image_active_drawable (display->image) : nullptr;
    active_tool = &tool_;
    return &tool_;
  }

  // active_tool points into the fixture; the base TearDown resets that pointer before this object
  // goes away.
  Tool tool_;
};

// The expected values are GDK's masks: shift 1, control 4 and Alt, as mod1, 8. Meta and the lock
// keys must give 0, like an ordinary letter.
TEST (ModifierKeyState, GivesTheBitsOfShiftControlAndAltOnly)
{
  const struct
  {
    guint keysym;
    int bit;
  } cases[] = {
    { GDK_Shift_L, 1 }, { GDK_Shift_R, 1 }, { GDK_Control_L, 4 }, { GDK_Control_R, 4 },
    { GDK_Alt_L, 8 },   { GDK_Alt_R, 8 },   { GDK_Meta_L, 0 },    { GDK_Meta_R, 0 },
    { GDK_Caps_Lock, 0 }, { GDK_Shift_Lock, 0 }, { 'a', 0 },
  };
  for (const auto &c : cases)
    EXPECT_EQ (vdisplay_modifier_key_state (c.keysym), c.bit) << std::hex << c.keysym;
}

TEST_F (CanvasEventsTest, ShiftWheelZoomsAndControlWheelScrollsSideways)
{
  VDisplay *d = display (image (400, 300));
  // The offsets below are worked out from a 400 x 300 canvas showing the image 1:1, so another
  // window size would make them meaningless.
  ASSERT_EQ (d->canvas_width, 400);

  // The image point under the canvas centre stays there.
  send (d, scroll (d, GDK_SCROLL_UP, GDK_SHIFT_MASK));
  // 0x0201 is 2:1. The centre point (200, 150) now lies at (400, 300) of the scaled image; taking
  // off half the canvas gives the offsets 200 and 150.
  EXPECT_EQ (d->scale, 0x0201);
  EXPECT_EQ (d->offset_x, 200);
  EXPECT_EQ (d->offset_y, 150);

  // Half a page (page increment: half the canvas) per step, never past the
  // end of the scaled image.
  send (d, scroll (d, GDK_SCROLL_DOWN, GDK_CONTROL_MASK));
  // The page increment is 400 / 2 = 200 and a step is half of that, so 200 + 100 = 300. The
  // vertical offset stays.
  EXPECT_EQ (d->offset_x, 300);
  EXPECT_EQ (d->offset_y, 150);
  for (int i = 0; i < 10; i++)
    send (d, scroll (d, GDK_SCROLL_DOWN, GDK_CONTROL_MASK));
  // Ten more steps of 100 would lead to 1300; the offset stops where the right edge of the 800
  // pixel wide scaled image meets that of the canvas.
  EXPECT_EQ (d->offset_x, 800 - 400);
  for (int i = 0; i < 10; i++)
    send (d, scroll (d, GDK_SCROLL_UP, GDK_CONTROL_MASK));
  EXPECT_EQ (d->offset_x, 0);

  // Without a modifier the wheel scrolls vertically: half of the increment 300 / 2 is 75, and 150
  // + 75 = 225.
  send (d, scroll (d, GDK_SCROLL_DOWN, 0));
  EXPECT_EQ (d->offset_y, 225);
}

TEST_F (CanvasEventsTest, ButtonOneReachesTheMoveToolEvenWithoutLayers)
{
  VDisplay *d = display (image (40, 40, false));

  // With no layer there is nothing to paint on, so neither the press nor the release may reach the
  // brush.
  use_tool (PAINTBRUSH, d);
  send (d, button (d, GDK_BUTTON_PRESS, 1, 5, 5));
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK));
  EXPECT_EQ (calls.log, "");

  use_tool (MOVE, d);
  // on_press does not activate the tool as a real one would, and motions and releases are passed
  // on only to an active tool.
  tool_.state = ACTIVE;
  send (d, button (d, GDK_BUTTON_PRESS, 1, 5, 5));
  send (d, motion (d, 6, 6, GDK_BUTTON1_MASK));
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 6, 6, GDK_BUTTON1_MASK));
  EXPECT_EQ (calls.log, "press motion release ");
}

TEST_F (CanvasEventsTest, MotionsAndReleasesReachOnlyAnActiveTool)
{
  VDisplay *d = display (image (40, 40));
  use_tool (PENCIL, d);
  // A press is what starts a tool, so it arrives even in this state; the drag, the plain motion
  // and the release must all be dropped.
  tool_.state = INACTIVE;
  send (d, button (d, GDK_BUTTON_PRESS, 1, 5, 5));
  send (d, motion (d, 6, 6, GDK_BUTTON1_MASK));
  send (d, motion (d, 7, 7, 0));
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 6, 6, GDK_BUTTON1_MASK));
  EXPECT_EQ (calls.log, "press ");
}

TEST_F (CanvasEventsTest, KeysAreSwallowedWhileButtonOneIsDown)
{
  VDisplay *d = display (image (40, 40));
  use_tool (PENCIL, d);

  // Sends the key to the shell, not the canvas, and tells whether the shell handled it. Freeing
  // the event drops a reference to its window, hence the one taken here.
  auto shell_key = [d] (guint keyval) {
    GdkEvent *event = gdk_event_new (GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW (g_object_ref (d->shell->window));
    event->key.keyval = keyval;
    const gboolean handled = gtk_widget_event (d->shell, event);
    gdk_event_free (event);
    return handled;
  };

  send (d, button (d, GDK_BUTTON_PRESS, 1, 5, 5));
  EXPECT_TRUE (shell_key ('q'));
  // The swallowed keys still reach the canvas, so modifiers reach the tool.
  EXPECT_TRUE (shell_key (GDK_Shift_L));
  EXPECT_NE (calls.log.find ("modifier"), std::string::npos);
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 5, 5, GDK_BUTTON1_MASK));
  // The same key that was swallowed during the press is reported as unhandled once the button is
  // up.
  EXPECT_FALSE (shell_key ('q'));
}

TEST_F (CanvasEventsTest, ModifierKeysChangeTheStateTheToolSees)
{
  VDisplay *d = display (image (40, 40));
  use_tool (PENCIL, d);

  send (d, key (d, GDK_KEY_PRESS, GDK_Meta_L));
  EXPECT_EQ (calls.last_cursor_state, 0u);
  EXPECT_EQ (calls.log, "");

  // The event's own state is still 0 on the press, because X reports the modifiers as they were
  // before the key. The 8 has to be added from the keysym, and on the release, whose state still
  // holds 8, taken off again.
  send (d, key (d, GDK_KEY_PRESS, GDK_Alt_L));
  EXPECT_EQ (calls.last_cursor_state, 8u);
  send (d, key (d, GDK_KEY_RELEASE, GDK_Alt_L, 8));
  EXPECT_EQ (calls.last_cursor_state, 0u);
  EXPECT_EQ (calls.log, "modifier modifier ");

  send (d, key (d, GDK_KEY_PRESS, GDK_Left));
  EXPECT_EQ (calls.log, "modifier modifier arrow ");
}

TEST_F (CanvasEventsTest, ShiftTabIsConsumedAndDoesNothingElse)
{
  VDisplay *d = display (image (40, 40));
  use_tool (PENCIL, d);
  GdkEvent *event = key (d, GDK_KEY_PRESS, GDK_ISO_Left_Tab, GDK_SHIFT_MASK);
  // The handler is called directly to see its return value, so the event is freed here and not by
  // send.
  EXPECT_TRUE (vdisplay_canvas_events (d->canvas, event));
  gdk_event_free (event);
  EXPECT_EQ (calls.log, "");
}

TEST_F (CanvasEventsTest, DraggingPastTheEdgeScrollsTheView)
{
  VDisplay *d = display (image (400, 300));
  // At 1:1 the image just fills the canvas and could not scroll; at 2:1 there are 200 pixels of
  // room on either side.
  vdisplay_change_zoom (d, ZOOM_IN);
  ASSERT_EQ (d->offset_x, 200);
  use_tool (PENCIL, d);
  tool_.state = ACTIVE;

  send (d, button (d, GDK_BUTTON_PRESS, 1, 50, 50));
  send (d, motion (d, d->canvas_width + 30, 50, GDK_BUTTON1_MASK));
  // The view moves by as much as the pointer is outside: 30 past the right edge gives 200 + 30,
  // then 20 past the left edge gives 230 - 20.
  EXPECT_EQ (d->offset_x, 230);
  send (d, motion (d, -20, 50, GDK_BUTTON1_MASK));
  EXPECT_EQ (d->offset_x, 210);

  // A tool with the scroll lock keeps the view.
  tool_.scroll_lock = TRUE;
  send (d, motion (d, d->canvas_width + 30, 50, GDK_BUTTON1_MASK));
  EXPECT_EQ (d->offset_x, 210);
  send (d, button (d, GDK_BUTTON_RELEASE, 1, 50, 50, GDK_BUTTON1_MASK));
}

TEST_F (CanvasEventsTest, LeavingTheCanvasClearsTheCursorLabel)
{
  VDisplay *d = display (image (40, 40));
  gtk_label_set_text (GTK_LABEL (d->cursor_label), "12, 34");
  d->proximity = TRUE;
  send (d, canvas_event (d, GDK_LEAVE_NOTIFY));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (d->cursor_label)), "");
  EXPECT_FALSE (d->proximity);
}

TEST_F (CanvasEventsTest, ADroppedColourFillsTheSelectionOnly)
{
  VeskImage *img = image (20, 20);
  VDisplay *d = display (img);
  // The selection covers pixels 5 to 8 both ways, so (4, 4) and (9, 9) lie just outside its
  // corners.
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 5, 5, 4, 4);

  vdisplay_drop_color_or_pattern (d->shell, 0, 0, 255, d);
  VeskDrawable *layer = vesk_image_active_drawable (img);
  // The layer starts white, so the red byte is the one that shows the fill; blue is 255 before and
  // after.
  EXPECT_EQ (byte_at (layer, 6, 6, 0), 0);
  EXPECT_EQ (byte_at (layer, 6, 6, 2), 255);
  EXPECT_EQ (byte_at (layer, 4, 4, 0), 255);
  EXPECT_EQ (byte_at (layer, 9, 9, 0), 255);
}

TEST_F (CanvasEventsTest, ADroppedColourTakesTheDrawablesFormat)
{
  VeskImage *img = vesk_image_new (8, 8, GRAY);
  // The image helper makes RGB images only, so this one is made by hand and listed for TearDown to
  // release.
  images_.push_back (img);
  VeskLayer *layer = layer_new (img, 8, 8, GRAY_IMAGE, "Background", 255, NORMAL_MODE);
  vesk_drawable_fill (&layer->drawable, 0, 0, 0, 255);
  vesk_image_add_layer (img, layer, 0);
  VDisplay *d = display (img);

  // Pure red is a dark grey, not the red byte.
  vdisplay_drop_color_or_pattern (d->shell, 255, 0, 0, d);
  const guchar grey = byte_at (&layer->drawable, 3, 3, 0);
  // The bounds accept any sensible weighting of red; a copied red byte would be 255.
  EXPECT_GT (grey, 0);
  EXPECT_LT (grey, 128);
}

} // namespace

namespace {

TEST_F (CanvasEventsTest, ADroppedIndexedLayerBecomesACentredRGBALayer)
{
  VeskImage *source_image = vesk_image_new (10, 6, INDEXED);
  images_.push_back (source_image);
  // The colour map has three bytes per entry, so bytes 3 to 5 make entry 1 green, the colour the
  // source layer is filled with.
  source_image->cmap[3] = 0;
  source_image->cmap[4] = 255;
  source_image->cmap[5] = 0;
  source_image->num_cols = 2;
  VeskLayer *source = layer_new (source_image, 10, 6, INDEXED_IMAGE, "Dots", 255, NORMAL_MODE);
  vesk_drawable_fill (&source->drawable, 0, 255, 0, 255);
  vesk_image_add_layer (source_image, source, 0);

  VeskImage *img = image (40, 30);
  VDisplay *d = display (img);
  ASSERT_TRUE (vdisplay_drop_drawable (d, &source->drawable));
  // The pasted layer is expected at the head of the list, above the background.
  auto *pasted = static_cast<VeskLayer *> (img->layers->data);
  EXPECT_STREQ (vesk_drawable_get_name (&pasted->drawable), "Pasted Layer");
  EXPECT_EQ (vesk_drawable_type (&pasted->drawable), RGBA_IMAGE);
  // Centred: (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12.
  EXPECT_EQ (pasted->drawable.offset_x, 15);
  EXPECT_EQ (pasted->drawable.offset_y, 12);
  // The index has been looked up in the source's colour map: opaque green, not an index byte.
  EXPECT_EQ (byte_at (&pasted->drawable, 3, 3, 0), 0);
  EXPECT_EQ (byte_at (&pasted->drawable, 3, 3, 1), 255);
  EXPECT_EQ (byte_at (&pasted->drawable, 3, 3, 3), 255);
  EXPECT_EQ (g_slist_length (img->layers), 2u);

  // A single undo step must take the whole paste back.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (g_slist_length (img->layers), 1u);

  // Nothing to paste onto without an active layer.
  VDisplay *empty = display (image (20, 20, false));
  EXPECT_FALSE (vdisplay_drop_drawable (empty, &source->drawable));
  EXPECT_EQ (empty->image->layers, nullptr);
}

} // namespace
