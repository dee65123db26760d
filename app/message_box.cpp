// Message windows.

#include "app/message_box.h"

#include "app/app_procs.h"
#include "platform/intl.h"

#include <cstdio>

namespace {

// One open window; the window owns it.
struct MessageBox
{
  GtkWidget *window;
  MessageBoxCallback callback;
  // Handed to the callback as given; nothing here frees it.
  gpointer data;
};

// Runs only when the window dies by another route than message_box_close. The user callback is not
// called then; only the record is freed.
void message_box_destroyed (GtkWidget *, gpointer data)
{
  g_free (data);
}

void message_box_close (GtkWidget *widget, MessageBox *box)
{
  // The record goes with the window, and a second close (a click queued
  // behind the first) finds the handlers gone.
  MessageBoxCallback callback = box->callback;
  gpointer data = box->data;
  GtkWidget *window = box->window;
  // Matching on box drops both the "delete_event" and the "destroy" handler of the window. Were
  // "destroy" still connected, gtk_widget_destroy below would free box through
  // message_box_destroyed, and the g_free at the end would free it again.
  g_signal_handlers_disconnect_matched (window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        box);
  if (callback)
    callback (widget, data);
  // Comes after the callback, so the widget handed to it still exists when the callback starts.
  gtk_widget_destroy (window);
  g_free (box);
}

void message_box_ok_callback (GtkWidget *widget, gpointer data)
{
  message_box_close (widget, static_cast<MessageBox *> (data));
}

gboolean message_box_delete_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  message_box_close (widget, static_cast<MessageBox *> (data));
  // TRUE stops GTK's default answer to the close request, which is to destroy the window;
  // message_box_close has already done that.
  return TRUE;
}

} // namespace

GtkWidget *message_box (const char *message, MessageBoxCallback callback, gpointer data)
{
  if (!message)
    return nullptr;
  // gdk_display_get_default answers NULL until a display has been opened, so early start-up
  // messages take this path as well.
  if (run_without_interface || !gdk_display_get_default ())
    {
      std::fprintf (stderr, "%s: %s\n", program_name, message);
      return nullptr;
    }

  MessageBox *box = g_new0 (MessageBox, 1);
  box->callback = callback;
  box->data = data;

  GtkWidget *window = gtk_dialog_new ();
  box->window = window;
  gtk_window_set_wmclass (GTK_WINDOW (window), "vesk_message", "Vesk");
  gtk_window_set_title (GTK_WINDOW (window), _("VESK Message"));
  gtk_window_set_position (GTK_WINDOW (window), GTK_WIN_POS_MOUSE);
  GtkWidget *action_area = gtk_dialog_get_action_area (GTK_DIALOG (window));
  gtk_container_set_border_width (GTK_CONTAINER (action_area), 2);
  g_signal_connect (window, "delete_event", G_CALLBACK (message_box_delete_callback), box);
  // Destroyed from elsewhere (the quit of the toolkit), the record is
  // freed with it; message_box_close disconnects this first.
  g_signal_connect (window, "destroy", G_CALLBACK (message_box_destroyed), box);

  GtkWidget *button = gtk_button_new_with_label (_("OK"));
  gtk_widget_set_can_default (button, TRUE);
  g_signal_connect (button, "clicked", G_CALLBACK (message_box_ok_callback), box);
  gtk_box_pack_start (GTK_BOX (action_area), button, TRUE, TRUE, 0);
  // Needs both earlier steps: the button must be allowed to be a default, and it must already sit
  // inside the window whose default it becomes.
  gtk_widget_grab_default (button);
  gtk_widget_show (button);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 6);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (window))), vbox, TRUE,
                      TRUE, 0);
  gtk_widget_show (vbox);

  // gtk_label_new takes plain text, so "<" or "&" in a message appears as typed.
  GtkWidget *label = gtk_label_new (message);
  gtk_label_set_justify (GTK_LABEL (label), GTK_JUSTIFY_LEFT);
  gtk_misc_set_alignment (GTK_MISC (label), 0.0f, 0.5f);
  gtk_box_pack_start (GTK_BOX (vbox), label, TRUE, FALSE, 0);
  gtk_widget_show (label);

  gtk_widget_show (window);
  return window;
}
