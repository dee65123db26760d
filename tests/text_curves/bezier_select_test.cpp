// Bezier curves: building the point chain, scan conversion into a mask,
// stroking through a paint procedure and measuring along the curve.

#include "tools/bezier_select.h"

#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/vimage_mask.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

using image_test::ImageTest;

// Straight sides: the controls sit on their anchors.
void add_polygon (BezierSelect *b, const std::vector<std::pair<double, double>> &corners)
{
  BezierPoint *first = nullptr;
  for (std::size_t i = 0; i < corners.size (); i++)
    {
      auto [x, y] = corners[i];
      if (i == 0)
        {
          // On a chain that already has points, BEZIER_MOVE begins a further curve; on an empty
          // one a plain anchor does.
          bezier_add_point (b, b->last_point ? BEZIER_MOVE : BEZIER_ANCHOR, x, y);
          first = b->last_point;
        }
      else
        {
          bezier_add_point (b, BEZIER_CONTROL, x, y);
          bezier_add_point (b, BEZIER_ANCHOR, x, y);
        }
      bezier_add_point (b, BEZIER_CONTROL, x, y);
    }
  // The first anchor still lacks the control that comes before it. With it, k corners make 2 + 3(k
  // - 1) + 1 = 3k points.
  bezier_add_point (b, BEZIER_CONTROL, corners[0].first, corners[0].second);
  // The ring is tied by hand, last control to first anchor and back, and the closed flag and state
  // are set to match, without going through the tool's clicks.
  b->last_point->next = first;
  first->prev = b->last_point;
  b->closed = 1;
  b->state = BEZIER_EDIT;
}

// Gives each test a 40 by 40 white image with one layer of the same size, a display record filled
// by hand and an empty curve.
class BezierTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    img_ = image (40, 40);
    layer_ = add_layer (img_, 40, 40, RGB_IMAGE, "Background", { 255, 255, 255 });
    display_.image = img_;
    display_.scale = 0x0101;
    bezier_ = bezier_select_new ();
  }
  void TearDown () override
  {
    bezier_select_free (bezier_);
    ImageTest::TearDown ();
  }

  // Mask values, counted by value.
  std::map<int, int> histogram (VeskChannel *mask)
  {
    // The counts of one mask add up to 1600, the 40 by 40 pixels, so comparing whole maps also
    // rules out stray values.
    std::map<int, int> counts;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 40; x++)
        counts[image_test::byte_at (VESK_DRAWABLE (mask), x, y)]++;
    return counts;
  }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
  VDisplay display_ {};
  BezierSelect *bezier_ = nullptr;
};

TEST_F (BezierTest, ClosedCurveCountsAndReset)
{
  add_polygon (bezier_, { { 10, 10 }, { 30, 10 } });
  EXPECT_EQ (bezier_->num_points, 6);   // two anchors closed: 3k points
  add_polygon (bezier_, { { 1, 1 }, { 5, 1 }, { 5, 5 } });
  // Both curves are counted: 6 points from before plus 3 * 3 for the three corners.
  EXPECT_EQ (bezier_->num_points, 15);
  // The second curve must leave the first ring alone: five steps forward from its first point
  // still reach the point before it.
  EXPECT_EQ (bezier_->points->prev, bezier_->points->next->next->next->next->next);
  bezier_select_reset (bezier_);
  EXPECT_EQ (bezier_->num_points, 0);
  EXPECT_EQ (bezier_->state, BEZIER_START);
  EXPECT_EQ (bezier_->points, nullptr);
}

TEST_F (BezierTest, ConvertFillsTheInside)
{
  add_polygon (bezier_, { { 10, 10 }, { 30, 10 }, { 30, 30 }, { 10, 30 } });
  bezier_convert (bezier_, &display_, SUBDIVIDE, FALSE);
  ASSERT_NE (bezier_->mask, nullptr);
  EXPECT_EQ (histogram (bezier_->mask), (std::map<int, int> { { 0, 1600 - 400 }, { 255, 400 } }));
  // The starting edge belongs to the shape and the far edge does not: columns and rows 10 to 29
  // are filled, 20 * 20 = 400 pixels.
  EXPECT_EQ (channel_value (bezier_->mask, 10, 10), 255);
  EXPECT_EQ (channel_value (bezier_->mask, 30, 29), 0);

  // Supersampled: whole pixels stay whole, the slanted edge gets ninths.
  bezier_select_reset (bezier_);
  add_polygon (bezier_, { { 10, 10 }, { 30, 10 }, { 10, 30 } });
  bezier_convert (bezier_, &display_, SUBDIVIDE, TRUE);
  bool partial = false;
  for (auto [value, count] : histogram (bezier_->mask))
    {
      bool ninth = false;
      // The division is in integers, so the levels allowed are 0, 28, 56, 85 and so on up to 255.
      for (int k = 0; k <= 9; k++)
        ninth |= value == k * 255 / 9;
      EXPECT_TRUE (ninth) << value;
      partial |= value != 0 && value != 255;
    }
  EXPECT_TRUE (partial);
  EXPECT_EQ (channel_value (bezier_->mask, 12, 12), 255);

  // Beyond the image on every side.
  bezier_select_reset (bezier_);
  // Only columns 0 to 19 of the shape meet the image, on all 40 rows, which gives 800 filled
  // pixels.
  add_polygon (bezier_, { { -10, -10 }, { 20, -10 }, { 20, 50 }, { -10, 50 } });
  bezier_convert (bezier_, &display_, SUBDIVIDE, FALSE);
  EXPECT_EQ (histogram (bezier_->mask), (std::map<int, int> { { 0, 800 }, { 255, 800 } }));
}

TEST_F (BezierTest, ToSelectionNeedsAClosedCurve)
{
  // One anchor with its control leaves the chain open.
  bezier_add_point (bezier_, BEZIER_ANCHOR, 1, 1);
  bezier_add_point (bezier_, BEZIER_CONTROL, 1, 1);
  {
    // The block ends the capture before the second half, which is expected to succeed.
    vesk_test::LogCapture log;
    bezier_to_selection (bezier_, &display_);
    EXPECT_TRUE (log.contains ("Curve not closed"));
  }
  EXPECT_TRUE (vimage_mask_is_empty (img_));

  bezier_select_reset (bezier_);
  add_polygon (bezier_, { { 10, 10 }, { 30, 10 }, { 30, 30 }, { 10, 30 } });
  bezier_to_selection (bezier_, &display_);
  EXPECT_EQ (vimage_mask_value (img_, 20, 20), 255);
  EXPECT_EQ (vimage_mask_value (img_, 5, 5), 0);
}

// The stroke's paint procedure, recorded.
std::vector<std::vector<double>> stroked;
// Starts at -1 and is then compared with the ID of the layer being stroked.
int stroked_drawable = -1;

Argument *record_stroke (Argument *args)
{
  stroked_drawable = args[0].value.pdb_int;
  const double *xy = static_cast<const double *> (args[2].value.pdb_pointer);
  // args[1] counts doubles, not points. The values are copied so that the test can look at them
  // after the call, whatever becomes of the array.
  stroked.emplace_back (xy, xy + args[1].value.pdb_int);
  ProcRecord *self = procedural_db_lookup ("vesk_paintbrush_default");
  return procedural_db_return_args (self, TRUE);
}

TEST_F (BezierTest, StrokeCallsThePaintProcedurePerCurve)
{
  // Static, so that the addresses handed over at registration remain valid after this test
  // returns.
  static ProcArg args[] = { { PDB_DRAWABLE, "drawable", "" }, { PDB_INT32, "num_strokes", "" },
                            { PDB_FLOATARRAY, "strokes", "" } };
  static ProcRecord record = { "vesk_paintbrush_default", "", "", "", "", "", INTERNAL, 3, args,
                               0, nullptr, { { record_stroke } } };
  // Looking first avoids a second registration when the test runs again in the same process.
  if (!procedural_db_lookup ("vesk_paintbrush_default"))
    {
      procedural_db_init ();
      procedural_db_register (&record);
    }
  // The offset shows that strokes arrive in layer coordinates: image point (10, 10) becomes (5,
  // 8).
  VESK_DRAWABLE (layer_)->offset_x = 5;
  VESK_DRAWABLE (layer_)->offset_y = 2;
  add_polygon (bezier_, { { 10, 10 }, { 30, 10 }, { 30, 30 }, { 10, 30 } });
  add_polygon (bezier_, { { 1, 1 }, { 4, 1 }, { 4, 4 } });
  stroked.clear ();
  bezier_stroke (bezier_, &display_, SUBDIVIDE, FALSE);
  // One call per curve, in the order in which the curves were added.
  ASSERT_EQ (stroked.size (), 2u);
  EXPECT_EQ (stroked_drawable, drawable_ID (VESK_DRAWABLE (layer_)));
  ASSERT_GE (stroked[0].size (), 8u);
  EXPECT_DOUBLE_EQ (stroked[0][0], 10 - 5);
  EXPECT_DOUBLE_EQ (stroked[0][1], 10 - 2);
  // Straight runs are thinned to few points.
  EXPECT_LT (stroked[0].size (), 60u);
  // Gives -4: points to the left of the layer are passed on, not clipped.
  EXPECT_DOUBLE_EQ (stroked[1][0], 1 - 5);
}

TEST_F (BezierTest, DistanceAlongACurve)
{
  // Controls at the thirds make x equal to 100t along the curve, so the distance travelled and x
  // are the same number.
  bezier_add_point (bezier_, BEZIER_ANCHOR, 0, 10);
  bezier_add_point (bezier_, BEZIER_CONTROL, 100.0 / 3, 10);
  bezier_add_point (bezier_, BEZIER_CONTROL, 200.0 / 3, 10);
  bezier_add_point (bezier_, BEZIER_ANCHOR, 100, 10);
  int x = -1, y = -1;
  double gradient = 0;
  ASSERT_TRUE (bezier_distance_along_curve (bezier_, 50, &x, &y, &gradient));
  EXPECT_EQ (x, 50);
  EXPECT_EQ (y, 10);
  // A level line reports DBL_MAX here, not 0.
  EXPECT_EQ (gradient, DBL_MAX);
  ASSERT_TRUE (bezier_distance_along_curve (bezier_, 0, &x, &y, &gradient));
  EXPECT_EQ (x, 0);

  // The line is 100 long, so 101 lies past its end. The call answers false and leaves the caller's
  // x as it was.
  x = y = -7;
  EXPECT_FALSE (bezier_distance_along_curve (bezier_, 101, &x, &y, &gradient));
  EXPECT_EQ (x, -7);
}

} // namespace

namespace {

// The tool on a display record of its own: clicks build, close, edit and
// apply the curve.
class BezierToolTest : public BezierTest
{
protected:
  void SetUp () override
  {
    BezierTest::SetUp ();
    // The mode is set without naming a tool, so it is shared. Resetting it here and in TearDown
    // keeps one test's mode out of the next.
    bezier_select_mode (EXTEND_NEW);
    tool_ = tools_new_bezier_select ();
  }
  void TearDown () override
  {
    bezier_select_mode (EXTEND_NEW);
    tools_free_bezier_select (tool_);
    // The tool's own free function does not release the Tool record, so this comes after it.
    g_free (tool_);
    BezierTest::TearDown ();
  }
  // The curve that the clicks build; the base fixture's bezier_ is a separate one.
  BezierSelect *curve () { return static_cast<BezierSelect *> (tool_->private_data); }
  void click (double x, double y, int state = 0)
  {
    tool_test::click_tool (tool_, &display_, x, y, guint (state));
  }
  void triangle ()
  {
    click (10, 10);
    click (30, 10);
    click (20, 30);
    click (11, 12);    // within four pixels of the first anchor
  }
  int cursor_at (double x, double y, int state = 0)
  {
    // Just the position and the modifiers are filled in, and the tool leaves its choice of cursor
    // in the display record.
    GdkEventMotion m {};
    m.x = x;
    m.y = y;
    m.state = state;
    tool_->cursor_update_func (tool_, &m, &display_);
    return display_.current_cursor;
  }
  Tool *tool_ = nullptr;
};

TEST_F (BezierToolTest, ClicksBuildAndCloseACurve)
{
  EXPECT_EQ (tool_->type, BEZIER_SELECT);
  EXPECT_TRUE (tool_->scroll_lock);
  ASSERT_NE (tool_info[BEZIER_SELECT].options, nullptr);
  EXPECT_STREQ (tool_info[BEZIER_SELECT].options->title, "Bezier Selection Options");

  click (10, 10);
  EXPECT_EQ (tool_->state, ACTIVE);
  EXPECT_EQ (curve ()->state, BEZIER_ADD);
  // A click places an anchor and the control after it.
  EXPECT_EQ (curve ()->num_points, 2);
  click (30, 10);
  click (20, 30);
  // Each further click adds a control, an anchor and a control: 2 + 3 + 3 = 8.
  EXPECT_EQ (curve ()->num_points, 8);
  EXPECT_FALSE (curve ()->closed);
  click (11, 12);
  EXPECT_TRUE (curve ()->closed);
  EXPECT_EQ (curve ()->state, BEZIER_EDIT);
  // The closing click adds the one control still lacking before the first anchor, for 3 * 3 = 9.
  // It also leaves a mask ready, checked below.
  EXPECT_EQ (curve ()->num_points, 9);
  ASSERT_NE (curve ()->mask, nullptr);
  EXPECT_EQ (channel_value (curve ()->mask, 20, 15), 255);
  EXPECT_EQ (channel_value (curve ()->mask, 5, 5), 0);

  // The outline is shown once the tool has drawn it.
  curve ()->core->visible = TRUE;
  // The same inside point is tried three times, so the modifier alone accounts for the different
  // cursors.
  EXPECT_EQ (cursor_at (20, 15), 166);
  EXPECT_EQ (cursor_at (20, 15, GDK_SHIFT_MASK), 164);
  EXPECT_EQ (cursor_at (20, 15, GDK_CONTROL_MASK), 165);
  EXPECT_EQ (cursor_at (30, 10), 162);   // on a point of a closed curve
  EXPECT_EQ (cursor_at (2, 35), 161);

  // A click inside replaces the selection by the curve.
  click (20, 15);
  EXPECT_GT (vimage_mask_value (img_, 20, 15), 0);
  EXPECT_EQ (vimage_mask_value (img_, 5, 5), 0);
  EXPECT_TRUE (curve ()->closed);
}

TEST_F (BezierToolTest, DeletePointsAndCurves)
{
  triangle ();
  bezier_select_mode (EXTEND_REMOVE);
  click (30, 10);
  // The anchor takes its two controls with it: 9 - 3 = 6.
  EXPECT_EQ (curve ()->num_points, 6);   // three anchors: one may go
  click (20, 30, GDK_SHIFT_MASK);        // the whole curve, the last one
  EXPECT_EQ (curve ()->num_points, 0);
  EXPECT_EQ (curve ()->state, BEZIER_START);
}

TEST_F (BezierToolTest, DraggingAControlMirrorsTheOtherHandle)
{
  triangle ();
  bezier_select_mode (EXTEND_EDIT);
  GdkEventButton press {};
  press.type = GDK_BUTTON_PRESS;
  press.x = 30;
  press.y = 10;
  // No release follows, so the drag is still under way for the motion events below.
  tool_->button_press_func (tool_, &press, &display_);
  BezierPoint *control = curve ()->cur_control;
  BezierPoint *anchor = curve ()->cur_anchor;
  ASSERT_NE (control, nullptr);
  ASSERT_EQ (anchor->x, 30);
  GdkEventMotion motion {};
  motion.x = 40;
  motion.y = 14;
  tool_->motion_func (tool_, &motion, &display_);
  EXPECT_EQ (control->x, 40);
  EXPECT_EQ (control->y, 14);
  // The control picked up may lie on either side of the anchor, so the other handle is found by
  // comparison.
  BezierPoint *opposite = control == anchor->prev ? anchor->next : anchor->prev;
  // Mirrored through the anchor at (30, 10): 2 * 30 - 40 = 20 and 2 * 10 - 14 = 6.
  EXPECT_EQ (opposite->x, 20);
  EXPECT_EQ (opposite->y, 6);
  EXPECT_EQ (anchor->x, 30);

  // Control drags the anchor with both handles.
  motion.x = 42;
  motion.state = GDK_CONTROL_MASK;
  tool_->motion_func (tool_, &motion, &display_);
  // The pointer went from 40 to 42, and the same step of 2 moves the anchor from 30 to 32 and the
  // handle from 20 to 22.
  EXPECT_EQ (anchor->x, 32);
  EXPECT_EQ (opposite->x, 22);
}

TEST_F (BezierToolTest, InsertOnAStraightSegment)
{
  triangle ();
  bezier_select_mode (EXTEND_ADD);
  // Halfway along the side from (10, 10) to (30, 10), away from any existing anchor.
  click (20, 10);
  // The new anchor brings two controls: 9 + 3 = 12.
  EXPECT_EQ (curve ()->num_points, 12);
  ASSERT_NE (curve ()->cur_anchor, nullptr);
  // The new anchor may lie up to a pixel away from the click.
  EXPECT_NEAR (curve ()->cur_anchor->x, 20, 1.0);
  EXPECT_NEAR (curve ()->cur_anchor->y, 10, 1.0);
}

} // namespace
