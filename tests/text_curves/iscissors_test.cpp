// Intelligent scissors: the gradient map of an image with one edge, edge
// snapping, the segment search, and seeds placed, closed and split by
// clicks on a display record of its own.

#include "tools/iscissors.h"

#include "display/vdisplay.h"
#include "pixels/temp_buf.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

namespace {

using image_test::ImageTest;

class IscissorsTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    img_ = image (128, 64, GRAY);
    VeskLayer *layer = add_layer (img_, 128, 64, GRAY_IMAGE, "Background", { 0 });
    // Black on the left, white from column 40 on.
    image_test::fill_rect (VESK_DRAWABLE (layer), 40, 0, 88, 64, { 255 });
    display_.image = img_;
    display_.scale = 0x0101;
    tool_ = tools_new_iscissors ();
  }
  void TearDown () override
  {
    tools_free_iscissors (tool_);
    g_free (tool_);
    ImageTest::TearDown ();
  }
  Iscissors *record () { return static_cast<Iscissors *> (tool_->private_data); }
  void click (int x, int y, int state = GDK_SHIFT_MASK)
  {
    tool_test::click_tool (tool_, &display_, x, y, guint (state));
  }
  int curves () { return int (g_slist_length (record ()->curves)); }
  ICurve *curve (int i) { return static_cast<ICurve *> (g_slist_nth_data (record ()->curves, guint (i))); }

  VeskImage *img_ = nullptr;
  VDisplay display_ {};
  Tool *tool_ = nullptr;
};

TEST_F (IscissorsTest, GradientMapAndEdgeSnapping)
{
  TileManager *map = iscissors_gradient_map_new (img_);
  guchar m = 0, d = 0;
  ASSERT_TRUE (iscissors_gradient_value (map, 40, 20, &m, &d));
  EXPECT_GT (m, 100);
  EXPECT_NE (d, 255);
  ASSERT_TRUE (iscissors_gradient_value (map, 10, 20, &m, &d));
  EXPECT_EQ (m, 0);
  EXPECT_EQ (d, 255);
  // Tile borders have no gradient.
  ASSERT_TRUE (iscissors_gradient_value (map, 40, 63, &m, &d));
  EXPECT_EQ (m, 0);
  EXPECT_EQ (d, 255);
  EXPECT_FALSE (iscissors_gradient_value (map, 200, 20, &m, &d));
  tile_manager_destroy (map);

  int x = 30, y = 20;
  find_max_gradient (record (), img_, &x, &y);
  EXPECT_GE (x, 38);
  EXPECT_LE (x, 41);
  // The best is kept as an integer, so a slightly weaker row below can win.
  EXPECT_NEAR (y, 20, 1);
  // With Shift the first seed stays where it was clicked.
  click (30, 20);
  EXPECT_EQ (record ()->ix, 30);
  EXPECT_EQ (record ()->iy, 20);
}

TEST_F (IscissorsTest, SegmentSearchBoxAndPath)
{
  click (10, 20);
  click (30, 20);
  ASSERT_EQ (curves (), 1);
  ICurve *c = curve (0);
  ASSERT_NE (c->points, nullptr);
  // Same row: the seeds' row and the five below it.
  EXPECT_EQ (record ()->dp_buf->height, 6);
  EXPECT_EQ (record ()->dp_buf->y, 20);
  const std::vector<std::uint32_t> &points = *c->points;
  ASSERT_GE (points.size (), 21u);
  EXPECT_EQ (points.front (), 30u | (20u << 16));
  EXPECT_EQ (points.back (), 10u | (20u << 16));
  for (std::size_t i = 1; i < points.size (); i++)
    {
      int dx = int (points[i] & 0xffff) - int (points[i - 1] & 0xffff);
      int dy = int (points[i] >> 16) - int (points[i - 1] >> 16);
      EXPECT_LE (std::abs (dx), 1);
      EXPECT_LE (std::abs (dy), 1);
    }
}

TEST_F (IscissorsTest, SeedsCloseAndSplit)
{
  click (10, 10);
  EXPECT_EQ (record ()->state, 3);
  EXPECT_FALSE (record ()->first_point);
  click (30, 10);
  click (30, 40);
  click (11, 12);              // within three pixels of the first seed
  ASSERT_EQ (curves (), 3);
  EXPECT_TRUE (record ()->connected);
  EXPECT_EQ (curve (2)->x2, 10);
  EXPECT_EQ (curve (2)->y2, 10);
  click (100, 50);             // away from seeds: nothing
  EXPECT_EQ (curves (), 3);

  // A click on the first segment splits it; the release recomputes both.
  click (20, 10);
  ASSERT_EQ (curves (), 4);
  EXPECT_EQ (curve (0)->x2, 20);
  EXPECT_EQ (curve (1)->x1, 20);
  EXPECT_EQ (curve (1)->x2, 30);
  ASSERT_NE (curve (1)->points, nullptr);
  EXPECT_EQ (curve (1)->points->back (), 20u | (10u << 16));

  tool_->control_func (tool_, HALT, &display_);
  EXPECT_EQ (curves (), 0);
  EXPECT_EQ (record ()->state, 0);
}

} // namespace
