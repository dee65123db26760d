#pragma once

// The pattern selection dialog: every pattern as a cell of a scrolling
// grid, the shown one framed, with its name and size, and an enlarged view
// of a pattern larger than its cell while button 1 is held on it.  The main
// dialog (one per program) shows and sets the active pattern; plug-in
// dialogs (any number) each keep their own shown pattern and tell their
// plug-in of a choice through a callback procedure.

#include "resources/patterns.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct PatternSelect
{
  GtkWidget *shell = nullptr;
  GtkWidget *preview = nullptr;              // the grid
  GtkAdjustment *scroll_adjustment = nullptr;
  GtkWidget *label_box = nullptr;            // insensitive while there are no patterns
  GtkWidget *name_label = nullptr;
  GtkWidget *size_label = nullptr;
  GtkWidget *popup = nullptr;                // made on first use, then reused
  GtkWidget *popup_preview = nullptr;
  guint popup_timeout_tag = 0;
  char *callback_name = nullptr;             // plug-in dialogs; owned (g_strdup)
  VPattern *pattern = nullptr;               // plug-in dialogs: the shown pattern
  int cell_width = 32, cell_height = 32;     // always equal
  int scroll_offset = 0;                     // grid row shown at the top
  int frame_row = 0, frame_col = 0;          // the framed cell
  int columns = 6, rows = 6;
};

extern PatternSelect *pattern_main_dialog;
// The open plug-in dialogs in opening order; the popup procedures append to
// it and find dialogs by callback_name.
extern std::vector<PatternSelect *> pattern_plugin_dialogs;

// Builds and shows a dialog; without a title it is the main dialog.  A
// plug-in dialog's caller sets callback_name afterwards.
PatternSelect *pattern_select_new (const char *title, const char *initial_pattern);
// The menu and toolbox entry: makes the main dialog once, else shows or
// raises it.
void create_pattern_dialog ();
// Labels the dialog's shown pattern (set `pattern` first for a plug-in
// dialog) and frames cell `index`.  The grid is not scrolled.
void pattern_select_select (PatternSelect *psp, int index);
// Frees the record (the main dialog first records its geometry); the window
// stays, no longer connected to it.
void pattern_select_free (PatternSelect *psp);
// At exit: frees the main dialog.
void pattern_select_dialog_free ();
// "Close" and the window's close button: hides the window; a plug-in dialog
// then tells its plug-in (closing), is destroyed and freed.
void pattern_select_close (GtkWidget *widget, gpointer psp);
// When a plug-in ends: closes the plug-in dialogs whose callback procedure
// is gone.
void pattern_select_dialogs_check ();
// Runs a plug-in dialog's callback procedure with the shown pattern.
void pattern_select_notify (PatternSelect *psp, gboolean closing);
// The enlarged view in 150 ms, and its removal.
void pattern_popup_open (PatternSelect *psp, int x, int y, VPattern *pattern);
void pattern_popup_hide (PatternSelect *psp);

// The cell size for a grid `width` pixels wide (32..44, the one leaving the
// smallest unused strip); the columns in *columns (at least 1).
int pattern_select_cell_size (int width, int *columns);
