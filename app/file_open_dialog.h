#pragma once

// The "Load Image" file selection window of the File/Open command, which
// the application keeps once made.

#include <gtk/gtk.h>

// The window, or none before its first use.
GtkWidget *file_open_dialog_window ();

// File/Open: shows the dialog, made on first use with its option area
// (the <Load> file-type menu and the preview of the selected file).
void file_open_dialog (GtkWidget *widget, gpointer data);

// OK of the dialog (data: the dialog).  Opens the file named in it (a
// folder is entered instead; a name that is no file is handed to the
// handlers as typed), then every other file selected in its list.  A file
// that does not open is reported as "Open failed: " and its name.
void file_open_ok_callback (GtkWidget *widget, gpointer data);
