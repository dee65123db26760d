// Display queues and busy cursors.  No image window exists yet, so there is
// no display to queue on, expose or resize; the busy cursors still reach
// the registered dialogs.

#include "display/vdisplay.h"

#include "widgets/dialog_handler.h"

VDisplay *vdisplay_active ()
{
  return nullptr;
}

VDisplay *vdisplay_get_by_ID (int)
{
  return nullptr;
}

gboolean vdisplay_active_ids (gint *, gint *, gint *)
{
  return FALSE;
}

void vdisplays_update_area (VeskImage *, int, int, int, int)
{
}

void vdisplays_update_full (VeskImage *)
{
}

void vdisplay_expose_area (VDisplay *, int, int, int, int)
{
}

void vdisplays_expose_guide (VeskImage *, Guide *)
{
}

void vdisplays_flush ()
{
}

void vdisplays_finish_draw ()
{
}

void vdisplays_update_title (VeskImage *)
{
}

void vdisplays_resize_cursor_label (VeskImage *)
{
}

void vdisplays_shrink_wrap (VeskImage *)
{
}

void vdisplay_set_menu_sensitivity (VDisplay *)
{
}

void vdisplays_selection_visibility (VeskImage *, SelectionControl)
{
}

static guint busy_idle = 0;

void vesk_add_busy_cursors ()
{
  dialog_registry_set_busy ();
  if (GdkDisplay *display = gdk_display_get_default ())
    gdk_display_flush (display);
}

void vesk_remove_busy_cursors ()
{
  dialog_registry_unset_busy ();
}

static gboolean remove_busy_when_idle (gpointer)
{
  busy_idle = 0;
  vesk_remove_busy_cursors ();
  return FALSE;
}

void vesk_add_busy_cursors_until_idle ()
{
  if (busy_idle)
    return;
  vesk_add_busy_cursors ();
  busy_idle = g_idle_add_full (-100, remove_busy_when_idle, nullptr, nullptr);
}
