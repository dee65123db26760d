// Drags between widgets of the test programme.

#include "drag_support.h"

#include "widget_test_support.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

namespace widget_test {

namespace {

void
middle_on_root (GtkWidget *widget, gint *x, gint *y)
{
  gdk_window_get_origin (widget->window, x, y);
  if (!gtk_widget_get_has_window (widget))
    {
      *x += widget->allocation.x;
      *y += widget->allocation.y;
    }
  *x += widget->allocation.width / 2;
  *y += widget->allocation.height / 2;
}

GdkEvent *
pointer_event (GdkEventType type, GdkWindow *window, gint x_root, gint y_root, guint32 time)
{
  GdkEvent *event = gdk_event_new (type);
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin (window, &origin_x, &origin_y);
  if (type == GDK_MOTION_NOTIFY)
    {
      event->motion.window = GDK_WINDOW (g_object_ref (window));
      event->motion.send_event = TRUE;
      event->motion.time = time;
      event->motion.x = x_root - origin_x;
      event->motion.y = y_root - origin_y;
      event->motion.x_root = x_root;
      event->motion.y_root = y_root;
      event->motion.state = GDK_BUTTON1_MASK;
      event->motion.device = gdk_device_get_core_pointer ();
    }
  else
    {
      event->button.window = GDK_WINDOW (g_object_ref (window));
      event->button.send_event = TRUE;
      event->button.time = time;
      event->button.x = x_root - origin_x;
      event->button.y = y_root - origin_y;
      event->button.x_root = x_root;
      event->button.y_root = y_root;
      event->button.button = 1;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
      event->button.device = gdk_device_get_core_pointer ();
    }
  return event;
}

void
note_end (GtkWidget *, GdkDragContext *, gpointer data)
{
  *static_cast<bool *> (data) = true;
}

} // namespace

DragResult
drag_between (GtkWidget *source, GtkWidget *target, const GtkTargetEntry *targets,
              gint n_targets, GdkDragAction actions,
              void (*during_drag) (GdkDragContext *context, gpointer data), gpointer data)
{
  DragResult result;
  PointerGrabLock lock;

  // The drag finds its target by what the screen shows under the pointer.
  // Windows of other tests open at the pointer (in the middle of the
  // screen) or in the top-left corner, and those of other drags come here
  // only while their drag holds the lock: for the drag the toplevel goes to
  // the bottom-right corner, on top.
  GtkWindow *toplevel = GTK_WINDOW (gtk_widget_get_toplevel (source));
  gint home_x = 0, home_y = 0;
  gtk_window_get_position (toplevel, &home_x, &home_y);
  gtk_window_move (toplevel, 1120, 920);
  gdk_window_raise (GTK_WIDGET (toplevel)->window);
  gdk_display_sync (gdk_display_get_default ());
  wait_for ([&] {
    gint x = 0, y = 0;
    gdk_window_get_origin (GTK_WIDGET (toplevel)->window, &x, &y);
    return x == 1120 && y == 920;
  });
  process_events ();

  // The drag looks at every toplevel of the screen; one of another test
  // programme may be gone by the time it asks about it, an error the
  // toolkit's drag code does not catch everywhere.
  gdk_error_trap_push ();

  gint source_x, source_y, target_x, target_y;
  middle_on_root (source, &source_x, &source_y);
  middle_on_root (target, &target_x, &target_y);
  // Every event carries the server's time when it is sent: the toolkit
  // ungrabs with the release's time, and the server ignores an ungrab from
  // its future.
  GdkWindow *clock = gtk_widget_get_toplevel (source)->window;

  bool ended = false;
  const gulong end_handler = g_signal_connect (source, "drag_end", G_CALLBACK (note_end), &ended);

  GtkTargetList *list = gtk_target_list_new (targets, guint (n_targets));
  GdkEvent *press = pointer_event (GDK_BUTTON_PRESS, source->window, source_x, source_y,
                                   gdk_x11_get_server_time (clock));
  GdkDragContext *context = gtk_drag_begin (source, list, actions, 1, press);
  gdk_event_free (press);
  gtk_target_list_unref (list);
  if (context)
    {
      result.started = true;
      g_object_ref (context);
      if (during_drag)
        during_drag (context, data);

      // The drag's grab widget takes every pointer event until the release.
      GtkWidget *grab = gtk_grab_get_current ();
      GdkWindow *grab_window = grab ? grab->window : nullptr;
      GdkWindow *target_toplevel = gtk_widget_get_toplevel (target)->window;
      for (int step = 0; grab_window && step < 5 && !result.over_target; step++)
        {
          // Moving a little each time, so the drag sees a change.
          GdkEvent *motion = pointer_event (GDK_MOTION_NOTIFY, grab_window, target_x + step % 2,
                                            target_y, gdk_x11_get_server_time (clock));
          gdk_event_put (motion);
          gdk_event_free (motion);
          result.over_target = wait_for ([&] {
            return gdk_drag_context_get_dest_window (context) == target_toplevel
                   && gdk_drag_context_get_selected_action (context) != 0;
          });
        }
      if (grab_window)
        {
          GdkEvent *release
            = pointer_event (GDK_BUTTON_RELEASE, grab_window, target_x, target_y,
                             gdk_x11_get_server_time (clock));
          gdk_event_put (release);
          gdk_event_free (release);
        }
      result.ended = wait_for ([&] { return ended; });
      if (!result.ended && grab)
        {
          // Escape cancels a drag that went wrong, so that its grabs do not
          // stay with the server that the other test programmes share.
          GdkEvent *escape = gdk_event_new (GDK_KEY_PRESS);
          escape->key.window = GDK_WINDOW (g_object_ref (grab_window));
          escape->key.send_event = TRUE;
          escape->key.time = gdk_x11_get_server_time (clock);
          escape->key.keyval = GDK_KEY_Escape;
          gtk_widget_event (grab, escape);
          gdk_event_free (escape);
          wait_for ([&] { return ended; });
        }
      g_object_unref (context);
    }

  g_signal_handler_disconnect (source, end_handler);
  process_events ();
  gdk_error_trap_pop ();
  gtk_window_move (toplevel, home_x, home_y);
  // Whatever the toolkit believes, nothing of this programme keeps a grab.
  GdkDisplay *display = gdk_display_get_default ();
  gdk_display_pointer_ungrab (display, GDK_CURRENT_TIME);
  gdk_display_keyboard_ungrab (display, GDK_CURRENT_TIME);
  gdk_display_sync (display);
  return result;
}

} // namespace widget_test
