#pragma once

// The grid of the brush and pattern selection dialogs: equal cells in an
// expanding colour preview beside a vertical scroll bar, drawn row by row
// and clipped to the preview, the shown item framed, the wheel scrolling
// half a page, button 1 held on a cell, and the enlarged view of an item
// larger than its cell in a popup window.  Each dialog keeps its own cells,
// columns and scroll offset; these functions only draw and lay them out.

#include <gtk/gtk.h>

// Where a grid draws: a preview, the size of its picture, the cells and
// how far the grid is scrolled.
struct SelectGridView
{
  GtkWidget *preview;
  int width, height;            // the picture's size
  int cell_width, cell_height;
  int scroll_offset;            // pixels of the grid scrolled away at the top
};

// The widgets of a new grid.
struct SelectGrid
{
  GtkWidget *box;               // the framed preview and the scroll bar, side by side
  GtkWidget *frame;             // inward frame around the preview
  GtkWidget *preview;
  GtkAdjustment *adjustment;    // the scroll bar's
};

// Builds a grid, shown, whose preview starts width x height pixels and
// expands; the box (children `spacing` apart) is the caller's to pack.  The
// preview's "event" goes to `events`, its size allocations (after its own)
// to `allocated` and the adjustment's "value_changed" to `scrolled`, each
// with `data`.
SelectGrid select_grid_new (int width, int height, int spacing, GCallback events,
                            GCallback allocated, GCallback scrolled, gpointer data);

// A row of `width` RGB pixels at (x, y), clipped to the picture.
void select_grid_draw_row (const SelectGridView &view, const guchar *rgb, int x, int y,
                           int width);
// The whole picture white.
void select_grid_clear (const SelectGridView &view);
// The one-pixel border of a cell in grey `value`.
void select_grid_draw_border (const SelectGridView &view, int row, int col, guchar value);
// The frame leaves the cell (*frame_row, *frame_col) for (row, col), which
// becomes the framed one.
void select_grid_move_frame (const SelectGridView &view, int *frame_row, int *frame_col,
                             int row, int col);
// The index of the cell under (x, y) of the preview, or -1 left of the
// grid, above its top and in the strip right of the last column.
int select_grid_index_at (const SelectGridView &view, int columns, int x, int y);

// Fits the scroll bar to `items` cells in `columns` columns seen through
// `view_height` pixels, scrolled to the top (the caller's offset becomes 0);
// answers the number of rows.
int select_grid_scroll_setup (GtkAdjustment *adjustment, int items, int columns,
                              int cell_height, int view_height);
// Buttons 4 and 5 and the wheel's scroll events scroll half a page up or
// down, within the grid; FALSE for any other event.
gboolean select_grid_wheel (GtkAdjustment *adjustment, const GdkEvent *event);

// Button 1 held on the grid keeps the pointer until its release.
void select_grid_grab (GtkWidget *preview, guint32 time);
void select_grid_ungrab (GtkWidget *preview, guint32 time);

// The popup of the enlarged view: made with its preview on first use,
// otherwise hidden.
void select_grid_popup_make (GtkWidget **popup, GtkWidget **popup_preview);
// Sizes the popup's preview width x height and places the popup centred on
// (x, y) of the grid's preview, within the screen.  The caller draws the
// view and shows the popup.
void select_grid_popup_place (GtkWidget *popup, GtkWidget *popup_preview, GtkWidget *grid,
                              int x, int y, int width, int height);
