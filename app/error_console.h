#pragma once

// The error console window, which collects routed messages as text.  It
// is made on first use and afterwards only hidden and shown; while it is
// shown it is the message sink.

#include <gtk/gtk.h>

// Makes sure the console exists and is shown, raises it and appends the
// message and "\n"; NULL only opens or raises it.  Making or showing the
// console makes it the message sink.  Without an interface the message
// goes to standard error.
void error_console_add (const char *message);
// At exit: records the console's geometry (the window goes with the
// toolkit).
void error_console_free ();

// The console's parts, for its own handlers and for tests.
// The text view, or none before the console is made.
GtkWidget *error_console_text ();
// Hides the console; messages go to message windows again.
void error_console_close ();
// Deletes all text.
void error_console_clear ();
// Asks for a file to write all text (or only the selection) to; without a
// selection the selection is refused with a message.  The file selection,
// or none.
GtkWidget *error_console_write_dialog (gboolean selection_only);
// Appends the text (or the selection, in text order) to the file, made
// with owner read and write only.  FALSE when it cannot be opened or not
// every byte was written; an empty text writes nothing and is TRUE.
gboolean error_console_write_file (const char *filename, gboolean selection_only);
// Scroll-wheel and popup handling of presses on the text.
gboolean error_console_button_press (GtkWidget *widget, GdkEventButton *event, gpointer data);
