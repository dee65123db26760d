// The image window itself used with the pointer and keys: its quick-mask
// buttons and their dialog, the wheel, and the keys the canvas takes.

#include "editor/editor_host.h"

#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "resources/palette.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

namespace {

using namespace editor_test;

bool has_qmask (VeskImage *image)
{
  return vesk_image_get_channel_by_name (image, "Qmask") != nullptr;
}

// On, a white stroke painted into the mask, off: the stroke is the
// selection.  Turning it off is one step that ctrl+z and Edit/Undo give
// back (the channel returns) and ctrl+r does again.
TEST (ImageWindow, QuickMaskOffIsOneUndoableStep)
{
  RunResult result = run_editor ({}, [] (Session &s) {
    VeskImage *image = make_pattern (Kind::RGB);
    VDisplay *d = s.open_display (image);
    s.click_widget (d->qmask_on_button);
    if (!s.check (image->quick_mask_on && has_qmask (image), "quick mask did not turn on"))
      return;
    s.move (s.canvas_point (d, 60, 45));
    s.key ("x");
    s.choose_tool (PENCIL);
    s.drag ({ s.canvas_point (d, 10, 40), s.canvas_point (d, 100, 40) });
    const ImageState on = image_state (image);
    s.check (on.channels.size () == 1 && state_selected (on, 55, 40) == 0,
             "the stroke went elsewhere than into the mask");

    s.click_widget (d->qmask_off_button);
    const ImageState off = image_state (image);
    s.check (!off.quick_mask && off.channels.empty () && state_selected (off, 55, 40) == 255
               && state_selected (off, 55, 10) == 0,
             "turning quick mask off did not make the stroke the selection");

    s.begin ("ctrl+z");
    s.undo (d);
    s.check (image_state (image) == on, state_differences (on, image_state (image)));
    s.begin ("ctrl+r");
    s.redo (d);
    s.check (image_state (image) == off, state_differences (off, image_state (image)));
    s.begin ("Edit/Undo");
    s.popup (d, "/Edit/Undo");
    s.check (image_state (image) == on, state_differences (on, image_state (image)));
    s.check (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (d->qmask_on_button)),
             "the buttons do not follow the undone state");
  });
  EXPECT_EQ (run_failures (result), "");
}

// A double click on either button opens the attributes; the opacity set
// there is the mask's.
TEST (ImageWindow, QuickMaskAttributes)
{
  RunResult result = run_editor ({}, [] (Session &s) {
    VeskImage *image = make_pattern (Kind::RGB);
    VDisplay *d = s.open_display (image);
    s.double_click_widget (d->qmask_off_button);
    GtkWidget *dialog = s.window_titled ("Edit Qmask Attributes");
    s.click_widget (nth_widget (dialog, GTK_TYPE_HSCALE, 0));
    s.key ("Home");
    s.press_button (dialog, "OK");
    s.check (image->quick_mask_opacity == 0.0,
             "the opacity is " + std::to_string (image->quick_mask_opacity));
    // The double click toggled the buttons as clicks do.
    s.check (!image->quick_mask_on, "quick mask is on");
  });
  EXPECT_EQ (run_failures (result), "");
}

// Shift and the wheel zoom; Control and the wheel scroll sideways.
TEST (ImageWindow, WheelZoomsAndScrolls)
{
  RunResult result = run_editor ({}, [] (Session &s) {
    VeskImage *image = make_pattern (Kind::RGB);
    VDisplay *d = s.open_display (image);
    s.click (s.centre (d->canvas), 4, { "Shift_L" });
    s.check (d->scale == 0x0201, "shift and the wheel did not zoom in");
    // Zoomed in on the centre of a canvas wider than half the image, the
    // view is at its right end: the wheel up takes it half a page left.
    GtkAdjustment *h = d->hscroll_adjustment;
    const double before = gtk_adjustment_get_value (h);
    s.click (s.centre (d->canvas), 4, { "Control_L" });
    s.check (gtk_adjustment_get_value (h) == before - gtk_adjustment_get_page_increment (h) / 2
               && d->offset_x == int (gtk_adjustment_get_value (h)),
             "control and the wheel did not scroll left by half a page");
  });
  EXPECT_EQ (run_failures (result), "");
}

} // namespace
