// The rectangle and ellipse selection procedures and the selection
// operations behind them.

#include "procedure_test_support.h"

#include "model/channel_mask.h"
#include "model/undo.h"
#include "model/veskimage.h"

#include <cmath>
#include <limits>

using namespace procedure_test;

namespace {

// Changes the selection through the procedures but reads it straight from the image's mask, so the
// tests see the real effect and not just the reported status.
class RectSelectCmds : public ProcedureTest
{
protected:
  bool rect (VeskImage *img, double x, double y, double w, double h, int op, int feather = 0,
             double radius = 0)
  {
    return Result ("vesk_rect_select",
                   { arg_image (id (img)), arg_float (x), arg_float (y), arg_float (w),
                     arg_float (h), arg_int (op), arg_int (feather), arg_float (radius) })
      .ok ();
  }

  bool ellipse (VeskImage *img, double x, double y, double w, double h, int op, int antialias,
                int feather = 0, double radius = 0)
  {
    return Result ("vesk_ellipse_select",
                   { arg_image (id (img)), arg_float (x), arg_float (y), arg_float (w),
                     arg_float (h), arg_int (op), arg_int (antialias), arg_int (feather),
                     arg_float (radius) })
      .ok ();
  }

  // Mask values run from 0, not selected, to 255, fully selected; those between are partly
  // selected.
  static int value (VeskImage *img, int x, int y)
  {
    return channel_value (vesk_image_get_mask (img), x, y);
  }

  // The upper bounds are exclusive: a selection covering columns 2 to 11 has x1 = 2 and x2 = 12.
  static bool bounds (VeskImage *img, int *x1, int *y1, int *x2, int *y2)
  {
    return channel_bounds (vesk_image_get_mask (img), x1, y1, x2, y2);
  }
};

TEST_F (RectSelectCmds, OperationsCombineTheTruncatedRectangle)
{
  VeskImage *img = image (40, 30);
  // Each number is truncated by itself: 2.9 and 10.5 become 2 and 10, so x2 is 12, and 3.7 and
  // 5.99 become 3 and 5, so y2 is 8. Adding first would give 13 and 9.
  ASSERT_TRUE (rect (img, 2.9, 3.7, 10.5, 5.99, REPLACE));
  int x1, y1, x2, y2;
  ASSERT_TRUE (bounds (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 2);
  EXPECT_EQ (y1, 3);
  EXPECT_EQ (x2, 12);
  EXPECT_EQ (y2, 8);

  // ADD joins, SUB cuts out, REPLACE throws the rest away.
  ASSERT_TRUE (rect (img, 20, 20, 5, 5, ADD));
  EXPECT_EQ (value (img, 2, 3), 255);
  EXPECT_EQ (value (img, 22, 22), 255);
  ASSERT_TRUE (rect (img, 0, 0, 5, 5, SUB));
  // The rectangle cut out covers columns 0 to 4, so column 2 is cleared and column 5, just beyond
  // it, stays selected.
  EXPECT_EQ (value (img, 2, 3), 0);
  EXPECT_EQ (value (img, 5, 3), 255);

  // INTERSECT keeps only the overlap.
  ASSERT_TRUE (rect (img, 21, 21, 10, 10, INTERSECT));
  // The added rectangle covers 20 to 24 and the new one 21 to 30, so 21 to 24 remain. The rest of
  // the first rectangle is outside the overlap and goes too.
  EXPECT_EQ (value (img, 5, 3), 0);
  EXPECT_EQ (value (img, 20, 20), 0);
  EXPECT_EQ (value (img, 21, 21), 255);
  EXPECT_EQ (value (img, 24, 24), 255);
  EXPECT_EQ (value (img, 25, 25), 0);

  ASSERT_TRUE (rect (img, 0, 0, 1, 1, REPLACE));
  ASSERT_TRUE (bounds (img, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x2 - x1, 1);
  EXPECT_EQ (y2 - y1, 1);
}

TEST_F (RectSelectCmds, IntersectWithoutSelectionLeavesItEmpty)
{
  VeskImage *img = image (20, 20);
  // A new image has nothing selected, and the overlap with nothing is nothing; an absent selection
  // does not count as the whole image here.
  ASSERT_TRUE (rect (img, 2, 2, 10, 10, INTERSECT));
  EXPECT_TRUE (channel_is_empty (vesk_image_get_mask (img)));
  ASSERT_TRUE (ellipse (img, 2, 2, 10, 10, INTERSECT, TRUE));
  EXPECT_TRUE (channel_is_empty (vesk_image_get_mask (img)));
}

TEST_F (RectSelectCmds, EachCallIsOneUndoStep)
{
  VeskImage *img = image (20, 20);
  ASSERT_TRUE (rect (img, 0, 0, 10, 10, REPLACE));
  ASSERT_TRUE (rect (img, 5, 5, 10, 10, ADD));
  // The first pop takes back only the ADD: (12, 12) was in the added rectangle alone and is
  // cleared, while (2, 2) from the REPLACE stays. The second pop clears that as well.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (value (img, 2, 2), 255);
  EXPECT_EQ (value (img, 12, 12), 0);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (value (img, 2, 2), 0);
}

TEST_F (RectSelectCmds, EllipseAntialiasingSoftensOnlyTheEdge)
{
  VeskImage *hard = image (40, 40);
  VeskImage *soft = image (40, 40);
  ASSERT_TRUE (ellipse (hard, 0, 0, 40, 40, REPLACE, FALSE));
  ASSERT_TRUE (ellipse (soft, 0, 0, 40, 40, REPLACE, TRUE));
  EXPECT_EQ (value (hard, 20, 20), 255);
  EXPECT_EQ (value (soft, 20, 20), 255);
  // The corner of the bounding square lies outside the circle inscribed in it.
  EXPECT_EQ (value (hard, 0, 0), 0);
  bool partial = false;
  // Row 3 crosses the circle's outline near x = 8 and again near x = 31. The hard edge must show
  // only 0 and 255 along the row, while the soft one needs at least one value between.
  for (int x = 0; x < 40; x++)
    {
      const int v = value (hard, x, 3);
      EXPECT_TRUE (v == 0 || v == 255) << x;
      const int s = value (soft, x, 3);
      partial |= s > 0 && s < 255;
    }
  EXPECT_TRUE (partial);
}

TEST_F (RectSelectCmds, FeatheringBlursTheEdge)
{
  VeskImage *img = image (40, 40);
  ASSERT_TRUE (rect (img, 10, 10, 20, 20, REPLACE, TRUE, 6.0));
  // The centre is about 10 pixels from every side and stays almost fully selected, while the blur
  // lowers the edge column at x = 10 and spreads out to x = 8, two columns outside the rectangle.
  EXPECT_GT (value (img, 20, 20), 200);
  const int edge = value (img, 10, 20);
  EXPECT_GT (edge, 0);
  EXPECT_LT (edge, 255);
  EXPECT_GT (value (img, 8, 20), 0);

  // A radius far beyond the image blurs no further than the image's size.
  VeskImage *huge = image (20, 20);
  ASSERT_TRUE (rect (huge, 5, 5, 10, 10, REPLACE, TRUE, 1e12));
}

TEST_F (RectSelectCmds, BadArgumentsFailAndChangeNothing)
{
  VeskImage *img = image (20, 20);
  // A known selection goes in first, so that a refused call which cleared or replaced it would
  // show in the last two checks.
  ASSERT_TRUE (rect (img, 1, 1, 5, 5, REPLACE));
  const double nan = std::numeric_limits<double>::quiet_NaN ();
  const double inf = std::numeric_limits<double>::infinity ();
  struct Case { double x, y, w, h; int op; };
  // The cases are empty or negative sizes, operations just outside 0 to 3, numbers that are not
  // finite, and a width of 1e12, which does not fit into a 32-bit integer.
  const Case cases[] = {
    { 0, 0, 0, 5, REPLACE },  { 0, 0, 5, 0, REPLACE },   { 0, 0, -1, 5, REPLACE },
    { 0, 0, 5, 5, -1 },       { 0, 0, 5, 5, 4 },         { nan, 0, 5, 5, REPLACE },
    { 0, 0, nan, 5, REPLACE }, { 0, inf, 5, 5, REPLACE }, { 0, 0, 1e12, 5, REPLACE },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.x << " " << c.y << " " << c.w << " " << c.h << " "
                                        << c.op);
      EXPECT_FALSE (rect (img, c.x, c.y, c.w, c.h, c.op));
      // The ellipse gets the same arguments, since both procedures must keep the same limits.
      EXPECT_FALSE (ellipse (img, c.x, c.y, c.w, c.h, c.op, TRUE));
    }
  EXPECT_FALSE (Result ("vesk_rect_select",
                        { arg_image (-1), arg_float (0), arg_float (0), arg_float (5),
                          arg_float (5), arg_int (REPLACE), arg_int (0), arg_float (0) })
                  .ok ());
  EXPECT_EQ (value (img, 3, 3), 255);
  EXPECT_EQ (value (img, 0, 0), 0);
}

} // namespace
