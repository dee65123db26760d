#pragma once

// The "Load Image" file selection window of the File/Open command, which
// the application keeps once made.

#include <gtk/gtk.h>

// The window, or none before its first use.
GtkWidget *file_open_dialog_window ();
