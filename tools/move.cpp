// The Move tool: layer, selection and floating-selection moves through the
// interactive move, and guide drags of its own.

#include "tools/move.h"

#include "display/selection.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "tools/edit_selection.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <algorithm>

namespace {

// Handles presses, drags, releases and cursor feedback for moving layers, masks and guides. A
// press hands the event to edit_selection_init, arms a floating selection for anchoring, or begins
// a guide drag that the motion and release handlers carry through. They share the MoveTool record
// in private_data, where guide holds the dragged or highlighted guide and layer an anchor waiting
// for the release. The dragged guide is drawn by inverting pixels, so it must be drawn again at
// the same position before it moves. A guide press pauses the selection and locks scrolling; the
// release reverses both.
ToolOptions *move_options = nullptr;

// Inverting context of the dragged guide, made on the first canvas drawn on.
GdkGC *move_gc = nullptr;

// Drawing twice at an unchanged position restores the pixels, so callers use this both to show and
// to erase the line. A position of -1 means off the canvas and draws nothing, which keeps the
// calls paired when a drag leaves the canvas and comes back.
void move_draw_guide (VDisplay *display, Guide *guide)
{
  if (!guide || guide->position == -1)
    return;
  if (!display->canvas || !display->canvas->window)
    return;
  GdkWindow *win = display->canvas->window;
  if (!move_gc)
    {
      move_gc = gdk_gc_new (win);
      gdk_gc_set_function (move_gc, GDK_INVERT);
    }
  int w, h;
  gdk_drawable_get_size (win, &w, &h);
  int x1, y1, x2, y2;
  vdisplay_transform_coords (display, 0, 0, &x1, &y1, FALSE);
  vdisplay_transform_coords (display, display->image->width, display->image->height, &x2, &y2,
                             FALSE);
  // Cuts the line to the part of the image inside the window: an image spanning -50 to 700 on a
  // canvas 500 wide gives a horizontal guide from 0 to 500.
  x1 = std::max (x1, 0);
  y1 = std::max (y1, 0);
  x2 = std::min (x2, w);
  y2 = std::min (y2, h);
  int x, y;
  switch (guide->orientation)
    {
    case GUIDE_HORIZONTAL:
      vdisplay_transform_coords (display, 0, guide->position, &x, &y, FALSE);
      gdk_draw_line (win, move_gc, x1, y, x2, y);
      break;
    case GUIDE_VERTICAL:
      vdisplay_transform_coords (display, guide->position, 0, &x, &y, FALSE);
      gdk_draw_line (win, move_gc, x, y1, x, y2);
      break;
    default:
      g_warning ("mdg / BAD FALLTHROUGH");
      break;
    }
}

// Alt is tested first, then Shift, then a guide under the pointer, then the layer there.
// move_tool_cursor_update keeps the same order, so the cursor shows what a press would do; change
// both together.
void move_tool_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  VeskImage *image = display->image;
  tool->display = display;
  move->layer = nullptr;
  move->guide = nullptr;
  move->disp = nullptr;

  int x, y;
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &x, &y, FALSE, FALSE);

  // Without layers only guides can be handled.
  const bool has_layers = image->layers != nullptr;
  Guide *guide = nullptr;

  if (has_layers && (bevent->state & GDK_MOD1_MASK))
    {
      edit_selection_init (tool, display, bevent, EDIT_MASK_TRANSLATE);
      tool->state = ACTIVE;
    }
  else if (has_layers && (bevent->state & GDK_SHIFT_MASK))
    {
      edit_selection_init (tool, display, bevent, EDIT_LAYER_TRANSLATE);
      tool->state = ACTIVE;
    }
  else if (display->draw_guides
           && (guide = vdisplay_find_guide (display, int (bevent->x), int (bevent->y))))
    {
      // The undo step is pushed while the guide still has its old position. The guide leaves the
      // image during the flush so that the exposed area is repainted without it, then returns
      // before the inverted line is drawn.
      undo_push_guide (image, guide);
      vdisplays_expose_guide (image, guide);
      vesk_image_remove_guide (image, guide);
      vdisplay_flush (display);
      vesk_image_add_guide (image, guide);
      move->guide = guide;
      move->disp = display;
      tool->scroll_lock = TRUE;
      selection_pause (display->select);
      tool->state = ACTIVE;
      move_draw_guide (display, guide);
    }
  else if (has_layers)
    {
      VeskLayer *layer = vesk_image_pick_correlate_layer (image, x, y);
      if (layer)
        {
          VeskLayer *floating = vesk_image_floating_sel (image);
          // A press on a layer other than the floating selection moves nothing; it only remembers
          // the floating one for move_tool_button_release to anchor.
          if (!floating || layer == floating)
            {
              vesk_image_set_active_layer (image, layer);
              edit_selection_init (tool, display, bevent, EDIT_LAYER_TRANSLATE);
            }
          else
            move->layer = floating;
          tool->state = ACTIVE;
        }
    }

  if (tool->state == ACTIVE)
    tools_grab_pointer (display, bevent->time);
}

void move_tool_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  VeskImage *image = display->image;
  gdk_flush ();
  tool->state = INACTIVE;
  gdk_pointer_ungrab (bevent->time);

  if (!move->guide)
    {
      // With button 3 down at the release the floating selection stays unanchored, and the next
      // press clears the pending layer.
      if (bevent->state & GDK_BUTTON3_MASK)
        return;
      if (move->layer)
        {
          floating_sel_anchor (move->layer);
          move->layer = nullptr;
          vdisplays_flush ();
        }
      return;
    }

  tool->scroll_lock = FALSE;

  // The visible part of the image, in image coordinates.
  int x1, y1, x2, y2;
  vdisplay_untransform_coords (display, 0, 0, &x1, &y1, FALSE, FALSE);
  vdisplay_untransform_coords (display, display->canvas_width, display->canvas_height, &x2, &y2,
                               FALSE, FALSE);
  // Clamping keeps x1 and y1 at 0 or more, so the -1 that move_tool_motion stores outside the
  // canvas falls below the limit and the guide is removed. With rows 100 to 400 visible, a
  // horizontal guide at 99 goes, while one at 100 or 400 stays.
  x1 = std::max (x1, 0);
  y1 = std::max (y1, 0);
  x2 = std::min (x2, image->width);
  y2 = std::min (y2, image->height);

  Guide *guide = move->guide;
  bool remove = false;
  if (guide->orientation == GUIDE_HORIZONTAL)
    remove = guide->position < y1 || guide->position > y2;
  else
    remove = guide->position < x1 || guide->position > x2;

  // Erases the inverted line, which has to happen before position becomes -1, since
  // move_draw_guide ignores such a guide.
  move_draw_guide (display, guide);
  if (remove)
    {
      // The image keeps the record, for the undo step of the press.
      guide->position = -1;
      move->guide = nullptr;
      move->disp = nullptr;
    }
  vdisplays_expose_guide (image, guide);
  selection_resume (display->select);
  vdisplays_flush ();
  if (move->guide)
    vdisplay_draw_guide (display, move->guide, TRUE);
}

// Erases the line at the old position, stores the new one and draws again; a null event only
// erases. An event from a window other than the canvas parks the guide at -1 until the pointer
// returns.
void move_tool_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  if (!move->guide)
    return;
  move_draw_guide (display, move->guide);
  if (!mevent)
    return;

  if (display->canvas && mevent->window == display->canvas->window)
    {
      int x, y;
      vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);
      move->guide->position = move->guide->orientation == GUIDE_HORIZONTAL ? y : x;
      move_draw_guide (display, move->guide);
    }
  else
    move->guide->position = -1;
}

void move_tool_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  VeskImage *image = display->image;
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, FALSE, FALSE);

  if (mevent->state & GDK_MOD1_MASK)
    {
      vdisplay_install_tool_cursor (display, GDK_DIAMOND_CROSS);
      return;
    }
  if (mevent->state & GDK_SHIFT_MASK)
    {
      vdisplay_install_tool_cursor (display, GDK_FLEUR);
      return;
    }
  Guide *guide = nullptr;
  if (display->draw_guides
      && (guide = vdisplay_find_guide (display, int (mevent->x), int (mevent->y))))
    {
      tool->display = display;
      vdisplay_install_tool_cursor (display, GDK_HAND2);
      // Outside a drag the highlight passes from the old guide to this one. During a drag the
      // record must keep the dragged guide.
      if (tool->state != ACTIVE)
        {
          if (move->guide && move->disp)
            vdisplay_draw_guide (move->disp, move->guide, FALSE);
          vdisplay_draw_guide (display, guide, TRUE);
          move->guide = guide;
          move->disp = display;
        }
      return;
    }

  // The down arrow announces an anchoring press, the hand one that changes the active layer first.
  VeskLayer *layer = image->layers ? vesk_image_pick_correlate_layer (image, x, y) : nullptr;
  VeskLayer *floating = vesk_image_floating_sel (image);
  if (!layer)
    vdisplay_install_tool_cursor (display, GDK_TOP_LEFT_ARROW);
  else if (floating && layer != floating)
    vdisplay_install_tool_cursor (display, GDK_SB_DOWN_ARROW);
  else if (layer != vesk_image_get_active_layer (image))
    vdisplay_install_tool_cursor (display, GDK_HAND2);
  else
    vdisplay_install_tool_cursor (display, GDK_FLEUR);
}

void move_tool_control (Tool *tool, int action, VDisplay *display)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  if (action == RESUME && move->guide)
    move_draw_guide (display, move->guide);
}

// Leaves the tool in the state a guide press would, so the same motion and release handlers finish
// the drag.
void move_create_guide (Tool *tool, VDisplay *display, bool horizontal)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  selection_pause (display->select);
  tool->display = display;
  tool->scroll_lock = TRUE;
  Guide *guide = horizontal ? vesk_image_add_hguide (display->image)
                            : vesk_image_add_vguide (display->image);
  move->guide = guide;
  move->disp = display;
  tool->state = ACTIVE;
  undo_push_guide (display->image, guide);
}

} // namespace

Tool *tools_new_move_tool ()
{
  if (!move_options)
    {
      move_options = tool_options_new (N_ ("Move Tool Options"));
      tools_register (MOVE, move_options);
    }

  Tool *tool = tools_new_tool (MOVE);
  MoveTool *move = g_new0 (MoveTool, 1);
  tool->private_data = move;
  tool->auto_snap_to = FALSE;
  tool->button_press_func = move_tool_button_press;
  tool->button_release_func = move_tool_button_release;
  tool->motion_func = move_tool_motion;
  tool->arrow_keys_func = edit_selection_arrow_keys;
  tool->cursor_update_func = move_tool_cursor_update;
  tool->control_func = move_tool_control;
  return tool;
}

// Takes off the highlight before the record goes. The guide is not freed, as the image holds it.
// Clearing private_data makes a second call return early.
void tools_free_move_tool (Tool *tool)
{
  auto *move = static_cast<MoveTool *> (tool->private_data);
  if (!move)
    return;
  if (tool->display && move->guide && move->disp)
    vdisplay_draw_guide (move->disp, move->guide, FALSE);
  g_free (move);
  tool->private_data = nullptr;
}

void move_tool_start_hguide (Tool *tool, VDisplay *display)
{
  move_create_guide (tool, display, true);
}

void move_tool_start_vguide (Tool *tool, VDisplay *display)
{
  move_create_guide (tool, display, false);
}
