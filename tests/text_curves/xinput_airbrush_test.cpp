// The tablet airbrush: pen records from tilts, their outlines and spoke
// stamps, interpolation between samples, and strokes on a layer.

#include "paint/xinput_airbrush.h"

#include "display/vdisplay.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/undo.h"
#include "resources/palette.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

using image_test::ImageTest;

// Checks the tablet airbrush from the bottom up. A tilt becomes an AirPen, the pen becomes an
// outline of points around a centre, and the outline becomes a mask of fading spokes. The stroke
// tests then stamp such masks in black on a white layer and read the red byte back, so a value
// under 255 means paint. A stroke has to be started before its stamps and finished before undo is
// asked to take it back.
TEST (AirPen, UntiltedPenIsACross)
{
  XinputAirbrushTool tool {};
  AirPen pen = xinput_airbrush_pen (&tool, 16.3, 20.0, 0, 0);
  // Pens count in 1/8 pixel, hence the factor 8: 400 tan(7.5°) is about 52.66 units, or 6.58
  // pixels.
  const double reach = 8 * 50 * std::tan (G_PI / 24);
  EXPECT_DOUBLE_EQ (tool.xcur, 16.3);
  EXPECT_DOUBLE_EQ (pen.d, G_PI);
  EXPECT_DOUBLE_EQ (pen.F, reach);
  EXPECT_DOUBLE_EQ (pen.K, reach);
  EXPECT_DOUBLE_EQ (pen.w1, 2 * reach);
  EXPECT_EQ (pen.o1, 0);

  AirOutline o = create_air_line (pen);
  EXPECT_EQ (o.cx, 16);
  EXPECT_EQ (o.cy, 20);
  ASSERT_EQ (o.count, 6);
  // Six spokes end on four distinct pixels, so the set absorbs the repeats and leaves their order
  // open.
  std::set<std::pair<int, int>> points;
  for (int i = 0; i < o.count; i++)
    points.insert ({ o.x[i], o.y[i] });
  // 6.58 pixels each way, truncated toward zero in 1/8 units.
  EXPECT_EQ (points, (std::set<std::pair<int, int>> { { 9, 20 }, { 22, 20 }, { 16, 13 }, { 16, 26 } }));
  EXPECT_EQ (o.x1, 9);
  // Both end pixels count: 22 - 9 + 1 is 14.
  EXPECT_EQ (o.width, 14);
  EXPECT_EQ (o.height, 14);

  std::vector<guchar> mask (size_t (o.width * o.height), 0);
  xinput_airbrush_spokes (o, mask.data (), 150);
  // The mask starts at the outline's top-left corner, so image coordinates are shifted by x1 and
  // y1.
  auto at = [&] (int x, int y) { return int (mask[size_t ((y - o.y1) * o.width + x - o.x1)]); };
  EXPECT_EQ (at (16, 20), 150);
  EXPECT_EQ (at (22, 20), 0);             // the point itself
  // A spoke n pixels long fades by (k + 1) / (n + 1) at distance k from the centre. To the right n
  // is 6, giving 107 here; to the left n is 7, giving 112 next to the centre and 18 at distance 6.
  EXPECT_EQ (at (17, 20), int (150 * (1 - 2.0 / 7)));
  EXPECT_EQ (at (15, 20), int (150 * (1 - 2.0 / 8)));
  EXPECT_EQ (at (10, 20), int (150 * (1 - 7.0 / 8)));
  EXPECT_EQ (at (12, 17), 0);             // between the spokes
}

TEST (AirPen, TiltedPensAndDirections)
{
  XinputAirbrushTool tool {};
  // Tilt moves the centre 50 tan(angle) pixels and stretches the pen.
  AirPen pen = xinput_airbrush_pen (&tool, 100, 100, 0.3, 0.2);
  // A tilt of 0.3 is 27 degrees, which puts the centre about 25.5 pixels to the left, near 74.5.
  EXPECT_NEAR (tool.xcur, 100 + 50 * std::tan (-0.3 * G_PI / 2), 1e-9);
  EXPECT_NEAR (tool.ycur, 100 + 50 * std::tan (-0.2 * G_PI / 2), 1e-9);
  EXPECT_DOUBLE_EQ (pen.d, std::atan2 (0.2, -0.3));
  EXPECT_GT (pen.F, pen.K);

  // Eight spokes strictly inside the upper half-turn, off its middle.
  struct Case { double d; int count; };
  for (Case c : { Case { 0.4, 8 }, Case { 2.0, 8 }, Case { G_PI / 2, 6 }, Case { 0.0, 6 },
                  Case { -1.0, 6 }, Case { G_PI, 6 } })
    {
      AirPen p = pen;
      p.d = c.d;
      EXPECT_EQ (create_air_line (p).count, c.count) << c.d;
    }
  AirPen bad = pen;
  // Directions run from -pi to pi; one beyond that yields an empty outline and a message on
  // standard output.
  bad.d = 4.0;
  testing::internal::CaptureStdout ();
  EXPECT_EQ (create_air_line (bad).count, 0);
  EXPECT_EQ (testing::internal::GetCapturedStdout (), "Hmm a bug in the create_air_line\n");
}

TEST (AirPen, Interpolation)
{
  AirPen a {}, b {};
  a.d = 0.2;
  b.d = 0.6;
  a.F = 10;
  b.F = 20;
  a.K = 1;
  b.K = 3;
  AirPen mid = xinput_airbrush_interpolate (a, b, 0.25, 5, 7);
  EXPECT_NEAR (mid.d, 0.3, 1e-12);
  EXPECT_DOUBLE_EQ (mid.F, 12.5);
  // The position arguments are in pixels and the pen's centre in 1/8 pixel: 5 becomes 40.
  EXPECT_EQ (mid.cx, 40);
  EXPECT_EQ (mid.cy, 56);

  // Nearly opposite pens cross front and back.
  b.d = 0.2 - G_PI + 0.05;
  // The directions differ by pi - 0.05, so a's F runs towards b's K and a's K towards b's F: 10 to
  // 3 gives 6.5, 1 to 20 gives 10.5.
  AirPen crossed = xinput_airbrush_interpolate (a, b, 0.5, 0, 0);
  EXPECT_DOUBLE_EQ (crossed.F, 10 + (3 - 10) * 0.5);
  EXPECT_DOUBLE_EQ (crossed.K, 1 + (20 - 1) * 0.5);
  EXPECT_TRUE (crossed.d >= -G_PI && crossed.d <= G_PI);
}

class AirStrokeTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    tool_test::paint_in_black ();
    img_ = image (48, 48);
    layer_ = add_layer (img_, 48, 48, RGB_IMAGE, "Background", { 255, 255, 255 });
  }
  void TearDown () override
  {
    // Takes no tool: the tests' tools are locals, already gone when this runs.
    xinput_airbrush_cleanup ();
    ImageTest::TearDown ();
  }
  int red (int x, int y) { return image_test::byte_at (VESK_DRAWABLE (layer_), x, y, 0); }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
};

TEST_F (AirStrokeTest, StampsAccumulateOverThePreStrokePixels)
{
  XinputAirbrushTool tool {};
  VeskDrawable *d = VESK_DRAWABLE (layer_);
  xinput_airbrush_stroke_start (&tool, d, 20, 20);
  AirPen pen = xinput_airbrush_pen (&tool, 20, 20, 0, 0);
  xinput_airbrush_stamp (&tool, d, pen);
  int once = red (20, 20);
  EXPECT_LT (once, 255);
  // Four across and three down falls between the spokes, so it stays white.
  EXPECT_EQ (red (24, 23), 255);
  xinput_airbrush_stamp (&tool, d, pen);
  int twice = red (20, 20);
  EXPECT_LT (twice, once);
  // Each stamp adds 150 at opacity 100 of what coverage is left: 59, then
  // 104, never the colour laid twice.
  EXPECT_EQ (once, 255 - 59);
  // 150 × 100 / 255 rounds to 59. The second stamp adds 59 × 196 / 255, about 45, which makes 104.
  EXPECT_EQ (twice, 255 - 104);

  AirPen broken = pen;
  // A pen whose size is not a number must leave the pixels as they were.
  broken.F = NAN;
  xinput_airbrush_stamp (&tool, d, broken);
  EXPECT_EQ (red (20, 20), twice);

  xinput_airbrush_stroke_finish (&tool, d);
  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (red (20, 20), 255);
}

TEST_F (AirStrokeTest, ToolStrokeAlongTheLine)
{
  Tool *tool = xinput_airbrush_tool_new ();
  EXPECT_EQ (tool->type, XINPUT_AIRBRUSH);
  ASSERT_NE (tool_info[XINPUT_AIRBRUSH].options, nullptr);
  EXPECT_STREQ (tool_info[XINPUT_AIRBRUSH].options->title, "Xinput Airbrush Options");

  VDisplay display {};
  display.image = img_;
  display.scale = 0x0101;
  GdkEventButton press {};
  press.type = GDK_BUTTON_PRESS;
  press.x = 8;
  press.y = 24;
  tool->button_press_func (tool, &press, &display);
  GdkEventMotion motion {};
  motion.type = GDK_MOTION_NOTIFY;
  motion.x = 8.4;      // the same pixel: nothing pasted
  motion.y = 24;
  tool->motion_func (tool, &motion, &display);
  // One jump of 32 pixels: the loop below finds paint on all of the columns, so the tool fills in
  // pens between two samples.
  motion.x = 40;
  tool->motion_func (tool, &motion, &display);
  GdkEventButton release = press;
  release.type = GDK_BUTTON_RELEASE;
  tool->button_release_func (tool, &release, &display);
  EXPECT_EQ (tool->state, INACTIVE);
  for (int x = 8; x <= 40; x++)
    EXPECT_LT (red (x, 24), 255) << x;
  EXPECT_EQ (red (24, 4), 255);

  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (red (24, 24), 255);
  xinput_airbrush_tool_free (tool);
  g_free (tool);
}

} // namespace
