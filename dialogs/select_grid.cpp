// The grid of the brush and pattern selection dialogs.

#include "dialogs/select_grid.h"

#include <algorithm>
#include <vector>

// Builds a framed preview with a scroll bar and supplies the drawing, hit testing, scrolling and
// popup steps for a grid of equal cells. A SelectGridView carries the geometry: drawing subtracts
// its scroll offset from a cell's position, and hit testing adds it back. Rows of pixels reach the
// preview through select_grid_draw_row, which does the clipping for the others.
// select_grid_scroll_setup must have set the adjustment's range before the wheel can move it, and
// a popup is made first and then placed.
SelectGrid select_grid_new (int width, int height, int spacing, GCallback events,
                            GCallback allocated, GCallback scrolled, gpointer data)
{
  SelectGrid grid;
  grid.box = gtk_hbox_new (FALSE, spacing);
  grid.frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (grid.frame), GTK_SHADOW_IN);
  gtk_box_pack_start (GTK_BOX (grid.box), grid.frame, TRUE, TRUE, 0);

  // The page is as long as the whole range, so nothing scrolls until select_grid_scroll_setup sets
  // real numbers.
  grid.adjustment = GTK_ADJUSTMENT (gtk_adjustment_new (0, 0, height, 1, 1, height));
  g_signal_connect (grid.adjustment, "value_changed", scrolled, data);
  GtkWidget *scroll_bar = gtk_vscrollbar_new (grid.adjustment);
  gtk_box_pack_start (GTK_BOX (grid.box), scroll_bar, FALSE, FALSE, 0);

  grid.preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_size (GTK_PREVIEW (grid.preview), width, height);
  gtk_preview_set_expand (GTK_PREVIEW (grid.preview), TRUE);
  gtk_widget_add_events (grid.preview, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK
                                         | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK
                                         | GDK_ENTER_NOTIFY_MASK | GDK_SCROLL_MASK);
  g_signal_connect (grid.preview, "event", events, data);
  // Connected to run after the default handler, so the callback sees the preview with its new
  // allocation in place.
  g_signal_connect_after (grid.preview, "size_allocate", allocated, data);
  gtk_container_add (GTK_CONTAINER (grid.frame), grid.preview);

  gtk_widget_show (scroll_bar);
  gtk_widget_show (grid.preview);
  gtk_widget_show (grid.frame);
  gtk_widget_show (grid.box);
  return grid;
}

// Draws one row of three-byte pixels at view coordinates, cut to the view, so callers may pass
// cells that are partly or wholly outside.
void select_grid_draw_row (const SelectGridView &view, const guchar *rgb, int x, int y,
                           int width)
{
  if (y < 0 || y >= view.height || width <= 0)
    return;
  if (x < 0)
    {
      // Skips the pixels left of the view: x = -2 with width 5 drops 6 bytes and draws 3 pixels at
      // 0. The width has to be reduced before x is reset.
      rgb += size_t (-x) * 3;
      width += x;
      x = 0;
    }
  width = std::min (width, view.width - x);
  if (width > 0)
    gtk_preview_draw_row (GTK_PREVIEW (view.preview), const_cast<guchar *> (rgb), x, y, width);
}

void select_grid_clear (const SelectGridView &view)
{
  // The lower bound of 0 keeps a negative width from turning into a huge unsigned size.
  std::vector<guchar> white (size_t (std::max (view.width, 0)) * 3, 255);
  for (int y = 0; y < view.height; y++)
    select_grid_draw_row (view, white.data (), 0, y, view.width);
}

// Draws a one-pixel border just inside the cell in the grey given by value. Row 2 with height 24
// and scroll offset 30 starts at 18.
void select_grid_draw_border (const SelectGridView &view, int row, int col, guchar value)
{
  const int cw = view.cell_width, ch = view.cell_height;
  const int x = col * cw;
  const int top = row * ch - view.scroll_offset;
  std::vector<guchar> line (size_t (std::max (cw, 0)) * 3, value);
  select_grid_draw_row (view, line.data (), x, top, cw);
  select_grid_draw_row (view, line.data (), x, top + ch - 1, cw);
  // The first and last rows are already complete, so only the two side pixels of the rows between
  // them remain.
  for (int y = top + 1; y < top + ch - 1; y++)
    {
      select_grid_draw_row (view, line.data (), x, y, 1);
      select_grid_draw_row (view, line.data (), x + cw - 1, y, 1);
    }
}

// Whitens the old cell's border, blackens the new one and records the new position. An unchanged
// cell is still drawn, which restores its frame after the grid has been repainted.
void select_grid_move_frame (const SelectGridView &view, int *frame_row, int *frame_col,
                             int row, int col)
{
  if (row != *frame_row || col != *frame_col)
    select_grid_draw_border (view, *frame_row, *frame_col, 255);
  select_grid_draw_border (view, row, col, 0);
  *frame_row = row;
  *frame_col = col;
}

// Gives the item index at a point of the view, or -1. With 5 columns, 24 x 24 cells and scroll
// offset 48, the point (50, 10) is column 2, row 2, index 12. The caller must compare the result
// with the number of items, as the last row may be partly empty.
int select_grid_index_at (const SelectGridView &view, int columns, int x, int y)
{
  // Tested before dividing, because integer division rounds towards zero and would place -5 in the
  // first cell.
  if (x < 0 || y + view.scroll_offset < 0)
    return -1;
  const int col = x / view.cell_width;
  // The strip right of the last column belongs to no cell.
  if (col >= columns)
    return -1;
  return (y + view.scroll_offset) / view.cell_height * columns + col;
}

int select_grid_scroll_setup (GtkAdjustment *adjustment, int items, int columns,
                              int cell_height, int view_height)
{
  // Rounds up, so 11 items in 5 columns take 3 rows; columns must be above zero.
  const int rows = (items + columns - 1) / columns;
  adjustment->value = 0;
  adjustment->upper = rows * cell_height;
  // Never longer than the content, so upper - page_size, the last scroll position, cannot be
  // negative.
  adjustment->page_size = std::min<double> (adjustment->upper, std::max (view_height, 0));
  adjustment->page_increment = view_height / 2;
  adjustment->step_increment = cell_height;
  // Announces the new range but not the reset value: "value_changed" is not emitted here, so a
  // scroll offset kept by the caller has to be reset there.
  gtk_adjustment_changed (adjustment);
  return rows;
}

// Returns TRUE for a wheel event even if the grid is already at its end, and FALSE for anything
// else, so ordinary clicks pass on.
gboolean select_grid_wheel (GtkAdjustment *adjustment, const GdkEvent *event)
{
  int direction = 0;
  if (event->type == GDK_BUTTON_PRESS)
    direction = event->button.button == 4 ? -1 : event->button.button == 5 ? 1 : 0;
  // The toolkit turns buttons 4 and 5 into scroll events.
  else if (event->type == GDK_SCROLL)
    direction = event->scroll.direction == GDK_SCROLL_UP     ? -1
                : event->scroll.direction == GDK_SCROLL_DOWN ? 1
                                                             : 0;
  if (direction == 0)
    return FALSE;
  // Half the page increment is a quarter of the view: a height of 200 moves by 50.
  double value = adjustment->value + direction * adjustment->page_increment / 2;
  // The end is held at upper - page_size so that the last page stays full; the lower limit is
  // applied last and wins.
  value = std::min (value, adjustment->upper - adjustment->page_size);
  value = std::max (value, adjustment->lower);
  gtk_adjustment_set_value (adjustment, value);
  return TRUE;
}

void select_grid_grab (GtkWidget *preview, guint32 time)
{
  // With motion hints, the handler has to ask for the pointer position to keep receiving motion
  // events.
  gdk_pointer_grab (preview->window, FALSE,
                    GdkEventMask (GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON1_MOTION_MASK
                                  | GDK_BUTTON_RELEASE_MASK),
                    nullptr, nullptr, time);
}

void select_grid_ungrab (GtkWidget *preview, guint32 time)
{
  gdk_display_pointer_ungrab (gtk_widget_get_display (preview), time);
}

// Creates the popup on the first call, when *popup must be null. Later calls only hide it, so it
// can be resized and moved before it is shown again.
void select_grid_popup_make (GtkWidget **popup, GtkWidget **popup_preview)
{
  if (*popup)
    {
      gtk_widget_hide (*popup);
      return;
    }
  *popup = gtk_window_new (GTK_WINDOW_POPUP);
  // The popup takes the size of each view it shows, smaller ones too.
  gtk_window_set_resizable (GTK_WINDOW (*popup), FALSE);
  GtkWidget *frame = gtk_frame_new (nullptr);
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_OUT);
  gtk_container_add (GTK_CONTAINER (*popup), frame);
  gtk_widget_show (frame);
  *popup_preview = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_container_add (GTK_CONTAINER (frame), *popup_preview);
  gtk_widget_show (*popup_preview);
}

void select_grid_popup_place (GtkWidget *popup, GtkWidget *popup_preview, GtkWidget *grid,
                              int x, int y, int width, int height)
{
  gtk_preview_size (GTK_PREVIEW (popup_preview), width, height);
  gtk_widget_queue_resize (popup_preview);
  gint origin_x = 0, origin_y = 0;
  // A grid that is not realized has no window, and the position then counts from the screen's
  // corner.
  if (grid->window)
    gdk_window_get_origin (grid->window, &origin_x, &origin_y);
  GdkScreen *screen = gtk_widget_get_screen (grid);
  const int screen_width = gdk_screen_get_width (screen);
  const int screen_height = gdk_screen_get_height (screen);
  // Centres the popup on the point, then moves it onto the screen: origin 100, x 20 and width 300
  // give -30, which becomes 0. The right and bottom limits are applied afterwards.
  int left = std::max (origin_x + x - width / 2, 0);
  int top = std::max (origin_y + y - height / 2, 0);
  left = std::min (left, screen_width - width);
  top = std::min (top, screen_height - height);
  gtk_window_move (GTK_WINDOW (popup), left, top);
}
