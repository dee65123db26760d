// Display operations: named pixels, resolution, new views, closing, and
// the cursors of the canvases.

#include "display/vdisplay_ops.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/image_render.h"
#include "display/menu_hooks.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "widgets/button_row.h"
#include "widgets/cursorutil.h"
#include "widgets/dialog_handler.h"

// Creates and closes views of an image, reports screen resolution and switches canvas cursors.
// Closing the last view of a changed image goes through a single warning dialog, held here while
// open, whose buttons find the display again by its ID. Each display remembers a tool cursor and
// an override cursor; the override hides the tool cursor until it is removed. The busy cursor is
// such an override put on the displays in display_list, and an idle callback can take it off
// again.
static GtkWidget *close_dialog = nullptr;
// Source ID of the queued callback that ends the busy state, or 0 when none is queued.
static guint busy_idle = 0;

// ---------------------------------------------------------------------------
// Named pixels.

gulong vdisplay_white (VDisplay *)
{
  return g_white_pixel;
}

gulong vdisplay_gray (VDisplay *)
{
  return g_gray_pixel;
}

gulong vdisplay_black (VDisplay *)
{
  return g_black_pixel;
}

gulong vdisplay_yellow (VDisplay *)
{
  return g_yellow_pixel;
}

// ---------------------------------------------------------------------------
// Resolution.

double vdisplay_resolution_of (int pixels, int millimetres)
{
  // A screen that reports no size would divide by zero.
  if (millimetres <= 0 || pixels <= 0)
    return 72.0;
  // 25.4 millimetres make an inch: 1920 pixels across 508 mm give 96 per inch. Starting with the
  // double keeps the fraction that integer division would drop.
  return 25.4 * pixels / millimetres;
}

gboolean vdisplay_xserver_resolution (double *xres, double *yres)
{
  GdkScreen *screen = gdk_screen_get_default ();
  if (!screen)
    return FALSE;
  const int width_mm = gdk_screen_get_width_mm (screen);
  const int height_mm = gdk_screen_get_height_mm (screen);
  // On FALSE neither output has been written, so the caller must supply its own values.
  if (width_mm <= 0 || height_mm <= 0)
    return FALSE;
  *xres = vdisplay_resolution_of (gdk_screen_get_width (screen), width_mm);
  *yres = vdisplay_resolution_of (gdk_screen_get_height (screen), height_mm);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Views.

VDisplay *vdisplay_new_view (VDisplay *display)
{
  vesk_return_val_if_fail (display != nullptr, nullptr);
  if (!display->image)
    return nullptr;
  VDisplay *view = vdisplay_new (display->image, unsigned (display->scale));
  if (!view)
    return nullptr;
  // The window may have been fitted to a smaller zoom while it was built.
  view->scale = display->scale;
  // Copying the offsets along with the scale makes the new view open on the same part of the
  // image.
  view->offset_x = display->offset_x;
  view->offset_y = display->offset_y;
  return view;
}

void vdisplay_close_window (VDisplay *display, gboolean kill_it)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  VeskImage *image = display->image;
  // The user is asked only when this is the last view of a changed image and the setting is on;
  // while other views remain, closing one loses nothing.
  if (!kill_it && image->display_count == 1 && image->dirty != 0 && confirm_on_close)
    {
      char *name = g_path_get_basename (vesk_image_filename (image));
      vdisplay_close_warning_dialog (name, display);
      g_free (name);
      return;
    }
  if (display->shell)
    gtk_widget_destroy (display->shell);
}

static void close_dialog_done (GtkWidget *dialog)
{
  // Undoes the disabling done when the dialog was opened. Destroying the dialog then clears
  // close_dialog through its destroy handler.
  vdisplay_menu_set_sensitive ("/File/Close", TRUE);
  gtk_widget_destroy (dialog);
}

static void close_dialog_close (GtkWidget *, gpointer data)
{
  GtkWidget *dialog = GTK_WIDGET (data);
  // By ID: the display may have closed while the dialog was open.
  const int ID = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (dialog), "display-ID"));
  VDisplay *display = vdisplay_get_by_ID (ID);
  // The dialog goes only after the ID has been read, since the ID is stored on the dialog itself.
  close_dialog_done (dialog);
  if (display && display->shell)
    gtk_widget_destroy (display->shell);
}

static void close_dialog_cancel (GtkWidget *, gpointer data)
{
  close_dialog_done (GTK_WIDGET (data));
}

static gboolean close_dialog_delete (GtkWidget *widget, GdkEvent *, gpointer data)
{
  close_dialog_cancel (widget, data);
  // TRUE stops GTK's default handling, which would destroy the window that the cancel step has
  // just destroyed.
  return TRUE;
}

static void close_dialog_destroyed (GtkWidget *, gpointer)
{
  close_dialog = nullptr;
}

void vdisplay_close_warning_dialog (const char *name, VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  // One dialog serves the whole program; a call while it is open only raises it, and the new name
  // and display are not used.
  if (close_dialog)
    {
      gtk_window_present (GTK_WINDOW (close_dialog));
      return;
    }
  vdisplay_menu_set_sensitive ("/File/Close", FALSE);

  GtkWidget *dialog = gtk_dialog_new ();
  close_dialog = dialog;
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "really_close", "Vesk");
  // GTK needs UTF-8, but file names may be in any encoding. A valid or null name is copied, others
  // are converted for display; both ways allocate, so title is freed once the label text is made.
  char *title = g_utf8_validate (name ? name : "", -1, nullptr) ? g_strdup (name ? name : "")
                                                                 : g_filename_display_name (name);
  gtk_window_set_title (GTK_WINDOW (dialog), title);
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);
  g_object_set_data (G_OBJECT (dialog), "display-ID", GINT_TO_POINTER (display->ID));
  g_object_set_data (G_OBJECT (dialog), "display", display);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (close_dialog_delete), dialog);
  g_signal_connect (dialog, "destroy", G_CALLBACK (close_dialog_destroyed), nullptr);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 6);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))), vbox, TRUE,
                      TRUE, 0);
  char *text = g_strdup_printf (_("Changes were made to %s.\nClose anyway?"), title);
  GtkWidget *label = gtk_label_new (text);
  g_free (text);
  g_free (title);
  gtk_box_pack_start (GTK_BOX (vbox), label, TRUE, FALSE, 0);

  ButtonRowItem rows[] = {
    { N_("Close"), close_dialog_close, dialog, nullptr },
    { N_("Cancel"), close_dialog_cancel, dialog, nullptr },
  };
  make_button_row (dialog, rows, 2, 1);
  gtk_widget_show_all (dialog);
}

// Null while no warning is open.
GtkWidget *vdisplay_close_dialog ()
{
  return close_dialog;
}

// ---------------------------------------------------------------------------
// Cursors.

void vdisplay_install_tool_cursor (VDisplay *display, int cursor_type)
{
  vesk_return_if_fail (display != nullptr);
  if (display->current_cursor == cursor_type)
    return;
  // Recorded even under an override, so that vdisplay_remove_override_cursor can bring up the
  // latest tool cursor.
  display->current_cursor = cursor_type;
  if (!display->using_override_cursor)
    change_win_cursor (vdisplay_canvas_window (display), cursor_type);
}

void vdisplay_remove_tool_cursor (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  unset_win_cursor (vdisplay_canvas_window (display));
}

void vdisplay_install_override_cursor (VDisplay *display, int cursor_type)
{
  vesk_return_if_fail (display != nullptr);
  if (display->using_override_cursor && display->override_cursor == cursor_type)
    return;
  display->override_cursor = cursor_type;
  display->using_override_cursor = TRUE;
  change_win_cursor (vdisplay_canvas_window (display), cursor_type);
}

void vdisplay_remove_override_cursor (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  if (!display->using_override_cursor)
    return;
  display->using_override_cursor = FALSE;
  // Returns to the tool cursor as it is now, which may have changed while the override was on.
  change_win_cursor (vdisplay_canvas_window (display), display->current_cursor);
}

void vesk_add_busy_cursors ()
{
  for (GSList *l = display_list; l; l = l->next)
    vdisplay_install_override_cursor (static_cast<VDisplay *> (l->data), GDK_WATCH);
  dialog_registry_set_busy ();
  // Sends the cursor change to the display at once; the work that follows may keep the main loop
  // from doing so.
  if (GdkDisplay *display = gdk_display_get_default ())
    gdk_display_flush (display);
}

gboolean vesk_remove_busy_cursors ()
{
  for (GSList *l = display_list; l; l = l->next)
    vdisplay_remove_override_cursor (static_cast<VDisplay *> (l->data));
  dialog_registry_unset_busy ();
  busy_idle = 0;
  // As the result of an idle callback, FALSE removes the source after one run; busy_idle is 0 by
  // then, so a new one can be queued.
  return FALSE;
}

static gboolean remove_busy_when_idle (gpointer)
{
  return vesk_remove_busy_cursors ();
}

void vesk_add_busy_cursors_until_idle ()
{
  // A callback is already queued, so the cursors are set and will be removed; repeated calls share
  // it.
  if (busy_idle)
    return;
  vesk_add_busy_cursors ();
  // High priority runs the callback ahead of default-priority events once control is back in the
  // main loop, so the busy cursor does not linger.
  busy_idle = g_idle_add_full (G_PRIORITY_HIGH, remove_busy_when_idle, nullptr, nullptr);
}
