#pragma once

// The pages of the preferences window and the callbacks of their widgets.
// Each callback writes the setting whose address it was connected with.

#include <gtk/gtk.h>

void prefs_int_adjustment_callback (GtkAdjustment *adjustment, int *setting);
void prefs_string_callback (GtkWidget *entry, char **setting);
void prefs_filename_callback (GtkWidget *file_selection, char **setting);
void prefs_path_callback (GtkWidget *path_editor, char **setting);
// Option-menu items carrying the size as "user_data".
void prefs_preview_size_callback (GtkWidget *item, gpointer data);
void prefs_nav_preview_size_callback (GtkWidget *item, gpointer data);
void prefs_clear_session_info_callback (GtkWidget *button, gpointer data);

// Memory-size fields: the adjustment carries "mem_size" (the setting's
// address), "divided_mem_size" and "mem_size_unit" (1, 1024 or 1048576).
// A new unit changes only what is shown; the setting changes when the
// number is edited.
void prefs_mem_size_callback (GtkAdjustment *adjustment, int *setting);
void prefs_mem_size_unit_callback (GtkWidget *item, GtkAdjustment *adjustment);

void prefs_default_size_callback (GtkWidget *size_entry, gpointer data);
// With the chain closed, an edit of either field sets the other to it.
void prefs_default_resolution_callback (GtkWidget *resolution_entry, GtkWidget *chain);
void prefs_monitor_resolution_callback (GtkWidget *resolution_entry, GtkWidget *chain);
// The "From X Server" radio button.
void prefs_res_source_callback (GtkWidget *button, gpointer data);

// Shows the notebook page of the selected category.
void prefs_tree_select_callback (GtkTreeSelection *selection, gpointer notebook);
// Appends a page with its title frame and its category row (under parent,
// or at the top for none), stored in *new_node; returns the page's content
// box.
GtkWidget *prefs_notebook_append_page (GtkNotebook *notebook, const char *page_title,
                                       GtkTreeStore *tree, const char *tree_label,
                                       GtkTreeIter *parent, GtkTreeIter *new_node,
                                       int page_index);
