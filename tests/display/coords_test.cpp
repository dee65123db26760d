// Image and canvas coordinates, guides, selection bounds, the cursor label
// and the image menu's sensitivity.

#include "display_support.h"

#include "app/menus.h"
#include "config/veskunit.h"
#include "display/vdisplay_coords.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "support/test_support.h"

#include <string>

using display_test::DisplayTest;

namespace {

// Checks the mapping between image and canvas positions and what rests on it: finding guides,
// snapping, selection bounds, the cursor label, menu state and the drawing of guides. Most tests
// work on view_, a display record without a window that shows a 400 by 300 image; those that need
// a label or real pixels open a display. The high byte of scale is the enlargement and the low
// byte the reduction, so 0x0201 shows the image at double size and 0x0102 at half.
class Coords : public DisplayTest
{
protected:
  void SetUp () override
  {
    DisplayTest::SetUp ();
    image_ = loose (image (400, 300, RGB, RGBA_IMAGE,
                           [] (int, int) { return std::vector<guchar> { 1, 2, 3, 255 }; }));
    view_.image = image_;
    view_.scale = 0x0101;
    view_.dot_for_dot = TRUE;
    view_.draw_guides = TRUE;
    view_.snap_to_guides = TRUE;
    view_.canvas_width = 400;
    view_.canvas_height = 300;
  }

  Guide *guide (int orientation, int position)
  {
    Guide *g = orientation == GUIDE_HORIZONTAL ? vesk_image_add_hguide (image_)
                                               : vesk_image_add_vguide (image_);
    // The calls that add a guide take no position, so it is set afterwards.
    g->position = position;
    return g;
  }

  VeskImage *image_ = nullptr;
  VDisplay view_ {};   // a display record without a window
};

}  // namespace

TEST_F (Coords, ConversionsFollowZoomResolutionAndScroll)
{
  struct Case
  {
    // The canvas offset is taken off, the scroll offset is added, and the sum is divided by the
    // zoom: at 0x0102 with scroll 30, canvas 5 gives (5 + 30) * 2 = 70. With a canvas offset of
    // 20, 25 gives 5. At 0x0201, 5 gives 2.5, which is cut to 2 or rounded to 3.
    int scale, dot_for_dot;
    double xres;
    int offset_x, canvas_xoffset;
    int canvas_x, truncated, rounded;
  };
  const Case cases[] = {
    { 0x0101, TRUE, 72, 0, 0, 37, 37, 37 },
    { 0x0201, TRUE, 72, 0, 0, 5, 2, 3 },
    { 0x0101, FALSE, 144, 0, 0, 5, 10, 10 },    // 144 dpi at 72: half size
    { 0x0201, TRUE, 72, 0, 0, -1, 0, 0 },       // toward zero
    { 0x0102, TRUE, 72, 30, 0, 5, 70, 70 },
    { 0x0101, TRUE, 72, 0, 20, 25, 5, 5 },
  };
  for (const Case &c : cases)
    {
      view_.scale = c.scale;
      view_.dot_for_dot = c.dot_for_dot;
      image_->xresolution = image_->yresolution = c.xres;
      view_.offset_x = c.offset_x;
      view_.canvas_xoffset = c.canvas_xoffset;
      int x, y;
      vdisplay_untransform_coords (&view_, c.canvas_x, 0, &x, &y, FALSE, FALSE);
      EXPECT_EQ (x, c.truncated) << "scale " << std::hex << c.scale;
      vdisplay_untransform_coords (&view_, c.canvas_x, 0, &x, &y, TRUE, FALSE);
      EXPECT_EQ (x, c.rounded) << "scale " << std::hex << c.scale;
      // Back to the canvas: exact where the zoom has no remainder.
      double fx, fy;
      // The floating version keeps the fraction: 5 at double size becomes 2.5 and returns as 5,
      // where a whole number would come back as 4 or 6.
      vdisplay_untransform_coords_f (&view_, c.canvas_x, 0, &fx, &fy, FALSE);
      double cx, cy;
      vdisplay_transform_coords_f (&view_, fx, fy, &cx, &cy, FALSE);
      EXPECT_DOUBLE_EQ (cx, c.canvas_x);
    }
  image_->xresolution = image_->yresolution = 72;
}

TEST_F (Coords, DrawableOffsetsApplyOnRequest)
{
  VeskDrawable *drawable = vesk_image_active_drawable (image_);
  drawable->offset_x = 10;
  drawable->offset_y = 20;
  int x, y;
  // The last flag adds the drawable's offsets: 1 + 10 and 2 + 20.
  vdisplay_transform_coords (&view_, 1, 2, &x, &y, TRUE);
  EXPECT_EQ (x, 11);
  EXPECT_EQ (y, 22);
  vdisplay_transform_coords (&view_, 1, 2, &x, &y, FALSE);
  EXPECT_EQ (x, 1);
  // Of the two flags the first asks for rounding and the second takes the offsets off again, 11 -
  // 10 = 1.
  vdisplay_untransform_coords (&view_, 11, 22, &x, &y, FALSE, TRUE);
  EXPECT_EQ (x, 1);
  EXPECT_EQ (y, 2);
  drawable->offset_x = drawable->offset_y = 0;
}

TEST_F (Coords, GuidesAreFoundWithinFivePixels)
{
  Guide *h = guide (GUIDE_HORIZONTAL, 100);
  for (int y = 96; y <= 104; y++)
    EXPECT_EQ (vdisplay_find_guide (&view_, 0, y), h) << y;
  // The limit itself is outside: a distance of 4 still finds the guide and 5 does not.
  EXPECT_EQ (vdisplay_find_guide (&view_, 0, 95), nullptr);
  EXPECT_EQ (vdisplay_find_guide (&view_, 0, 105), nullptr);
  // A hidden guide cannot be picked, even right on its line.
  view_.draw_guides = FALSE;
  EXPECT_EQ (vdisplay_find_guide (&view_, 0, 100), nullptr);
}

TEST_F (Coords, PointsSnapToTheNearestGuidePerAxis)
{
  // Both vertical guides are in reach of x = 100; the one at 98 is 2 away and beats the one at 97.
  // The horizontal guide moves y on its own, from 50 to 52.
  guide (GUIDE_VERTICAL, 97);
  guide (GUIDE_VERTICAL, 98);
  guide (GUIDE_HORIZONTAL, 52);
  double tx, ty;
  vdisplay_snap_point (&view_, 100, 50, &tx, &ty);
  EXPECT_EQ (tx, 98);
  EXPECT_EQ (ty, 52);
  // No vertical guide is near 200, so x comes back unchanged.
  vdisplay_snap_point (&view_, 200, 50, &tx, &ty);
  EXPECT_EQ (tx, 200);

  view_.snap_to_guides = FALSE;
  vdisplay_snap_point (&view_, 100, 50, &tx, &ty);
  EXPECT_EQ (tx, 100);
  view_.snap_to_guides = TRUE;
  // Hidden guides do not attract points even while snapping is on.
  view_.draw_guides = FALSE;
  vdisplay_snap_point (&view_, 100, 50, &tx, &ty);
  EXPECT_EQ (ty, 50);
}

TEST_F (Coords, RectanglesMoveWholeOntoAGuideFirstCornerFirst)
{
  guide (GUIDE_VERTICAL, 203);
  int tx, ty;
  // The arguments are two corners. The right edge at 200 is 3 short of the guide at 203, so the
  // box moves by 3 and its left edge goes from 50 to 53. There is no horizontal guide, so y stays.
  vdisplay_snap_rectangle (&view_, 50, 60, 200, 100, &tx, &ty);
  EXPECT_EQ (tx, 53);
  EXPECT_EQ (ty, 60);
  // Now the left edge has a guide 2 away, and the box follows it to 48 although the right edge
  // could still snap to 203.
  guide (GUIDE_VERTICAL, 48);
  vdisplay_snap_rectangle (&view_, 50, 60, 200, 100, &tx, &ty);
  EXPECT_EQ (tx, 48);
}

TEST_F (Coords, SelectionBoundsIncludeTheFloatingSelection)
{
  int x1, y1, x2, y2;
  // Without a selection or a floating layer there are no bounds to give.
  EXPECT_FALSE (vdisplay_mask_bounds (&view_, &x1, &y1, &x2, &y2));

  VeskLayer *layer = layer_new (image_, 30, 20, RGBA_IMAGE, "Float", 255, NORMAL_MODE);
  VESK_DRAWABLE (layer)->offset_x = 10;
  VESK_DRAWABLE (layer)->offset_y = 15;
  floating_sel_attach (layer, vesk_image_active_drawable (image_));
  view_.scale = 0x0201;
  ASSERT_TRUE (vdisplay_mask_bounds (&view_, &x1, &y1, &x2, &y2));
  // The layer covers 10 to 40 across and 15 to 35 down. Bounds are in canvas pixels, so double
  // zoom turns them into 20, 30, 80 and 70.
  EXPECT_EQ ((std::array<int, 4> { x1, y1, x2, y2 }), (std::array<int, 4> { 20, 30, 80, 70 }));
}

TEST_F (Coords, TheLabelShowsThePositionInPixelsOrInTheUnit)
{
  VDisplay *display = open (image (200, 100, RGB, RGBA_IMAGE, [] (int, int) {
    return std::vector<guchar> { 0, 0, 0, 255 };
  }));
  vdisplay_update_cursor (display, 72, 36);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (display->cursor_label)), "72, 36");

  display->image->unit = UNIT_INCH;
  display->image->xresolution = display->image->yresolution = 72;
  // Turning this off switches the label from pixels to the image's unit. At 72 pixels per inch, 72
  // and 36 read as 1.00 and 0.50, with the two digits that inches have.
  vdisplay_set_dot_for_dot (display, FALSE);
  vdisplay_update_cursor (display, 72, 36);
  const std::string unit = vesk_unit_get_symbol (UNIT_INCH);
  EXPECT_EQ (gtk_label_get_text (GTK_LABEL (display->cursor_label)), "1.00, 0.50 " + unit);

  // Outside the layer the label is empty.
  vdisplay_update_cursor (display, 250, 10);
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (display->cursor_label)), "");
}

TEST_F (Coords, AUnitSymbolIsNeverAFormat)
{
  // The symbol is made of printf conversions and must come out as plain text; used as a format it
  // would read arguments that are not there. The 99 digits asked for appear as six decimals.
  const int unit = vesk_unit_new_user_unit ("evil", 72.0, 99, "%s%n", "%n", "e", "e");
  image_->unit = unit;
  view_.dot_for_dot = FALSE;
  vdisplay_resize_cursor_label (&view_);
  char text[256];
  vdisplay_format_cursor_label (&view_, text, sizeof text, 1.5, 2.25);
  EXPECT_STREQ (text, "1.500000, 2.250000 %s%n");
  // The unit table is shared by the whole process, so the extra unit must not stay for tests that
  // count units.
  vesk_unit_free_user_units ();
}

TEST_F (Coords, TheImageMenuFollowsTheImage)
{
  const char *paths[] = { "<Image>/File/Save", "<Image>/Select/Save To Channel",
                          "<Image>/Image/RGB", "<Image>/Image/Indexed",
                          "<Image>/Image/Colors/Curves", "<Image>/Image/Colors/Desaturate",
                          "<Image>/Image/Colors/Invert", "<Image>/View/Toggle Guides" };
  // The menu has to be built before its items can be looked up.
  menus_get_image_menu (nullptr, nullptr);
  for (const char *path : paths)
    ASSERT_NE (menus_find_item (path), nullptr) << path;
  auto sensitive = [] (const char *path) { return menus_find_item (path)->sensitive; };

  // With no display, saving the image is off, but the channel item stays on.
  vdisplay_set_menu_sensitivity (nullptr);
  EXPECT_FALSE (sensitive ("<Image>/File/Save"));
  EXPECT_TRUE (sensitive ("<Image>/Select/Save To Channel"));

  // An indexed image can be converted to RGB but not to the type it already has, and the three
  // colour commands do not apply to it.
  VeskImage *indexed = loose (image (10, 10, INDEXED, INDEXED_IMAGE,
                                     [] (int, int) { return std::vector<guchar> { 0 }; }));
  view_.image = indexed;
  vdisplay_set_menu_sensitivity (&view_);
  EXPECT_TRUE (sensitive ("<Image>/File/Save"));
  EXPECT_TRUE (sensitive ("<Image>/Image/RGB"));
  EXPECT_FALSE (sensitive ("<Image>/Image/Indexed"));
  for (const char *path : { "<Image>/Image/Colors/Curves", "<Image>/Image/Colors/Desaturate",
                            "<Image>/Image/Colors/Invert" })
    EXPECT_FALSE (sensitive (path)) << path;

  VeskImage *gray = loose (image (10, 10, GRAY, GRAY_IMAGE,
                                  [] (int, int) { return std::vector<guchar> { 0 }; }));
  view_.image = gray;
  // The toggle item mirrors this field, so its check mark must go off with it.
  view_.draw_guides = FALSE;
  vdisplay_set_menu_sensitivity (&view_);
  EXPECT_TRUE (sensitive ("<Image>/Image/Colors/Curves"));
  EXPECT_TRUE (sensitive ("<Image>/Image/Colors/Invert"));
  // A gray image has no colour to remove, while curves and inversion still work on it.
  EXPECT_FALSE (sensitive ("<Image>/Image/Colors/Desaturate"));
  EXPECT_FALSE (menus_find_item ("<Image>/View/Toggle Guides")->active);
  menus_quit ();
}

TEST_F (Coords, GuidesAreDrawnStippledAndExposedAsOnePixelLines)
{
  VDisplay *display = open (image (64, 32, RGB, RGBA_IMAGE, [] (int, int) {
    return std::vector<guchar> { 250, 250, 250, 255 };
  }));
  // Brought to the front so that no other window covers the canvas when its pixels are compared.
  gdk_window_raise (gtk_widget_get_window (display->shell));
  Guide *h = vesk_image_add_hguide (display->image);
  h->position = 10;
  Guide *v = vesk_image_add_vguide (display->image);
  v->position = 40;

  vdisplays_expose_guides (display->image);
  // The window may be wider than the image, which is then centred.
  const int ox = display->canvas_xoffset, oy = display->canvas_yoffset;
  std::vector<std::array<int, 4>> queued;
  for (GSList *l = display->display_areas; l; l = l->next)
    {
      const DisplayArea *a = static_cast<DisplayArea *> (l->data);
      queued.push_back ({ a->x1, a->y1, a->x2, a->y2 });
    }
  // Each guide queues a strip one pixel wide across the whole canvas, not just the image. The
  // second bound is exclusive, hence 40 to 41. The vertical guide was added last and comes first.
  EXPECT_EQ (queued,
             (std::vector<std::array<int, 4>> { { ox + 40, 0, ox + 41, display->canvas_height },
                                                { 0, oy + 10, display->canvas_width, oy + 11 } }));

  vdisplay_expose_full (display);
  // Drawing has to be finished before the pixels are read, so the queue is flushed and pending
  // events are handled first.
  vdisplays_flush_now ();
  display_test::pump ();
  const std::array<int, 3> blue = { 0, 127, 255 }, black = { 0, 0, 0 };
  // The stipples lie on the canvas window's grid. The horizontal one is the
  // pattern's first row: four blue pixels, then four black ones.
  // Where the two cross, the guide drawn last shows.
  for (int x = ox; x < ox + 64; x++)
    {
      if (x == ox + 40)
        continue;
      // The remainder is taken from the canvas position, not the image column: with an offset of
      // 3, the first image column is the fourth of the pattern and still blue.
      EXPECT_EQ (on_canvas (display, x, oy + 10), x % 8 < 4 ? blue : black) << x;
    }
  // The vertical stipple is the pattern's first column: 0 1 1 1 1 0 0 0.
  for (int y = oy; y < oy + 32; y++)
    {
      if (y == oy + 10)
        continue;
      // A 1 in the pattern is black, so rows 1 to 4 of each eight are black and the others blue.
      EXPECT_EQ (on_canvas (display, ox + 40, y), y % 8 >= 1 && y % 8 <= 4 ? black : blue) << y;
    }
  // Away from both guides the image's own colour must show.
  EXPECT_EQ (on_canvas (display, ox + 20, oy + 20), (std::array<int, 3> { 250, 250, 250 }));
  // Outside the image the line stops.
  if (ox > 0)
    {
      EXPECT_NE (on_canvas (display, ox - 1, oy + 10), blue);
    }
}
