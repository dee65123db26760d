#pragma once

// The palette editor: a palette shown as a grid of colour cells from which
// the foreground or background colour is picked, and the editing of
// palettes (entries added, recoloured, renamed and deleted; palettes made,
// deleted, merged, imported, saved and reloaded).  One builder makes two
// windows: the main "Color Palette" window (grid and palette list on two
// notebook pages) and the "Color Palette Edit" window (grid, list and the
// palette operations side by side).  Both are made on first use and then
// only hidden and shown until exit.

#include "dialogs/color_select.h"
#include "resources/palette.h"

#include <gtk/gtk.h>

struct PaletteWindow
{
  GtkWidget *shell;
  GtkWidget *grid;              // colour preview
  GtkWidget *grid_window;       // scrolled window holding the grid, centred
  GtkWidget *grid_box;          // the centring container; the colour drop target
  GtkWidget *name_entry;        // name of the selected entry
  GtkWidget *list;              // three-column list: preview, colours, name
  GtkWidget *entry_menu;        // "Edit", "New", "Delete"
  GtkWidget *empty_menu;        // "New"
  ColorSelect *color_selector;  // made by the first "Edit"
  gboolean color_selector_visible;
  Palette *palette;             // the shown palette, or none
  PaletteEntry *selected;       // an entry of palette, or none
  GdkGC *gc;                    // for drawing the list previews
  gulong name_handler;          // the name entry's "changed" handler
  float zoom;                   // 0.1 .. 4.0
  int columns;
  gboolean hold_redraw;         // row redraws do not reach the screen
  gboolean layout_done;         // cleared to force the next layout
  gboolean vertical;            // the main window
};

// Each made on first use; none before.
extern PaletteWindow *palette_main_window;
extern PaletteWindow *palette_edit_window;

// Size of one list preview of a palette.
inline constexpr int PALETTE_PREVIEW_WIDTH = 98;
inline constexpr int PALETTE_PREVIEW_HEIGHT = 35;

// The Dialogs menu's "Palette...": builds, places and shows the main window
// on first use; later shows it again or raises it.
void create_palette_dialog ();
// Opens the edit window (built and shown, shown again, or raised); with a
// palette it shows that palette with its row selected.
void palette_edit_open (Palette *palette);
// The edit window, built hidden when there is none yet (for the palette
// selection dialogs, whose "Edit" and the colour picker must find it).
PaletteWindow *palette_edit_window_get ();
// The colour picker's result.  With the edit window showing a palette:
// state 0 appends an "Untitled" entry of the colour and selects it, state 1
// recolours the selected entry.  Then the colour becomes the colour area's
// active colour.
void palette_set_active_color (int r, int g, int b, int state);
// At exit: closes the import window, records the main window's place under
// "palette" and destroys both windows.
void palette_dialog_free ();

// A new palette of that name (made as palette_create does: its file in the
// first palette folder, written at once), inserted in name order, with its
// row in the window's list; the window shows it.
Palette *palette_create_named (PaletteWindow *window, const char *name);
// After a palette was made in the window (by "New", "Merge" or an import):
// its rows are refreshed, the window's grid redrawn, its row added to every
// palette selection dialog and to the main window's list, and selected in
// the window's list.
void palette_window_palette_added (PaletteWindow *window, Palette *palette);
// Writes every changed palette and reads them all again; every palette
// list is filled again.  The window (or, with none, each window) shows the
// default palette, else the first; the main window shows the first.
void palette_reload_all (PaletteWindow *window);

// After a change of the palette's entries: in every palette list its row
// shows the new count and the redrawn preview.
void palette_refresh_rows (Palette *palette);
// Inserts a row for the palette at that place of a palette list, making the
// palette's preview on its first insertion (the list must be realised).
void palette_list_insert_row (GtkWidget *list, GdkGC *gc, int row, Palette *palette);
// Empties a palette list and fills it with every palette in list order.
void palette_list_fill (GtkWidget *list, GdkGC *gc);

// Grid geometry.  Cells are ew x eh pixels with 1-pixel lines between and
// around them.
void palette_grid_cell_size (float zoom, int *ew, int *eh);
// The grid's size for a palette of that many entries.
void palette_grid_size (int entry_count, int columns, int ew, int eh, int *width, int *height);
// The position of the entry under (x, y) of the grid, or -1 outside every
// column (the strip right of the last column included).
int palette_grid_position_at (int x, int y, int columns, int ew, int eh);
// Line y of the grid, width pixels of RGB: black lines, the entries'
// colours, a white frame round the selected entry, black below the last
// row.
void palette_grid_render_line (const Palette *palette, const PaletteEntry *selected,
                               int columns, int ew, int eh, int y, int width, guchar *rgb);
// The list preview: black, the first 352 entries as 3 x 3 squares, 32 to a
// row (PALETTE_PREVIEW_WIDTH x PALETTE_PREVIEW_HEIGHT RGB).
void palette_preview_render (const Palette *palette, guchar *rgb);

// The edit-colour selector's callback (OK: the selected entry and the
// active colour take the colour; OK and Cancel hide the selector).
void palette_color_select_callback (int r, int g, int b, ColorResultState state,
                                    gpointer window);

// The palette import window (dialogs/palette_import.h), which the edit
// window's "Import" opens with itself as the receiver of the new palette,
// which the windows' "Close" and the exit close, and which hands each
// palette it made to the hook that the edit window sets.
void palette_import_open (PaletteWindow *window);
void palette_import_close ();
extern void (*palette_import_created_hook) (PaletteWindow *window, Palette *palette,
                                            int position);
