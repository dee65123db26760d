#pragma once

// A one-line entry for a file or folder name with a browse button that
// opens the toolkit's file selection dialog, and an optional icon that
// shows whether the name denotes an existing file (in folder mode, an
// existing folder).  Every accepted change of the name emits
// "filename_changed".

#include <gtk/gtk.h>

#define VESK_TYPE_FILE_SELECTION            (vesk_file_selection_get_type ())
#define VESK_FILE_SELECTION(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_FILE_SELECTION, VeskFileSelection))
#define VESK_FILE_SELECTION_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_FILE_SELECTION, VeskFileSelectionClass))
#define VESK_IS_FILE_SELECTION(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_FILE_SELECTION))
#define VESK_IS_FILE_SELECTION_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_FILE_SELECTION))

struct VeskFileSelection
{
  GtkHBox hbox;

  GtkWidget *file_exists;     // existence icon, made at realisation when checking
  GtkWidget *entry;
  GtkWidget *browse_button;
  GtkWidget *file_selection;  // the toolkit's dialog, made on first browse
  GdkPixbuf *yes_pixbuf;      // icon for an existing name
  GdkPixbuf *no_pixbuf;       // icon for a missing one
  gchar *title;               // owned; the dialog title in folder mode
  gboolean dir_only;
  gboolean check_valid;
};

struct VeskFileSelectionClass
{
  GtkHBoxClass parent_class;

  void (*filename_changed) (VeskFileSelection *gfs);
};

GType vesk_file_selection_get_type ();

// Emits "filename_changed" once, for the initial name.
GtkWidget *vesk_file_selection_new (const gchar *title, const gchar *filename,
                                    gboolean dir_only, gboolean check_valid);

// A newly allocated copy of the entry text (an empty string on a failed check).
gchar *vesk_file_selection_get_filename (GtkWidget *gfs);
// Puts the name into the entry and accepts it.
void vesk_file_selection_set_filename (GtkWidget *gfs, const gchar *filename);
