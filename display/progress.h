#pragma once

// Progress reports of long operations: a bar in the status line of an image
// window, or a dialog of its own for an important one.  Until image windows
// exist there is nowhere to show a bar: every start answers none and the
// other calls accept none.

#include <gtk/gtk.h>

struct VDisplay;
struct ProgressRecord;

// Called when the user presses the progress's Cancel button.
using ProgressCancelCallback = void (*) (GtkWidget *widget, gpointer data);

// A progress shown on the display's status bar when there is a display,
// else in a dialog when important, else none.
ProgressRecord *progress_start (VDisplay *gdisp, const char *message, gboolean important,
                                ProgressCancelCallback cancel_callback, gpointer cancel_data);
// Shows the new message, sets the bar back to 0 and answers the record.
ProgressRecord *progress_restart (ProgressRecord *progress, const char *message,
                                  ProgressCancelCallback cancel_callback, gpointer cancel_data);
// Sets the bar; a fraction outside 0..1 is ignored.
void progress_update (ProgressRecord *progress, double fraction);
// Removes the message or the dialog and frees the record.
void progress_end (ProgressRecord *progress);
