// The interactive move of the selection outline, the selected pixels,
// layers and the floating selection, and the Move tool's arrow keys.

#include "tools/edit_selection.h"

#include "config/settings.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "platform/intl.h"
#include "tools/draw_core.h"
#include "tools/rect_select.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <gdk/gdkkeysyms.h>

#include <vector>

namespace {

// Carries out an interactive drag of the selection outline, selected pixels, layers or a floating
// selection, and the matching keyboard nudges. The drag opens an undo group, saves the tool's
// handlers in the shared edit_select state and installs its own, so the tool's events come here
// until the move ends. Each motion takes the inverting outline off, snaps the pointer, applies the
// step and draws the outline again. Release or HALT puts the saved handlers back and closes the
// group. The arrow keys bypass that state: they total the queued key presses and apply them in an
// undo group of their own.
struct EditSelection
{
  int origx, origy;          // reference point, active drawable coordinates
  int cumlx, cumly;          // total movement, image pixels
  int x, y;                  // pointer after snapping
  int x1, y1, x2, y2;        // selection bounds in the drawable at the start
  // Can differ from the type passed to edit_selection_init, and changes to
  // EDIT_FLOATING_SEL_TRANSLATE in mid-drag once the selected pixels float.
  int edit_type;
  // Owned by the move: made in edit_selection_init, freed and set to null in finish_move.
  DrawCore *core;

  // The tool's own handlers and flags, held from edit_selection_init until restore_tool writes
  // them back.
  ButtonReleaseFunc old_button_release;
  MotionFunc old_motion;
  ToolCtlFunc old_control;
  CursorUpdateFunc old_cursor_update;
  int old_scroll_lock;
  int old_auto_snap_to;

  int context_id;

  // A drag back to the start point still counts as a move.
  bool moved;
  // The selected pixels did not float: the rest of the drag moves nothing.
  bool float_failed;
  VeskImage *image;          // the image whose undo group is open
};

// A single instance serves every tool and display, so only one move can be in progress at a time.
EditSelection edit_select;

// The modifiers that count when a key is matched. Others, such as Caps Lock, are masked out, so
// they don't stop an arrow key from working.
constexpr guint MODIFIERS = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;

VeskDrawable *active_drawable (VDisplay *display)
{
  return vesk_image_active_drawable (display->image);
}

// Keeps the context id, because finish_move needs the same one to pop the message.
void status_set (VDisplay *display, const char *text)
{
  edit_select.context_id = int (vdisplay_status_context (display, "edit_select"));
  vdisplay_status_push (display, guint (edit_select.context_id), text, TRUE);
}

// (x, y) becomes the pointer position that puts the moved bounds where the
// guides snap them.
void edit_selection_snap (VDisplay *display, double x, double y)
{
  int px, py;
  vdisplay_untransform_coords (display, int (x), int (y), &px, &py, FALSE, TRUE);

  // The mask moves within a drawable that stays: its bounds have moved by
  // the total so far.  Layers carry their coordinates with them.
  int bx1 = edit_select.x1, by1 = edit_select.y1;
  int bx2 = edit_select.x2, by2 = edit_select.y2;
  if (edit_select.edit_type == EDIT_MASK_TRANSLATE)
    {
      bx1 += edit_select.cumlx;
      bx2 += edit_select.cumlx;
      by1 += edit_select.cumly;
      by2 += edit_select.cumly;
    }
  // The pointer's distance from the reference point. Added to the bounds, it gives the box as it
  // would lie without snapping, which is the box tested against the guides.
  const int dx = px - edit_select.origx;
  const int dy = py - edit_select.origy;

  int cx1, cy1, cx2, cy2;
  vdisplay_transform_coords (display, bx1 + dx, by1 + dy, &cx1, &cy1, TRUE);
  vdisplay_transform_coords (display, bx2 + dx, by2 + dy, &cx2, &cy2, TRUE);
  int tx1, ty1;
  vdisplay_snap_rectangle (display, cx1, cy1, cx2, cy2, &tx1, &ty1);
  int ix, iy;
  vdisplay_untransform_coords (display, tx1, ty1, &ix, &iy, FALSE, TRUE);

  // Only the top left corner comes back from the snap, and its shift is applied to the reference
  // point. With origx 50, bx1 20 and the pointer at 53, the box is tested at 23; if a guide pulls
  // it to 25, x becomes 50 + (25 - 20) = 55.
  edit_select.x = edit_select.origx + (ix - bx1);
  edit_select.y = edit_select.origy + (iy - by1);
}

// The active layer and every linked layer by (dx, dy), a floating
// selection relaxed around the move.
void translate_layers (VeskImage *image, int dx, int dy)
{
  VeskLayer *active = vesk_image_get_active_layer (image);
  if (!active)
    return;
  // An active floating selection moves alone: linked layers stay where they are.
  if (layer_is_floating_sel (active))
    {
      floating_sel_relax (active, TRUE);
      layer_translate (active, dx, dy);
      floating_sel_rigor (active, TRUE);
      return;
    }
  VeskLayer *floating = vesk_image_floating_sel (image);
  if (floating)
    floating_sel_relax (floating, TRUE);
  // The active layer moves whether or not it is linked. The floating selection was relaxed before
  // the first layer moves and is rigored again only after the last one.
  for (GSList *list = image->layers; list; list = list->next)
    {
      auto *layer = static_cast<VeskLayer *> (list->data);
      if (layer == active || layer_linked (layer))
        layer_translate (layer, dx, dy);
    }
  if (floating)
    floating_sel_rigor (floating, TRUE);
}

// Relies on the values saved by edit_selection_init, so it has to run before another move
// overwrites them.
void restore_tool (Tool *tool)
{
  tool->button_release_func = edit_select.old_button_release;
  tool->motion_func = edit_select.old_motion;
  tool->control_func = edit_select.old_control;
  tool->cursor_update_func = edit_select.old_cursor_update;
  tool->scroll_lock = edit_select.old_scroll_lock;
  tool->auto_snap_to = edit_select.old_auto_snap_to;
}

// Ends the move's screen state: outline, status, grab, ants.
void finish_move (Tool *tool, VDisplay *display, guint32 time)
{
  selection_resume (display->select);
  gdk_pointer_ungrab (time);
  gdk_flush ();
  vdisplay_status_pop (display, guint (edit_select.context_id));
  if (edit_select.core)
    {
      // Stopping calls edit_selection_draw, which finds the core through edit_select. The pointer
      // can therefore be cleared only after the stop, and the mask, layers and totals must still
      // be as they were when the outline was drawn.
      draw_core_stop (edit_select.core, tool);
      draw_core_free (edit_select.core);
      edit_select.core = nullptr;
    }
  tool->state = INACTIVE;
  restore_tool (tool);
}

// Draws boundary segments given in image coordinates, shifted by (sx, sy) canvas pixels. An empty
// boundary returns early, with nothing to draw.
void draw_segments (DrawCore *core, VDisplay *display, const BoundSeg *segs, int n, int sx, int sy)
{
  if (n <= 0)
    return;
  std::vector<GdkSegment> lines (n);
  for (int i = 0; i < n; i++)
    {
      int x1, y1, x2, y2;
      vdisplay_transform_coords (display, segs[i].x1, segs[i].y1, &x1, &y1, FALSE);
      vdisplay_transform_coords (display, segs[i].x2, segs[i].y2, &x2, &y2, FALSE);
      lines[i] = { x1 + sx, y1 + sy, x2 + sx, y2 + sy };
    }
  gdk_draw_segments (core->win, core->gc, lines.data (), n);
}

// Right and bottom are exclusive, while GDK draws an outline one pixel larger than the width it is
// given. For left 10 and right 20 the width passed is 9, which covers pixels 10 to 19.
void draw_box (DrawCore *core, int left, int top, int right, int bottom)
{
  gdk_draw_rectangle (core->win, core->gc, FALSE, left, top, right - left - 1, bottom - top - 1);
}

void layer_canvas_box (VDisplay *display, VeskLayer *layer, int *x1, int *y1, int *x2, int *y2)
{
  VeskDrawable *drawable = &layer->drawable;
  int ox, oy;
  vesk_drawable_offsets (drawable, &ox, &oy);
  vdisplay_transform_coords (display, ox, oy, x1, y1, FALSE);
  vdisplay_transform_coords (display, ox + vesk_drawable_width (drawable),
                             oy + vesk_drawable_height (drawable), x2, y2, FALSE);
}

} // namespace

// Leaves tool->state and the pointer grab to the caller, though edit_selection_motion refuses to
// work unless the state is ACTIVE. The undo group opened here stays open until the button release
// or a HALT.
void edit_selection_init (Tool *tool, VDisplay *display, GdkEventButton *bevent, int edit_type)
{
  VeskImage *image = display->image;
  undo_push_group_start (image, MISC_UNDO);
  edit_select.image = image;
  edit_select.moved = false;
  edit_select.float_failed = false;
  edit_select.cumlx = edit_select.cumly = 0;

  int px, py;
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &px, &py, FALSE, TRUE);
  edit_select.origx = edit_select.x = px;
  edit_select.origy = edit_select.y = py;

  VeskLayer *active = vesk_image_get_active_layer (image);
  // Once a floating selection exists, the drag moves it instead of floating the pixels again.
  if (edit_type == EDIT_MASK_TO_LAYER_TRANSLATE && vesk_image_floating_sel (image))
    edit_type = EDIT_FLOATING_SEL_TRANSLATE;
  if (edit_type == EDIT_LAYER_TRANSLATE && active && layer_is_floating_sel (active))
    edit_type = EDIT_FLOATING_SEL_TRANSLATE;

  // An earlier move must have ended by now; otherwise the handlers saved here would be the move's
  // own, and the tool would never get its real ones back.
  edit_select.old_button_release = tool->button_release_func;
  edit_select.old_motion = tool->motion_func;
  edit_select.old_control = tool->control_func;
  edit_select.old_cursor_update = tool->cursor_update_func;
  edit_select.old_scroll_lock = tool->scroll_lock;
  edit_select.old_auto_snap_to = tool->auto_snap_to;
  edit_select.edit_type = edit_type;

  VeskDrawable *drawable = active_drawable (display);
  if (drawable)
    vesk_drawable_mask_bounds (drawable, &edit_select.x1, &edit_select.y1, &edit_select.x2,
                               &edit_select.y2);
  else
    edit_select.x1 = edit_select.y1 = edit_select.x2 = edit_select.y2 = 0;
  // Reads the edit type, the bounds and the reference point, so all of them must be set before
  // this call.
  edit_selection_snap (display, bevent->x, bevent->y);

  tool->button_release_func = edit_selection_button_release;
  tool->motion_func = edit_selection_motion;
  tool->control_func = edit_selection_control;
  tool->cursor_update_func = edit_selection_cursor_update;
  tool->scroll_lock = FALSE;
  tool->auto_snap_to = FALSE;

  selection_pause (display->select);
  status_set (display, _("Move: 0, 0"));

  // The core is stored before it is started, because starting draws at once and
  // edit_selection_draw takes the core from edit_select. Without a canvas window no graphics
  // context is made and the drawing function returns early.
  edit_select.core = draw_core_new (edit_selection_draw);
  draw_core_start (edit_select.core, display->canvas ? display->canvas->window : nullptr, tool);
}

// Screen state is wound up first, so the outline is removed while the mask and layers still match
// what was drawn. The edit type and the moved flag outlive finish_move and decide whether this was
// a mere click.
void edit_selection_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  VeskImage *image = display->image;
  finish_move (tool, display, bevent->time);

  if (!edit_select.moved)
    {
      switch (edit_select.edit_type)
        {
        case EDIT_MASK_TRANSLATE:
        case EDIT_MASK_TO_LAYER_TRANSLATE:
          // A click inside the selection deselects.
          vimage_mask_clear (image);
          break;
        case EDIT_FLOATING_SEL_TRANSLATE:
          if (VeskLayer *layer = vesk_image_get_active_layer (image))
            if (layer_is_floating_sel (layer))
              floating_sel_anchor (layer);
          break;
        default:
          break;
        }
    }

  // Closing the group here puts the deselect or anchor above into the same undo step as the move,
  // and undo_pop runs only when the group is complete.
  undo_push_group_end (image);
  edit_select.image = nullptr;
  if (bevent->state & GDK_BUTTON2_MASK)
    undo_pop (image);

  vdisplays_flush ();
}

void edit_selection_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  if (tool->state != ACTIVE)
    {
      g_warning ("Tracking motion while !ACTIVE");
      return;
    }

  gdk_flush ();
  // Everything that changes the outline's shape or place has to happen between this pause and the
  // resume at the end. The outline is erased by drawing it again, so it must be drawn from the old
  // values first.
  draw_core_pause (edit_select.core, tool);
  edit_selection_snap (display, mevent->x, mevent->y);

  // When snapping holds the position at the reference point nothing moves, and the moved flag
  // stays as it was.
  if (edit_select.x != edit_select.origx || edit_select.y != edit_select.origy)
    {
      const int dx = edit_select.x - edit_select.origx;
      const int dy = edit_select.y - edit_select.origy;
      VeskImage *image = display->image;

      switch (edit_select.edit_type)
        {
        case EDIT_MASK_TO_LAYER_TRANSLATE:
          // After one failure the float isn't tried again on each motion. The type stays unchanged
          // and the totals stay zero.
          if (edit_select.float_failed)
            break;
          // The float lies where the pixels were: it moves from the next
          // motion on, by the whole distance from the press.
          if (vimage_mask_float (image, active_drawable (display), 0, 0))
            {
              edit_select.edit_type = EDIT_FLOATING_SEL_TRANSLATE;
              edit_select.origx -= edit_select.x1;
              edit_select.origy -= edit_select.y1;
              edit_select.moved = true;
            }
          else
            edit_select.float_failed = true;
          break;
        case EDIT_MASK_TRANSLATE:
          edit_select.cumlx += dx;
          edit_select.cumly += dy;
          vimage_mask_translate (image, dx, dy);
          // The drawable stays put while the mask moves, so the reference point must follow. From
          // 50 to 53 the step is 3; without this, the next motion to 55 would add 5 instead of 2.
          edit_select.origx = edit_select.x;
          edit_select.origy = edit_select.y;
          edit_select.moved = true;
          break;
        case EDIT_LAYER_TRANSLATE:
          edit_select.cumlx += dx;
          edit_select.cumly += dy;
          // The reference point is left alone here: the pointer is measured in the active layer's
          // coordinates, which move with the layer, so the next motion yields only the new
          // distance.
          translate_layers (image, dx, dy);
          edit_select.moved = true;
          break;
        case EDIT_FLOATING_SEL_TRANSLATE:
          if (VeskLayer *layer = vesk_image_get_active_layer (image))
            {
              edit_select.cumlx += dx;
              edit_select.cumly += dy;
              floating_sel_relax (layer, TRUE);
              layer_translate (layer, dx, dy);
              floating_sel_rigor (layer, TRUE);
              edit_select.moved = true;
            }
          break;
        default:
          g_warning ("esm / BAD FALLTHROUGH");
          break;
        }
    }

  // Repaints while the outline is off; pixels repainted under a visible outline would leave traces
  // when it is next inverted.
  vdisplay_flush (display);

  char text[256];
  tools_status_extent (display, text, sizeof text, _("Move: "), edit_select.cumlx, ", ",
                       edit_select.cumly);
  status_set (display, text);

  draw_core_resume (edit_select.core, tool);
}

// Called both to show and to remove the outline, so two calls in a row must draw exactly the same
// pixels. It therefore depends only on state that changes while the core is paused.
void edit_selection_draw (Tool *tool)
{
  DrawCore *core = edit_select.core;
  VDisplay *display = tool->display;
  if (!core || !core->gc || !core->win || !display)
    return;
  VeskImage *image = display->image;

  // The zoom is a ratio held in two bytes, the high byte over the low one: 0x0201 gives 2 to 1.
  const double dest = double (display->scale >> 8);
  const double src = double (display->scale & 0xff);
  // With dot_for_dot the resolutions cancel out and only the zoom counts, so at 2 to 1 a total of
  // 3 image pixels becomes 6 canvas pixels.
  const double rx = display->dot_for_dot ? image->xresolution : monitor_xres;
  const double ry = display->dot_for_dot ? image->yresolution : monitor_yres;
  const int sx = int (edit_select.cumlx * (dest * rx) / (image->xresolution * src));
  const int sy = int (edit_select.cumly * (dest * ry) / (image->yresolution * src));

  VeskLayer *active = vesk_image_get_active_layer (image);
  switch (edit_select.edit_type)
    {
    case EDIT_MASK_TRANSLATE:
    case EDIT_FLOATING_SEL_TRANSLATE:
      {
        BoundSeg *segs_in = nullptr, *segs_out = nullptr;
        int n_in = 0, n_out = 0;
        channel_boundary (vesk_image_get_mask (image), &segs_in, &segs_out, &n_in, &n_out, 0, 0,
                          image->width, image->height);
        const bool floating = active && layer_is_floating_sel (active);
        if (edit_select.edit_type == EDIT_FLOATING_SEL_TRANSLATE || !floating)
          draw_segments (core, display, segs_in, n_in, sx, sy);
        if (edit_select.edit_type == EDIT_MASK_TRANSLATE)
          draw_segments (core, display, segs_out, n_out, sx, sy);
        break;
      }
    case EDIT_MASK_TO_LAYER_TRANSLATE:
      {
        // No shift is needed: while the type is still this one, nothing has moved yet.
        int x1, y1, x2, y2;
        vdisplay_transform_coords (display, edit_select.x1, edit_select.y1, &x1, &y1, TRUE);
        vdisplay_transform_coords (display, edit_select.x2, edit_select.y2, &x2, &y2, TRUE);
        draw_box (core, x1, y1, x2, y2);
        break;
      }
    case EDIT_LAYER_TRANSLATE:
      {
        if (!active)
          break;
        int x1, y1, x2, y2;
        layer_canvas_box (display, active, &x1, &y1, &x2, &y2);
        // Widens the box to the same layers that translate_layers moves. Their offsets already
        // include the movement, so the totals aren't added.
        for (GSList *list = image->layers; list; list = list->next)
          {
            auto *layer = static_cast<VeskLayer *> (list->data);
            if (layer == active || !layer_linked (layer))
              continue;
            int lx1, ly1, lx2, ly2;
            layer_canvas_box (display, layer, &lx1, &ly1, &lx2, &ly2);
            x1 = MIN (x1, lx1);
            y1 = MIN (y1, ly1);
            x2 = MAX (x2, lx2);
            y2 = MAX (y2, ly2);
          }
        draw_box (core, x1, y1, x2, y2);
        break;
      }
    default:
      break;
    }
}

// HALT keeps what has been moved so far, and unlike a release it neither deselects nor anchors.
void edit_selection_control (Tool *tool, int action, VDisplay *display)
{
  switch (action)
    {
    case PAUSE:
      if (edit_select.core)
        draw_core_pause (edit_select.core, tool);
      break;
    case RESUME:
      if (edit_select.core)
        draw_core_resume (edit_select.core, tool);
      break;
    case HALT:
      // The move ends here: the tool gets its own handlers back and the
      // group closes, so the image's undo stays usable.
      finish_move (tool, display, GDK_CURRENT_TIME);
      // A null image means the group is already closed; ending it twice would unbalance the undo
      // groups.
      if (edit_select.image)
        {
          undo_push_group_end (edit_select.image);
          edit_select.image = nullptr;
        }
      break;
    default:
      break;
    }
}

void edit_selection_cursor_update (Tool *, GdkEventMotion *, VDisplay *display)
{
  vdisplay_install_tool_cursor (display, GDK_FLEUR);
}

// Sums the deltas of the event in hand and of matching presses waiting behind it for the same
// window, so that key repeat leads to one larger move. Opposite keys cancel out, and the result
// can be zero although presses were consumed.
int edit_selection_count_arrow_keys (GdkEventKey *kevent, std::span<const ArrowKeyDelta> keys)
{
  auto match = [&] (guint keyval, guint state, int *delta) {
    for (const ArrowKeyDelta &key : keys)
      if (key.keyval == keyval && key.state == (state & MODIFIERS))
        {
          *delta = key.delta;
          return true;
        }
    return false;
  };

  int total = 0;
  int delta = 0;
  if (match (kevent->keyval, kevent->state, &delta))
    total += delta;

  // The queue keeps its order: every event taken and not consumed goes back
  // in the order it came, those behind the stop included.
  std::vector<GdkEvent *> kept;
  bool scanning = true;
  // The whole queue is emptied even after scanning has stopped, because events put back go to its
  // end and would otherwise land behind those never taken out.
  while (gdk_events_pending ())
    {
      GdkEvent *event = gdk_event_get ();
      if (!event)
        break;
      // Releases, motions and exposes are passed over. Any other event, an unmatched key press or
      // an event for another window ends the counting, so that no later press is applied ahead of
      // it.
      if (scanning && event->any.window == kevent->window)
        {
          if (event->type == GDK_KEY_PRESS && match (event->key.keyval, event->key.state, &delta))
            {
              total += delta;
              gdk_event_free (event);
              continue;
            }
          if (event->type == GDK_KEY_RELEASE || event->type == GDK_MOTION_NOTIFY
              || event->type == GDK_EXPOSE)
            {
              kept.push_back (event);
              continue;
            }
        }
      scanning = false;
      kept.push_back (event);
    }
  for (GdkEvent *event : kept)
    {
      // GDK queues a copy, so the event taken out still has to be freed here.
      gdk_event_put (event);
      gdk_event_free (event);
    }
  return total;
}

// Plain arrows move the layers and Alt moves the selection mask, by 1 pixel or by 25 with Shift.
// Control is compared too but appears in no row, so arrows pressed with Control match nothing.
void edit_selection_arrow_keys (Tool *, GdkEventKey *kevent, VDisplay *display)
{
  const guint none = 0, shift = GDK_SHIFT_MASK, alt = GDK_MOD1_MASK;
  const ArrowKeyDelta layer_x[] = { { GDK_Left, none, -1 }, { GDK_Left, shift, -25 },
                                    { GDK_Right, none, 1 }, { GDK_Right, shift, 25 } };
  const ArrowKeyDelta layer_y[] = { { GDK_Up, none, -1 }, { GDK_Up, shift, -25 },
                                    { GDK_Down, none, 1 }, { GDK_Down, shift, 25 } };
  const ArrowKeyDelta mask_x[] = { { GDK_Left, alt, -1 }, { GDK_Left, alt | shift, -25 },
                                   { GDK_Right, alt, 1 }, { GDK_Right, alt | shift, 25 } };
  const ArrowKeyDelta mask_y[] = { { GDK_Up, alt, -1 }, { GDK_Up, alt | shift, -25 },
                                   { GDK_Down, alt, 1 }, { GDK_Down, alt | shift, 25 } };

  // Each call takes only its own keys from the queue, and a press it doesn't know stops it. With
  // Left in hand and Left, Up, Left waiting, the first call returns -2, the second takes Up for
  // -1, and the last Left stays queued.
  const int lx = edit_selection_count_arrow_keys (kevent, layer_x);
  const int ly = edit_selection_count_arrow_keys (kevent, layer_y);
  const int mx = edit_selection_count_arrow_keys (kevent, mask_x);
  const int my = edit_selection_count_arrow_keys (kevent, mask_y);
  // Returning here avoids an empty undo group when no key matched or the presses cancelled out.
  if (!lx && !ly && !mx && !my)
    return;

  VeskImage *image = display->image;
  undo_push_group_start (image, MISC_UNDO);
  if (mx || my)
    vimage_mask_translate (image, mx, my);
  if (lx || ly)
    translate_layers (image, lx, ly);
  undo_push_group_end (image);
  vdisplays_flush ();
}
