#pragma once

// What the "Load Image" and "Save Image" file selection windows share:
// how they are made, shown and hidden, and how they report a failure.

#include <gtk/gtk.h>

// A new file selection window titled title with the window-manager class
// wmclass_name / "Vesk", placed at the mouse.  Cancel and closing the
// window hide it; OK calls ok_callback (button, window).  It is destroyed
// when the main loop quits.
GtkWidget *file_dialog_new (const char *title, const char *wmclass_name,
                            GCallback ok_callback);

// Makes a dialog made before sensitive again; unless it is up already, it
// goes back to the working folder under title.  TRUE when it was up.
gboolean file_dialog_reopen (GtkWidget *dialog, const char *title);

// Fills frame with the "Determine file type:" row, whose option menu is
// the menu that get_menu gives; answers the row.
GtkWidget *file_dialog_add_type_menu (GtkWidget *frame,
                                      void (*get_menu) (GtkWidget **menu,
                                                        GtkAccelGroup **accel_group));

// Shows the dialog; while one is up, the menu entries that open the file
// dialogs are insensitive.
void file_dialog_show (GtkWidget *dialog);
// Hides it and makes "/File/Open" sensitive again, and the save entries
// when there is an active display.  TRUE: closed by the window manager, the
// window is hidden, not destroyed.
gboolean file_dialog_hide (GtkWidget *dialog);

// A message box's close callback: makes data, the dialog, sensitive.
void file_widget_set_sensitive_cb (GtkWidget *widget, gpointer data);

// Reports a failure of an insensitive dialog.  When messages go to message
// boxes, a box shows the text and makes the dialog sensitive when it is
// closed; otherwise the text is logged as a message and the dialog is made
// sensitive at once.
void file_dialog_report (GtkWidget *dialog, const char *text);

// Moves the dialog into the folder (a "/" is appended when missing).
void file_dialog_enter_folder (GtkWidget *dialog, const char *folder);
