// The Path tool on a display record of its own: clicks add, select, join,
// close and delete anchors; drags move the selection.

#include "tools/path_tool.h"

#include "display/vdisplay.h"
#include "tools/tools.h"

#include "model/image_support.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using image_test::ImageTest;
using Points = std::vector<std::pair<int, int>>;

class PathToolTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    display_.image = image (100, 100);
    display_.scale = 0x0101;
    tool_ = tools_new_path_tool ();
  }
  void TearDown () override
  {
    tools_free_path_tool (tool_);
    g_free (tool_);
    ImageTest::TearDown ();
  }
  PathTool *pt () { return static_cast<PathTool *> (tool_->private_data); }

  // Clicks far apart in time unless asked otherwise.
  void click (int x, int y, int state = 0, guint32 after = 1000)
  {
    time_ += after;
    tool_test::click_tool (tool_, &display_, x, y, guint (state), time_);
  }

  int curves ()
  {
    int n = 0;
    for (PathToolCurve *c = pt ()->cur_path->curves; c; c = c->next)
      n++;
    return n;
  }
  // Anchors of the head curve in chain order, and which are active.
  Points anchors (PathToolCurve *c = nullptr, std::vector<int> *active = nullptr)
  {
    if (!c)
      c = pt ()->cur_path->curves;
    Points out;
    for (PathToolSegment *s = c->segments; s; s = s->next == c->segments ? nullptr : s->next)
      {
        out.push_back ({ int (s->x), int (s->y) });
        if (active)
          active->push_back (s->flags & SEGMENT_ACTIVE);
      }
    return out;
  }

  VDisplay display_ {};
  Tool *tool_ = nullptr;
  guint32 time_ = 0;
};

TEST_F (PathToolTest, CanvasClicksExtendTheSelectedEnd)
{
  EXPECT_STREQ (pt ()->cur_path->name, "Path 0");
  click (10, 10);
  click (20, 10);
  click (30, 10);
  std::vector<int> active;
  EXPECT_EQ (anchors (nullptr, &active), (Points { { 10, 10 }, { 20, 10 }, { 30, 10 } }));
  EXPECT_EQ (active, (std::vector<int> { 0, 0, 1 }));
  EXPECT_EQ (pt ()->active_count, 1);

  click (10, 10);     // select the first anchor
  click (5, 40);      // and prepend before it
  EXPECT_EQ (anchors (), (Points { { 5, 40 }, { 10, 10 }, { 20, 10 }, { 30, 10 } }));
  EXPECT_EQ (curves (), 1);
}

TEST_F (PathToolTest, ShiftClicksCloseJoinAndSelectCurves)
{
  click (10, 10);
  click (20, 10);
  click (20, 20);
  click (10, 10, GDK_SHIFT_MASK);   // closes on the first anchor
  PathToolCurve *closed = pt ()->cur_path->curves;
  EXPECT_NE (closed->segments->prev, nullptr);
  EXPECT_EQ (anchors ().size (), 3u);

  // Starting elsewhere: the only active anchor is no open end any more.
  click (60, 60);
  EXPECT_EQ (curves (), 2);

  // Two open curves joined end to end, the second reversed into order.
  click (60, 60, GDK_SHIFT_MASK);   // deselect
  click (80, 60);
  click (80, 80);                   // curve (80,60)-(80,80), (80,80) active
  ASSERT_EQ (curves (), 3);
  PathToolCurve *single = pt ()->cur_path->curves->next;
  ASSERT_EQ (anchors (single), (Points { { 60, 60 } }));
  click (60, 60, GDK_SHIFT_MASK);   // joins (60,60) with the active (80,80)
  EXPECT_EQ (curves (), 2);
  Points joined = anchors ();
  EXPECT_EQ (joined.size (), 3u);
  EXPECT_TRUE (joined == (Points { { 80, 60 }, { 80, 80 }, { 60, 60 } })
               || joined == (Points { { 60, 60 }, { 80, 80 }, { 80, 60 } }));

  // A Shift double-click gives the whole curve the clicked anchor's state.
  click (80, 60, GDK_SHIFT_MASK);
  click (80, 60, GDK_SHIFT_MASK, 100);
  std::vector<int> active;
  anchors (nullptr, &active);
  int first_state = active[0];
  for (int a : active)
    EXPECT_EQ (a, first_state);
}

TEST_F (PathToolTest, ControlClicksDelete)
{
  click (10, 10);
  click (20, 10);
  click (30, 10);
  click (30, 10, GDK_CONTROL_MASK);   // the active last anchor: its prev takes over
  std::vector<int> active;
  EXPECT_EQ (anchors (nullptr, &active), (Points { { 10, 10 }, { 20, 10 } }));
  EXPECT_EQ (active, (std::vector<int> { 0, 1 }));
  EXPECT_EQ (pt ()->active_count, 1);

  click (80, 80, GDK_SHIFT_MASK);     // canvas: extends with (80,80)
  click (50, 50);
  click (50, 50);                     // selected, not toggled
  click (10, 10, GDK_CONTROL_MASK);
  click (20, 10, GDK_CONTROL_MASK);
  click (80, 80, GDK_CONTROL_MASK);
  EXPECT_EQ (curves (), 1);
  EXPECT_EQ (anchors (), (Points { { 50, 50 } }));
  click (50, 50, GDK_CONTROL_MASK);   // the only anchor: the curve goes
  EXPECT_EQ (curves (), 0);
  EXPECT_EQ (pt ()->active_count, 0);
}

TEST_F (PathToolTest, DragsAndTheirConstraints)
{
  struct Case { int state; std::pair<int, int> expected; };
  const Case cases[] = {
    { 0, { 23, 17 } },
    { GDK_CONTROL_MASK, { 23, 10 } },
    { GDK_MOD1_MASK, { 10, 17 } },
    { GDK_CONTROL_MASK | GDK_MOD1_MASK, { 20, 20 } },
  };
  for (const Case &c : cases)
    {
      while (curves ())
        path_tool_delete_curve (pt ()->cur_path->curves);
      click (10, 10);
      GdkEventButton press {};
      press.type = GDK_BUTTON_PRESS;
      press.x = 10;
      press.y = 10;
      press.time = time_ += 1000;
      tool_->button_press_func (tool_, &press, &display_);
      ASSERT_EQ (pt ()->click_type, ON_ANCHOR);
      GdkEventMotion motion {};
      motion.type = GDK_MOTION_NOTIFY;
      motion.state = c.state;
      for (auto [x, y] : { std::pair { 16, 12 }, std::pair { 23, 17 } })
        {
          motion.x = x;
          motion.y = y;
          // Motions are skipped while the toolkit has events waiting.
          while (gtk_events_pending ())
            gtk_main_iteration ();
          tool_->motion_func (tool_, &motion, &display_);
        }
      tool_->button_release_func (tool_, &press, &display_);
      EXPECT_EQ (anchors (), (Points { c.expected })) << c.state;
    }

  GdkEventMotion hover {};
  hover.x = 21;
  hover.y = 20;
  tool_->cursor_update_func (tool_, &hover, &display_);
  EXPECT_EQ (display_.current_cursor, 130);
  hover.x = 60;
  tool_->cursor_update_func (tool_, &hover, &display_);
  EXPECT_EQ (display_.current_cursor, 161);
}

} // namespace
