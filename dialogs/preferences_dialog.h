#pragma once

// The preferences dialog: edits the global settings while the editor runs.
// Most settings change at once; the memory, colormap, recent-list and
// folder settings only take effect after a restart, so the dialog edits
// pending copies of them that Save writes into the personal resource file.
// Every opening takes a snapshot of the settings, which Cancel restores and
// Save compares against to find what changed.

#include <gtk/gtk.h>

// The copies of the settings that wait for a restart.  Filled from the
// running settings the first time the dialog opens in a run; after that
// they keep what the user last entered.  The paths are owned strings.
struct PrefsPending
{
  int stingy_memory_use;
  int tile_cache_size;
  int install_cmap;
  int cycled_marching_ants;
  int last_opened_size;
  char *temp_path;
  char *swap_path;
  char *brush_path;
  char *brush_vbr_path;
  char *pattern_path;
  char *palette_path;
  char *gradient_path;
  char *plug_in_path;
  char *module_path;
};
extern PrefsPending prefs_pending;

// The one open preferences dialog, or none.
extern GtkWidget *prefs_dialog;

// The "/File/Preferences..." command (arguments ignored): raises the open
// dialog, or takes the snapshot and builds the dialog.
void preferences_dialog_create (GtkWidget *widget, gpointer data);

// The state of an opening without its window: fills the pending copies on
// the first call of the run and takes the snapshot.
void prefs_begin ();

// OK: checks the settings; the first failing check shows its message and
// puts that setting back to its snapshot, and the dialog stays open.  When
// every check passes the dialog closes.
void prefs_check_settings (GtkWidget *widget, GtkWidget *dialog);
// Save: OK, then writes the changed settings into the personal resource
// file (the pending ones with their pending values).
void prefs_save_callback (GtkWidget *widget, GtkWidget *dialog);
// Cancel (and closing the window): closes the dialog and puts every setting
// and pending copy back to its snapshot.
void prefs_cancel_callback (GtkWidget *widget, GtkWidget *dialog);

// The handler of the dialog's check buttons and of several option menus;
// data is the address of the setting or pending copy it writes.
void file_prefs_toggle_callback (GtkWidget *widget, gpointer data);

// Frees *string and stores a copy of text.
void prefs_strset (char **string, const char *text);
// A new copy of text; "" for none.
char *prefs_strdup (const char *text);
// strcmp with none counting as "".
int prefs_strcmp (const char *a, const char *b);

// Redoes the check pattern, invalidates every preview and repaints every
// display after a change of the transparency settings.
void prefs_transparency_changed ();

// The pages (built with the dialog).  Returns the new window; its buttons
// call the three actions above.
GtkWidget *prefs_dialog_build ();
