// The crop tool's press, drag, keys and click on a display without a
// window: a box is dragged within the image, moved by the arrow keys, and
// a click inside applies it.

#include "model/image_support.h"
#include "tool_events_test_support.h"

#include "display/vdisplay.h"
#include "tools/crop.h"
#include "tools/tools.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

using namespace image_test;

class CropInteraction : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    img_ = image (100, 80);
    add_layer (img_, 100, 80, RGBA_IMAGE, "a", { 1, 2, 3, 255 });
    tool_test::show_dot_for_dot (display_, img_);
    tool_ = tools_new_crop ();
    active_tool = tool_;
  }
  void TearDown () override
  {
    active_tool = nullptr;
    tools_free_crop (tool_);
    g_free (tool_);
    ImageTest::TearDown ();
  }

  void press (double x, double y) { tool_test::press (tool_, &display_, x, y); }
  void move (double x, double y) { tool_test::move (tool_, &display_, x, y, GDK_BUTTON1_MASK); }
  void release () { tool_test::release (tool_, &display_, 0); }
  void key (guint keyval, guint state = 0)
  {
    GdkEventKey ev {};
    ev.keyval = keyval, ev.state = state;
    tool_->arrow_keys_func (tool_, &ev, &display_);
  }
  Crop *crop () { return static_cast<Crop *> (tool_->private_data); }

  VeskImage *img_ = nullptr;
  VDisplay display_ {};
  Tool *tool_ = nullptr;
};

TEST_F (CropInteraction, ABoxStopsAtTheEdgeMovesByKeysAndAClickInsideApplies)
{
  press (10, 10);
  move (150, 60);                       // beyond the right edge
  release ();
  EXPECT_EQ ((std::vector<int> { crop ()->x1, crop ()->y1, crop ()->x2, crop ()->y2 }),
             (std::vector<int> { 10, 10, 100, 60 }));

  key (GDK_KEY_Right);                  // at the edge already: stays
  EXPECT_EQ (crop ()->x1, 10);
  key (GDK_KEY_Left, GDK_SHIFT_MASK);   // 25 at a time, stopped at 0
  EXPECT_EQ (crop ()->x1, 0);
  EXPECT_EQ (crop ()->x2, 90);

  // The handles are sized by the drawn outline; inside the box applies.
  crop ()->handle_w = crop ()->handle_h = 10;
  press (40, 30);
  EXPECT_EQ (crop ()->function, CROP_APPLY);
  release ();
  EXPECT_EQ (img_->width, 90);
  EXPECT_EQ (img_->height, 50);
  EXPECT_EQ (tool_->state, INACTIVE);
}

TEST_F (CropInteraction, AClickOutsideAnyBoxMakesAnEmptyOneThatNeverApplies)
{
  press (20, 20);
  release ();
  EXPECT_EQ (crop ()->x1, crop ()->x2);
  press (20, 20);                       // inside a 0×0 box is impossible
  EXPECT_EQ (crop ()->function, CROP_RESIZE_TOP_LEFT);
  release ();
  EXPECT_EQ (img_->width, 100);
}

} // namespace
