// The grid of the brush and pattern selection dialogs: cells under the
// pointer, the scroll bar and the wheel, clipped drawing and the frame, and
// the enlarged view's popup.

#include "dialogs/select_grid.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PreviewFixture
{
  widget_test::Owned preview { gtk_preview_new (GTK_PREVIEW_COLOR) };

  PreviewFixture (int width, int height)
  {
    gtk_preview_size (GTK_PREVIEW (preview.get ()), width, height);
  }
  // The grey value of pixel (x, y): the red byte.
  int at (int x, int y) const
  {
    GtkPreview *p = GTK_PREVIEW (preview.get ());
    return p->buffer[size_t (y) * p->rowstride + size_t (x) * 3];
  }
  // The rows of the picture as characters: '#' black, '.' white, '?' other.
  std::vector<std::string> picture (int width, int height) const
  {
    std::vector<std::string> rows;
    for (int y = 0; y < height; y++)
      {
        std::string row;
        for (int x = 0; x < width; x++)
          row += at (x, y) == 0 ? '#' : at (x, y) == 255 ? '.' : '?';
        rows.push_back (row);
      }
    return rows;
  }
};

GdkEvent wheel_event (GdkScrollDirection direction)
{
  GdkEvent event {};
  event.scroll.type = GDK_SCROLL;
  event.scroll.direction = direction;
  return event;
}

GdkEvent press_event (guint button)
{
  GdkEvent event {};
  event.button.type = GDK_BUTTON_PRESS;
  event.button.button = button;
  return event;
}

} // namespace

TEST (SelectGrid, IndexUnderThePointer)
{
  struct Case
  {
    int x, y, scroll_offset, index;
  };
  // 24 x 24 cells, 5 columns.
  const Case cases[] = {
    { 0, 0, 0, 0 },      { 23, 23, 0, 0 },   { 24, 0, 0, 1 },    { 119, 0, 0, 4 },
    { 120, 0, 0, -1 },   // the strip right of the last column
    { -1, 0, 0, -1 },    { 0, 24, 0, 5 },    { 0, 0, 30, 5 },    { 0, -30, 30, 0 },
    { 0, -31, 30, -1 },  // above the grid's top
  };
  for (const Case &c : cases)
    {
      const SelectGridView view { nullptr, 130, 120, 24, 24, c.scroll_offset };
      EXPECT_EQ (select_grid_index_at (view, 5, c.x, c.y), c.index)
        << c.x << "," << c.y << " offset " << c.scroll_offset;
    }
}

TEST (SelectGrid, ScrollBarFitsTheRowsAndTheWheelScrollsHalfAPage)
{
  GtkAdjustment *adj = GTK_ADJUSTMENT (g_object_ref_sink (gtk_adjustment_new (7, 0, 1, 1, 1, 1)));

  EXPECT_EQ (select_grid_scroll_setup (adj, 0, 5, 24, 100), 0);
  EXPECT_EQ (adj->upper, 0);
  EXPECT_EQ (adj->page_size, 0);

  // 11 cells in 5 columns: 3 rows, shorter than the view.
  EXPECT_EQ (select_grid_scroll_setup (adj, 11, 5, 24, 100), 3);
  EXPECT_EQ (adj->value, 0);
  EXPECT_EQ (adj->upper, 72);
  EXPECT_EQ (adj->page_size, 72);
  EXPECT_EQ (adj->page_increment, 50);
  EXPECT_EQ (adj->step_increment, 24);

  // 30 cells: 6 rows, 144 pixels seen through 100.
  EXPECT_EQ (select_grid_scroll_setup (adj, 30, 5, 24, 100), 6);
  EXPECT_EQ (adj->page_size, 100);

  struct Step
  {
    GdkEvent event;
    gboolean handled;
    double value;
  };
  const Step steps[] = {
    { wheel_event (GDK_SCROLL_DOWN), TRUE, 25 }, { wheel_event (GDK_SCROLL_DOWN), TRUE, 44 },
    { press_event (4), TRUE, 19 },              { press_event (4), TRUE, 0 },
    { press_event (5), TRUE, 25 },              { press_event (1), FALSE, 25 },
    { wheel_event (GDK_SCROLL_LEFT), FALSE, 25 },
  };
  for (const Step &step : steps)
    {
      EXPECT_EQ (select_grid_wheel (adj, &step.event), step.handled);
      EXPECT_EQ (adj->value, step.value);
    }
  g_object_unref (adj);
}

TEST (SelectGrid, DrawingIsClippedAndTheFrameMoves)
{
  PreviewFixture f (10, 8);
  SelectGridView view { f.preview.get (), 10, 8, 5, 4, 0 };
  select_grid_clear (view);

  int frame_row = 0, frame_col = 1;
  select_grid_move_frame (view, &frame_row, &frame_col, 0, 1);
  EXPECT_EQ (f.picture (10, 8), (std::vector<std::string> {
                                  ".....#####", ".....#...#", ".....#...#", ".....#####",
                                  "..........", "..........", "..........", "..........",
                                }));

  // The old frame goes white as the new one is drawn.
  select_grid_move_frame (view, &frame_row, &frame_col, 1, 0);
  EXPECT_EQ (frame_row, 1);
  EXPECT_EQ (frame_col, 0);
  EXPECT_EQ (f.picture (10, 8), (std::vector<std::string> {
                                  "..........", "..........", "..........", "..........",
                                  "#####.....", "#...#.....", "#...#.....", "#####.....",
                                }));

  // Scrolled by 2: the top of row 0 is out of sight, its bottom shows.
  select_grid_clear (view);
  view.scroll_offset = 2;
  select_grid_draw_border (view, 0, 1, 0);
  EXPECT_EQ (f.picture (10, 3), (std::vector<std::string> {
                                  ".....#...#", ".....#####", "..........",
                                }));

  // A row that starts left of the picture and runs past its right edge.
  const guchar black[3 * 20] = {};
  select_grid_draw_row (view, black, -3, 5, 20);
  select_grid_draw_row (view, black, 0, 8, 5);  // below the picture
  select_grid_draw_row (view, black, 0, -1, 5); // above it
  EXPECT_EQ (f.picture (10, 8)[5], "##########");
}

TEST (SelectGrid, PopupTakesEachViewsSizeAndStaysOnTheScreen)
{
  widget_test::Owned grid (gtk_preview_new (GTK_PREVIEW_COLOR));
  GtkWidget *popup = nullptr, *preview = nullptr;
  select_grid_popup_make (&popup, &preview);
  ASSERT_NE (popup, nullptr);
  GtkWidget *const made = popup;

  select_grid_popup_place (popup, preview, grid.get (), 10, 10, 60, 50);
  gtk_widget_show (popup);
  ASSERT_TRUE (widget_test::wait_for ([&] { return popup->allocation.width > 60; }));
  const int frame = popup->allocation.width - 60;
  EXPECT_EQ (popup->allocation.height, 50 + frame);
  int x = -1, y = -1;
  gtk_window_get_position (GTK_WINDOW (popup), &x, &y);
  EXPECT_EQ (x, 0);   // centred on (10, 10): clamped at the screen's corner
  EXPECT_EQ (y, 0);

  // The second use hides the popup and keeps it; a smaller view shrinks it.
  select_grid_popup_make (&popup, &preview);
  EXPECT_EQ (popup, made);
  EXPECT_FALSE (gtk_widget_get_visible (popup));
  GdkScreen *screen = gtk_widget_get_screen (grid.get ());
  const int sw = gdk_screen_get_width (screen), sh = gdk_screen_get_height (screen);
  select_grid_popup_place (popup, preview, grid.get (), sw + 100, sh + 100, 20, 10);
  gtk_widget_show (popup);
  EXPECT_TRUE (widget_test::wait_for ([&] { return popup->allocation.width == 20 + frame; }));
  EXPECT_EQ (popup->allocation.height, 10 + frame);
  gtk_window_get_position (GTK_WINDOW (popup), &x, &y);
  EXPECT_EQ (x, sw - 20);
  EXPECT_EQ (y, sh - 10);
  gtk_widget_destroy (popup);
}
