// The image window: the zoom it opens at, its widgets, and the handlers of
// the window itself.

#include "display_support.h"

#include "config/settings.h"
#include "model/context.h"
#include "model/pdb_id.h"

using namespace display_test;

namespace {

// Checks the opening zoom as plain arithmetic, then the built window and its event handlers on
// real displays. A scale holds the screen side in its high byte and the image side in its low
// byte, so 0x0104 is 1:4. The window tests set the global settings first, open a display and read
// its widgets, scrollbars and offsets; the handler tests send events and look at the window or at
// the user context's current display.
struct FitCase
{
  unsigned int scale;
  int width, height;
  unsigned int expected;
};

TEST (ShellFitScale, ReducesDestinationFirstThenRaisesSource)
{
  const FitCase cases[] = {
    { 0x0101, 4000, 3000, 0x0104 },   // 1:2 and 1:3 are still too large
    { 0x0201, 100, 100, 0x0201 },     // fits as asked
    { 0x0401, 800, 600, 0x0101 },     // 3:1 and 2:1 are too large, 1:1 fits
    { 0x0401, 400, 300, 0x0201 },     // loses destination steps first
    { 0x0101, 1024, 768, 0x0101 },    // exactly the screen
    { 0x0101, 1000000, 10, 0x01ff },  // source stops at 255
  };
  // The screen size is passed in as 1024 x 768, so the results do not depend on the screen the
  // tests run on. For example 4000 x 3000 is still 1333 wide at 1:3 and fits at 1:4 as 1000 x 750.
  for (const FitCase &c : cases)
    EXPECT_EQ (vdisplay_shell_fit_scale (c.scale, c.width, c.height, 1024, 768), c.expected)
      << c.width << "x" << c.height << " at " << std::hex << c.scale;
}

// Saves the two global view settings and puts them back after the displays are closed, so that one
// test's choice does not reach the next.
class ShellTest : public DisplayTest
{
protected:
  void SetUp () override
  {
    DisplayTest::SetUp ();
    saved_rulers_ = show_rulers;
    saved_statusbar_ = show_statusbar;
  }

  void TearDown () override
  {
    DisplayTest::TearDown ();
    show_rulers = saved_rulers_;
    show_statusbar = saved_statusbar_;
  }

  int saved_rulers_ = 0, saved_statusbar_ = 0;
};

TEST_F (ShellTest, BuildsTheWindowAroundTheCanvas)
{
  // Wide enough that the status row does not widen the canvas.
  VeskImage *img = image (160, 120);
  VDisplay *d = display (img, 0x0201);

  char *title = g_strdup_printf ("Untitled-%d.%d (RGB)", pdb_image_to_id (img), d->instance);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (d->shell)), title);
  g_free (title);
  EXPECT_EQ (g_object_get_data (G_OBJECT (d->canvas), "user_data"), d);
  int w = 0, h = 0;
  gtk_widget_get_size_request (d->canvas, &w, &h);
  // 160 x 120 at 2:1 asks for a canvas of 320 x 240.
  EXPECT_EQ (w, 320);
  EXPECT_EQ (h, 240);
  EXPECT_EQ (d->scale, 0x0201);

  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (d->qmask_off_button)));
  EXPECT_FALSE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (d->qmask_on_button)));
  EXPECT_FALSE (gtk_widget_get_sensitive (d->cancel_button));
  // The pointer's label is as wide as the widest position it can show.
  PangoLayout *layout = gtk_widget_create_pango_layout (d->cursor_label, "160, 120");
  int text_width = 0;
  pango_layout_get_pixel_size (layout, &text_width, nullptr);
  g_object_unref (layout);
  gtk_widget_get_size_request (d->cursor_label, &w, nullptr);
  EXPECT_EQ (w, text_width);
  EXPECT_TRUE (gtk_widget_get_visible (d->origin));
  EXPECT_TRUE (gtk_widget_get_visible (d->status_area));
  EXPECT_TRUE (gtk_widget_is_focus (d->canvas));
  EXPECT_NE (d->popup, nullptr);

  // Mapping brought the first canvas event, which completed the display
  // and set the scrollbars to the scaled image.
  ASSERT_NE (d->select, nullptr);
  EXPECT_EQ (d->canvas_width, 320);
  EXPECT_EQ (d->canvas_xoffset, 0);
  EXPECT_EQ (d->hscroll_adjustment->upper, 320);
  EXPECT_EQ (d->vscroll_adjustment->page_size, 240);
  // Half of the 320 pixels in view.
  EXPECT_EQ (d->hscroll_adjustment->page_increment, 160);
}

TEST_F (ShellTest, ANarrowImageIsCentredInTheWidthOfTheStatusRow)
{
  VDisplay *d = display (image (8, 8));
  ASSERT_NE (d->select, nullptr);
  ASSERT_GT (d->canvas_width, 8);
  EXPECT_EQ (d->canvas_width, d->canvas->allocation.width);
  // The spare width is split evenly: a canvas 200 wide would put the image at (200 - 8) / 2 = 96.
  EXPECT_EQ (d->canvas_xoffset, (d->canvas_width - 8) / 2);
  EXPECT_EQ (d->offset_x, 0);
  // The scrollbar spans the image and not the wider canvas. With upper and page size both 8 there
  // is nothing to scroll.
  EXPECT_EQ (d->hscroll_adjustment->upper, 8);
  EXPECT_EQ (d->hscroll_adjustment->page_size, 8);
}

TEST_F (ShellTest, HidesRulersAndStatusAsSet)
{
  // Both settings go in before the display is created, because its window is built according to
  // them.
  show_rulers = FALSE;
  show_statusbar = FALSE;
  VDisplay *d = display (image (32, 32));
  EXPECT_FALSE (gtk_widget_get_visible (d->origin));
  EXPECT_FALSE (gtk_widget_get_visible (d->hruler));
  EXPECT_FALSE (gtk_widget_get_visible (d->vruler));
  EXPECT_FALSE (gtk_widget_get_visible (d->status_area));
  EXPECT_TRUE (gtk_widget_get_visible (d->canvas));
}

TEST_F (ShellTest, TheDeleteEventNeverDestroysTheWindow)
{
  const int saved = confirm_on_close;
  confirm_on_close = TRUE;
  VeskImage *img = image (16, 16);
  // Unsaved changes in the image's last display, together with confirm_on_close, are the case
  // where closing must not happen at once.
  img->dirty = 1;
  VDisplay *d = display (img);
  ASSERT_EQ (img->display_count, 1);

  GdkEvent *event = gdk_event_new (GDK_DELETE);
  // gdk_event_free drops a reference to the window, so the event is given one of its own.
  event->any.window = GDK_WINDOW (g_object_ref (d->shell->window));
  gboolean handled = FALSE;
  g_signal_emit_by_name (d->shell, "delete_event", event, &handled);
  gdk_event_free (event);
  // GTK destroys a window whose delete event is not handled, so the handler has to return TRUE.
  EXPECT_TRUE (handled);
  EXPECT_TRUE (GTK_IS_WINDOW (d->shell));
  EXPECT_TRUE (gtk_widget_get_visible (d->shell));
  confirm_on_close = saved;
}

TEST_F (ShellTest, APressMakesTheDisplayCurrentBeforeTheToolSeesIt)
{
  VDisplay *a = display (image (16, 16));
  VDisplay *b = display (image (16, 16));
  VeskContext *user = vesk_context_get_user ();
  // Starts with the other display current, so that the press on b has something to change.
  vesk_context_set_display (user, a);

  send (b, button (b, GDK_BUTTON_PRESS, 3, 2, 2));
  EXPECT_EQ (vesk_context_get_display (user), b);
  // The press with button 3 may have opened the menu, which is closed before the next event is
  // sent.
  gtk_menu_popdown (GTK_MENU (b->popup));

  send (a, key (a, GDK_KEY_PRESS, 'x'));
  EXPECT_EQ (vesk_context_get_display (user), a);
  // Clears the current display before TearDown closes both, so the context is not left with one
  // that is gone.
  vesk_context_set_display (user, nullptr);
}

} // namespace
