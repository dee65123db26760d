// Progress reports in an image window's status area or in a dialog.

#include "display/veskprogress.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "platform/intl.h"

// A report lives in one of two places, and display_ID tells which: nonzero means the status area
// of a window, 0 means a dialog whose widgets the record holds. progress_start chooses the place
// once, and the later calls find the bar and the button through the lookup helpers, skipping
// widgets that are gone. The widgets of a display are shared by the reports on it, so the display
// carries a count that progress_start raises and progress_end lowers. A record that progress_start
// returned must be given to progress_end once, which frees it.
static const char *const progress_context = "progress";

// The display is looked up by ID every time: it may close while events run
// inside progress_update_and_flush.
static VDisplay *progress_display (Progress *p)
{
  return p->display_ID ? vdisplay_get_by_ID (p->display_ID) : nullptr;
}

static GtkWidget *progress_bar_of (Progress *p)
{
  // Once the dialog is destroyed this is null while display_ID is still 0, so the lookup below
  // gives null and bar updates do nothing.
  if (p->dialog)
    return p->progressbar;
  VDisplay *display = progress_display (p);
  return display ? display->progressbar : nullptr;
}

static GtkWidget *cancel_button_of (Progress *p)
{
  // Chosen by ID, not by dialog: after the dialog is destroyed the record's own button is null,
  // which progress_set_cancel accepts.
  if (!p->display_ID)
    return p->cancel_button;
  VDisplay *display = progress_display (p);
  return display ? display->cancel_button : nullptr;
}

static void set_fraction (Progress *p, double fraction)
{
  if (GtkWidget *bar = progress_bar_of (p))
    gtk_progress_bar_set_fraction (GTK_PROGRESS_BAR (bar), fraction);
}

static double get_fraction (Progress *p)
{
  GtkWidget *bar = progress_bar_of (p);
  // With no bar progress_step counts from 0, and set_fraction then drops the result.
  return bar ? gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (bar)) : 0.0;
}

// Messages may come from plug-ins: shown as text, never as a format, and
// made valid UTF-8.
static char *shown_text (const char *message)
{
  // Each branch returns a newly allocated string, so the callers free the result in every case.
  if (!message)
    return g_strdup (_("Please wait..."));
  if (g_utf8_validate (message, -1, nullptr))
    return g_strdup (message);
  return g_utf8_make_valid (message, -1);
}

static void push_message (VDisplay *display, const char *message)
{
  if (!display->statusbar)
    return;
  char *text = shown_text (message);
  vdisplay_status_push (display, vdisplay_status_context (display, progress_context), text);
  g_free (text);
}

static void pop_message (VDisplay *display)
{
  vdisplay_status_pop (display, vdisplay_status_context (display, progress_context));
}

// The dialog went (closed by the window manager or destroyed): the record
// forgets its widgets, so a later end does not touch them.
static void progress_dialog_destroyed (GtkWidget *, gpointer data)
{
  Progress *p = static_cast<Progress *> (data);
  p->dialog = p->label = p->progressbar = p->cancel_button = nullptr;
}

Progress *progress_start (VDisplay *display, const char *message, gboolean important,
                          ProgressCancelCallback cancel_callback, gpointer cancel_data)
{
  Progress *p = g_new0 (Progress, 1);

  if (display && display->status_area && gtk_widget_get_visible (display->status_area))
    {
      p->display_ID = display->ID;
      if (message)
        push_message (display, message);
      // A second report on the same display is warned about but still started; both then share one
      // bar and one button.
      if (display->progress_count != 0)
        g_warning ("%d progress bars already active for display %p\n", display->progress_count,
                   static_cast<void *> (display));
      display->progress_count++;
      progress_set_cancel (p, cancel_callback, cancel_data);
      return p;
    }

  // No status area and not important: the caller gets null and must test for it, since the other
  // functions here need a record.
  if (!important)
    {
      g_free (p);
      return nullptr;
    }

  GtkWidget *dialog = gtk_dialog_new ();
  p->dialog = dialog;
  gtk_window_set_wmclass (GTK_WINDOW (dialog), "plug_in_progress", "Vesk");
  gtk_window_set_title (GTK_WINDOW (dialog), _("Progress"));
  // Connected before any cancel callback, so the record forgets the
  // widgets before a callback may end the report.
  g_signal_connect (dialog, "destroy", G_CALLBACK (progress_dialog_destroyed), p);
  gtk_container_set_border_width (
      GTK_CONTAINER (gtk_dialog_get_action_area (GTK_DIALOG (dialog))), 2);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))), vbox, TRUE,
                      TRUE, 0);
  char *text = shown_text (message);
  p->label = gtk_label_new (text);
  g_free (text);
  gtk_misc_set_alignment (GTK_MISC (p->label), 0.0, 0.5);
  gtk_box_pack_start (GTK_BOX (vbox), p->label, FALSE, TRUE, 0);
  p->progressbar = gtk_progress_bar_new ();
  gtk_widget_set_size_request (p->progressbar, 150, 20);
  gtk_box_pack_start (GTK_BOX (vbox), p->progressbar, TRUE, TRUE, 0);

  p->cancel_button = gtk_button_new_with_label (_("Cancel"));
  gtk_widget_set_can_default (p->cancel_button, TRUE);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_action_area (GTK_DIALOG (dialog))),
                      p->cancel_button, TRUE, TRUE, 0);
  gtk_widget_grab_default (p->cancel_button);
  // Without a callback the button does nothing, so it starts insensitive.
  gtk_widget_set_sensitive (p->cancel_button, FALSE);
  gtk_widget_show_all (dialog);

  // The button must exist by now, because this call connects to it and makes it sensitive. With a
  // null callback it returns early and the button stays insensitive.
  progress_set_cancel (p, cancel_callback, cancel_data);
  return p;
}

Progress *progress_restart (Progress *p, const char *message,
                            ProgressCancelCallback cancel_callback, gpointer cancel_data)
{
  vesk_return_val_if_fail (p != NULL, nullptr);
  if (p->display_ID)
    {
      if (VDisplay *display = progress_display (p))
        {
          // The old message goes even when the new one is null, and nothing is pushed in its
          // place; the dialog form below shows "Please wait..." instead.
          pop_message (display);
          if (message)
            push_message (display, message);
        }
    }
  else if (p->label)
    {
      char *text = shown_text (message);
      gtk_label_set_text (GTK_LABEL (p->label), text);
      g_free (text);
    }
  set_fraction (p, 0.0);
  progress_set_cancel (p, cancel_callback, cancel_data);
  return p;
}

void progress_update (Progress *progress, float fraction)
{
  vesk_return_if_fail (progress != NULL);
  // Written as a negated range test so that NaN, for which both comparisons are false, is ignored
  // too.
  if (!(fraction >= 0.0f && fraction <= 1.0f))
    return;
  set_fraction (progress, fraction);
}

void progress_step (Progress *progress)
{
  vesk_return_if_fail (progress != NULL);
  // For example, a bar at 0.995 would reach 1.005, which is past the end, so it goes back to 0.
  double fraction = get_fraction (progress) + 0.01;
  if (fraction > 1.0)
    fraction = 0.0;
  set_fraction (progress, fraction);
}

void progress_update_and_flush (int minimum, int maximum, int current, gpointer data)
{
  Progress *p = static_cast<Progress *> (data);
  // An empty range would divide by zero, so the bar is left alone, though events still run. With
  // minimum 10, maximum 30 and current 15 the bar shows 0.25.
  if (maximum != minimum)
    progress_update (p, float (double (current - minimum) / double (maximum - minimum)));
  // A callback run here may destroy the dialog, close the display or end the report, so p must not
  // be read after this loop.
  while (gtk_events_pending ())
    gtk_main_iteration ();
}

void progress_end (Progress *p)
{
  vesk_return_if_fail (p != NULL);
  // This has to come first: destroying the dialog emits "destroy", which would otherwise call the
  // cancel callback, and a display's button outlives the report and would keep calling it.
  progress_set_cancel (p, nullptr, nullptr);
  if (!p->display_ID)
    {
      if (p->dialog)
        {
          GtkWidget *dialog = p->dialog;
          // The record is freed below, so no handler that writes to it may stay connected to the
          // dialog.
          g_signal_handlers_disconnect_by_func (dialog,
                                                reinterpret_cast<gpointer> (progress_dialog_destroyed),
                                                p);
          gtk_widget_destroy (dialog);
        }
    }
  else if (VDisplay *display = progress_display (p))
    {
      // Reached only if the display is still open; if it has closed, just the record is left to
      // free.
      pop_message (display);
      if (display->progressbar)
        gtk_progress_bar_set_fraction (GTK_PROGRESS_BAR (display->progressbar), 0.0);
      if (display->progress_count > 0)
        display->progress_count--;
    }
  g_free (p);
}

void progress_set_cancel (Progress *p, ProgressCancelCallback cancel_callback,
                          gpointer cancel_data)
{
  vesk_return_if_fail (p != NULL);
  // An unchanged pair keeps its handlers. This is also how progress_end passes through for a
  // report that never had a callback.
  if (cancel_callback == p->cancel_callback && cancel_data == p->cancel_data)
    return;

  GtkWidget *button = cancel_button_of (p);
  if (p->cancel_callback)
    {
      // Handlers are matched by both function and data, so on a shared button the handlers of a
      // report with other data stay connected.
      if (button)
        g_signal_handlers_disconnect_by_func (
            button, reinterpret_cast<gpointer> (p->cancel_callback), p->cancel_data);
      if (p->dialog)
        g_signal_handlers_disconnect_by_func (
            p->dialog, reinterpret_cast<gpointer> (p->cancel_callback), p->cancel_data);
    }
  if (cancel_callback)
    {
      if (button)
        g_signal_connect (button, "clicked", G_CALLBACK (cancel_callback), cancel_data);
      // Closing the dialog counts as cancelling. The callback then receives the dialog as its
      // widget, not the button.
      if (p->dialog)
        g_signal_connect (p->dialog, "destroy", G_CALLBACK (cancel_callback), cancel_data);
    }
  if (button)
    gtk_widget_set_sensitive (button, cancel_callback != nullptr);
  p->cancel_callback = cancel_callback;
  p->cancel_data = cancel_data;
}
