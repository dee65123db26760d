#pragma once

// The file-type menus of the open and save dialogs, with one item per load
// or save handler (procedures/file_handlers.h keeps the handler lists), the
// handler the user picked in them, and opening and saving through the
// handlers.

#include "app/file_open_image.h"
#include "procedures/file_handlers.h"

#include <gtk/gtk.h>

struct PlugInProcDef;
struct VeskImage;

// The handler chosen in the <Load> or <Save> menu, or none ("Automatic",
// "By extension").
extern PlugInProcDef *load_file_proc;
extern PlugInProcDef *save_file_proc;

// Start-up hooks: before the native file registers its handlers, and after
// plug-ins and modules have registered theirs (the lists are put in
// registration order and each handler gets its <Load> or <Save> item).
void file_ops_pre_init ();
void file_ops_post_init ();

// The file name with its extension replaced by (or given) the extension,
// as a new string; none when the name stays as it is: empty, or a base
// name whose last "." is its first character.  Only the base name is
// searched for the ".".
char *file_name_set_extension (const char *text, const char *extension);
// Applies the handler's first extension to the file-name field of a file
// selection window.
void file_dialog_set_extension (PlugInProcDef *handler, GtkWidget *dialog);

// Menu callbacks of the handler items and of "/Automatic" and "/By extension".
void file_load_type_callback (GtkWidget *widget, gpointer handler);
void file_save_type_callback (GtkWidget *widget, gpointer handler);
void file_load_type_automatic (GtkWidget *widget, gpointer data);
void file_save_type_by_extension (GtkWidget *widget, gpointer data);

// Makes each save handler's <Save> item sensitive exactly when it takes the
// image type bit (1 RGB, 2 grey, 4 indexed).
void file_save_menu_set_sensitive (GSList *handlers, int type_bit);

// Opening and saving.  The callers report a failure ("Open failed: ",
// "Save failed: " and the name as typed).
//
// Opens the file interactively (file_open_image) as a clean image whose
// undo starts empty, shows it in a new display and adds the name to the
// document index and the recent files; FALSE when it could not be opened.
gboolean file_open (const char *filename, const char *raw_filename);
// Saves the image with its remembered save handler, else the one that
// matches the raw name.  On success the image is clean, named filename,
// and the name is added to the document index and the recent files; on
// failure (no active drawable, no handler, the handler failed) the image
// is left as it was.
gboolean file_save (VeskImage *image, const char *filename, const char *raw_filename,
                    int run_mode);

// File/Save: a dirty image of the active display is saved in place (with
// the last values), or through the save dialog when it has no file name.
void file_save_cmd (GtkWidget *widget, gpointer data);
// File/Revert: the active display shows its image loaded again from its
// file, clean; other displays keep the old image.
void file_revert (GtkWidget *widget, gpointer data);
