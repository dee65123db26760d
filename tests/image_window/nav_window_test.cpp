// The navigator: preview sizes, the marker moving the display, and the
// preview's pixels.

#include "display_support.h"

#include "config/settings.h"
#include "display/nav_window.h"
#include "display/scale.h"
#include "widgets/info_dialog.h"

#include <gdk/gdkkeysyms.h>

using namespace display_test;

namespace {

// Checks the navigator from its size arithmetic up to the effect of real widget events. The size
// and blend tests call plain functions, while the others need a display: open zooms one in,
// attaches a navigator to it and waits until the preview is mapped, since key and click use the
// preview's window. Those events move the marker, and the tests compare its position in preview
// pixels with the display's offset in screen pixels. The display owns the navigator once
// nav_window is set.
TEST (NavPreviewSize, FollowsTheLongSide)
{
  // 400 x 100 is limited by its width: 112 / 400 = 0.28, and 100 x 0.28 = 28. 50 x 30 already fits
  // and is not enlarged.
  const struct
  {
    int w, h, pw, ph;
    double ratio;
  } cases[] = {
    { 400, 100, 112, 28, 0.28 }, { 100, 400, 28, 112, 0.28 }, { 50, 30, 50, 30, 1.0 },
    // A long thin image keeps a preview and a ratio above zero.
    { 10000, 1, 112, 1, 0.0112 }, { 3, 1000, 1, 112, 0.112 },
  };
  for (const auto &c : cases)
    {
      int pw = 0, ph = 0;
      double ratio = 0;
      nav_window_preview_size (c.w, c.h, 112, 112, &pw, &ph, &ratio);
      EXPECT_EQ (pw, c.pw) << c.w << "x" << c.h;
      EXPECT_EQ (ph, c.ph) << c.w << "x" << c.h;
      EXPECT_DOUBLE_EQ (ratio, c.ratio) << c.w << "x" << c.h;
    }
}

// Keeps the global nav_preview_size as it was, because a test may change it and the setting
// outlives the fixture.
class NavWindowTest : public DisplayTest
{
protected:
  void SetUp () override
  {
    DisplayTest::SetUp ();
    saved_size_ = nav_preview_size;
  }

  // Closing a display frees its navigator.
  void TearDown () override
  {
    DisplayTest::TearDown ();
    nav_preview_size = saved_size_;
  }

  // An 800 x 200 image at 2:1 on an 800 x 200 canvas, with its navigator
  // shown.
  NavWinDialog *open (int width = 800, int height = 200)
  {
    VDisplay *d = display (image (width, height));
    // Zooming once the window is open leaves the canvas at 800 x 200 while the view grows to 1600
    // x 400, so the marker covers half of each side of the preview.
    vdisplay_change_zoom (d, ZOOM_IN);
    InfoDialog *info = nav_window_create (d);
    d->nav_window = info;
    nav_window_show (info);
    auto *nav = static_cast<NavWinDialog *> (info->user_data);
    wait_for ([nav] { return gtk_widget_get_mapped (nav->preview); });
    return nav;
  }

  // Hands the event directly to the preview, whatever has the keyboard focus. The window gets an
  // extra reference because gdk_event_free drops one.
  static void key (NavWinDialog *nav, guint keyval)
  {
    GdkEvent *event = gdk_event_new (GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW (g_object_ref (nav->preview->window));
    event->key.keyval = keyval;
    gtk_widget_event (nav->preview, event);
    gdk_event_free (event);
  }

  static void click (NavWinDialog *nav, GdkEventType type, double x, double y)
  {
    GdkEvent *event = gdk_event_new (type);
    event->button.window = GDK_WINDOW (g_object_ref (nav->preview->window));
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    gtk_widget_event (nav->preview, event);
    gdk_event_free (event);
  }

  int saved_size_ = 0;
};

TEST_F (NavWindowTest, TheMarkerShowsTheViewAndAnOversizedMaximumReadsAs112)
{
  // Set before open, which creates the navigator and its preview.
  nav_preview_size = 300;
  NavWinDialog *nav = open ();
  ASSERT_EQ (nav->display->canvas_width, 800);
  EXPECT_EQ (nav->pwidth, 112);
  EXPECT_EQ (nav->pheight, 28);
  // Offsets (400, 100) of a 1600 x 400 view: 0.14 x 400 / 2 and so on.
  EXPECT_EQ (nav->dispx, 28);
  EXPECT_EQ (nav->dispy, 7);
  EXPECT_EQ (nav->dispwidth, 56);
  EXPECT_EQ (nav->dispheight, 14);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (nav->zoom_label)), "2:1");
}

TEST_F (NavWindowTest, ArrowsAtTheEdgeScrollTheDisplayFullyOver)
{
  NavWinDialog *nav = open ();
  VDisplay *d = nav->display;
  // The marker starts at 28 and moves one pixel per key, so 28 presses reach the edge at 112 - 56
  // and the other 12 must change nothing. There 56 / 0.14 x 2 gives 800, the largest offset.
  for (int i = 0; i < 40; i++)
    key (nav, GDK_Right);
  EXPECT_EQ (nav->dispx, 112 - 56);
  EXPECT_EQ (d->offset_x, 1600 - 800);
  key (nav, GDK_Right);
  EXPECT_EQ (nav->dispx, 112 - 56);
  EXPECT_EQ (d->offset_x, 1600 - 800);
  key (nav, GDK_Left);
  EXPECT_EQ (nav->dispx, 112 - 57);
  EXPECT_LT (d->offset_x, 1600 - 800);

  key (nav, GDK_minus);
  EXPECT_EQ (d->scale, 0x0101);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (nav->zoom_label)), "1:1");
}

TEST_F (NavWindowTest, APressBesideTheMarkerCentresItAsFarAsThePreviewAllows)
{
  NavWinDialog *nav = open ();
  VDisplay *d = nav->display;
  // Centring on (111, 27) would put the corner of the 56 x 14 marker at (83, 20). It is held at
  // (56, 14), the last place inside the 112 x 28 preview.
  click (nav, GDK_BUTTON_PRESS, 111, 27);
  EXPECT_EQ (nav->dispx, 56);
  EXPECT_EQ (nav->dispy, 14);
  EXPECT_EQ (d->offset_x, 800);
  EXPECT_EQ (d->offset_y, 200);
  EXPECT_TRUE (nav->dragging);
  click (nav, GDK_BUTTON_RELEASE, 111, 27);
  EXPECT_FALSE (nav->dragging);

  click (nav, GDK_BUTTON_PRESS, 0, 0);
  EXPECT_EQ (nav->dispx, 0);
  EXPECT_EQ (d->offset_x, 0);
  click (nav, GDK_BUTTON_RELEASE, 0, 0);
}

TEST (NavPreviewBlend, OpaqueValuesStayAndTransparentOnesShowTheCheck)
{
  for (int grey : { 128, 192, 64, 96 })
    for (int v = 0; v < 256; v++)
      {
        EXPECT_EQ (nav_preview_blend (v, 255, grey), v) << grey;
        EXPECT_EQ (nav_preview_blend (v, 0, grey), grey) << v;
      }
  // The exact mix is 128 + 127 x 128 / 255 = 191.75, so the nearest value is expected.
  EXPECT_EQ (nav_preview_blend (255, 128, 128), 192);
}

TEST_F (NavWindowTest, ThePreviewIsDrawnOverChecks)
{
  // A transparent image shows the checks of 4 x 4 squares.
  VeskImage *img = image (100, 50, false);
  VeskLayer *layer = layer_new (img, 100, 50, RGBA_IMAGE, "Clear", 255, NORMAL_MODE);
  vesk_drawable_fill (&layer->drawable, 0, 0, 0, 0);
  vesk_image_add_layer (img, layer, 0);
  VDisplay *d = display (img);
  InfoDialog *info = nav_window_create (d);
  d->nav_window = info;
  auto *nav = static_cast<NavWinDialog *> (info->user_data);
  // The byte positions below rely on rows of 100 pixels with three bytes each. They address (0,
  // 0), (4, 0) and (4, 4): crossing one square border changes the grey, crossing a second one
  // brings it back.
  ASSERT_EQ (nav->pwidth, 100);
  nav_window_update_preview (nav);
  EXPECT_EQ (nav->rgb[0], 128);
  EXPECT_EQ (nav->rgb[4 * 3], 192);
  EXPECT_EQ (nav->rgb[(4 * 100 + 4) * 3], 128);
}

} // namespace

namespace {

TEST_F (NavWindowTest, ThePopupOpensWithTheMarkerUnderThePointer)
{
  VDisplay *d = display (image (800, 200));
  vdisplay_change_zoom (d, ZOOM_IN);
  GdkEvent *event = gdk_event_new (GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW (g_object_ref (d->hsb->window));
  event->button.button = 1;
  event->button.x = 300;
  event->button.y = 5;
  nav_popup_click_handler (d->hsb, &event->button, d);
  gdk_event_free (event);

  auto *popup = static_cast<GtkWidget *> (d->nav_popup);
  ASSERT_NE (popup, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (popup));
  auto *nav = static_cast<NavWinDialog *> (g_object_get_data (G_OBJECT (popup), "navpop_prt"));
  ASSERT_NE (nav, nullptr);
  EXPECT_EQ (nav->ptype, 1);
  EXPECT_EQ (nav->dispwidth, 56);
  // The grip is one less than half the marker: 56 / 2 - 1 = 27 and 14 / 2 - 1 = 6.
  EXPECT_EQ (nav->motion_offsetx, 27);
  EXPECT_EQ (nav->motion_offsety, 6);

  // The call also clears the display's own pointer, so no reference to the freed popup remains
  // there.
  nav_popup_free (d->nav_popup);
  EXPECT_EQ (d->nav_popup, nullptr);
  process_events ();
}

} // namespace
