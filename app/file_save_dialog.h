#pragma once

// The "Save Image" file selection window of the File/Save as command, which
// the application keeps once made, and the question asked before a file is
// overwritten.

#include <gtk/gtk.h>

struct VeskImage;

// The window, or none before its first use.
GtkWidget *file_save_dialog_window ();
// The image the dialog saves: the active display's when the dialog was
// opened, none once it was saved over an existing file or destroyed.
VeskImage *file_save_dialog_image ();

// File/Save as: shows the dialog, made on first use with its <Save>
// file-type menu, for the image of the active display; without one
// nothing is shown.
void file_save_dialog (GtkWidget *widget, gpointer data);

// OK of the dialog (data: the dialog).  A folder is entered; an existing
// file is saved over only after the question; a new name is saved with the
// handler chosen in the file-type menu (or by its extension).  Failures
// are reported as "Save failed: " and the typed name.
void file_save_ok_callback (GtkWidget *widget, gpointer data);

// The question "%s exists, overwrite?" about filename (copies of both names
// are kept).  "Yes" saves the image with the handler chosen in the menu,
// "No" and closing the question go back to the save dialog.
void file_overwrite_query (const char *filename, const char *raw_filename);
void file_overwrite_yes_callback (GtkWidget *widget, gpointer data);
void file_overwrite_no_callback (GtkWidget *widget, gpointer data);
gboolean file_overwrite_delete_callback (GtkWidget *widget, GdkEvent *event, gpointer data);
