// Zoom and scrolling: the zoom steps and ratios, the offsets' limits, the
// scrollbars and rulers, and scrolling by offsets and bars.

#include "display_support.h"

#include "config/settings.h"
#include "display/scale.h"
#include "display/scroll.h"

using namespace display_test;

namespace {

TEST (ZoomRequest, StepsAndRatios)
{
  const struct
  {
    int scale, request, expected;
  } cases[] = {
    { 0x0101, ZOOM_IN, 0x0201 },  { 0x0201, ZOOM_IN, 0x0301 },  { 0x1001, ZOOM_IN, 0x1001 },
    { 0x0102, ZOOM_IN, 0x0101 },  { 0x0101, ZOOM_OUT, 0x0102 }, { 0x0201, ZOOM_OUT, 0x0101 },
    { 0x0110, ZOOM_OUT, 0x0110 },
    // A window fitted to the screen may open below 1:16; zooming out there
    // must not run the source past its byte.
    { 0x0114, ZOOM_OUT, 0x0114 }, { 0x0114, ZOOM_IN, 0x0113 },
    { 0x0101, 300, 0x0301 },      { 0x0101, 1720, 0x1010 },     { 0x0101, 104, 0x0104 },
    { 0x0101, 201, 0x0201 },      { 0x0101, 5, 0x0105 },
  };
  for (const auto &c : cases)
    EXPECT_EQ (vdisplay_zoom_request_scale (c.scale, c.request), c.expected)
      << std::hex << c.scale << " request " << std::dec << c.request;
}

// Display records without a window: the zoom and offset maths alone.
class ZoomTest : public DisplayTest
{
};

TEST_F (ZoomTest, ZoomKeepsTheCentreAndRefusesHugeImages)
{
  VDisplay *d = record (image (1000, 800), 200, 100);
  d->offset_x = 300;
  d->offset_y = 250;
  vdisplay_change_zoom (d, ZOOM_IN);
  EXPECT_EQ (d->scale, 0x0201);
  // (100 + 300) x 2 - 100 and (50 + 250) x 2 - 50.
  EXPECT_EQ (d->offset_x, 700);
  EXPECT_EQ (d->offset_y, 550);

  VDisplay *wide = record (image (5000, 10), 200, 100);
  vdisplay_change_zoom (wide, 1601);
  EXPECT_EQ (wide->scale, 0x0101);
  vdisplay_change_zoom (wide, 1301);
  EXPECT_EQ (wide->scale, 0x0d01);
}

TEST_F (ZoomTest, ASmallImageIsCentredAndTheRulersStartBelowZero)
{
  VDisplay *d = record (image (100, 50), 300, 150);
  d->hruler = gtk_hruler_new ();
  g_object_ref_sink (d->hruler);
  d->offset_x = 40;
  vdisplay_clamp_offsets (d);
  vdisplay_setup_scrollbars (d);
  EXPECT_EQ (d->offset_x, 0);
  EXPECT_EQ (d->canvas_xoffset, 100);
  EXPECT_EQ (d->canvas_yoffset, 50);
  EXPECT_DOUBLE_EQ (GTK_RULER (d->hruler)->lower, -100);
  EXPECT_DOUBLE_EQ (GTK_RULER (d->hruler)->upper, 200);
  gtk_widget_destroy (d->hruler);
  g_object_unref (d->hruler);
  d->hruler = nullptr;
}

TEST_F (ZoomTest, RulersMeasureInTheImageUnitWithoutDotForDot)
{
  VeskImage *img = image (144, 144);
  img->xresolution = img->yresolution = 144;
  img->unit = 1;   // inches
  VDisplay *d = record (img, 72, 72);
  d->dot_for_dot = FALSE;
  EXPECT_DOUBLE_EQ (vdisplay_unit_length (d, TRUE, 144), 1.0);
  // At the 72 dpi monitor setting a 144 dpi image shows at half size.
  const double saved = monitor_xres;
  monitor_xres = 72;
  EXPECT_DOUBLE_EQ (vdisplay_zoom_factor_x (d), 0.5);
  // A resolution of 0 from a file or plug-in is read as 72, not divided by.
  img->xresolution = 0;
  EXPECT_DOUBLE_EQ (vdisplay_zoom_factor_x (d), 1.0);
  monitor_xres = saved;
}

TEST_F (DisplayTest, ScrollingStaysInsideTheScaledImage)
{
  VDisplay *d = display (image (400, 300));
  vdisplay_change_zoom (d, ZOOM_IN);
  ASSERT_EQ (d->canvas_width, 400);

  // More than the canvas: nothing is copied, the strips cover it all.
  EXPECT_TRUE (vdisplay_scroll (d, 5000, 0));
  EXPECT_EQ (d->offset_x, 400);
  EXPECT_FALSE (vdisplay_scroll (d, 10, 0));
  EXPECT_TRUE (vdisplay_scroll (d, -5000, -5000));
  EXPECT_EQ (d->offset_x, 0);
  EXPECT_EQ (d->offset_y, 0);

  // The scrollbars scroll, to the very end.
  GtkAdjustment *h = d->hscroll_adjustment;
  gtk_adjustment_set_value (h, h->upper - h->page_size);
  EXPECT_EQ (d->offset_x, 800 - 400);
  GtkAdjustment *v = d->vscroll_adjustment;
  gtk_adjustment_set_value (v, 120);
  EXPECT_EQ (d->offset_y, 120);
  EXPECT_EQ (h->value, 400);
}

} // namespace

namespace {

TEST_F (DisplayTest, WithResizableWindowsTheCanvasFollowsTheZoom)
{
  const int saved = allow_resize_windows;
  allow_resize_windows = TRUE;
  VDisplay *d = display (image (400, 300));
  ASSERT_EQ (d->canvas_width, 400);
  vdisplay_change_zoom (d, ZOOM_IN);
  EXPECT_EQ (d->canvas_width, 800);
  EXPECT_EQ (d->canvas_height, 600);
  // The centre stays: the grown canvas takes the offsets back to 0.
  EXPECT_EQ (d->offset_x, 0);
  EXPECT_EQ (d->offset_y, 0);
  int w = 0, h = 0;
  gtk_widget_get_size_request (d->canvas, &w, &h);
  EXPECT_EQ (w, 800);

  // Larger than the screen: three quarters of it, less the window's frame.
  VDisplay *e = display (image (400, 300));
  const int xoff = e->shell->allocation.width - e->canvas_width;
  const int yoff = e->shell->allocation.height - e->canvas_height;
  vdisplay_change_zoom (e, 401);
  EXPECT_EQ (e->canvas_width, int (0.75 * (gdk_screen_width () - xoff)));
  EXPECT_EQ (e->canvas_height, int (0.75 * (gdk_screen_height () - yoff)));
  allow_resize_windows = saved;
}

} // namespace
