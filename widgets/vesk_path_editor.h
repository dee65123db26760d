#pragma once

// Editor of a search path, a list of folders joined with ";": a row of
// picture buttons (new, up, down, delete) beside a folder entry, above a
// list with one item per folder.  Every change of the list emits
// "path_changed"; the owner then reads the joined path.

#include <gtk/gtk.h>

#define VESK_TYPE_PATH_EDITOR            (vesk_path_editor_get_type ())
#define VESK_PATH_EDITOR(obj)            (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_PATH_EDITOR, VeskPathEditor))
#define VESK_PATH_EDITOR_CLASS(klass)    (G_TYPE_CHECK_CLASS_CAST ((klass), VESK_TYPE_PATH_EDITOR, VeskPathEditorClass))
#define VESK_IS_PATH_EDITOR(obj)         (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_PATH_EDITOR))
#define VESK_IS_PATH_EDITOR_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE ((klass), VESK_TYPE_PATH_EDITOR))

struct VeskPathEditor
{
  GtkVBox vbox;

  GtkWidget *upper_hbox;       // buttons and folder entry
  GtkWidget *new_button;
  GtkWidget *up_button;
  GtkWidget *down_button;
  GtkWidget *delete_button;
  GtkWidget *file_selection;   // VeskFileSelection in folder mode
  GtkWidget *dir_list;         // GtkList, one item per folder
  GtkWidget *selected_item;    // the item the entry edits, or none
  gint number_of_items;
};

struct VeskPathEditorClass
{
  GtkVBoxClass parent_class;

  void (*path_changed) (VeskPathEditor *gpe);
};

GType vesk_path_editor_get_type ();

// NULL (with a logged check) when the title or the path is missing.
GtkWidget *vesk_path_editor_new (const gchar *filesel_title, const gchar *path);

// The folders in list order joined with ";", newly allocated; NULL when the
// list is empty, an empty string on a failed check.
gchar *vesk_path_editor_get_path (VeskPathEditor *gpe);
