// Input on an image window: every canvas event goes through one handler,
// which completes the display on its first event, scrolls, zooms, pops up
// the image menu, toggles the dialogs and hands the rest to the active
// tool; the rulers start guides and the window takes layer and colour drops.

#include "display/disp_callbacks.h"

#include "config/settings.h"
#include "display/active_tool.h"
#include "display/scale.h"
#include "display/scroll.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/context.h"
#include "model/image_enums.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "widgets/dialog_handler.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>

// Routes canvas, ruler and drop events to the active tool, the scrolling code or the image. Canvas
// events meet in vdisplay_canvas_events, which finds its display through the canvas's "user_data";
// each case there can correct the button and modifier state and read a position, and the shared
// end of the function uses both to refresh the cursors. The active tool, these hooks and the drag
// variables below are global, so all displays share them. What a button press grabs or connects is
// undone by the release of the same button, so the two cases must be changed together.
CanvasHooks canvas_hooks = {};

// Button 2 is down and grab-and-scroll runs; one drag at a time, for all
// displays, because of the grabs.
static gboolean scrolled = FALSE;
// The key swallower connected while button 1 is down, and the widget it is
// connected to (so that a window destroyed mid-drag does not leave a stale
// id behind).
static gulong key_signal_id = 0;
static GtkWidget *key_signal_widget = nullptr;

// A display without an image counts as having no layers, so a true result also tells callers that
// display->image can be used.
static gboolean
image_has_layers (VDisplay *display)
{
  return display->image && display->image->layers != nullptr;
}

// The move tool is let through even without layers or an image, so code behind this test must
// still check the image before asking for its drawable.
static gboolean
tool_may_act (VDisplay *display)
{
  return active_tool && (image_has_layers (display) || active_tool->type == MOVE);
}

// Gives the position relative to the canvas, for events that carry none (keys) or only a hint. For
// motion hints the query also asks the window system for the next motion event.
static void
query_pointer (VDisplay *display, double *tx, double *ty)
{
  int x = 0, y = 0;
  GdkModifierType mask;
  gdk_window_get_pointer (display->canvas->window, &x, &y, &mask);
  *tx = x;
  *ty = y;
}

// Stores the snapped point twice: in the event's own coordinates, which the tool reads, and in tx
// and ty, which the cursor update at the end of the canvas handler reads.
static void
snap_event (VDisplay *display, double *x, double *y, double *tx, double *ty)
{
  vdisplay_snap_point (display, *x, *y, tx, ty);
  *x = *tx;
  *y = *ty;
}

// Runs the canvas handler on keys the window sees first, and consumes them,
// so that no accelerator fires in the middle of a drag.
static gboolean
swallow_key (GtkWidget *, GdkEventKey *event, gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  if (display->canvas)
    vdisplay_canvas_events (display->canvas, reinterpret_cast<GdkEvent *> (event));
  // TRUE whatever the canvas handler answered: it ends the signal here, before the window's
  // default handler looks for accelerators.
  return TRUE;
}

// Does nothing but clear the variables when no handler is connected, so a release without a
// matching connection is harmless. When the window was destroyed first, the weak pointer has
// already cleared key_signal_widget and the leftover id is not used.
static void
disconnect_key_swallower ()
{
  if (key_signal_id && key_signal_widget)
    {
      g_signal_handler_disconnect (key_signal_widget, key_signal_id);
      // Without this GLib would still clear key_signal_widget when this window dies, even if the
      // variable by then names another display's window.
      g_object_remove_weak_pointer (G_OBJECT (key_signal_widget),
                                    reinterpret_cast<gpointer *> (&key_signal_widget));
    }
  key_signal_id = 0;
  key_signal_widget = nullptr;
}

static void
connect_key_swallower (VDisplay *display)
{
  // Keeps a connection that is still live, so a second press cannot add another handler whose id
  // would overwrite the first. An id whose widget is gone does not block a new connection.
  if (key_signal_id && key_signal_widget)
    return;
  key_signal_widget = display->shell;
  g_object_add_weak_pointer (G_OBJECT (key_signal_widget),
                             reinterpret_cast<gpointer *> (&key_signal_widget));
  key_signal_id = g_signal_connect (display->shell, "key_press_event",
                                    G_CALLBACK (swallow_key), display);
}

// Waits for the first event because the selection and the graphics context need the canvas's
// window, which exists only once the widget is realized. display->select doubles as the mark that
// this has run.
static void
complete_display (VDisplay *display, GtkWidget *canvas)
{
  display->select = selection_create (canvas->window, display, marching_speed);
  display->canvas_width = canvas->allocation.width;
  display->canvas_height = canvas->allocation.height;
  display->scroll_gc = gdk_gc_new (canvas->window);
  // Asks for expose events for areas that a copy within the window could not fill because their
  // source was hidden; without them, scrolling under another window would leave holes.
  gdk_gc_set_exposures (display->scroll_gc, TRUE);
  g_signal_connect (display->hscroll_adjustment, "value_changed",
                    G_CALLBACK (vdisplay_hscrollbar_update), display);
  g_signal_connect (display->vscroll_adjustment, "value_changed",
                    G_CALLBACK (vdisplay_vscrollbar_update), display);
  // Comes after the two connections, so that value changes made during the setup already reach the
  // scrollbar handlers.
  vdisplay_setup_scrollbars (display);
}

// A modifier key's press or release reaches the active tool of an image
// with layers, with the pointer's position; false when there is none.
static bool
modifier_key_to_tool (VDisplay *display, GdkEventKey *kevent, double *tx, double *ty)
{
  // The result tells whether tx and ty were filled in, not whether the tool handled the key: a
  // tool without a modifier handler still gives true. On false both are left as they were.
  if (!active_tool || !image_has_layers (display))
    return false;
  query_pointer (display, tx, ty);
  if (active_tool->modifier_key_func)
    active_tool->modifier_key_func (active_tool, kevent, display);
  return true;
}

static void
select_layer (VeskImage *image, int move, guint32 time)
{
  if (canvas_hooks.layer_select_init)
    canvas_hooks.layer_select_init (image, move, time);
}

// Button 4 means up or left and 5 down or right. Shift is tested before Control, so with both held
// the wheel zooms. The adjustment's "value_changed" signal then does the scrolling through the
// handlers connected in complete_display.
static void
wheel (VDisplay *display, int button, guint state)
{
  if (state & VDISPLAY_SHIFT_MASK)
    {
      vdisplay_change_zoom (display, button == 4 ? ZOOM_IN : ZOOM_OUT);
      return;
    }
  GtkAdjustment *adj = (state & VDISPLAY_CONTROL_MASK) ? display->hscroll_adjustment
                                                       : display->vscroll_adjustment;
  // A notch moves half a page increment. With value 550, page increment 200, upper 1000 and page
  // size 400, a step down gives 650, which the clamp brings back to 600, the last value that still
  // shows a full page.
  const double step = adj->page_increment / 2;
  double value = adj->value + (button == 4 ? -step : step);
  value = CLAMP (value, adj->lower, adj->upper - adj->page_size);
  gtk_adjustment_set_value (adj, value);
}

// Needed because a key event's state describes the modifiers before the key changed: callers add
// this bit on a press and clear it on a release.
int
vdisplay_modifier_key_state (guint keysym)
{
  switch (keysym)
    {
    case GDK_Shift_L:
    case GDK_Shift_R:
      return VDISPLAY_SHIFT_MASK;
    case GDK_Control_L:
    case GDK_Control_R:
      return VDISPLAY_CONTROL_MASK;
    case GDK_Alt_L:
    case GDK_Alt_R:
      return VDISPLAY_ALT_MASK;
    default:
      return 0;
    }
}

gint
vdisplay_canvas_events (GtkWidget *canvas, GdkEvent *event)
{
  auto *display = static_cast<VDisplay *> (g_object_get_data (G_OBJECT (canvas), "user_data"));
  // Events that come before the display is attached or the window exists are passed on untouched.
  if (!display || !canvas->window)
    return FALSE;

  if (!display->select)
    complete_display (display, canvas);

  // Comes before the event is handled, so that a change of input device has already updated
  // display->draw_cursor when the cursor is refreshed below.
  if (canvas_hooks.devices_check_change && canvas_hooks.devices_check_change (event))
    vdisplay_check_device_cursor (display);

  // These carry results from the cases to the code after the switch: state is to describe buttons
  // and modifiers as they are after the event, and tx and ty count for the position display only
  // when update_cursor is set.
  guint state = 0;
  double tx = 0, ty = 0;
  gboolean update_cursor = FALSE;
  gint return_val = FALSE;
  VeskImage *image = display->image;

  switch (event->type)
    {
    case GDK_EXPOSE:
      {
        const GdkRectangle &area = event->expose.area;
        vdisplay_canvas_expose (display, area.x, area.y, area.width, area.height);
      }
      break;

    case GDK_MOTION_NOTIFY:
      {
        GdkEventMotion *mevent = &event->motion;
        state = mevent->state;
        // A hint only says that the pointer moved, so the position is asked for. The grab started
        // from a ruler requests hints, so guide drags come this way.
        if (mevent->is_hint)
          query_pointer (display, &tx, &ty);
        else
          {
            tx = mevent->x;
            ty = mevent->y;
          }
        update_cursor = TRUE;
        // The first motion after the pointer left or the device went out of range checks the
        // device cursor again; the flag spares the following motions that work.
        if (!display->proximity)
          {
            display->proximity = TRUE;
            vdisplay_check_device_cursor (display);
          }
        if (tool_may_act (display) && (state & VDISPLAY_BUTTON1_MASK))
          {
            // The tool follows the drag only while it is ACTIVE; a press that did not make it so
            // produces no motion calls.
            if (active_tool->state == ACTIVE)
              {
                // The grab keeps motions coming when the pointer is outside the canvas, and the
                // view then follows it unless the tool locks scrolling. This precedes snapping,
                // which overwrites the event's coordinates, so the scroll works from the real
                // pointer position.
                if (!active_tool->scroll_lock
                    && (mevent->x < 0 || mevent->y < 0 || mevent->x > display->canvas_width
                        || mevent->y > display->canvas_height))
                  vdisplay_scroll_to_pointer (display, mevent);
                if (active_tool->auto_snap_to)
                  snap_event (display, &mevent->x, &mevent->y, &tx, &ty);
                if (active_tool->motion_func)
                  active_tool->motion_func (active_tool, mevent, display);
              }
          }
        else if ((state & VDISPLAY_BUTTON2_MASK) && scrolled)
          vdisplay_grab_and_scroll (display, mevent);
      }
      break;

    case GDK_BUTTON_PRESS:
      {
        GdkEventButton *bevent = &event->button;
        state = bevent->state;
        switch (bevent->button)
          {
          case 1:
            // A press event's state does not yet include its own button. Adding the bit keeps the
            // cursor update below from treating the canvas as idle when a drag begins.
            state |= VDISPLAY_BUTTON1_MASK;
            // Sends events meant for other widgets to the canvas until the release removes the
            // grab, so the drag survives leaving it.
            gtk_grab_add (canvas);
            connect_key_swallower (display);
            if (tool_may_act (display))
              {
                if (active_tool->auto_snap_to)
                  {
                    snap_event (display, &bevent->x, &bevent->y, &tx, &ty);
                    update_cursor = TRUE;
                  }
                VeskDrawable *drawable = image ? vesk_image_active_drawable (image) : nullptr;
                // A tool bound to no drawable or to another one is made again for this display,
                // unless it asks to be preserved. A preserved tool keeps the drawable it has and
                // takes the current one only when it has none.
                if ((!active_tool->drawable || active_tool->drawable != drawable)
                    && !active_tool->preserve)
                  {
                    if (canvas_hooks.tools_initialize)
                      canvas_hooks.tools_initialize (active_tool->type, display);
                  }
                else if (!active_tool->drawable)
                  active_tool->drawable = drawable;
                // Tested again because tools_initialize may have put another tool, or none, into
                // active_tool.
                if (active_tool && active_tool->button_press_func)
                  active_tool->button_press_func (active_tool, bevent, display);
              }
            break;
          case 2:
            state |= VDISPLAY_BUTTON2_MASK;
            // Motions with button 2 pan the view only while this is set, so it must go together
            // with the grab and be cleared on the release.
            scrolled = TRUE;
            gtk_grab_add (canvas);
            vdisplay_start_grab_and_scroll (display, bevent);
            break;
          case 3:
            state |= VDISPLAY_BUTTON3_MASK;
            if (display->popup)
              gtk_menu_popup (GTK_MENU (display->popup), nullptr, nullptr, nullptr, nullptr, 3,
                              bevent->time);
            // Consumed even when there is no menu to show.
            return_val = TRUE;
            break;
          default:
            break;
          }
      }
      break;

    case GDK_SCROLL:
      {
        // The toolkit reports the wheel as scroll events, not as presses of
        // buttons 4 and 5; sideways scrolling is the wheel with Control.
        GdkEventScroll *sevent = &event->scroll;
        state = sevent->state;
        int button = 0;
        switch (sevent->direction)
          {
          case GDK_SCROLL_UP:
            button = 4;
            break;
          case GDK_SCROLL_DOWN:
            button = 5;
            break;
          case GDK_SCROLL_LEFT:
            button = 4;
            // Shift is removed because wheel tests it first and would zoom; the added Control bit
            // selects the horizontal adjustment.
            state = (state & ~guint (VDISPLAY_SHIFT_MASK)) | VDISPLAY_CONTROL_MASK;
            break;
          case GDK_SCROLL_RIGHT:
            button = 5;
            state = (state & ~guint (VDISPLAY_SHIFT_MASK)) | VDISPLAY_CONTROL_MASK;
            break;
          }
        wheel (display, button, state);
        return_val = TRUE;
      }
      break;

    case GDK_BUTTON_RELEASE:
      {
        GdkEventButton *bevent = &event->button;
        state = bevent->state;
        switch (bevent->button)
          {
          case 1:
            // A release event's state still includes the button that went up. Clearing it lets the
            // cursor update below run again with this very event.
            state &= ~guint (VDISPLAY_BUTTON1_MASK);
            // Undoes the press in full, whether or not the tool acts, so that keys and pointer
            // return to normal in every case. The grabs that ruler_button_press starts also end
            // here, as the canvas receives that release.
            disconnect_key_swallower ();
            gtk_grab_remove (canvas);
            gdk_pointer_ungrab (bevent->time);
            // Only a tool that became ACTIVE sees the release, so one that ignored the press is
            // not asked to finish anything.
            if (tool_may_act (display) && active_tool->state == ACTIVE)
              {
                if (active_tool->auto_snap_to)
                  {
                    snap_event (display, &bevent->x, &bevent->y, &tx, &ty);
                    update_cursor = TRUE;
                  }
                if (active_tool->button_release_func)
                  active_tool->button_release_func (active_tool, bevent, display);
              }
            break;
          case 2:
            state &= ~guint (VDISPLAY_BUTTON2_MASK);
            scrolled = FALSE;
            gtk_grab_remove (canvas);
            vdisplay_end_grab_and_scroll (display, bevent);
            break;
          case 3:
            state &= ~guint (VDISPLAY_BUTTON3_MASK);
            break;
          default:
            break;
          }
      }
      break;

    case GDK_KEY_PRESS:
      {
        GdkEventKey *kevent = &event->key;
        state = kevent->state;
        switch (kevent->keyval)
          {
          case GDK_Tab:
          case GDK_ISO_Left_Tab:
            // Alt is tested before Control, so Alt with Control moves by 1. Tab alone toggles the
            // dialogs, and Shift alone does nothing. The second keysym is what many keyboards send
            // for Shift and Tab.
            if ((state & VDISPLAY_ALT_MASK) && image_has_layers (display))
              select_layer (image, 1, kevent->time);
            else if ((state & VDISPLAY_CONTROL_MASK) && image_has_layers (display))
              select_layer (image, -1, kevent->time);
            else if (!(state & (VDISPLAY_SHIFT_MASK | VDISPLAY_CONTROL_MASK
                                | VDISPLAY_ALT_MASK)))
              dialog_registry_toggle ();
            // Consumed in each of these cases, as the toolkit would otherwise use Tab to move the
            // keyboard focus.
            return_val = TRUE;
            break;
          case GDK_Left:
          case GDK_Up:
          case GDK_Right:
          case GDK_Down:
            if (active_tool && image_has_layers (display) && active_tool->arrow_keys_func)
              active_tool->arrow_keys_func (active_tool, kevent, display);
            // Arrow keys also move the focus by default, so they are consumed even when no tool
            // wants them.
            return_val = TRUE;
            break;
          default:
            if (int bit = vdisplay_modifier_key_state (kevent->keyval))
              {
                // Pressing Shift with nothing else held arrives with state 0 and becomes 1 here.
                // The tool's handler still gets the event as it came, with 0; the cursor update
                // below gets 1.
                state |= guint (bit);
                if (modifier_key_to_tool (display, kevent, &tx, &ty))
                  return_val = TRUE;
              }
            break;
          }
      }
      break;

    case GDK_KEY_RELEASE:
      {
        GdkEventKey *kevent = &event->key;
        state = kevent->state;
        if (int bit = vdisplay_modifier_key_state (kevent->keyval))
          {
            state &= ~guint (bit);
            modifier_key_to_tool (display, kevent, &tx, &ty);
          }
        // Every key release is consumed, modifier or not, unlike presses, which pass on when
        // nothing here uses them.
        return_val = TRUE;
      }
      break;

    case GDK_LEAVE_NOTIFY:
      vdisplay_update_cursor (display, 0, 0);
      if (display->cursor_label)
        gtk_label_set_text (GTK_LABEL (display->cursor_label), "");
      if (vdisplay_dialog_hooks.info_window_update_rgb)
        vdisplay_dialog_hooks.info_window_update_rgb (display->info_window, display, -1, -1);
      // Makes the next motion over the canvas check the device cursor again.
      display->proximity = FALSE;
      break;

    case GDK_PROXIMITY_OUT:
      display->proximity = FALSE;
      break;

    case GDK_CONFIGURE:
      // A configure event can also come without a change of size; only a real change pays for the
      // resize. The new size is stored first, so that it is in place when vdisplay_resize runs.
      if (canvas->allocation.width != display->canvas_width
          || canvas->allocation.height != display->canvas_height)
        {
          display->canvas_width = canvas->allocation.width;
          display->canvas_height = canvas->allocation.height;
          vdisplay_resize (display, FALSE, FALSE);
        }
      break;

    default:
      break;
    }

  if (!no_cursor_updating)
    {
      const guint buttons = VDISPLAY_BUTTON1_MASK | VDISPLAY_BUTTON2_MASK | VDISPLAY_BUTTON3_MASK;
      // The tool chooses the cursor only while no button is down, so it stays put during a drag.
      // Without layers the plain arrow is set, whatever the buttons.
      if (active_tool && image_has_layers (display) && !(state & buttons))
        {
          if (active_tool->cursor_update_func)
            {
              // The handler takes a motion event, so one is built for whatever event came. Fields
              // not set here, the time among them, are zero, and the event lives only for this
              // call, so a tool must not keep its address.
              GdkEventMotion me = {};
              me.type = GDK_MOTION_NOTIFY;
              me.window = canvas->window;
              me.x = tx;
              me.y = ty;
              me.state = state;
              active_tool->cursor_update_func (active_tool, &me, display);
            }
        }
      else if (!image_has_layers (display))
        vdisplay_install_tool_cursor (display, GDK_TOP_LEFT_ARROW);
    }

  if (update_cursor)
    vdisplay_update_cursor (display, int (tx), int (ty));

  return return_val;
}

// Clamps the two corners rather than the size, so that a cut on the left also shortens the width.
// On a canvas 400 wide, x -10 and w 50 give 0 to 40, a width of 40; x 500 and w 20 give 400 to
// 400, and nothing is drawn.
void
vdisplay_canvas_expose (VDisplay *display, int x, int y, int w, int h)
{
  const int x1 = CLAMP (x, 0, display->canvas_width);
  const int y1 = CLAMP (y, 0, display->canvas_height);
  const int x2 = CLAMP (x + w, 0, display->canvas_width);
  const int y2 = CLAMP (y + h, 0, display->canvas_height);
  if (x2 - x1 > 0 && y2 - y1 > 0)
    {
      vdisplay_expose_area (display, x1, y1, x2 - x1, y2 - y1);
      vdisplay_draw_display_areas (display);
    }
}

// With no hook set, the core pointer counts as current. For another device draw_cursor keeps the
// value it had.
void
vdisplay_check_device_cursor (VDisplay *display)
{
  // Only the core pointer is known to the toolkit's list so far.
  if (canvas_hooks.core_pointer_current && !canvas_hooks.core_pointer_current ())
    return;
  GdkDevice *device = gdk_device_get_core_pointer ();
  if (device)
    display->draw_cursor = !gdk_device_get_has_cursor (device);
}

// Answers FALSE on each path, so the ruler's remaining handlers still see the press.
static gint
ruler_button_press (GdkEventButton *event, VDisplay *display, gboolean horizontal)
{
  if (event->button != 1)
    return FALSE;
  // At once: activating a button clicks it only after a delay, and the
  // guide must start with this press.
  if (canvas_hooks.press_tool_button)
    canvas_hooks.press_tool_button (MOVE);
  auto start_guide = horizontal ? canvas_hooks.start_hguide : canvas_hooks.start_vguide;
  // Checked after the press because the toolbox may be absent and the button then does nothing; a
  // guide starts only if the move tool really is active now.
  if (active_tool && active_tool->type == MOVE && start_guide)
    {
      start_guide (active_tool, display);
      // This grab and the pointer grab below are both released by the canvas handler when button 1
      // goes up.
      gtk_grab_add (display->canvas);
      // The press gave the ruler the pointer; the guide follows it on the
      // canvas, whose window must then receive the motions and the release.
      gdk_pointer_grab (gtk_widget_get_window (display->canvas), FALSE,
                        GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK
                                      | GDK_BUTTON_RELEASE_MASK),
                        nullptr, nullptr, event->time);
    }
  return FALSE;
}

gint
vdisplay_hruler_button_press (GtkWidget *, GdkEventButton *event, gpointer data)
{
  return ruler_button_press (event, static_cast<VDisplay *> (data), TRUE);
}

gint
vdisplay_vruler_button_press (GtkWidget *, GdkEventButton *event, gpointer data)
{
  return ruler_button_press (event, static_cast<VDisplay *> (data), FALSE);
}

// Takes the first key the source widget carries. The cast relies on layers, channels and masks all
// beginning with their drawable; the pointer is borrowed from the widget, with no reference taken.
static VeskDrawable *
dragged_drawable (GtkWidget *source)
{
  static const char *const keys[] = { "vesk_layer", "vesk_channel", "vesk_layer_mask" };
  for (const char *key : keys)
    if (gpointer data = g_object_get_data (G_OBJECT (source), key))
      return static_cast<VeskDrawable *> (data);
  return nullptr;
}

// The dropped drawable as a buffer of 4 (colour) or 2 (grey) bytes with
// alpha; indexed sources through their colormap.
static TileManager *
drawable_to_buffer (VeskDrawable *src)
{
  const int type = vesk_drawable_type (src);
  const gboolean gray = type == GRAY_IMAGE || type == GRAYA_IMAGE;
  // Grey needs value and alpha, anything else three colours and alpha. A 3-byte RGB source is thus
  // shorter than 4 and gets alpha added, while a 4-byte one is copied. Indexed sources must be
  // sorted out before that comparison, since their bytes are colormap indices.
  const int bytes = gray ? 2 : 4;
  const int width = vesk_drawable_width (src);
  const int height = vesk_drawable_height (src);

  guchar bg[MAX_CHANNELS] = {};
  VeskImage *src_image = vesk_drawable_vimage (src);
  if (src_image)
    vesk_image_get_background (src_image, src, bg);

  // The caller owns the result and must destroy it.
  TileManager *tiles = tile_manager_new (width, height, bytes);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, vesk_drawable_data (src), 0, 0, width, height, FALSE);
  pixel_region_init (&destPR, tiles, 0, 0, width, height, TRUE);
  if (type == INDEXED_IMAGE || type == INDEXEDA_IMAGE)
    extract_from_region (&srcPR, &destPR, nullptr, vesk_drawable_cmap (src), bg, INDEXED,
                         vesk_drawable_has_alpha (src), FALSE);
  else if (vesk_drawable_bytes (src) < bytes)
    add_alpha_region (&srcPR, &destPR);
  else
    copy_region (&srcPR, &destPR);
  return tiles;
}

gboolean
vdisplay_drop_drawable (VDisplay *display, VeskDrawable *src)
{
  gboolean success = FALSE;
  VeskImage *image = display->image;
  // The new layer takes the type of the active layer; an image without one
  // has nothing to paste onto.
  VeskDrawable *target = image && image->active_layer
                           ? reinterpret_cast<VeskDrawable *> (image->active_layer)
                           : nullptr;
  if (target && vesk_drawable_data (src))
    {
      TileManager *tiles = drawable_to_buffer (src);
      VeskLayer *layer = layer_from_tiles (image, target, tiles, _("Pasted Layer"), 255,
                                           NORMAL_MODE);
      // Released whether or not a layer was made, so a failure does not leak the buffer.
      tile_manager_destroy (tiles);
      if (layer)
        {
          // Opened only once the layer exists, so a failure leaves no empty undo step; start and
          // end must stay paired.
          undo_push_group_start (image, EDIT_PASTE_UNDO);
          vesk_drawable_set_vimage (&layer->drawable, image);
          // In an image 200 wide a source 50 wide starts at 75.
          layer->drawable.offset_x = (image->width - vesk_drawable_width (src)) / 2;
          layer->drawable.offset_y = (image->height - vesk_drawable_height (src)) / 2;
          vesk_image_add_layer (image, layer, -1);
          vdisplays_flush ();
          undo_push_group_end (image);
          success = TRUE;
        }
    }

  return success;
}

static gboolean
offers_color (GdkDragContext *context)
{
  // Targets are interned atoms, so equal names give equal atoms and no text needs comparing.
  const GdkAtom color = gdk_atom_intern_static_string ("application/x-color");
  for (GList *t = context->targets; t; t = t->next)
    if (GDK_POINTER_TO_ATOM (t->data) == color)
      return TRUE;
  return FALSE;
}

gboolean
vdisplay_drag_drop (GtkWidget *, GdkDragContext *context, gint, gint, guint time,
                    gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  gboolean success = FALSE;

  // Null when the drag comes from another application; such a drag can bring a colour but no
  // drawable.
  GtkWidget *source = gtk_drag_get_source_widget (context);
  VeskDrawable *src = source ? dragged_drawable (source) : nullptr;
  // A colour is taken by the window's colour target when its data arrives;
  // finishing the drop here first would refuse it.
  if (!src && offers_color (context))
    return FALSE;
  success = src && vdisplay_drop_drawable (display, src);

  // Each drop that is not left to the colour target is finished exactly once, also on failure, so
  // that the source learns the outcome. The FALSE tells it not to delete what was dragged.
  gtk_drag_finish (context, success, FALSE, time);
  if (success)
    vesk_context_set_display (vesk_context_get_user (), display);
  return success;
}

void
vdisplay_drop_color_or_pattern (GtkWidget *, guchar r, guchar g, guchar b, VDisplay *display)
{
  VeskImage *image = display->image;
  VeskDrawable *drawable = image ? vesk_image_active_drawable (image) : nullptr;
  if (!drawable)
    return;
  // From here on there must be no early return, or the busy cursors would stay.
  vesk_add_busy_cursors ();

  // Opacity and paint mode come from the bucket fill tool's own context unless paint options are
  // global; without such a context the current one serves.
  VeskContext *context = vesk_context_get_current ();
  if (context == vesk_context_get_user () && !global_paint_options && canvas_hooks.tool_context)
    if (VeskContext *bucket_fill = canvas_hooks.tool_context (BUCKET_FILL))
      context = bucket_fill;

  int x1, y1, x2, y2;
  vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  const int bytes = vesk_drawable_bytes (drawable);
  const gboolean has_alpha = vesk_drawable_has_alpha (drawable);

  // The dropped colour in the drawable's own pixel format: grey and
  // indexed drawables do not take raw RGB bytes.
  guchar rgb[3] = { r, g, b };
  guchar col[MAX_CHANNELS] = {};
  vesk_image_transform_color (image, drawable, rgb, col, COLOR_RGB);

  if (x2 > x1 && y2 > y1 && canvas_hooks.bucket_fill_region)
    {
      // Covers only the bounds and starts at 0,0: bounds from 10,20 to 110,70 need 100 by 50
      // pixels. The offsets x1 and y1 carry its place in the drawable to the calls below.
      TileManager *buf_tiles = tile_manager_new (x2 - x1, y2 - y1, bytes);
      PixelRegion bufPR;
      pixel_region_init (&bufPR, buf_tiles, 0, 0, x2 - x1, y2 - y1, TRUE);
      canvas_hooks.bucket_fill_region (0, &bufPR, nullptr, col, nullptr, x1, y1, has_alpha);

      // Set up afresh, from the first pixel and for reading this time, because the fill has used
      // the region for writing.
      pixel_region_init (&bufPR, buf_tiles, 0, 0, x2 - x1, y2 - y1, FALSE);
      // Opacity is scaled from 0..1 to 0..255 and cut to a whole number, so 0.5 gives 127.
      vesk_image_apply_image (image, drawable, &bufPR, TRUE,
                              int (255 * vesk_context_get_opacity (context)),
                              vesk_context_get_paint_mode (context), nullptr, x1, y1);
      tile_manager_destroy (buf_tiles);

      drawable_update (drawable, x1, y1, x2 - x1, y2 - y1);
      vdisplays_flush ();
    }
  vesk_remove_busy_cursors ();
}
