// Rectangle selection: the tool shared with the ellipse selection, the
// operation of the selection tools and the non-interactive entry.

#include "tools/rect_select.h"

#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "platform/intl.h"
#include "tools/draw_core.h"
#include "tools/edit_selection.h"
#include "tools/ellipse_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <cstdlib>

// The program's own cursors of the selection operations.
static constexpr int ADD_CURSOR = 156;
static constexpr int SUBTRACT_CURSOR = 157;
static constexpr int INTERSECT_CURSOR = 158;

// Shared by the rectangle tool's instances: the first tools_new_rect_select creates it, and
// freeing a tool leaves it in place.
static SelectionOptions *rect_options = nullptr;

static void rect_select_options_reset ()
{
  selection_options_reset (rect_options);
}

// The press and release handlers serve both shapes, so they must fetch their options through here
// and not from rect_options directly.
static SelectionOptions *options_of (Tool *tool)
{
  return tool->type == ELLIPSE_SELECT ? ellipse_options : rect_options;
}

// Combines a shape drawn by draw (into a mask with an operation) into the
// image's selection: straight for ADD, SUB and REPLACE, through an
// image-sized mask for INTERSECT and for feathering.
template <typename Draw>
static void selection_apply_shape (VeskImage *image, int op, int feather, double feather_radius,
                                   Draw draw)
{
  // This has to precede the drawing, since for REPLACE it empties the mask that the shape then
  // goes into.
  selection_start_change (image, op);

  if (!feather && op != INTERSECT)
    {
      draw (vesk_image_get_mask (image), op);
      return;
    }
  // INTERSECT also has to remove what lies outside the shape, and feathering has to soften the
  // finished shape, so both need it whole in a mask of its own. It is drawn there with ADD; the
  // real operation is applied once, by selection_combine_mask.
  VeskChannel *mask = channel_ref (channel_new_mask (image, image->width, image->height));
  draw (mask, ADD);
  selection_combine_mask (image, mask, op, feather, feather_radius, 0, 0);
  channel_delete (mask);
}

// Call this once before changing the selection. REPLACE clears the old content, while the other
// operations keep it, because the combination that follows builds on it.
void selection_start_change (VeskImage *image, int op)
{
  if (op == REPLACE)
    vimage_mask_clear (image);
  else
    vimage_mask_undo (image);
}

// Applies a prepared mask to the selection, shifted by off_x and off_y. It does not start the
// change itself, so selection_start_change must have run before. channel_feather receives op as
// well, so the feathered path needs no separate combine, and note that the two calls take mask and
// selection in opposite order.
void selection_combine_mask (VeskImage *image, VeskChannel *mask, int op, int feather,
                             double feather_radius, int off_x, int off_y)
{
  VeskChannel *selection = vesk_image_get_mask (image);
  if (feather)
    channel_feather (mask, selection, feather_radius, feather_radius, op, off_x, off_y);
  else
    channel_combine_mask (selection, mask, op, off_x, off_y);
}

void rect_select (VeskImage *image, int x, int y, int w, int h, int op, int feather,
                  double feather_radius)
{
  // The lambda must use mop and not op: when the shape goes through a temporary mask, mop is ADD
  // whatever the operation is.
  selection_apply_shape (image, op, feather, feather_radius, [&] (VeskChannel *mask, int mop) {
    channel_combine_rect (mask, mop, x, y, w, h);
  });
}

void ellipse_select (VeskImage *image, int x, int y, int w, int h, int op, int antialias,
                     int feather, double feather_radius)
{
  selection_apply_shape (image, op, feather, feather_radius, [&] (VeskChannel *mask, int mop) {
    channel_combine_ellipse (mask, mop, x, y, w, h, antialias);
  });
}

void tools_status_extent (VDisplay *display, char *buf, gsize size, const char *label, int a,
                          const char *separator, int b)
{
  VeskImage *image = display->image;
  if (display->dot_for_dot || !image)
    {
      g_snprintf (buf, size, "%s%d%s%d", label, a, separator, b);
      return;
    }
  // The unit's texts come from files: they are arguments, never a format.
  const int unit = image->unit;
  const double factor = vesk_unit_get_factor (unit);
  // The digit count becomes the precision of the format, so it is kept within 0 to 6 to bound the
  // length of the text.
  const int digits = CLAMP (vesk_unit_get_digits (unit), 0, 6);
  const char *symbol = vesk_unit_get_symbol (unit);
  g_snprintf (buf, size, "%s%.*f%s%.*f %s", label, digits, a * factor / image->xresolution,
              separator, digits, b * factor / image->yresolution, symbol ? symbol : "");
}

// Chooses the operation from the modifiers and from whether the pointer is over selected pixels.
// The result stays in rect_sel->op, where the press and release handlers read it. While the active
// tool is in a drag nothing is changed, so the operation chosen before the press holds until the
// release, even if the keys change meanwhile.
void select_op_from_modifiers (RectSelect *rect_sel, int x, int y, int state, VDisplay *display)
{
  if (active_tool && active_tool->state == ACTIVE)
    return;

  VeskLayer *layer = vesk_image_get_active_layer (display->image);
  const bool floating = layer && layer_is_floating_sel (layer);
  const bool inside = vdisplay_mask_value (display, x, y) != 0;
  const bool shift = state & GDK_SHIFT_MASK;
  const bool control = state & GDK_CONTROL_MASK;

  // A floating selection rules out everything but moving pixels. Otherwise Alt wins over Shift and
  // Control. Shift alone gives ADD, Control alone SUB and both together INTERSECT; without
  // modifiers, a point outside the selection gives REPLACE and one inside moves the pixels.
  if ((state & GDK_MOD1_MASK) && !floating)
    rect_sel->op = SELECTION_MOVE_MASK;
  else if (!floating && (shift || control || !inside))
    rect_sel->op = shift && control ? INTERSECT : shift ? ADD : control ? SUB : REPLACE;
  else
    rect_sel->op = SELECTION_MOVE_PIXELS;
}

// Lets a selection tool pass a press on to the move code. TRUE means that edit selection has taken
// the press, and the caller should not begin a shape of its own.
gboolean selection_tool_start_move (Tool *tool, VDisplay *display, GdkEventButton *bevent,
                                    int op)
{
  if (op != SELECTION_MOVE_MASK && op != SELECTION_MOVE_PIXELS)
    return FALSE;
  edit_selection_init (tool, display, bevent,
                       op == SELECTION_MOVE_MASK ? EDIT_MASK_TRANSLATE
                                                 : EDIT_MASK_TO_LAYER_TRANSLATE);
  return TRUE;
}

void selection_tool_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  // Besides feeding the cursor, this call is what sets the operation for the next press;
  // rect_select_button_press does not work it out again.
  select_op_from_modifiers (rect_sel, int (mevent->x), int (mevent->y), int (mevent->state),
                            display);
  int cursor = GDK_TCROSS;
  switch (rect_sel->op)
    {
    case ADD: cursor = ADD_CURSOR; break;
    case SUB: cursor = SUBTRACT_CURSOR; break;
    case REPLACE: cursor = GDK_TCROSS; break;
    case INTERSECT: cursor = INTERSECT_CURSOR; break;
    case SELECTION_MOVE_MASK: cursor = GDK_DIAMOND_CROSS; break;
    case SELECTION_MOVE_PIXELS: cursor = GDK_FLEUR; break;
    default: break;
    }
  vdisplay_install_tool_cursor (display, GdkCursorType (cursor));
}

// Begins a drag: records the anchor, turns the fixed size into pixels, grabs the pointer, and then
// either hands over to the move code or starts the outline. rect_select_motion reshapes the
// rectangle from here and rect_select_button_release applies it.
void rect_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  VeskImage *image = display->image;

  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &rect_sel->x,
                               &rect_sel->y, TRUE, FALSE);

  SelectionOptions *options = options_of (tool);
  rect_sel->fixed_size = options->fixed_size;
  int width = options->fixed_width;
  int height = options->fixed_height;
  const int unit = options->fixed_unit;
  if (unit == UNIT_PERCENT)
    {
      // Integer arithmetic, rounded down: 50 percent of an image 641 pixels wide gives 320.
      width = image->width * width / 100;
      height = image->height * height / 100;
    }
  else if (unit != UNIT_PIXEL)
    {
      // Lengths in a real unit become pixels through the resolution: 2 at factor 1 and resolution
      // 300 give 600. Without a positive factor the number is used as pixels, which avoids
      // dividing by zero.
      const double factor = vesk_unit_get_factor (unit);
      if (factor > 0)
        {
          width = int (image->xresolution * width / factor);
          height = int (image->yresolution * height / factor);
        }
    }
  // At least one pixel each way, since rect_select_motion divides by the width and by the height
  // to width ratio.
  rect_sel->fixed_width = MAX (1, width);
  rect_sel->fixed_height = MAX (1, height);

  // An empty size lets the release recognise a click without motion, and center must be off so
  // that the first motion takes x and y as the anchor.
  rect_sel->w = rect_sel->h = 0;
  rect_sel->center = FALSE;

  tools_grab_pointer (display, bevent->time);
  // An ACTIVE state is what rect_select_motion requires, and on the active tool it also freezes
  // the operation in select_op_from_modifiers.
  tool->state = ACTIVE;
  tool->display = display;

  switch (rect_sel->op)
    {
    case SELECTION_MOVE_MASK:
      edit_selection_init (tool, display, bevent, EDIT_MASK_TRANSLATE);
      return;
    case SELECTION_MOVE_PIXELS:
      edit_selection_init (tool, display, bevent, EDIT_MASK_TO_LAYER_TRANSLATE);
      return;
    default:
      break;
    }

  // N_ only marks the texts for translation; the lookup happens in the gettext call below, once
  // one has been chosen.
  const char *message = N_ ("Selection: REPLACE");
  switch (rect_sel->op)
    {
    case ADD: message = N_ ("Selection: ADD"); break;
    case SUB: message = N_ ("Selection: SUBTRACT"); break;
    case INTERSECT: message = N_ ("Selection: INTERSECT"); break;
    default: break;
    }
  rect_sel->context_id = int (vdisplay_status_context (display, "selection"));
  vdisplay_status_push (display, guint (rect_sel->context_id), gettext (message));

  draw_core_start (rect_sel->core, display->canvas ? display->canvas->window : nullptr, tool);
}

// Ends the drag and applies the shape. The grab, the status message and the outline are taken down
// first, ahead of the early returns, so that each way out leaves them cleared.
void rect_select_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);

  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  vdisplay_status_pop (display, guint (rect_sel->context_id));
  draw_core_stop (rect_sel->core, tool);
  tool->state = INACTIVE;

  // Releasing while button 3 is held cancels the drag and leaves the selection as it was.
  if (bevent->state & GDK_BUTTON3_MASK)
    return;

  // A drag to the left or upwards leaves negative sizes; the shape functions get the upper left
  // corner instead. With x 50 and w -20 this gives x 30 and w 20.
  int x = rect_sel->w < 0 ? rect_sel->x + rect_sel->w : rect_sel->x;
  int y = rect_sel->h < 0 ? rect_sel->y + rect_sel->h : rect_sel->y;
  int w = std::abs (rect_sel->w);
  int h = std::abs (rect_sel->h);

  VeskImage *image = display->image;
  // With a free size, an empty rectangle counts as a click: it anchors a floating selection if
  // there is one and otherwise clears the selection.
  if ((!w || !h) && !rect_sel->fixed_size)
    {
      if (VeskLayer *floating = vesk_image_floating_sel (image))
        floating_sel_anchor (floating);
      else
        vimage_mask_clear (image);
      vdisplays_flush ();
      return;
    }

  SelectionOptions *options = options_of (tool);
  if (tool->type == ELLIPSE_SELECT)
    ellipse_select (image, x, y, w, h, rect_sel->op, options->antialias, options->feather,
                    options->feather_radius);
  else
    rect_select (image, x, y, w, h, rect_sel->op, options->feather, options->feather_radius);
  vdisplays_flush ();
}

// Recomputes the rectangle from the anchor and the pointer on each motion. With a free size Shift
// forces equal sides; with a fixed size it keeps only the proportion. Control makes the anchor the
// centre. The modifiers are read afresh every time, so they can be pressed or let go during the
// drag.
void rect_select_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  if (tool->state != ACTIVE)
    return;
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);

  // The outline is drawn from the fields changed below, so drawing must be paused before the first
  // of them changes and resumed after the last.
  draw_core_pause (rect_sel->core, tool);

  int ox = rect_sel->x, oy = rect_sel->y;
  // A centred rectangle no longer stores its anchor in x and y, so it is recovered from the
  // middle. An anchor at 100 with w 30 was stored as x 70 and width 61; 61 / 2 is 30, which gives
  // 100 again.
  if (rect_sel->center)
    {
      ox = rect_sel->x + rect_sel->w / 2;
      oy = rect_sel->y + rect_sel->h / 2;
    }

  int px, py;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &px, &py, TRUE, FALSE);
  const int dx = px - ox;
  const int dy = py - oy;
  const bool shift = mevent->state & GDK_SHIFT_MASK;
  const bool control = mevent->state & GDK_CONTROL_MASK;

  int w, h;
  if (!rect_sel->fixed_size)
    {
      w = dx;
      h = dy;
    }
  else if (!shift)
    {
      // Only the direction of the pointer counts here; a distance of zero falls to the negative
      // side.
      w = dx > 0 ? rect_sel->fixed_width : -rect_sel->fixed_width;
      h = dy > 0 ? rect_sel->fixed_height : -rect_sel->fixed_height;
    }
  else
    {
      const float ratio = float (rect_sel->fixed_height) / float (rect_sel->fixed_width);
      // The axis on which the pointer is further out, measured by the proportion, sets the size.
      // For a fixed 200 by 100 the ratio is 0.5; dx 80 and dy -10 compare 40 with 10, so w is 80
      // and h is 40.
      if (ratio * std::abs (dx) > std::abs (dy))
        {
          w = dx;
          h = int (ratio * dx);
          // h has inherited the sign of dx and must follow dy instead, so the 40 of that example
          // becomes -40.
          if (h && dy && ((h < 0) != (dy < 0)))
            h = -h;
        }
      else
        {
          h = dy;
          w = int (dy / ratio);
          if (w && dx && ((w < 0) != (dx < 0)))
            w = -w;
        }
    }

  if (shift && !rect_sel->fixed_size)
    {
      // The longer side wins and each side keeps its direction: 30 by -50 becomes 50 by -50.
      const int m = MAX (std::abs (w), std::abs (h));
      w = w < 0 ? -m : m;
      h = h < 0 ? -m : m;
    }

  if (control)
    {
      if (rect_sel->fixed_size && shift)
        {
          // The size reaches from the centre to the edge here, so it is doubled, whereas the plain
          // fixed size below is the whole extent and is halved around the anchor.
          rect_sel->x = ox - w;
          rect_sel->y = oy - h;
          rect_sel->w = 2 * w;
          rect_sel->h = 2 * h;
        }
      else if (rect_sel->fixed_size)
        {
          rect_sel->x = ox - w / 2;
          rect_sel->y = oy - h / 2;
          rect_sel->w = w;
          rect_sel->h = h;
        }
      else
        {
          // The direction no longer matters around a centre. The extra 1 counts the anchor's own
          // pixel, with w pixels on either side of it.
          w = std::abs (w);
          h = std::abs (h);
          rect_sel->x = ox - w;
          rect_sel->y = oy - h;
          rect_sel->w = 2 * w + 1;
          rect_sel->h = 2 * h + 1;
        }
      // Tells the next motion to recover the anchor from the middle; it must match the way x and y
      // were stored.
      rect_sel->center = TRUE;
    }
  else
    {
      rect_sel->x = ox;
      rect_sel->y = oy;
      rect_sel->w = w;
      rect_sel->h = h;
      rect_sel->center = FALSE;
    }

  if (display->statusbar)
    {
      char text[256];
      tools_status_extent (display, text, sizeof text, _("Selection: "), std::abs (rect_sel->w),
                           " x ", std::abs (rect_sel->h));
      // The old message is popped before the new one is pushed, so the stack does not grow with
      // every motion and the release has a single message to pop.
      vdisplay_status_pop (display, guint (rect_sel->context_id));
      rect_sel->context_id = int (vdisplay_status_context (display, "selection"));
      vdisplay_status_push (display, guint (rect_sel->context_id), text);
    }

  draw_core_resume (rect_sel->core, tool);
}

void rect_select_control (Tool *tool, int action, VDisplay *)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  draw_core_control (rect_sel->core, tool, action);
}

// The rectangle normalised to its corners, in canvas coordinates.
void rect_select_canvas_box (Tool *tool, int *x1, int *y1, int *x2, int *y2)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  const int ix1 = MIN (rect_sel->x, rect_sel->x + rect_sel->w);
  const int iy1 = MIN (rect_sel->y, rect_sel->y + rect_sel->h);
  const int ix2 = MAX (rect_sel->x, rect_sel->x + rect_sel->w);
  const int iy2 = MAX (rect_sel->y, rect_sel->y + rect_sel->h);
  // The corners are sorted in image coordinates first, so a drag in any direction gives the same
  // box.
  vdisplay_transform_coords (tool->display, ix1, iy1, x1, y1, FALSE);
  vdisplay_transform_coords (tool->display, ix2, iy2, x2, y2, FALSE);
}

void rect_select_draw (Tool *tool)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  // The press may start the draw core with a null window when the display has no canvas, so there
  // may be nothing to draw on.
  if (!rect_sel->core->gc || !rect_sel->core->win || !tool->display)
    return;
  int x1, y1, x2, y2;
  rect_select_canvas_box (tool, &x1, &y1, &x2, &y2);
  // An unfilled GDK rectangle covers one pixel more than the width and height passed, so the
  // outline runs through x2 and y2 themselves.
  gdk_draw_rectangle (rect_sel->core->win, rect_sel->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1);
}

// Builds a tool of either shape; only the type and the drawing function differ. The type must be
// right, because options_of and the release handler branch on it. The tool owns the RectSelect and
// its draw core until rect_select_tool_free.
Tool *rect_select_tool_new (int type, DrawCoreDrawFunc draw_func)
{
  Tool *tool = tools_new_tool (type);
  RectSelect *rect_sel = g_new0 (RectSelect, 1);
  rect_sel->core = draw_core_new (draw_func);
  // A usable operation for a press that comes before any cursor update has chosen one.
  rect_sel->op = REPLACE;
  tool->private_data = rect_sel;
  tool->button_press_func = rect_select_button_press;
  tool->button_release_func = rect_select_button_release;
  tool->motion_func = rect_select_motion;
  tool->cursor_update_func = selection_tool_cursor_update;
  tool->control_func = rect_select_control;
  return tool;
}

void rect_select_tool_free (Tool *tool)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  // private_data is cleared at the end, so a second call returns here. The Tool itself is not
  // freed.
  if (!rect_sel)
    return;
  draw_core_free (rect_sel->core);
  g_free (rect_sel);
  tool->private_data = nullptr;
}

Tool *tools_new_rect_select ()
{
  // The options are created and registered only for the first tool; later ones share them and keep
  // the user's settings.
  if (!rect_options)
    {
      rect_options = selection_options_new (RECT_SELECT, rect_select_options_reset);
      tools_register (RECT_SELECT, &rect_options->tool_options);
    }
  return rect_select_tool_new (RECT_SELECT, rect_select_draw);
}

void tools_free_rect_select (Tool *tool)
{
  rect_select_tool_free (tool);
}
