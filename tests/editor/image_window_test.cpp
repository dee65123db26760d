// The image window itself used with the pointer and keys: its quick-mask
// buttons and their dialog, the wheel, and the keys the canvas takes.

#include "editor/editor_host.h"

#include "app/interface.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "model/channel.h"
#include "model/guides.h"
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
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *image, VDisplay *d) {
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
  }), "");
}

// A double click on either button opens the attributes; the opacity set
// there is the mask's.
TEST (ImageWindow, QuickMaskAttributes)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *image, VDisplay *d) {
    s.double_click_widget (d->qmask_off_button);
    GtkWidget *dialog = s.window_titled ("Edit Qmask Attributes");
    s.click_widget (nth_widget (dialog, GTK_TYPE_HSCALE, 0));
    s.key ("Home");
    s.press_button (dialog, "OK");
    s.check (image->quick_mask_opacity == 0.0,
             "the opacity is " + std::to_string (image->quick_mask_opacity));
    // The double click toggled the buttons as clicks do.
    s.check (!image->quick_mask_on, "quick mask is on");
  }), "");
}

// Shift and the wheel zoom; Control and the wheel scroll sideways.
TEST (ImageWindow, WheelZoomsAndScrolls)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *, VDisplay *d) {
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
  }), "");
}

// The accelerators of the image menu, typed with the pointer on the
// canvas: one key per tool, and the commands that have one.
TEST (ImageWindow, ToolAccelerators)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *, VDisplay *d) {
    static const struct
    {
      const char *key;
      bool shift;
      int tool;
    } keys[] = {
      { "e", false, ELLIPSE_SELECT }, { "r", false, RECT_SELECT },  { "f", false, FREE_SELECT },
      { "z", false, FUZZY_SELECT },   { "b", false, BEZIER_SELECT }, { "i", false, ISCISSORS },
      { "m", false, MOVE },           { "m", true, MAGNIFY },        { "c", true, CROP },
      { "t", true, ROTATE },          { "f", true, FLIP },           { "t", false, TEXT },
      { "o", false, COLOR_PICKER },   { "b", true, BUCKET_FILL },    { "l", false, BLEND },
      { "p", true, PENCIL },          { "p", false, PAINTBRUSH },    { "e", true, ERASER },
      { "a", false, AIRBRUSH },       { "c", false, CLONE },         { "v", false, CONVOLVE },
      { "k", false, INK },            { "d", true, DODGEBURN },      { "s", true, SMUDGE },
      { "a", true, XINPUT_AIRBRUSH },
    };
    s.move (s.centre (d->canvas));
    for (const auto &k : keys)
      {
        s.begin (std::string (k.shift ? "shift+" : "") + k.key);
        s.key (k.key, k.shift ? std::vector<const char *> { "Shift_L" } : std::vector<const char *> {});
        s.check (active_tool && active_tool->type == k.tool, "another tool is active");
      }
  }), "");
}

TEST (ImageWindow, CommandAccelerators)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *image, VDisplay *d) {
    using Check = bool (*) (VeskImage *, VDisplay *);
    static const struct
    {
      const char *name;
      const char *key;
      std::vector<const char *> held;
      Check check;
    } keys[] = {
      { "ctrl+a selects all", "a", { "Control_L" },
        [] (VeskImage *i, VDisplay *) { return vimage_mask_value (i, 0, 0) == 255; } },
      { "ctrl+shift+a selects none", "a", { "Control_L", "Shift_L" },
        [] (VeskImage *i, VDisplay *) { return vimage_mask_is_empty (i) != 0; } },
      { "ctrl+i inverts", "i", { "Control_L" },
        [] (VeskImage *i, VDisplay *) { return vimage_mask_value (i, 60, 45) == 255; } },
      { "ctrl+k clears to white", "k", { "Control_L" },
        [] (VeskImage *i, VDisplay *) {
          return pixel_at (VESK_DRAWABLE (i->active_layer), 50, 40)
                 == std::vector<guchar> { 255, 255, 255 };
        } },
      { "equal zooms in", "equal", {},
        [] (VeskImage *, VDisplay *v) { return v->scale == 0x0201; } },
      { "1 shows dot for dot", "1", {},
        [] (VeskImage *, VDisplay *v) { return v->scale == 0x0101; } },
      { "minus zooms out", "minus", {},
        [] (VeskImage *, VDisplay *v) { return v->scale == 0x0102; } },
      { "ctrl+t hides the selection", "t", { "Control_L" },
        [] (VeskImage *, VDisplay *v) { return v->select->hidden != 0; } },
      { "ctrl+shift+r hides the rulers", "r", { "Control_L", "Shift_L" },
        [] (VeskImage *, VDisplay *v) { return !gtk_widget_get_visible (v->hruler); } },
      { "x swaps the colours", "x", {},
        [] (VeskImage *, VDisplay *) {
          guchar r, g, b;
          palette_get_foreground (&r, &g, &b);
          return r == 255;
        } },
      { "d gives the default colours", "d", {},
        [] (VeskImage *, VDisplay *) {
          guchar r, g, b;
          palette_get_foreground (&r, &g, &b);
          return r == 0;
        } },
    };
    for (const auto &k : keys)
      {
        s.begin (k.name);
        s.move (s.centre (d->canvas));
        s.key (k.key, k.held);
        s.check (k.check (image, d), "no effect");
      }
  }), "");
}

// A drag from the top ruler onto the canvas places a horizontal guide
// (with the Move tool); ctrl+z takes it away, ctrl+r puts it back.
TEST (ImageWindow, GuideDraggedFromTheRuler)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *image, VDisplay *d) {
    s.point_at (d->hruler);
    s.drag ({ s.centre (d->hruler), s.canvas_point (d, 60, 30) });
    s.check (active_tool && active_tool->type == MOVE, "the Move tool is not active");
    const Guide *guide = image->guides ? static_cast<Guide *> (image->guides->data) : nullptr;
    s.check (g_list_length (image->guides) == 1 && guide->orientation == GUIDE_HORIZONTAL
               && guide->position == 30,
             "no horizontal guide at 30: " + std::to_string (g_list_length (image->guides)) + " guides"
               + (guide ? ", at " + std::to_string (guide->position) + " orientation " + std::to_string (guide->orientation) : std::string ()));
    s.undo (d);
    s.check (image->guides == nullptr, "ctrl+z left the guide");
    s.redo (d);
    s.check (g_list_length (image->guides) == 1, "ctrl+r did not put the guide back");
  }), "");
}

// A menu torn off stays as a window of its own, and its items work.
TEST (ImageWindow, TornOffMenu)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *image, VDisplay *d) {
    s.popup (d, "/Select/tearoff1");
    GtkWidget *all = gtk_item_factory_get_item (gtk_item_factory_from_path ("<Image>"), "/Select/All");
    s.check (s.wait_until ([all] { return gtk_widget_get_mapped (all) != 0; }),
             "the torn-off menu is not shown");
    s.click_widget (all);
    s.check (vimage_mask_value (image, 0, 0) == 255, "its item did nothing");
  }), "");
}

// Tab hides the toolbox and the dialogs, then shows the toolbox, then the
// dialogs.
TEST (ImageWindow, TabTogglesTheDialogs)
{
  EXPECT_EQ (on_pattern ([] (Session &s, VeskImage *, VDisplay *d) {
    s.popup (d, "/Dialogs/Tool Options...");
    GtkWidget *options = s.window_titled ("Tool Options");
    GtkWidget *toolbox = toolbox_window ();
    static const struct
    {
      bool toolbox, options;
    } steps[] = { { false, false }, { true, false }, { true, true } };
    for (const auto &step : steps)
      {
        s.move (s.centre (d->canvas));
        s.key ("Tab");
        s.check (bool (gtk_widget_get_visible (toolbox)) == step.toolbox
                   && bool (gtk_widget_get_visible (options)) == step.options,
                 "Tab showed or hid the wrong windows");
      }
  }), "");
}

} // namespace
