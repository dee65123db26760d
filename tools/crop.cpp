// The crop and resize tool.

#include "tools/crop.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/rect_select.h"
#include "tools/tools.h"
#include "widgets/button_row.h"
#include "widgets/info_dialog.h"
#include "widgets/vesksizeentry.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Lets the user drag a box over an image, then cut the image or its active layer to that box or
// resize it to fit. A press picks what the drag will do through crop_hit, motion edits the box in
// image coordinates, and crop_recalc turns it into canvas corners for drawing and hit testing.
// Clicking inside the box, or a dialog button, hands it to crop_image. The box lives in the tool's
// private data, while one options record and one dialog are shared. Changes to the box sit between
// a pause and a resume of the draw core, with crop_recalc before the resume.
CropOptions *crop_options = nullptr;

namespace {

// Cursor-font shapes.
constexpr int CURSOR_BOTTOM_RIGHT_CORNER = 14;
constexpr int CURSOR_CROSS = 30;
constexpr int CURSOR_FLEUR = 52;
constexpr int CURSOR_ICON = 64;
constexpr int CURSOR_SIZING = 120;
constexpr int CURSOR_TOP_LEFT_CORNER = 134;

constexpr size_t STATUS_LENGTH = 128;

Crop *crop_of (Tool *tool) { return static_cast<Crop *> (tool->private_data); }

// The "Crop & Resize Information" dialog, made once.
InfoDialog *crop_info = nullptr;
// These two arrays are handed by address to the dialog's size entries, so crop_info_update fills
// them and info_dialog_update shows them. Index 0 is horizontal, 1 vertical.
double orig_vals[2];
double size_vals[2];
GtkWidget *origin_sizeentry = nullptr;
GtkWidget *size_sizeentry = nullptr;
VDisplay *units_display = nullptr;   // the display the units were last set for

// Declared ahead because crop_info_create connects them and crop_info_setup blocks them by
// function pointer, while their bodies need the drawing helpers further down.
void crop_origin_changed (GtkWidget *widget, gpointer data);
void crop_size_changed (GtkWidget *widget, gpointer data);

ButtonRowItem crop_action_items[] = {
  { N_("Crop"), crop_crop_callback, nullptr, nullptr },
  { N_("Resize"), crop_resize_callback, nullptr, nullptr },
  { N_("Close"), crop_close_callback, nullptr, nullptr },
};

// Copies the box into the dialog's arrays as origin and size, so corners 20 and 80 show as origin
// 20, width 60. It runs at the end of each crop_draw, so the dialog follows the box and is popped
// up again with it. Without a dialog just the arrays change.
void crop_info_update (Tool *tool)
{
  Crop *crop = crop_of (tool);
  orig_vals[0] = crop->x1;
  orig_vals[1] = crop->y1;
  size_vals[0] = crop->x2 - crop->x1;
  size_vals[1] = crop->y2 - crop->y1;
  if (crop_info)
    {
      info_dialog_update (crop_info);
      info_dialog_popup (crop_info);
    }
}

// Builds one dialog row pair: a plain spin button for the first label and a size entry for the
// second, joined into one entry with a shared unit. The change callbacks read field 0 as the
// horizontal value and field 1 as the vertical one. crop_info must exist before the call.
GtkWidget *add_pair (const char *first, const char *second, double *values, int unit,
                     InfoWidgetCallback callback)
{
  GtkWidget *spin = info_dialog_add_spinbutton (crop_info, first, nullptr, -1, 1, 1, 10, 0, 1, 2,
                                                nullptr, nullptr);
  GtkWidget *entry = info_dialog_add_sizeentry (crop_info, second, values, 1, unit, "%a", TRUE,
                                                TRUE, FALSE, REFVAL_SIZE, callback, nullptr);
  vesk_size_entry_add_field (VESK_SIZE_ENTRY (entry), GTK_SPIN_BUTTON (spin), nullptr);
  return entry;
}

// Runs once, from the first crop_start that has a GDK display. The dialog is kept from then on and
// merely hidden by crop_close, so its callbacks look up active_tool instead of holding on to one
// tool.
void crop_info_create (VDisplay *display)
{
  const int unit = display->dot_for_dot ? UNIT_PIXEL : vesk_image_get_unit (display->image);
  crop_info = info_dialog_new (_("Crop & Resize Information"));
  origin_sizeentry = add_pair (_("Origin X:"), _("Y:"), orig_vals, unit, crop_origin_changed);
  size_sizeentry = add_pair (_("Width:"), _("Height:"), size_vals, unit, crop_size_changed);
  // Sizes are kept positive: a box of no area or turned inside out would
  // make no image.
  for (int f = 0; f < 2; f++)
    {
      vesk_size_entry_set_refval_boundaries (VESK_SIZE_ENTRY (origin_sizeentry), f, -65536, 65536);
      vesk_size_entry_set_refval_boundaries (VESK_SIZE_ENTRY (size_sizeentry), f, 1, 65536);
    }
  GtkTable *table = GTK_TABLE (crop_info->info_table);
  gtk_table_set_row_spacing (table, 0, 0);
  gtk_table_set_row_spacing (table, 1, 6);
  gtk_table_set_row_spacing (table, 2, 0);

  GtkWidget *bbox = gtk_hbutton_box_new ();
  gtk_button_box_set_layout (GTK_BUTTON_BOX (bbox), GTK_BUTTONBOX_SPREAD);
  gtk_box_set_spacing (GTK_BOX (bbox), 4);
  GtkWidget *button = gtk_button_new_with_label (_("From Selection"));
  gtk_container_add (GTK_CONTAINER (bbox), button);
  g_signal_connect (button, "clicked", G_CALLBACK (crop_selection_callback), nullptr);
  button = gtk_button_new_with_label (_("Auto Shrink"));
  gtk_container_add (GTK_CONTAINER (bbox), button);
  g_signal_connect (button, "clicked", G_CALLBACK (crop_auto_shrink), nullptr);
  gtk_box_pack_start (GTK_BOX (crop_info->vbox), bbox, FALSE, FALSE, 2);
  gtk_widget_show_all (bbox);

  make_button_row (crop_info->shell, crop_action_items, G_N_ELEMENTS (crop_action_items), 0);
}

// Fits the dialog to the image of a newly started box: resolution, size and, if needed, unit. Both
// size entries must already exist.
void crop_info_setup (VDisplay *display)
{
  VeskImage *image = display->image;
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);
  for (GtkWidget *w : { origin_sizeentry, size_sizeentry })
    {
      VeskSizeEntry *entry = VESK_SIZE_ENTRY (w);
      // The setters below may change the shown values. With the handlers blocked, such a change
      // can't come back through crop_origin_changed or crop_size_changed and move the box.
      g_signal_handlers_block_matched (w, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       w == origin_sizeentry ? (gpointer) crop_origin_changed
                                                             : (gpointer) crop_size_changed,
                                       nullptr);
      vesk_size_entry_set_resolution (entry, 0, xres, FALSE);
      vesk_size_entry_set_resolution (entry, 1, yres, FALSE);
      vesk_size_entry_set_size (entry, 0, 0, vesk_image_get_width (image));
      vesk_size_entry_set_size (entry, 1, 0, vesk_image_get_height (image));
      // The unit is set just when the display differs from the last one, so a unit chosen in the
      // dialog survives starting another box on the same display.
      if (units_display != display)
        vesk_size_entry_set_unit (entry, display->dot_for_dot ? UNIT_PIXEL
                                                              : vesk_image_get_unit (image));
      g_signal_handlers_unblock_matched (w, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         w == origin_sizeentry ? (gpointer) crop_origin_changed
                                                               : (gpointer) crop_size_changed,
                                         nullptr);
    }
  units_display = display;
}

// These three readers give defaults while no options exist, which is the case until the first crop
// tool is made: crop, whole image, no enlarging.
int crop_type () { return crop_options ? crop_options->type : CROP_CROP; }
gboolean crop_layer_only () { return crop_options ? crop_options->layer_only : FALSE; }
gboolean crop_allow_enlarge () { return crop_options ? crop_options->allow_enlarge : FALSE; }

// Puts the defaults back in the fields and then in the buttons. crop_options must be set. The
// widget pointers are null when the options were made without a display, so each is tested first.
void crop_options_reset ()
{
  CropOptions *o = crop_options;
  o->layer_only = o->layer_only_d;
  o->allow_enlarge = o->allow_enlarge_d;
  o->type = o->type_d;
  if (o->layer_only_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->layer_only_w), o->layer_only_d);
  if (o->allow_enlarge_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->allow_enlarge_w), o->allow_enlarge_d);
  if (o->type_w[o->type_d])
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->type_w[o->type_d]), TRUE);
}

CropOptions *crop_options_new ()
{
  auto *o = g_new0 (CropOptions, 1);
  o->layer_only = o->layer_only_d = FALSE;
  o->allow_enlarge = o->allow_enlarge_d = FALSE;
  o->type = o->type_d = CROP_CROP;
  o->tool_options.title = _("Crop & Resize Options");
  o->tool_options.reset_func = crop_options_reset;
  // Must be set before crop_options_reset is called below, since that works on the global and not
  // on an argument.
  crop_options = o;

  // Without a display the options still hold usable values. g_new0 left the widget pointers null,
  // and the code that sets buttons checks for that.
  if (!gdk_display_get_default ())
    return o;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  // Takes over the floating reference, so the options own the box whether or not it sits in a
  // window.
  o->tool_options.main_vbox = GTK_WIDGET (g_object_ref_sink (vbox));

  o->layer_only_w
    = tool_options_check_button_new (vbox, N_("Current layer only"), &o->layer_only);
  o->allow_enlarge_w
    = tool_options_check_button_new (vbox, N_("Allow Enlarging"), &o->allow_enlarge);

  const char *labels[2] = { N_("Crop"), N_("Resize") };
  const int values[2] = { CROP_CROP, CROP_RESIZE };
  GtkWidget *frame
    = tool_options_radio_buttons_new (N_("Tool Toggle"), &o->type, o->type_w, labels, values, 2);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show_all (vbox);
  crop_options_reset ();
  return o;
}

// The box's corners on the canvas.
void crop_recalc (Tool *tool, Crop *crop)
{
  // With no display there is no canvas to map to. This lets the dialog callbacks call in after
  // crop_close has cleared the display.
  if (!tool->display)
    return;
  vdisplay_transform_coords (tool->display, crop->x1, crop->y1, &crop->sx1, &crop->sy1, FALSE);
  vdisplay_transform_coords (tool->display, crop->x2, crop->y2, &crop->sx2, &crop->sy2, FALSE);
}

// What a press (or the cursor) at canvas (x, y) would do.
int crop_hit (Tool *tool, Crop *crop, VDisplay *display, double x, double y)
{
  // A box that isn't active, or belongs to another display, can't be grabbed, so a press there
  // begins a new one.
  if (tool->state != ACTIVE || tool->display != display)
    return CROP_NEW_BOX;
  const int sx1 = crop->sx1, sy1 = crop->sy1, sx2 = crop->sx2, sy2 = crop->sy2;
  // Handle sizes are set by crop_draw, so they match what was last drawn; before the first drawing
  // they are zero.
  const int hw = crop->handle_w, hh = crop->handle_h;
  // Corners are tested before the inside because the handles lie within the box. For canvas
  // corners (100, 100) and (200, 200) with 10-pixel handles, (105, 105) resizes from the top left,
  // (195, 105) moves and (150, 150) applies. On a box 8 pixels square the handles overlap
  // completely and the top left wins.
  if (x >= sx1 && x <= sx1 + hw && y >= sy1 && y <= sy1 + hh)
    return CROP_RESIZE_TOP_LEFT;
  if (x >= sx2 - hw && x <= sx2 && y >= sy2 - hh && y <= sy2)
    return CROP_RESIZE_BOTTOM_RIGHT;
  if ((x >= sx1 && x <= sx1 + hw && y >= sy2 - hh && y <= sy2)
      || (x >= sx2 - hw && x <= sx2 && y >= sy1 && y <= sy1 + hh))
    return CROP_MOVE;
  // The comparison is strict, so a point on the outline but off the handles counts as outside and
  // starts a new box.
  if (x > sx1 && x < sx2 && y > sy1 && y < sy2)
    return CROP_APPLY;
  return CROP_NEW_BOX;
}

// The area the box may cover without "Allow Enlarging".
void crop_limits (Tool *tool, int *lx1, int *ly1, int *lx2, int *ly2)
{
  // The tool must have a display here; callers check that first or have just set it.
  VeskImage *image = tool->display->image;
  *lx1 = 0;
  *ly1 = 0;
  *lx2 = vesk_image_get_width (image);
  *ly2 = vesk_image_get_height (image);
  // With no active drawable the limits stay those of the image. A layer that reaches past the
  // image gives limits past it too, possibly negative ones.
  VeskDrawable *d = vesk_image_active_drawable (image);
  if (crop_layer_only () && d)
    {
      *lx1 = d->offset_x;
      *ly1 = d->offset_y;
      *lx2 = d->offset_x + d->width;
      *ly2 = d->offset_y + d->height;
    }
}

// Moves the bottom-right corner by (dx, dy), within the limits unless
// enlarging; the top-left corner gives way rather than the box turning
// inside out.
void crop_move_bottom_right (Tool *tool, Crop *crop, int dx, int dy, bool enlarge)
{
  int nx = crop->x2 + dx, ny = crop->y2 + dy;
  if (!enlarge)
    {
      int lx1, ly1, lx2, ly2;
      crop_limits (tool, &lx1, &ly1, &lx2, &ly2);
      nx = std::clamp (nx, lx1, lx2);
      ny = std::clamp (ny, ly1, ly2);
    }
  crop->x2 = nx, crop->y2 = ny;
  // With x1 = 50, x2 = 52 and dx = -5 the corner lands on 47 and x1 follows to 47. The box may
  // thus end up with zero width, but never with x1 above x2.
  crop->x1 = std::min (crop->x1, nx);
  crop->y1 = std::min (crop->y1, ny);
}

void crop_status (Tool *tool, Crop *crop, gboolean replace)
{
  VDisplay *display = tool->display;
  if (!display || !display->statusbar)
    return;
  GtkStatusbar *bar = GTK_STATUSBAR (display->statusbar);
  char text[STATUS_LENGTH];
  tools_status_extent (display, text, sizeof text, _("Crop: "), crop->x2 - crop->x1, " x ",
                       crop->y2 - crop->y1);
  // Replacing pops the previous size first, so a long drag keeps one message on the bar's stack
  // instead of one for each motion. crop_button_release pops the last one.
  if (replace)
    gtk_statusbar_pop (bar, crop->context_id);
  gtk_statusbar_push (bar, crop->context_id, text);
}

// Begins showing a new box. The display and the box corners must be set by now, as the canvas
// corners, the dialog and the drawing window are all taken from them.
void crop_start (Tool *tool, Crop *crop)
{
  VDisplay *display = tool->display;
  // Comes before draw_core_start so that the first drawing uses the new corners and not those of
  // an earlier box.
  crop_recalc (tool, crop);
  if (!crop_info && gdk_display_get_default ())
    crop_info_create (display);
  if (crop_info)
    crop_info_setup (display);
  if (display->statusbar)
    {
      crop->context_id
        = gtk_statusbar_get_context_id (GTK_STATUSBAR (display->statusbar), "crop");
      gtk_statusbar_push (GTK_STATUSBAR (display->statusbar), crop->context_id,
                          _("Crop: 0 x 0"));
    }
  draw_core_start (crop->core, vdisplay_canvas_window (display), tool);
}

// Drawing routine given to the draw core. It also sets the handle sizes that crop_hit reads and
// refreshes the dialog, so both follow whatever was drawn last.
void crop_draw (Tool *tool)
{
  Crop *crop = crop_of (tool);
  DrawCore *core = crop->core;
  VDisplay *display = tool->display;
  // The core has no window or graphics context to draw with until it is started, and crop_close
  // clears the display.
  if (!core || !core->gc || !core->win || !display)
    return;

  GtkAllocation alloc = { 0, 0, 0, 0 };
  if (display->canvas)
    gtk_widget_get_allocation (display->canvas, &alloc);
  const int dw = alloc.width, dh = alloc.height;
  // From the top left corner the lines run to the right and bottom edges of the canvas; from the
  // bottom right corner they run to the left and top edges. Together they outline the box and
  // extend past it.
  gdk_draw_line (core->win, core->gc, crop->sx1, crop->sy1, dw, crop->sy1);
  gdk_draw_line (core->win, core->gc, crop->sx1, crop->sy1, crop->sx1, dh);
  gdk_draw_line (core->win, core->gc, crop->sx2, crop->sy2, 0, crop->sy2);
  gdk_draw_line (core->win, core->gc, crop->sx2, crop->sy2, crop->sx2, 0);

  // Handles shrink with a small box: 6 canvas pixels across gives handles 6 wide, while 40 gives
  // 10. This keeps them inside the outline.
  crop->handle_w = std::min (crop->sx2 - crop->sx1, 10);
  crop->handle_h = std::min (crop->sy2 - crop->sy1, 10);
  const int w = crop->handle_w, h = crop->handle_h;
  gdk_draw_rectangle (core->win, core->gc, TRUE, crop->sx1, crop->sy1, w, h);
  gdk_draw_rectangle (core->win, core->gc, TRUE, crop->sx2 - w, crop->sy2 - h, w, h);
  gdk_draw_rectangle (core->win, core->gc, TRUE, crop->sx2 - w, crop->sy1, w, h);
  gdk_draw_rectangle (core->win, core->gc, TRUE, crop->sx1, crop->sy2 - h, w, h);
  crop_info_update (tool);
}

// Takes the box off the canvas, hides the dialog and forgets the display. It can be called on an
// inactive tool, where the core isn't stopped.
void crop_close (Tool *tool)
{
  Crop *crop = crop_of (tool);
  // The core is stopped while the display is still set, since crop_draw needs one to draw.
  if (tool->state == ACTIVE)
    draw_core_stop (crop->core, tool);
  if (crop_info)
    info_dialog_popdown (crop_info);
  tool->display = nullptr;
  tool->drawable = nullptr;
  tool->state = INACTIVE;
}

void crop_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  Crop *crop = crop_of (tool);
  // Decided before anything changes, as crop_hit depends on the tool's present state and display.
  // The result holds for the whole drag and for the release.
  crop->function = crop_hit (tool, crop, display, bevent->x, bevent->y);

  int x, y;
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &x, &y, TRUE, FALSE);

  if (crop->function == CROP_NEW_BOX)
    {
      // The old box is stopped while the tool still points to its own display, which may differ
      // from the one pressed.
      if (tool->state == ACTIVE)
        draw_core_stop (crop->core, tool);
      tool->display = display;
      tool->drawable = vesk_image_active_drawable (display->image);
      // Both corners start on the pressed pixel, so a click without a drag leaves a box of no
      // area, which crop_image refuses.
      crop->x1 = crop->x2 = x;
      crop->y1 = crop->y2 = y;
      crop_start (tool, crop);
    }

  // startx and starty are what a drag is measured from; lastx and lasty let crop_motion skip
  // events that stay on the same image pixel.
  crop->startx = crop->lastx = x;
  crop->starty = crop->lasty = y;
  tools_grab_pointer (display, bevent->time);
  tool->state = ACTIVE;
}

void crop_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  Crop *crop = crop_of (tool);
  tools_ungrab_pointer (bevent->time);
  if (display->statusbar)
    gtk_statusbar_pop (GTK_STATUSBAR (display->statusbar), crop->context_id);

  // Releasing with the third button down cancels the action: nothing is applied and the box stays
  // as it is.
  if (bevent->state & GDK_BUTTON3_MASK)
    return;
  if (crop->function == CROP_APPLY)
    {
      // Keeps the image's "dirty" signal from re-making the tool under us.
      tool->preserve = TRUE;
      // The last argument follows the tool toggle: with Crop the layers are cut to the box, with
      // Resize they are just shifted and keep their full size.
      crop_image (display->image, crop->x1, crop->y1, crop->x2, crop->y2, crop_layer_only (),
                  crop_type () == CROP_CROP);
      tool->preserve = FALSE;
      crop_close (tool);
    }
  else
    crop_info_update (tool);
}

void crop_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  Crop *crop = crop_of (tool);
  // A press inside the box is a click to apply, so dragging from there must not alter what gets
  // applied.
  if (crop->function == CROP_APPLY || tool->display != display)
    return;

  int cx, cy;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &cx, &cy, TRUE, FALSE);
  // When zoomed in, many canvas positions fall on one image pixel; those events need no redraw.
  if (cx == crop->lastx && cy == crop->lasty)
    return;

  draw_core_pause (crop->core, tool);
  int lx1, ly1, lx2, ly2;
  crop_limits (tool, &lx1, &ly1, &lx2, &ly2);
  const bool enlarge = crop_allow_enlarge ();
  int dx = cx - crop->startx, dy = cy - crop->starty;

  switch (crop->function)
    {
    case CROP_NEW_BOX:
      {
        // Works from the fixed starting point each time, so the drag can cross over it. Starting
        // at 40 with the pointer at 25 gives x1 = 40 and x2 = 25, which the swap below turns into
        // 25 to 40.
        int sx = crop->startx, sy = crop->starty, ex = cx, ey = cy;
        if (!enlarge)
          {
            sx = std::clamp (sx, lx1, lx2);
            sy = std::clamp (sy, ly1, ly2);
            ex = std::clamp (ex, lx1, lx2);
            ey = std::clamp (ey, ly1, ly2);
          }
        crop->x1 = sx, crop->y1 = sy, crop->x2 = ex, crop->y2 = ey;
        break;
      }
    case CROP_MOVE:
      if (!enlarge)
        {
          // Holds the whole box within the limits without changing its size. With limits 0 to 100
          // and a box from 20 to 60, dx may run from -20 to 40. The inner max keeps the upper
          // bound from falling below the lower one, which std::clamp requires, when the box is
          // wider than the limits; its left edge is then put on the limit.
          dx = std::clamp (dx, lx1 - crop->x1, std::max (lx1 - crop->x1, lx2 - crop->x2));
          dy = std::clamp (dy, ly1 - crop->y1, std::max (ly1 - crop->y1, ly2 - crop->y2));
        }
      crop->x1 += dx, crop->x2 += dx;
      crop->y1 += dy, crop->y2 += dy;
      // The start moves with the pointer, so dx is the step since the last event. It moves even
      // when the step was clamped, so a box stopped at the edge comes back as soon as the pointer
      // turns round.
      crop->startx = cx, crop->starty = cy;
      break;
    case CROP_RESIZE_TOP_LEFT:
      {
        int nx = crop->x1 + dx, ny = crop->y1 + dy;
        if (!enlarge)
          {
            nx = std::clamp (nx, lx1, lx2);
            ny = std::clamp (ny, ly1, ly2);
          }
        crop->x1 = nx, crop->y1 = ny;
        // The opposite corner is pushed along when passed, as crop_move_bottom_right does the
        // other way. Swapping instead would put the dragged corner under the wrong function.
        crop->x2 = std::max (crop->x2, nx);
        crop->y2 = std::max (crop->y2, ny);
        crop->startx = cx, crop->starty = cy;
        break;
      }
    case CROP_RESIZE_BOTTOM_RIGHT:
      crop_move_bottom_right (tool, crop, dx, dy, enlarge);
      crop->startx = cx, crop->starty = cy;
      break;
    default:
      break;
    }

  // Restores x1 <= x2 and y1 <= y2, on which the handle sizes, hit tests and shown sizes depend.
  // The resize cases already keep this order, so it matters for a new box.
  if (crop->x1 > crop->x2)
    std::swap (crop->x1, crop->x2);
  if (crop->y1 > crop->y2)
    std::swap (crop->y1, crop->y2);
  crop->lastx = cx;
  crop->lasty = cy;
  crop_recalc (tool, crop);

  // A move leaves the size unchanged, so the status text needs no update.
  if (crop->function == CROP_NEW_BOX || crop->function == CROP_RESIZE_TOP_LEFT
      || crop->function == CROP_RESIZE_BOTTOM_RIGHT)
    crop_status (tool, crop, TRUE);

  draw_core_resume (crop->core, tool);
}

// Arrows move the box by one image pixel, or by 25 with Shift. With Control they move just the
// bottom right corner and so change the size.
void crop_arrow_keys (Tool *tool, GdkEventKey *kevent, VDisplay *display)
{
  Crop *crop = crop_of (tool);
  if (tool->state != ACTIVE || tool->display != display)
    return;

  int dx = 0, dy = 0;
  switch (kevent->keyval)
    {
    case GDK_KEY_Up: dy = -1; break;
    case GDK_KEY_Down: dy = 1; break;
    case GDK_KEY_Left: dx = -1; break;
    case GDK_KEY_Right: dx = 1; break;
    // Other keys leave before the pause, so pause and resume stay paired.
    default: return;
    }
  if (kevent->state & GDK_SHIFT_MASK)
    dx *= 25, dy *= 25;

  draw_core_pause (crop->core, tool);
  VeskImage *image = display->image;
  const bool enlarge = crop_allow_enlarge ();
  if (!(kevent->state & GDK_CONTROL_MASK))
    {
      // The whole box moves within the image, also with "Current layer only".
      if (!enlarge)
        {
          const int w = vesk_image_get_width (image), h = vesk_image_get_height (image);
          // The same bounds as in a dragged move, but always taken from the image: at width 100 a
          // box from 20 to 60 may go 20 left or 40 right.
          dx = std::clamp (dx, -crop->x1, std::max (-crop->x1, w - crop->x2));
          dy = std::clamp (dy, -crop->y1, std::max (-crop->y1, h - crop->y2));
        }
      crop->x1 += dx, crop->x2 += dx;
      crop->y1 += dy, crop->y2 += dy;
    }
  else
    crop_move_bottom_right (tool, crop, dx, dy, enlarge);
  crop_recalc (tool, crop);
  draw_core_resume (crop->core, tool);
}

// Control switches between Crop and Resize, Alt flips enlarging. Nothing here tells a press from a
// release, so each call flips the setting again.
void crop_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (!crop_options)
    return;
  switch (kevent->keyval)
    {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      {
        const int other = crop_options->type == CROP_CROP ? CROP_RESIZE : CROP_CROP;
        // With a button present the change goes through it, so that what is shown and what is
        // stored agree; the field is set directly just when there are no widgets.
        if (crop_options->type_w[other])
          gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (crop_options->type_w[other]), TRUE);
        else
          crop_options->type = other;
        break;
      }
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      if (crop_options->allow_enlarge_w)
        gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (crop_options->allow_enlarge_w),
                                      !crop_options->allow_enlarge);
      else
        crop_options->allow_enlarge = !crop_options->allow_enlarge;
      break;
    default:
      break;
    }
}

void crop_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  Crop *crop = crop_of (tool);
  int cursor = CURSOR_CROSS;
  // An inactive tool, or one active on another display, keeps the cross, which matches the new box
  // that a press would start there.
  if (tool->state != INACTIVE && (tool->state != ACTIVE || tool->display == display))
    switch (crop_hit (tool, crop, display, mevent->x, mevent->y))
      {
      case CROP_RESIZE_TOP_LEFT: cursor = CURSOR_TOP_LEFT_CORNER; break;
      case CROP_RESIZE_BOTTOM_RIGHT: cursor = CURSOR_BOTTOM_RIGHT_CORNER; break;
      case CROP_MOVE: cursor = CURSOR_FLEUR; break;
      // The cursor tells beforehand whether a click inside will crop or resize.
      case CROP_APPLY: cursor = crop_type () == CROP_CROP ? CURSOR_ICON : CURSOR_SIZING; break;
      default: break;
      }
  vdisplay_install_tool_cursor (display, cursor);
}

void crop_control (Tool *tool, int action, VDisplay *)
{
  Crop *crop = crop_of (tool);
  switch (action)
    {
    case PAUSE:
      draw_core_pause (crop->core, tool);
      break;
    case RESUME:
      // The view may have been scrolled or zoomed while drawing was paused, so the canvas corners
      // are worked out again before the box comes back.
      crop_recalc (tool, crop);
      draw_core_resume (crop->core, tool);
      break;
    case HALT:
      crop_close (tool);
      break;
    default:
      break;
    }
}

// Reads pixel (x, y) of the plane into p; FALSE outside.
bool read_pixel (TileManager *tm, int x, int y, guchar *p)
{
  // The buffer p must hold one pixel of the plane. crop_guess_bgcolor passes four bytes, and
  // crop_shrink_box turns away planes with more than that.
  if (x < 0 || y < 0 || x >= tile_manager_width (tm) || y >= tile_manager_height (tm))
    return false;
  PixelRegion pr;
  pixel_region_init (&pr, tm, x, y, 1, 1, FALSE);
  pixel_region_get_row (&pr, x, y, 1, p, 1);
  return true;
}

enum class Guess { NONE, TRANSPARENT, COLOR };

// The background from the four corners of the area.
Guess crop_guess_bgcolor (TileManager *tm, int bytes, bool has_alpha, int x1, int x2, int y1,
                          int y2, guchar *colour)
{
  // x2 and y2 lie one past the area, hence the -1. Note the parameter order: both x values come
  // before the y values.
  guchar tl[4], tr[4], bl[4], br[4];
  if (!read_pixel (tm, x1, y1, tl) || !read_pixel (tm, x1, y2 - 1, bl)
      || !read_pixel (tm, x2 - 1, y1, tr) || !read_pixel (tm, x2 - 1, y2 - 1, br))
    return Guess::NONE;

  if (has_alpha)
    {
      const int a = bytes - 1;
      // Two clear corners on one side of the area are enough to take transparency as the
      // background; two diagonal ones are not. Alpha is the last byte of a pixel.
      if ((tl[a] == 0 && bl[a] == 0) || (tl[a] == 0 && tr[a] == 0) || (bl[a] == 0 && br[a] == 0)
          || (tr[a] == 0 && br[a] == 0))
        return Guess::TRANSPARENT;
    }
  const size_t n = size_t (bytes);
  // Again corners are compared along a side, alpha included. If top left equals neither neighbour,
  // bottom right gets its turn; if that fails too there is no background to shrink to.
  if (!std::memcmp (tl, bl, n) || !std::memcmp (tl, tr, n))
    {
      std::memcpy (colour, tl, n);
      return Guess::COLOR;
    }
  if (!std::memcmp (br, tr, n) || !std::memcmp (br, bl, n))
    {
      std::memcpy (colour, br, n);
      return Guess::COLOR;
    }
  return Guess::NONE;
}

// Whether some pixel of the run is not background.
bool run_has_content (const guchar *p, int n, int bytes, Guess guess, const guchar *colour)
{
  // For a transparent background any alpha above zero is content and colour isn't read. Otherwise
  // the match must be exact in each byte, so a slightly different shade counts as content.
  for (int i = 0; i < n; i++, p += bytes)
    if (guess == Guess::TRANSPARENT ? p[bytes - 1] != 0
                                    : std::memcmp (p, colour, size_t (bytes)) != 0)
      return true;
  return false;
}

void crop_origin_changed (GtkWidget *widget, gpointer)
{
  Tool *tool = active_tool;
  // The dialog outlives the tools, so the active tool may be of another kind or have had its
  // private data cleared by tools_free_crop.
  if (!tool || tool->type != CROP || !tool->private_data)
    return;
  Crop *crop = crop_of (tool);
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  const int ox = int (vesk_size_entry_get_refval (entry, 0));
  const int oy = int (vesk_size_entry_get_refval (entry, 1));
  // Redrawing the box refreshes the dialog, which can bring the box's own values back here.
  // Returning on equal values ends that circle.
  if (ox == crop->x1 && oy == crop->y1)
    return;
  draw_core_pause (crop->core, tool);
  // The far corner is shifted first, while x1 and y1 still hold the old origin. For a box from 10
  // to 50 and a new origin of 30, x2 becomes 70 and then x1 30, so the width stays 40.
  crop->x2 += ox - crop->x1;
  crop->y2 += oy - crop->y1;
  crop->x1 = ox;
  crop->y1 = oy;
  crop_recalc (tool, crop);
  draw_core_resume (crop->core, tool);
}

void crop_size_changed (GtkWidget *widget, gpointer)
{
  Tool *tool = active_tool;
  if (!tool || tool->type != CROP || !tool->private_data)
    return;
  Crop *crop = crop_of (tool);
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  // At least one pixel: the box is never turned inside out.
  const int w = std::max (1, int (vesk_size_entry_get_refval (entry, 0)));
  const int h = std::max (1, int (vesk_size_entry_get_refval (entry, 1)));
  // As with the origin, values that match the box end the circle between redraw and dialog.
  if (w == crop->x2 - crop->x1 && h == crop->y2 - crop->y1)
    return;
  draw_core_pause (crop->core, tool);
  // The top left corner stays put and the bottom right one takes up the change.
  crop->x2 = crop->x1 + w;
  crop->y2 = crop->y1 + h;
  crop_recalc (tool, crop);
  draw_core_resume (crop->core, tool);
}

} // namespace

Tool *tools_new_crop ()
{
  // The options are made and registered with the first crop tool; later tools share them and keep
  // the current settings.
  if (!crop_options)
    tools_register (CROP, &crop_options_new ()->tool_options);

  Tool *tool = tools_new_tool (CROP);
  // Zeroed, so the box, canvas corners and handle sizes start at 0.
  auto *crop = g_new0 (Crop, 1);
  crop->core = draw_core_new (crop_draw);
  crop->function = CROP_NEW_BOX;
  tool->private_data = crop;
  tool->preserve = FALSE;
  tool->button_press_func = crop_button_press;
  tool->button_release_func = crop_button_release;
  tool->motion_func = crop_motion;
  tool->arrow_keys_func = crop_arrow_keys;
  tool->modifier_key_func = crop_modifier_key;
  tool->cursor_update_func = crop_cursor_update;
  tool->control_func = crop_control;
  return tool;
}

void tools_free_crop (Tool *tool)
{
  Crop *crop = crop_of (tool);
  if (!crop)
    return;
  if (tool->state == ACTIVE)
    draw_core_stop (crop->core, tool);
  if (crop_info)
    crop_close (tool);
  draw_core_free (crop->core);
  g_free (crop);
  // The dialog callbacks test this pointer before using the crop.
  tool->private_data = nullptr;
}

void crop_image (VeskImage *image, int x1, int y1, int x2, int y2, gboolean layer_only,
                 gboolean crop_layers)
{
  // The box is in image coordinates, with x2 and y2 one past the last column and row. Both size
  // checks come before the busy cursors are set, so no early return leaves them on.
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  const int width = x2 - x1, height = y2 - y1;
  // A box of no area (or turned inside out) is never applied.
  if (width <= 0 || height <= 0)
    return;
  vesk_return_if_fail (vesk_size_is_valid (width, height));

  vesk_add_busy_cursors ();

  if (!layer_only)
    {
      undo_push_group_start (image, IMAGE_CROP_UNDO);

      VeskLayer *floating_layer = vesk_image_floating_sel (image);
      // A floating selection is relaxed before the layers change and made rigid again once they
      // have their final shape.
      if (floating_layer)
        floating_sel_relax (floating_layer, TRUE);

      // Pushed before width and height are overwritten, so that undo can record the old size.
      undo_push_vimage_mod (image);
      image->width = width;
      image->height = height;

      // Channels and the selection span the image, so they take its new size with their contents
      // shifted by the box's origin. Cropping to 20 to 80 gives width 60 and an offset of -20.
      for (GSList *l = image->channels; l; l = l->next)
        channel_resize (static_cast<VeskChannel *> (l->data), width, height, -x1, -y1);
      channel_resize (image->selection, width, height, -x1, -y1);
      vimage_mask_invalidate (image);

      // Layers removed below must not be walked after their removal.
      std::vector<VeskLayer *> layers;
      for (GSList *l = image->layers; l; l = l->next)
        layers.push_back (static_cast<VeskLayer *> (l->data));
      for (VeskLayer *layer : layers)
        {
          // Done with or without crop_layers, to keep layers in place relative to the new origin:
          // an offset of 30 becomes 10 when x1 is 20.
          layer_translate (layer, -x1, -y1);
          if (!crop_layers)
            continue;
          const VeskDrawable *d = &layer->drawable;
          // Finds the part of the moved layer that lies in the new image. With image width 60, a
          // layer at -5 that is 40 wide gives 0 to 35, so it is resized to 35 with its contents
          // shifted by -5. One at 70 that is 20 wide clamps to 60 at both ends and is removed.
          const int lx1 = std::clamp (d->offset_x, 0, width);
          const int ly1 = std::clamp (d->offset_y, 0, height);
          const int lx2 = std::clamp (d->offset_x + d->width, 0, width);
          const int ly2 = std::clamp (d->offset_y + d->height, 0, height);
          const int w = lx2 - lx1, h = ly2 - ly1;
          if (w == 0 || h == 0)
            vesk_image_remove_layer (image, layer);
          else
            layer_resize (layer, w, h, d->offset_x - lx1, d->offset_y - ly1);
        }

      vesk_image_projection_realloc (image);

      // The loop above may have removed the floating layer, so it is made rigid again just if the
      // image still has it.
      if (floating_layer && vesk_image_floating_sel (image) == floating_layer)
        floating_sel_rigor (floating_layer, TRUE);

      // Each guide is recorded while it still has its old position and while the undo group is
      // open; the positions change in the loop after it.
      for (GList *g = image->guides; g; g = g->next)
        undo_push_guide (image, static_cast<Guide *> (g->data));

      undo_push_group_end (image);

      for (GList *g = image->guides; g; g = g->next)
        {
          auto *guide = static_cast<Guide *> (g->data);
          // A negative position marks a guide that is out of use, so it is left alone.
          if (guide->position < 0)
            continue;
          // Exposed at the old position, before that is lost, so the displays can redraw where the
          // guide was.
          vdisplays_expose_guide (image, guide);
          // With y1 = 20 and y2 = 80 a horizontal guide at 50 moves to 30, while one at 90 gets
          // -1. Guides exactly on the box's edges are kept.
          if (guide->orientation == GUIDE_HORIZONTAL)
            guide->position = guide->position < y1 || guide->position > y2
                                ? -1 : guide->position - y1;
          else
            guide->position = guide->position < x1 || guide->position > x2
                                ? -1 : guide->position - x1;
        }

      channel_invalidate_previews (image);
      layer_invalidate_previews (image);
      vesk_image_invalidate_preview (image);
      // Emitted after sizes, layers and guides are final, so handlers see the finished image.
      g_signal_emit_by_name (image, "resize");
      vdisplays_update_full (image);
      vdisplays_shrink_wrap (image);
    }
  else
    {
      // Here just the active layer is resized; the image, channels and guides keep their places,
      // and crop_layers makes no difference. Without an active layer nothing is changed.
      VeskLayer *layer = vesk_image_get_active_layer (image);
      if (layer)
        {
          undo_push_group_start (image, LAYER_RESIZE_UNDO);
          // Asked once and kept, so relaxing and making rigid again stay paired.
          const bool floating = layer_is_floating_sel (layer);
          if (floating)
            floating_sel_relax (layer, TRUE);
          // The offsets place the old pixels inside the new layer: a layer at 30 with the box at
          // 20 has them start at 10. A negative offset cuts off what lies before the box.
          layer_resize (layer, width, height, layer->drawable.offset_x - x1,
                        layer->drawable.offset_y - y1);
          if (floating)
            floating_sel_rigor (layer, TRUE);
          undo_push_group_end (image);
        }
    }

  vesk_remove_busy_cursors ();
  vdisplays_flush ();
}

// Shrinks the box to the content inside it by guessing a background from the corners and moving
// each side in until it meets something else. The four coordinates are written just on success, so
// after FALSE the caller's box is unchanged.
gboolean crop_shrink_box (VeskImage *image, gboolean layer_only, int *x1, int *y1, int *x2,
                          int *y2)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);

  TileManager *tm;
  int bytes, ox = 0, oy = 0;
  bool has_alpha;
  if (!layer_only)
    {
      // The composite is already in image coordinates, so ox and oy stay 0. Its last byte is
      // treated as alpha.
      tm = vesk_image_composite (image);
      bytes = vesk_image_composite_bytes (image);
      has_alpha = true;
    }
  else
    {
      VeskDrawable *d = vesk_image_active_drawable (image);
      if (!d)
        return FALSE;
      tm = d->tiles;
      bytes = d->bytes;
      has_alpha = d->has_alpha;
      ox = d->offset_x;
      oy = d->offset_y;
    }
  // Pixels are held in four-byte buffers here and in crop_guess_bgcolor, which sets the upper
  // bound.
  if (!tm || bytes < 1 || bytes > 4)
    return FALSE;

  const int width = tile_manager_width (tm), height = tile_manager_height (tm);
  // Moves the box into the plane's coordinates and cuts it to the plane. For a drawable at 30 that
  // is 50 wide, a box from 20 to 100 gives left 0 and right 50. Nothing left over means there is
  // nothing to shrink.
  const int left = std::max (*x1 - ox, 0), right = std::min (*x2 - ox, width);
  const int top = std::max (*y1 - oy, 0), bottom = std::min (*y2 - oy, height);
  if (left >= right || top >= bottom)
    return FALSE;

  guchar colour[4] = { 0, 0, 0, 0 };
  const Guess guess = crop_guess_bgcolor (tm, bytes, has_alpha, left, right, top, bottom, colour);
  if (guess == Guess::NONE)
    return FALSE;

  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, width, height, FALSE);
  // One buffer serves rows and columns, so it is sized for the longer of the two.
  std::vector<guchar> buf (size_t (std::max (right - left, bottom - top)) * bytes);
  const int w = right - left;

  int new_top = top;
  for (; new_top < bottom; new_top++)
    {
      pixel_region_get_row (&pr, left, new_top, w, buf.data (), 1);
      if (run_has_content (buf.data (), w, bytes, guess, colour))
        break;
    }
  // Every row was background, so there is no content to shrink to.
  if (new_top == bottom)
    return FALSE;

  int new_bottom = bottom - 1;
  // Stops at new_top without reading it, as that row is known to have content. If rows 15 to 22
  // have content, new_top is 15, new_bottom 22 and the height below 8.
  for (; new_bottom > new_top; new_bottom--)
    {
      pixel_region_get_row (&pr, left, new_bottom, w, buf.data (), 1);
      if (run_has_content (buf.data (), w, bytes, guess, colour))
        break;
    }

  const int h = new_bottom - new_top + 1;
  // Columns are read just between the rows found, which is less work and misses nothing, as the
  // rows left out are all background. Some column must have content, so new_left stops before
  // right.
  int new_left = left;
  for (; new_left < right; new_left++)
    {
      pixel_region_get_col (&pr, new_left, new_top, h, buf.data (), 1);
      if (run_has_content (buf.data (), h, bytes, guess, colour))
        break;
    }
  int new_right = right - 1;
  for (; new_right > new_left; new_right--)
    {
      pixel_region_get_col (&pr, new_right, new_top, h, buf.data (), 1);
      if (run_has_content (buf.data (), h, bytes, guess, colour))
        break;
    }

  *x1 = new_left + ox;
  *y1 = new_top + oy;
  *x2 = new_right + ox + 1;
  *y2 = new_bottom + oy + 1;
  return TRUE;
}

// The active crop tool's rectangle cropped (or, without discarding, the
// image resized to it), and the tool closed.
static void crop_active_rectangle (gboolean crop_layers)
{
  // The dialog's buttons carry no tool, so the active one is looked up. It needs a display, as
  // that is where the image comes from.
  Tool *tool = active_tool;
  if (!tool || tool->type != CROP || !tool->display)
    return;
  Crop *crop = crop_of (tool);
  tool->preserve = TRUE;
  crop_image (tool->display->image, crop->x1, crop->y1, crop->x2, crop->y2, crop_layer_only (),
              crop_layers);
  tool->preserve = FALSE;
  // Closes the tool even when crop_image refused the box for having no area.
  crop_close (tool);
}

void crop_crop_callback (GtkWidget *, gpointer)
{
  // The button decides between cutting and resizing, whatever the tool toggle says; "Current layer
  // only" still applies.
  crop_active_rectangle (TRUE);
}

void crop_resize_callback (GtkWidget *, gpointer)
{
  crop_active_rectangle (FALSE);
}

void crop_close_callback (GtkWidget *, gpointer)
{
  Tool *tool = active_tool;
  if (tool && tool->type == CROP)
    crop_close (tool);
}

// Sets the box to the bounds of the selection. With nothing selected it takes the active drawable
// if limited to the layer, or else the whole image.
void crop_selection_callback (GtkWidget *, gpointer)
{
  Tool *tool = active_tool;
  if (!tool || tool->type != CROP || !tool->display)
    return;
  Crop *crop = crop_of (tool);
  VeskImage *image = tool->display->image;
  // Drawing is paused before the bounds are written, because they go straight into the box.
  draw_core_pause (crop->core, tool);
  if (!vimage_mask_bounds (image, &crop->x1, &crop->y1, &crop->x2, &crop->y2))
    {
      VeskDrawable *d = vesk_image_active_drawable (image);
      if (crop_layer_only () && d)
        {
          crop->x1 = d->offset_x;
          crop->y1 = d->offset_y;
          crop->x2 = d->offset_x + d->width;
          crop->y2 = d->offset_y + d->height;
        }
      else
        {
          crop->x1 = crop->y1 = 0;
          crop->x2 = vesk_image_get_width (image);
          crop->y2 = vesk_image_get_height (image);
        }
    }
  crop_recalc (tool, crop);
  draw_core_resume (crop->core, tool);
}

// Shrinks the current box in place, reading the layer or the composite as "Current layer only"
// says.
void crop_auto_shrink (GtkWidget *, gpointer)
{
  Tool *tool = active_tool;
  if (!tool || tool->type != CROP || !tool->display)
    return;
  Crop *crop = crop_of (tool);
  draw_core_pause (crop->core, tool);
  vesk_add_busy_cursors ();
  // On failure the box is untouched and its canvas corners still hold. Both outcomes go on to
  // restore the cursor and resume drawing.
  if (crop_shrink_box (tool->display->image, crop_layer_only (), &crop->x1, &crop->y1,
                       &crop->x2, &crop->y2))
    crop_recalc (tool, crop);
  vesk_remove_busy_cursors ();
  draw_core_resume (crop->core, tool);
}
