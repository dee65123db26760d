// The scale and resize dialog: how its size, ratio, offset, print-size and
// resolution fields derive one another, and the offset preview.

#include "dialogs/resize.h"
#include "widget_test_support.h"

#include "config/veskunit.h"
#include "widgets/vesk_chain_button.h"
#include "widgets/vesksizeentry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the scale and resize dialog through the adjustments behind its fields and through
// synthetic mouse events, then reads the results back from the ResizeWidget and its private part.
// The fixture keeps the dialog under test in resize_: make() overwrites it without freeing, and
// TearDown frees whatever it holds at the end. A test that needs a second dialog therefore frees
// the first one before calling make() again. The callbacks do nothing but count in calls_, so a
// dialog stays alive until the test frees it.
struct Calls
{
  int cancel = 0;
};

// Serves as both callbacks given to resize_widget_new, so the count does not tell which of the two
// ran.
void count_cancel (GtkWidget *, gpointer data)
{
  static_cast<Calls *> (data)->cancel++;
}

// What typing a number into a field does: the field's spin button changes.
void type (GtkWidget *entry, int field, double value)
{
  // Setting the adjustment rather than the ResizeWidget runs the same change handlers as user
  // input; reading r->width afterwards then shows what those handlers derived.
  auto *f = static_cast<SizeField *> (g_slist_nth_data (VESK_SIZE_ENTRY (entry)->fields, field));
  gtk_adjustment_set_value (GTK_ADJUSTMENT (f->value_adjustment), value);
}

class ResizeDialogTest : public testing::Test
{
protected:
  ResizeWidget *make (ResizeKind kind, ResizeTarget target, int w, int h, double rx = 72,
                      double ry = 72, GtkObject *object = nullptr)
  {
    resize_ = resize_widget_new (kind, target, object, w, h, rx, ry, UNIT_INCH, TRUE,
                                 G_CALLBACK (count_cancel), G_CALLBACK (count_cancel), nullptr,
                                 &calls_);
    return resize_;
  }
  void TearDown () override { resize_widget_free (resize_); }

  GtkWidget *size () { return resize_->private_part->size_se; }
  GtkWidget *offset () { return resize_->private_part->offset_se; }

  ResizeWidget *resize_ = nullptr;
  Calls calls_;
};

TEST_F (ResizeDialogTest, WindowPerKindAndTarget)
{
  struct Case
  {
    ResizeKind kind;
    ResizeTarget target;
    const char *title;
    bool offset, print;
  };
  const Case cases[] = {
    { RESIZE_KIND_SCALE, RESIZE_TARGET_IMAGE, "Image Scale", false, true },
    { RESIZE_KIND_SCALE, RESIZE_TARGET_LAYER, "Scale Layer", false, false },
    { RESIZE_KIND_RESIZE, RESIZE_TARGET_IMAGE, "Image Resize", true, false },
    { RESIZE_KIND_RESIZE, RESIZE_TARGET_LAYER, "Resize Layer", true, false },
  };
  for (const Case &c : cases)
    {
      ResizeWidget *r = make (c.kind, c.target, 640, 480);
      ASSERT_NE (r, nullptr);
      EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (r->shell)), widget_test::translated (c.title));
      EXPECT_EQ (r->private_part->offset_se != nullptr, c.offset) << c.title;
      EXPECT_EQ (r->private_part->printsize_se != nullptr, c.print) << c.title;
      // The longer side fills 200 screen pixels: 200 / 640 = 0.3125, and 480 * 0.3125 = 150.
      EXPECT_DOUBLE_EQ (r->private_part->area_scale, 0.3125);
      EXPECT_EQ (r->private_part->area_width, 200);
      EXPECT_EQ (r->private_part->area_height, 150);
      resize_widget_free (r);
      // TearDown frees resize_ once more, so it must not keep the pointer just freed.
      resize_ = nullptr;
    }
}

TEST_F (ResizeDialogTest, ChainedAspectFollowsTheEditedSideAndLimitsSides)
{
  ResizeWidget *r = make (RESIZE_KIND_SCALE, RESIZE_TARGET_LAYER, 640, 480);
  type (size (), 0, 320);
  EXPECT_EQ (r->width, 320);
  EXPECT_EQ (r->height, 240);
  EXPECT_DOUBLE_EQ (r->ratio_x, 0.5);
  EXPECT_DOUBLE_EQ (r->ratio_y, 0.5);
  // The height is now the edited side: 120 / 480 = 0.25, so the width becomes 640 * 0.25 = 160.
  type (size (), 1, 120);
  EXPECT_EQ (r->width, 160);
  EXPECT_EQ (r->height, 120);

  // A ratio of the lowest value keeps each side at least one pixel.
  gtk_adjustment_set_value (GTK_ADJUSTMENT (r->private_part->ratio_x_adj), 1.0 / 640);
  // The width is exactly 640 / 640 = 1, but the height would be 480 / 640 = 0.75 and must not end
  // as 0.
  EXPECT_EQ (r->width, 1);
  EXPECT_EQ (r->height, 1);

  // Unchained, the sides are independent.
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (r->private_part->constrain), FALSE);
  type (size (), 0, 640);
  EXPECT_EQ (r->width, 640);
  EXPECT_EQ (r->height, 1);
  EXPECT_DOUBLE_EQ (r->ratio_x, 1.0);
}

TEST_F (ResizeDialogTest, OffsetsStayInsideTheirRangeAndThePreviewCoversBothSizes)
{
  ResizeWidget *r = make (RESIZE_KIND_RESIZE, RESIZE_TARGET_LAYER, 100, 100);
  // Unchained, so that the new width leaves the height at 100 and only the horizontal offset gets
  // a range.
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (r->private_part->constrain), FALSE);
  type (size (), 0, 150);
  // Growing from 100 to 150 leaves 50 pixels of room, so the offset runs from 0 to 50 and 80 is
  // cut to 50.
  type (offset (), 0, 80);
  EXPECT_EQ (r->offset_x, 50);
  type (offset (), 0, -10);
  EXPECT_EQ (r->offset_x, 0);

  type (offset (), 0, 30);
  EXPECT_EQ (r->offset_x, 30);
  type (size (), 0, 100);  // shrinking takes the offset back in range
  EXPECT_EQ (r->offset_x, 0);

  // Old 150 wide, new 100: the offset runs from -50 to 0 and the preview
  // stands for 200 pixels.
  resize_widget_free (r);
  // With a smaller new size the range turns negative: 100 - 150 = -50 is its lower end and 0 its
  // upper end.
  r = make (RESIZE_KIND_RESIZE, RESIZE_TARGET_IMAGE, 150, 100);
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (r->private_part->constrain), FALSE);
  type (size (), 0, 100);
  type (offset (), 0, -80);
  EXPECT_EQ (r->offset_x, -50);
  type (offset (), 0, 20);
  EXPECT_EQ (r->offset_x, 0);
  // 200 pixels drawn on 200 screen pixels give scale 1; the height is unchanged, so the preview is
  // 100 high.
  EXPECT_DOUBLE_EQ (r->private_part->area_scale, 1.0);
  EXPECT_EQ (r->private_part->area_width, 200);
  EXPECT_EQ (r->private_part->area_height, 100);
}

TEST_F (ResizeDialogTest, DraggingThePreviewMovesTheOffsetByScreenPixelsOverTheScale)
{
  ResizeWidget *r = make (RESIZE_KIND_RESIZE, RESIZE_TARGET_LAYER, 300, 200);
  vesk_chain_button_set_active (VESK_CHAIN_BUTTON (r->private_part->constrain), FALSE);
  type (size (), 0, 400);  // the preview stands for 400 pixels: scale 0.5
  ASSERT_DOUBLE_EQ (r->private_part->area_scale, 0.5);
  gtk_widget_show (r->shell);
  GtkWidget *area = r->private_part->drawing_area;
  // The events below need area->window, which exists only once the widget is realized.
  ASSERT_TRUE (widget_test::wait_for ([&] { return GTK_WIDGET_DRAWABLE (area); }));

  GdkEvent *press = gdk_event_new (GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference to the event's window, so each event is given one of its own.
  press->button.window = GDK_WINDOW (g_object_ref (area->window));
  press->button.x = 10;
  press->button.y = 10;
  press->button.button = 1;
  gtk_widget_event (area, press);
  for (double x : { 20.0, 100.0 })
    {
      GdkEvent *motion = gdk_event_new (GDK_MOTION_NOTIFY);
      motion->motion.window = GDK_WINDOW (g_object_ref (area->window));
      motion->motion.x = x;
      motion->motion.y = 10;
      gtk_widget_event (area, motion);
      // The drag counts from the press at 10: (20 - 10) / 0.5 = 20, while (100 - 10) / 0.5 = 180
      // exceeds the 400 - 300 = 100 pixels of room.
      EXPECT_EQ (r->offset_x, x == 20.0 ? 20 : 100);  // 90 screen pixels: limited to 100
      gdk_event_free (motion);
    }
  EXPECT_EQ (r->offset_y, 0);
  // Press and release share the GdkEventButton layout, so the same event serves for both and is
  // freed once, after the release.
  press->type = GDK_BUTTON_RELEASE;
  gtk_widget_event (area, press);
  gdk_event_free (press);
}

TEST_F (ResizeDialogTest, PrintSizeChangesResolutionNotPixels)
{
  ResizeWidget *r = make (RESIZE_KIND_SCALE, RESIZE_TARGET_IMAGE, 640, 480, 72, 72);
  EXPECT_TRUE (vesk_chain_button_get_active (VESK_CHAIN_BUTTON (r->private_part->equal_res)));
  // 640 pixels printed on 640/144 inch: 144 pixels per inch.
  type (r->private_part->printsize_se, 0, 640.0 / 144);  // inches
  EXPECT_EQ (r->width, 640);
  EXPECT_EQ (r->height, 480);
  EXPECT_NEAR (r->resolution_x, 144, 1e-9);
  // Only the horizontal print size was typed; the vertical resolution follows because the
  // equal_res chain is active.
  EXPECT_NEAR (r->resolution_y, 144, 1e-9);
  EXPECT_DOUBLE_EQ (vesk_size_entry_get_refval (VESK_SIZE_ENTRY (size ()), 0), 640);
}

TEST_F (ResizeDialogTest, TheWatchedObjectGoingCancelsAndFreeingIsSafeAfterwards)
{
  GtkObject *object = GTK_OBJECT (gtk_adjustment_new (0, 0, 1, 1, 1, 1));
  // Sinking the floating reference makes the test an owner, so that the unref below is what ends
  // the object's life.
  g_object_ref_sink (object);
  make (RESIZE_KIND_SCALE, RESIZE_TARGET_IMAGE, 10, 10, 72, 72, object);
  g_object_unref (object);
  EXPECT_EQ (calls_.cancel, 1);
  // The cancel callback only counted, so the dialog still exists here and has to be freed by the
  // test.
  resize_widget_free (resize_);  // the object is gone: nothing to disconnect
  resize_ = nullptr;
}

} // namespace
