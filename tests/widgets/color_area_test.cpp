// The toolbox colour area: its zones, the press and release protocol and
// its drawing.

#include "widget_test_support.h"

#include "dialogs/color_area.h"
#include "resources/palette.h"

#include <gtest/gtest.h>

using namespace widget_test;

namespace {

// Presses or releases button 1 at (x, y) of the area.
void send_at (GtkWidget *area, GdkEventType type, int x, int y)
{
  GdkEvent *event = gdk_event_new (type);
  // gdk_event_free releases the event's window, so the event needs a reference of its own; without
  // it the area's window would lose one with each event sent.
  event->button.window = GDK_WINDOW (g_object_ref (gtk_widget_get_window (area)));
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  event->button.send_event = TRUE;
  gtk_widget_event (area, event);
  gdk_event_free (event);
}

// Some zones act on the press and others only on the release, so tests that tell these apart call
// send_at directly.
void click (GtkWidget *area, int x, int y)
{
  send_at (area, GDK_BUTTON_PRESS, x, y);
  send_at (area, GDK_BUTTON_RELEASE, x, y);
}

struct Colours
{
  guchar fg[3], bg[3];
};

Colours current_colours ()
{
  Colours c;
  palette_get_foreground (&c.fg[0], &c.fg[1], &c.fg[2]);
  palette_get_background (&c.bg[0], &c.bg[1], &c.bg[2]);
  return c;
}

class ColorAreaTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    // active_color is global, so it is reset both before and after each test.
    active_color = 0;
    // The six components all differ, so one component is enough to tell which colour is where.
    palette_set_foreground (10, 20, 30);
    palette_set_background (200, 210, 220);
    area = color_area_create (54, 42, nullptr, nullptr);
    gtk_container_add (GTK_CONTAINER (top.widget ()), area);
    top.show_and_wait ();
  }
  void TearDown () override { active_color = 0; }

  Toplevel top;
  GtkWidget *area = nullptr;
};

} // namespace

TEST (ColorAreaTargetTest, ZonesOfTheToolboxArea)
{
  // 54 × 42: squares of 35 × 27, the background one from (19, 15).
  const struct
  {
    // Edges count as outside: the foreground square covers x 1 to 34 and the background one starts
    // at x 20, y 16. Where they overlap, as at (20, 16), the foreground wins. The swap and default
    // zones fill the free corners, so (36, 5) swaps and (5, 30) restores the defaults.
    int x, y;
    ColorAreaTarget target;
  } cases[] = {
    { 1, 1, FORE_AREA },      { 34, 26, FORE_AREA },   { 0, 5, INVALID_AREA },
    { 35, 5, INVALID_AREA },  { 36, 5, SWAP_AREA },    { 53, 14, SWAP_AREA },
    { 53, 15, INVALID_AREA }, { 53, 16, BACK_AREA },
    { 20, 16, FORE_AREA },    { 36, 28, BACK_AREA },   { 53, 41, BACK_AREA },
    { 54, 41, INVALID_AREA }, { 5, 30, DEF_AREA },     { 18, 41, DEF_AREA },
    { 19, 30, INVALID_AREA }, { 5, 27, INVALID_AREA }, { 40, 0, INVALID_AREA },
  };
  for (const auto &c : cases)
    EXPECT_EQ (color_area_target (c.x, c.y, 54, 42), c.target) << c.x << "," << c.y;
}

TEST_F (ColorAreaTest, PressOnTheInactiveSquareOnlySwitches)
{
  // (45, 35) lies in the background square only and (5, 5) in the foreground one only.
  click (area, 45, 35);
  EXPECT_EQ (active_color, 1);
  click (area, 5, 5);
  EXPECT_EQ (active_color, 0);
  // The active square pressed and released elsewhere, or left, opens nothing
  // (no colour notebook is registered here, so this only must not fail).
  send_at (area, GDK_BUTTON_PRESS, 5, 5);
  send_at (area, GDK_BUTTON_RELEASE, 45, 35);
  EXPECT_EQ (active_color, 0);
  Colours c = current_colours ();
  EXPECT_EQ (c.fg[0], 10);
  EXPECT_EQ (c.bg[0], 200);
}

TEST_F (ColorAreaTest, SwapAndDefaultActOnThePress)
{
  send_at (area, GDK_BUTTON_PRESS, 45, 5);
  Colours c = current_colours ();
  EXPECT_EQ (c.fg[0], 200);
  EXPECT_EQ (c.bg[0], 10);
  send_at (area, GDK_BUTTON_RELEASE, 45, 5);
  c = current_colours ();
  // If the release swapped as well, red would be back at 10.
  EXPECT_EQ (c.fg[0], 200) << "the release does nothing";

  send_at (area, GDK_BUTTON_PRESS, 5, 35);
  c = current_colours ();
  // The OR is 0 only if all three components are 0, and the AND is 255 only if all three are 255:
  // black on white.
  EXPECT_EQ ((c.fg[0] | c.fg[1] | c.fg[2]), 0);
  EXPECT_EQ ((c.bg[0] & c.bg[1] & c.bg[2]), 255);
  EXPECT_EQ (active_color, 0);
}

TEST_F (ColorAreaTest, DrawsBothSquaresWithTheirColours)
{
  palette_set_foreground (255, 0, 0);
  palette_set_background (0, 0, 255);
  // The redraw has to happen before the pixels are read.
  process_events ();
  GtkAllocation a;
  gtk_widget_get_allocation (area, &a);
  // Both points lie outside the overlap of the squares, and the allocation's offset turns area
  // coordinates into window ones.
  EXPECT_EQ (window_pixel (top.widget (), a.x + 10, a.y + 10), 0xff0000u);
  EXPECT_EQ (window_pixel (top.widget (), a.x + 45, a.y + 35), 0x0000ffu);
}
