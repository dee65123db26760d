// A display's whole life on a real image, as the program runs it: opened by
// vdisplay_new in its window, painted on its first expose, repainted after
// a drawable update only when flushed, zoomed, scrolled and closed, with
// everything the display held given back.

#include "display_support.h"

#include "display/color_display.h"
#include "display/nav_window.h"
#include "display/scale.h"
#include "display/scroll.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/veskdrawable.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <array>

using namespace display_test;

namespace {

using Rgb = std::array<int, 3>;

// Every image pixel tells where it is.
Rgb pattern (int x, int y) { return { x, y, 77 }; }

const Rgb green = { 0, 255, 0 };

void
put (VeskDrawable *drawable, int x, int y, const Rgb &c)
{
  Tile *tile = tile_manager_get_tile (drawable->tiles, x, y, TRUE, TRUE);
  guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  for (int i = 0; i < 3; i++)
    p[i] = guchar (c[size_t (i)]);
  tile_release (tile, TRUE);
}

int destroyed_filters = 0;
gpointer filter_new (int) { return GINT_TO_POINTER (1); }
void filter_convert (gpointer, guchar *, int, int, int) {}
void filter_destroy (gpointer) { destroyed_filters++; }

class DisplayLifeTest : public DisplayTest
{
protected:
  void TearDown () override
  {
    DisplayTest::TearDown ();
    vesk_color_display_unregister ("Life");
  }

  // A 200 x 160 RGB image of the pattern: wide and tall enough that the
  // canvas shows it without margins.
  VeskImage *patterned ()
  {
    VeskImage *img = image (200, 160);
    VeskDrawable *drawable = vesk_image_active_drawable (img);
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 200; x++)
        put (drawable, x, y, pattern (x, y));
    return img;
  }

  // Lets the idle painting and the window system's work finish.
  static void settle (VDisplay *d)
  {
    ASSERT_TRUE (wait_for ([d] { return !d->idle_render.active; }));
    gdk_flush ();
    process_events ();
  }

  // Other test programs may share the X server: the window goes to the
  // screen's corner where they seldom cover it, since what a covered window
  // shows cannot be read back.
  static void to_corner (VDisplay *d)
  {
    GtkAllocation a;
    gtk_widget_get_allocation (d->shell, &a);
    const int x = gdk_screen_width () - a.width - 8, y = gdk_screen_height () - a.height - 8;
    gtk_window_move (GTK_WINDOW (d->shell), x, y);
    wait_for ([d, x, y] {
      int wx = 0, wy = 0;
      gdk_window_get_origin (d->shell->window, &wx, &wy);
      return wx == x && wy == y;
    });
    gdk_window_raise (d->shell->window);
    process_events ();
  }

  static Rgb on_canvas (VDisplay *d, int x, int y)
  {
    GdkPixbuf *pixbuf
      = gdk_pixbuf_get_from_drawable (nullptr, d->canvas->window, nullptr, x, y, 0, 0, 1, 1);
    const guchar *p = gdk_pixbuf_get_pixels (pixbuf);
    const Rgb rgb = { p[0], p[1], p[2] };
    g_object_unref (pixbuf);
    return rgb;
  }

  // The image pixel that canvas point (x, y) shows at the display's zoom.
  static Rgb shown (VDisplay *d, int x, int y)
  {
    int ix, iy;
    vdisplay_untransform_coords (d, x, y, &ix, &iy, FALSE, FALSE);
    return pattern (ix, iy);
  }
};

TEST_F (DisplayLifeTest, OpensPaintsFollowsUpdatesZoomsScrollsAndCloses)
{
  VeskImage *img = patterned ();
  VDisplay *d = display (img);
  ASSERT_NE (d, nullptr);
  const int ID = d->ID;
  to_corner (d);
  EXPECT_EQ (img->display_count, 1);
  EXPECT_NE (g_slist_find (display_list, d), nullptr);

  // The first canvas event completed the display; the exposes painted the
  // image.
  ASSERT_TRUE (wait_for ([d] { return d->select != nullptr; }));
  settle (d);
  ASSERT_EQ (d->canvas_width, 200);
  ASSERT_EQ (d->canvas_height, 160);
  EXPECT_EQ (on_canvas (d, 0, 0), pattern (0, 0));
  EXPECT_EQ (on_canvas (d, 199, 159), pattern (199, 159));
  EXPECT_EQ (on_canvas (d, 100, 60), pattern (100, 60));

  // A drawable update is painted only by the flush.
  VeskDrawable *drawable = vesk_image_active_drawable (img);
  for (int y = 20; y < 50; y++)
    for (int x = 20; x < 50; x++)
      put (drawable, x, y, green);
  drawable_update (drawable, 20, 20, 30, 30);
  process_events ();
  EXPECT_EQ (on_canvas (d, 30, 30), pattern (30, 30));
  vdisplays_flush ();
  settle (d);
  EXPECT_EQ (on_canvas (d, 20, 20), green);
  EXPECT_EQ (on_canvas (d, 49, 49), green);
  EXPECT_EQ (on_canvas (d, 50, 50), pattern (50, 50));
  for (int y = 20; y < 50; y++)
    for (int x = 20; x < 50; x++)
      put (drawable, x, y, pattern (x, y));
  drawable_update (drawable, 20, 20, 30, 30);

  // Zooming in keeps the image point at the canvas centre.
  vdisplay_change_zoom (d, ZOOM_IN);
  EXPECT_EQ (d->scale, 0x0201);
  EXPECT_EQ (d->offset_x, 100);
  EXPECT_EQ (d->offset_y, 80);
  settle (d);
  for (const auto &p : { std::array<int, 2> { 0, 0 }, { 199, 159 }, { 100, 80 }, { 7, 150 } })
    EXPECT_EQ (on_canvas (d, p[0], p[1]), shown (d, p[0], p[1])) << p[0] << "," << p[1];

  // Scrolling copies what stays visible and paints the uncovered strips.
  ASSERT_TRUE (vdisplay_scroll (d, 30, -20));
  EXPECT_EQ (d->offset_x, 130);
  EXPECT_EQ (d->offset_y, 60);
  EXPECT_EQ (d->hscroll_adjustment->value, 130);
  settle (d);
  for (const auto &p : { std::array<int, 2> { 0, 0 }, { 199, 10 }, { 5, 100 }, { 190, 150 } })
    EXPECT_EQ (on_canvas (d, p[0], p[1]), shown (d, p[0], p[1])) << p[0] << "," << p[1];

  // Closing a clean image's window asks nothing and gives everything back.
  vesk_image_clean_all (img);
  vesk_context_set_display (vesk_context_get_user (), d);
  gpointer shell = d->shell, hscroll = d->hscroll_adjustment, vscroll = d->vscroll_adjustment;
  for (gpointer *object : { &shell, &hscroll, &vscroll })
    g_object_add_weak_pointer (G_OBJECT (*object), object);
  vdisplay_close_window (d, FALSE);
  process_events ();
  EXPECT_EQ (shell, nullptr);
  EXPECT_EQ (hscroll, nullptr);
  EXPECT_EQ (vscroll, nullptr);
  EXPECT_EQ (vdisplay_get_by_ID (ID), nullptr);
  EXPECT_EQ (g_slist_find (display_list, d), nullptr);
  EXPECT_EQ (vesk_context_get_display (vesk_context_get_user ()), nullptr);
  EXPECT_EQ (img->display_count, 0);
  EXPECT_EQ (G_OBJECT (img)->ref_count, 1u);
}

TEST_F (DisplayLifeTest, ClosingEndsTheOutlineNavigatorPopupAndFilters)
{
  const ColorDisplayMethods methods
    = { nullptr, filter_new, filter_convert, filter_destroy, nullptr, nullptr, nullptr, nullptr };
  ASSERT_TRUE (vesk_color_display_register ("Life", &methods));
  destroyed_filters = 0;

  VeskImage *img = image (400, 200);
  VDisplay *d = display (img);
  ASSERT_NE (d->select, nullptr);
  vdisplay_color_attach (d, "Life");

  InfoDialog *info = nav_window_create (d);
  d->nav_window = info;
  nav_window_show (info);
  GdkEvent *event = gdk_event_new (GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW (g_object_ref (d->hsb->window));
  event->button.button = 1;
  nav_popup_click_handler (d->hsb, &event->button, d);
  gdk_event_free (event);
  ASSERT_NE (d->nav_popup, nullptr);
  process_events ();

  GList *before = gtk_window_list_toplevels ();
  const guint open_windows = g_list_length (before);
  g_list_free (before);

  gtk_widget_destroy (d->shell);
  process_events ();
  EXPECT_EQ (destroyed_filters, 1);
  GList *after = gtk_window_list_toplevels ();
  // The image window, the navigator and the popup are gone.
  EXPECT_EQ (g_list_length (after), open_windows - 3);
  g_list_free (after);
  EXPECT_EQ (img->display_count, 0);

  // The filter no longer knows the display it was attached to.
  EXPECT_TRUE (vesk_color_display_unregister ("Life"));
  EXPECT_EQ (destroyed_filters, 1);
}

} // namespace
