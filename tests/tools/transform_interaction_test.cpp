// The transform core's press, drag and release on a display that has no
// window yet: a Shift-release applies the transform as one undo step,
// button 3 cancels the drag, and a layer with a mask is refused.

#include "model/image_support.h"
#include "tool_events_test_support.h"

#include "display/vdisplay.h"
#include "model/undo.h"
#include "support/test_support.h"
#include "tools/rotate_tool.h"
#include "tools/tools.h"
#include "tools/transform_core.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace {

using namespace image_test;

class TransformInteraction : public UndoImageTest
{
protected:
  TransformInteraction () : UndoImageTest (10) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    img_ = image (40, 40);
    layer_ = add_layer (img_, 40, 40, RGBA_IMAGE, "a");
    pattern (D (layer_), 4);
    tool_test::show_dot_for_dot (display_, img_);
    tool_ = tools_new_rotate ();
    active_tool = tool_;
  }

  void TearDown () override
  {
    active_tool = nullptr;
    transform_core_free (tool_);
    g_free (tool_);
    UndoImageTest::TearDown ();
  }

  void press (double x, double y) { tool_test::press (tool_, &display_, x, y); }
  void move (double x, double y, unsigned state = GDK_BUTTON1_MASK)
  {
    tool_test::move (tool_, &display_, x, y, state);
  }
  void release (unsigned state) { tool_test::release (tool_, &display_, state); }
  TransformCore *core () { return static_cast<TransformCore *> (tool_->private_data); }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
  VDisplay display_ {};
  Tool *tool_ = nullptr;
};

TEST_F (TransformInteraction, ShiftReleaseRotatesAsOneUndoStep)
{
  const std::vector<guchar> before = pixels_of (D (layer_));
  const std::vector<guchar> source = pixel (D (layer_), 5, 1);
  press (39, 20);                     // inside the layer: the interaction starts
  ASSERT_EQ (tool_->state, ACTIVE);
  EXPECT_EQ (core ()->handle, HANDLE_TOP_LEFT);
  move (20, 39);                      // a quarter turn about the centre (20, 20)
  EXPECT_NEAR (core ()->transform_values[0], G_PI / 2, 1e-12);
  release (GDK_SHIFT_MASK);

  EXPECT_EQ (tool_->state, INACTIVE);
  EXPECT_EQ (core ()->cut_tiles, nullptr);
  EXPECT_EQ (core ()->transform_values[0], 0.0);
  const std::vector<guchar> after = pixels_of (D (layer_));
  EXPECT_NE (after, before);
  // Image pixel (39, 5) samples the source at (5, 40 - 39): pixels are
  // mapped by their corners, not their centres.
  EXPECT_EQ (pixel (D (layer_), 39 - D (layer_)->offset_x, 5 - D (layer_)->offset_y), source);

  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (pixels_of (D (layer_)), before);
  EXPECT_EQ (geometry (D (layer_)), (Geometry { 40, 40, 0, 0, 4, RGBA_IMAGE }));
}

TEST_F (TransformInteraction, ButtonThreeCancelsTheDrag)
{
  const guint steps = g_slist_length (img_->undo_stack);
  press (39, 20);
  move (20, 39);
  release (GDK_BUTTON3_MASK);
  EXPECT_EQ (core ()->transform_values[0], 0.0);
  EXPECT_EQ (tool_->state, ACTIVE);    // the interaction goes on
  // Without Shift nothing is applied.
  move (20, 1);
  release (0);
  EXPECT_EQ (g_slist_length (img_->undo_stack), steps);
}

TEST_F (TransformInteraction, LayersWithMasksAreRefused)
{
  VeskLayerMask *mask = layer_create_mask (layer_, 0);
  vesk_image_add_layer_mask (img_, layer_, mask);
  vesk_test::LogCapture log;
  press (10, 10);
  EXPECT_EQ (tool_->state, INACTIVE);
  EXPECT_TRUE (log.contains ("Transformations do not work on\nlayers that contain layer masks."));
  // Outside the layer nothing happens at all.
  log.clear ();
  press (50, 10);
  EXPECT_TRUE (log.messages ().empty ());
}

} // namespace
