#pragma once

// The brush selection dialog: every brush of the brush list in a grid of
// 24 × 24 cells, the chosen brush's name and size, opacity, paint mode and
// spacing, and the buttons that make, edit and delete generated brushes.
// The main dialog works on the active brush and the user context; a popup,
// opened by a plug-in, keeps its own brush, opacity, spacing and mode and
// reports each change to the plug-in's callback procedure.

#include "resources/veskbrush.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

struct GeneratedBrushEditor;

struct BrushSelect
{
  GtkWidget *shell;
  GtkWidget *frame;                 // inward frame around the grid
  GtkWidget *preview;               // the grid, a colour preview
  GtkAdjustment *sbar_data;         // vertical scrolling of the grid
  GtkWidget *brush_name;            // label: the brush's name
  GtkWidget *brush_size;            // label: "(%d X %d)"
  GtkAdjustment *opacity_data;      // 0..100
  GtkAdjustment *spacing_data;      // 1..1000
  GtkWidget *option_menu;           // paint modes
  GtkWidget *new_button;
  GtkWidget *edit_button;
  GtkWidget *delete_button;
  GtkWidget *paint_box;             // left box and side column, side by side
  GtkWidget *left_box;
  GtkWidget *brush_selection_box;   // the grid with its scroll bar
  GtkWidget *side_column;
  GtkWidget *right_box;
  GtkWidget *options_box;           // Opacity and Mode
  GtkWidget *brush_popup;           // the enlarged preview's window, once made
  GtkWidget *brush_preview;         // and its preview

  int popup_timeout_tag = 0;        // pending enlarged preview, 0 when none
  std::string callback_name;        // the plug-in's callback procedure; popups only
  VeskBrush *brush = nullptr;       // a popup's brush, with a reference; NULL in the main dialog
  int spacing_value = 0;            // a popup's spacing
  double opacity_value = 0.0;       // a popup's opacity, 0..1
  int paint_mode = 0;               // a popup's paint mode, a layer mode below 16
  int cell_width = 24, cell_height = 24;
  int scroll_offset = 0;            // pixels of the grid scrolled away at the top
  gboolean redraw = TRUE;           // FALSE: drawing is not pushed to the screen
  int old_row = 0, old_col = 0;     // the cell with the selection frame
  int num_columns = 5, num_rows = 5;
  gboolean freeze = FALSE;          // set while Refresh reloads the brushes
  gboolean main_dialog = FALSE;     // made without a title
};

// The open popups in creation order; the popup procedures append to it and
// find a popup by the first exact match of its callback name.
extern std::vector<BrushSelect *> brush_active_dialogs;
// Set while a brush callback procedure runs, for every brush dialog: a
// second one does not start meanwhile.
extern gboolean brush_callback_running;
// The generated-brush editor, once the first Edit made it.
extern GeneratedBrushEditor *brush_editor_dialog;
// The main brush selection dialog, once create_brush_dialog made it.
extern BrushSelect *brush_select_dialog;

// A new dialog, shown.  Without a title the main dialog (placed from the
// session record "brush-select"); with one a popup.  A popup whose initial
// brush is found in the list takes the given opacity (0..1), spacing (a
// negative one keeps the brush's own) and paint mode.
BrushSelect *brush_select_new (const char *title, const char *initial_brush,
                               double opacity, int spacing, int paint_mode);
// Frees the record; the caller destroys a popup's window first, the main
// dialog's window goes with it.
void brush_select_free (BrushSelect *bsp);
// Shows the main brush dialog, creating it first.
void create_brush_dialog ();
// Frees the main brush dialog at exit.
void brush_select_dialog_free ();
// Shows the brush as the dialog's selection (labels, spacing, frame).
void brush_select_select (BrushSelect *bsp, VeskBrush *brush);
// Shows or hides the Opacity and Mode options; NULL means the main dialog,
// and nothing when there is none.
void brush_select_show_paint_options (BrushSelect *bsp, gboolean show);
// Runs a popup's callback procedure with its brush and values.
void brush_select_callback_run (BrushSelect *bsp, gboolean closing);
// Closes every popup whose callback procedure is no longer registered.
void brush_select_dialogs_check ();

// The enlarged preview of a brush larger than its cell, 150 ms after the
// press at (x, y) of the grid; and its removal.
void brush_popup_open (BrushSelect *bsp, int x, int y, VeskBrush *brush);
void brush_popup_close (BrushSelect *bsp);
