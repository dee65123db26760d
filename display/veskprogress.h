#pragma once

// Progress reports of long operations: a message and bar in the status area
// of an image window, or, for an important report that no window can show,
// a dialog of its own.  The record hides which of the two is used.

#include <gtk/gtk.h>

struct VDisplay;

// Called when the user presses Cancel (or closes the dialog).
using ProgressCancelCallback = void (*) (GtkWidget *widget, gpointer data);

// One report, owned by the caller from start to end.
struct Progress
{
  int display_ID;            // the display whose status area is used, 0 for the dialog
  GtkWidget *dialog;         // dialog form: the window, its label, bar and button
  GtkWidget *label;
  GtkWidget *progressbar;
  GtkWidget *cancel_button;
  ProgressCancelCallback cancel_callback;
  gpointer cancel_data;
};

// A report on the display's status area when it is shown; otherwise in a
// dialog when important, else none.
Progress *progress_start (VDisplay *display, const char *message, gboolean important,
                          ProgressCancelCallback cancel_callback, gpointer cancel_data);
// New message (or "Please wait..."), bar back to 0, cancel callback replaced.
Progress *progress_restart (Progress *p, const char *message,
                            ProgressCancelCallback cancel_callback, gpointer cancel_data);
// Sets the bar; a fraction outside 0..1 is ignored.
void progress_update (Progress *progress, float fraction);
// Advances the bar by 0.01, starting again at 0 after passing 1.
void progress_step (Progress *progress);
// progress_update with (current - minimum) / (maximum - minimum), then runs
// the pending toolkit events.  Fits the progress callbacks of region loops,
// with the record as their data.
void progress_update_and_flush (int minimum, int maximum, int current, gpointer data);
// Removes the report and frees the record.
void progress_end (Progress *p);
// Replaces the cancel callback; the button is sensitive exactly while one
// is set.
void progress_set_cancel (Progress *p, ProgressCancelCallback cancel_callback,
                          gpointer cancel_data);
