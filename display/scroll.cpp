// Scrolling a display: the still-visible part of the canvas is copied and
// only the uncovered strips are queued for painting.

#include "display/scroll.h"

#include "display/active_tool.h"
#include "display/disp_callbacks.h"
#include "display/nav_window.h"
#include "display/scale.h"
#include "display/vdisplay.h"
#include "widgets/cursorutil.h"

#include <cstdlib>

// Pointer position plus scroll offsets at the middle-button press.
static int startx = 0, starty = 0;

gboolean
vdisplay_scroll (VDisplay *display, int dx, int dy)
{
  const int old_x = display->offset_x;
  const int old_y = display->offset_y;
  display->offset_x += dx;
  display->offset_y += dy;
  vdisplay_clamp_offsets (display);
  dx = display->offset_x - old_x;
  dy = display->offset_y - old_y;
  if (dx == 0 && dy == 0)
    return FALSE;

  vdisplay_setup_scrollbars (display);

  const int new_x = display->offset_x;
  const int new_y = display->offset_y;
  display->offset_x = old_x;
  display->offset_y = old_y;
  active_tool_control (PAUSE, display);
  display->offset_x = new_x;
  display->offset_y = new_y;

  const int w = display->canvas_width - std::abs (dx);
  const int h = display->canvas_height - std::abs (dy);
  GdkWindow *win = display->canvas ? display->canvas->window : nullptr;
  const gboolean copied = win && display->scroll_gc && w > 0 && h > 0;
  if (copied)
    gdk_draw_drawable (win, display->scroll_gc, win, MAX (dx, 0), MAX (dy, 0), MAX (-dx, 0),
                       MAX (-dy, 0), w, h);
  active_tool_control (RESUME, display);

  if (dx)
    vdisplay_expose_area (display, dx < 0 ? 0 : display->canvas_width - dx, 0, std::abs (dx),
                          display->canvas_height);
  if (dy)
    vdisplay_expose_area (display, 0, dy < 0 ? 0 : display->canvas_height - dy,
                          display->canvas_width, std::abs (dy));
  vdisplays_flush ();

  if (display->nav_window)
    nav_window_update_window_marker (display->nav_window);

  // Areas the copy could not fill (covered by other windows) come back as
  // graphics exposes; paint them before the next step scrolls again.  The
  // server answers every copy with at least one of them or a no-expose, so
  // the wait ends; without a copy there is nothing to wait for.
  if (copied)
    {
      GdkEvent *event;
      while ((event = gdk_event_get_graphics_expose (win)) != nullptr)
        {
          gtk_widget_send_expose (display->canvas, event);
          const int count = event->expose.count;
          gdk_event_free (event);
          if (count == 0)
            break;
        }
    }
  return TRUE;
}

gint
vdisplay_hscrollbar_update (GtkAdjustment *adjustment, gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  vdisplay_scroll (display, int (adjustment->value - display->offset_x), 0);
  return FALSE;
}

gint
vdisplay_vscrollbar_update (GtkAdjustment *adjustment, gpointer data)
{
  auto *display = static_cast<VDisplay *> (data);
  vdisplay_scroll (display, 0, int (adjustment->value - display->offset_y));
  return FALSE;
}

void
vdisplay_start_grab_and_scroll (VDisplay *display, GdkEventButton *event)
{
  startx = int (event->x + display->offset_x);
  starty = int (event->y + display->offset_y);
  if (display->canvas && display->canvas->window)
    change_win_cursor (display->canvas->window, GDK_FLEUR);
}

void
vdisplay_grab_and_scroll (VDisplay *display, GdkEventMotion *event)
{
  if (!display->canvas || event->window != display->canvas->window)
    return;
  vdisplay_scroll (display, int (startx - event->x - display->offset_x),
                   int (starty - event->y - display->offset_y));
}

void
vdisplay_end_grab_and_scroll (VDisplay *display, GdkEventButton *)
{
  if (display->canvas && display->canvas->window)
    change_win_cursor (display->canvas->window, GdkCursorType (display->current_cursor));
}

void
vdisplay_scroll_to_pointer (VDisplay *display, GdkEventMotion *event)
{
  int dx = 0, dy = 0;
  if (event->x < 0)
    dx = int (event->x);
  else if (event->x > display->canvas_width)
    dx = int (event->x - display->canvas_width);
  if (event->y < 0)
    dy = int (event->y);
  else if (event->y > display->canvas_height)
    dy = int (event->y - display->canvas_height);

  if (!vdisplay_scroll (display, dx, dy) || !display->canvas || !display->canvas->window)
    return;
  // While the pointer rests outside the canvas the same motion comes back,
  // so scrolling goes on without further motion.
  double x = 0, y = 0;
  GdkDevice *device = event->device ? event->device : gdk_device_get_core_pointer ();
  gdouble axes[8] = {};
  GdkModifierType mask;
  gdk_device_get_state (device, display->canvas->window, axes, &mask);
  gdk_device_get_axis (device, axes, GDK_AXIS_X, &x);
  gdk_device_get_axis (device, axes, GDK_AXIS_Y, &y);
  if (x == event->x && y == event->y)
    gdk_event_put (reinterpret_cast<GdkEvent *> (event));
}
