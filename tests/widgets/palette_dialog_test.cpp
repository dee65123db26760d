// The palette editor and the palette selection dialogs: the grid's geometry
// and drawing, picks from the grid, entry and palette operations with the
// files they write, and the lists every open window keeps current.

#include "dialogs/palette_dialog.h"
#include "dialogs/palette_select.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "dialogs/color_area.h"
#include "support/test_support.h"
#include "widgets/vesk_dnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using widget_test::process_events;
using widget_test::translated;

namespace {

// Runs the palette editor, the main palette window and the selection dialogs on palette files in a
// temporary folder, then compares lists, entries, pixels, active colours and written files. The
// first tests check the grid and preview functions directly, without windows. The others use a
// fixture that redirects the global palette folder, and they mostly go from writing files to
// reading them, opening a window, and clicking cells, buttons or menu items. Palettes are shared
// by the open windows, so a change made in one is checked in the lists of the others. Entry is a
// plain copy of a palette entry that can be compared and printed.
struct Entry
{
  int r, g, b;
  std::string name;
  bool operator== (const Entry &) const = default;
};

std::ostream &operator<< (std::ostream &os, const Entry &e)
{
  return os << "(" << e.r << " " << e.g << " " << e.b << " \"" << e.name << "\")";
}

// Copies colours and names by value, so the result can be compared as a whole, whatever happens to
// the palette's entries later.
std::vector<Entry> entries_of (const Palette *palette)
{
  std::vector<Entry> out;
  for (const PaletteEntry *e : palette->entries)
    out.push_back ({ e->color[0], e->color[1], e->color[2], e->name });
  return out;
}

// Returns the first match in list order, or null. Names need not be unique, so with two palettes
// of one name only the first can be reached this way.
Palette *find_palette (const std::string &name)
{
  for (Palette *palette : palette_list)
    if (palette->name == name)
      return palette;
  return nullptr;
}

// The rows of a palette list: "count name" each.
std::vector<std::string> rows_of (GtkWidget *list)
{
  std::vector<std::string> out;
  GtkCList *clist = GTK_CLIST (list);
  for (int row = 0; row < clist->rows; row++)
    {
      gchar *count = nullptr, *name = nullptr;
      // The texts belong to the list and are not freed here; they are copied into the string
      // before the next row is read.
      gtk_clist_get_text (clist, row, 1, &count);
      gtk_clist_get_text (clist, row, 2, &name);
      out.push_back (std::string (count) + " " + name);
    }
  return out;
}

// Rows come in the order of the list's selection, not sorted by row number.
std::vector<int> selected_rows (GtkWidget *list)
{
  std::vector<int> out;
  for (GList *l = GTK_CLIST (list)->selection; l; l = l->next)
    out.push_back (GPOINTER_TO_INT (l->data));
  return out;
}

// The menu item of a window's popup menu whose label reads the text.
void activate_item (GtkWidget *menu, const std::string &label)
{
  GList *children = gtk_container_get_children (GTK_CONTAINER (menu));
  GtkWidget *found = nullptr;
  for (GList *l = children; l && !found; l = l->next)
    {
      GtkWidget *child = gtk_bin_get_child (GTK_BIN (l->data));
      // An item without a child, such as a separator, has no label to compare; GTK_IS_LABEL is
      // false for null, so it is passed over. The label is compared as given, so callers translate
      // it first.
      if (GTK_IS_LABEL (child) && label == gtk_label_get_text (GTK_LABEL (child)))
        found = GTK_WIDGET (l->data);
    }
  g_list_free (children);
  ASSERT_NE (found, nullptr) << label;
  // Runs the item's action directly, so the menu doesn't have to be popped up. The item belongs to
  // the menu and outlives the freed list.
  gtk_menu_item_activate (GTK_MENU_ITEM (found));
}

// Translates the label itself, unlike activate_item, so callers pass the untranslated text.
void click (GtkWidget *root, const std::string &label)
{
  GtkWidget *button = widget_test::find_button (root, translated (label));
  ASSERT_NE (button, nullptr) << label;
  gtk_button_clicked (GTK_BUTTON (button));
}

// Answers the open string query titled so with the text.
void answer_query (const std::string &title, const std::string &text)
{
  GtkWidget *dialog = nullptr;
  GList *toplevels = gtk_window_list_toplevels ();
  for (GList *l = toplevels; l; l = l->next)
    {
      GtkWindow *w = GTK_WINDOW (l->data);
      const char *t = gtk_window_get_title (w);
      // Windows may have no title, and a hidden window can carry the same one, so both are ruled
      // out before a window is taken.
      if (t && translated (title) == t && gtk_widget_get_visible (GTK_WIDGET (w)))
        dialog = GTK_WIDGET (w);
    }
  g_list_free (toplevels);
  ASSERT_NE (dialog, nullptr) << title;
  // Walks the widget tree depth first with an explicit stack and stops at the first text entry, so
  // the query's layout doesn't matter.
  std::vector<GtkWidget *> stack = { dialog };
  GtkWidget *entry = nullptr;
  while (!stack.empty () && !entry)
    {
      GtkWidget *w = stack.back ();
      stack.pop_back ();
      if (GTK_IS_ENTRY (w))
        entry = w;
      else if (GTK_IS_CONTAINER (w))
        {
          GList *children = gtk_container_get_children (GTK_CONTAINER (w));
          for (GList *l = children; l; l = l->next)
            stack.push_back (GTK_WIDGET (l->data));
          g_list_free (children);
        }
    }
  ASSERT_NE (entry, nullptr);
  gtk_entry_set_text (GTK_ENTRY (entry), text.c_str ());
  click (dialog, "OK");
  // Lets pending events run, so the effects of OK have settled before the caller looks at them.
  process_events ();
}

// Gives a test its own palette folder and known colours, and restores the changed settings
// afterwards. Tests write their files before reading them with three_palettes or
// palette_init_palettes.
class PaletteDialogTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    saved_interface_ = run_without_interface;
    saved_path_ = palette_path;
    saved_default_ = default_palette_name;
    run_without_interface = TRUE;
    folder_ = dir_.file ("palettes");
    std::filesystem::create_directory (folder_);
    // palette_path points into folder_'s own buffer, so folder_ must not be changed while a test
    // runs.
    palette_path = folder_.data ();
    default_palette_name = nullptr;
    // Zero makes the foreground the active colour, so a plain pick sets fg_color until a test
    // changes this.
    active_color = 0;
    palette_set_default_colors ();
  }

  void TearDown () override
  {
    // Close takes the dialog out of palette_chooser_dialogs, which is what ends this loop. Windows
    // go before the palettes, because they hold pointers to them.
    while (!palette_chooser_dialogs.empty ())
      click (palette_chooser_dialogs.back ()->shell, "Close");
    palette_dialog_free ();
    palette_free_palettes ();
    palette_path = saved_path_;
    default_palette_name = saved_default_;
    run_without_interface = saved_interface_;
    active_color = 0;
  }

  std::string write (const std::string &name, const std::string &body)
  {
    // Puts the header line in front of the body, so tests give just the entry lines: red, green
    // and blue, a tab, then the name.
    return dir_.write ("palettes/" + name, "VESK Palette\n" + body);
  }

  // Blues (2), Greens (3) and Reds (1), read from the folder.
  void three_palettes ()
  {
    // Written in reverse order on purpose: the lists must come out as Blues, Greens, Reds, which
    // shows that they are sorted by name.
    write ("Reds", "255 0 0\tred\n");
    write ("Greens", "0 64 0\tdark\n0 128 0\tmid\n0 255 0\tlight\n");
    write ("Blues", "0 0 128\tnavy\n0 0 255\tblue\n");
    palette_init_palettes (FALSE);
  }

  std::string file (const std::string &name) { return vesk_test::read_file (folder_ + "/" + name); }

  // Opens the edit window on the palette and lets it lay out its grid.
  PaletteWindow *edit (const std::string &name)
  {
    // The palette must have been read already, since find_palette gives null for an unknown name.
    palette_edit_open (find_palette (name));
    PaletteWindow *window = palette_edit_window;
    // Waits for the layout as well as the mapping, because click_cell divides by window->columns,
    // which has to be known by then.
    EXPECT_TRUE (widget_test::wait_for ([&] {
      return gtk_widget_get_mapped (window->grid) && window->layout_done;
    }));
    return window;
  }

  // Clicks the middle of the cell at this position, counted row by row. At zoom 1 cells are 12 by
  // 10 with a one-pixel line before each, so position 1 gives x = 13 + 1 + 6 = 20 and y = 1 + 5 =
  // 6. The position may lie past the last entry, which tests use to click on empty space.
  void click_cell (PaletteWindow *window, int position, guint state = 0)
  {
    int ew, eh;
    palette_grid_cell_size (window->zoom, &ew, &eh);
    int x = (position % window->columns) * (ew + 1) + 1 + ew / 2;
    int y = (position / window->columns) * (eh + 1) + 1 + eh / 2;
    widget_test::put_click (window->grid->window, x, y, state);
    process_events ();
  }

  vesk_test::TempDir dir_;
  std::string folder_;

private:
  int saved_interface_ = 0;
  char *saved_path_ = nullptr;
  char *saved_default_ = nullptr;
};

// ---------------------------------------------------------------------------

TEST (PaletteGrid, Geometry)
{
  // Cells are 12 by 10 times the zoom, and never less than a pixel here: at 0.1 the width 1.2 and
  // the height 1.0 both come out as 1.
  struct Zoom
  {
    float zoom;
    int ew, eh;
  };
  for (const Zoom &z : { Zoom { 1.0f, 12, 10 }, Zoom { 4.0f, 48, 40 }, Zoom { 0.1f, 1, 1 },
                         Zoom { 1.5f, 18, 15 } })
    {
      int ew, eh;
      palette_grid_cell_size (z.zoom, &ew, &eh);
      EXPECT_EQ (ew, z.ew) << z.zoom;
      EXPECT_EQ (eh, z.eh) << z.zoom;
    }

  // A 209-pixel viewport holds 16 columns; 40 entries need 3 rows.
  int width, height;
  // Each column takes 12 + 1 pixels and each row 10 + 1, plus one closing line: 16 * 13 + 1 = 209
  // wide and 3 * 11 + 1 = 34 high.
  palette_grid_size (40, 209 / 13, 12, 10, &width, &height);
  EXPECT_EQ (width, 209);
  EXPECT_EQ (height, 34);
  palette_grid_size (0, 16, 12, 10, &width, &height);
  // Without entries there are no rows, and just the closing line is left.
  EXPECT_EQ (height, 1);

  struct Hit
  {
    int x, y, position;
  };
  // A cell also owns the line to its right and the one below it, so column 0 runs to x = 13 and
  // column 1 starts at 14. That puts (14, 12) in column 1 of row 1, position 16 + 1 = 17. The line
  // at x = 0 counts with column 0, and from x = 209 on there is no column.
  for (const Hit &h : { Hit { 0, 0, 0 }, Hit { 1, 1, 0 }, Hit { 13, 10, 0 }, Hit { 14, 12, 17 },
                        Hit { 208, 0, 15 }, Hit { 208, 12, 31 },
                        Hit { 209, 0, -1 },       // the last line, right of column 15
                        Hit { 250, 5, -1 } })
    EXPECT_EQ (palette_grid_position_at (h.x, h.y, 16, 12, 10), h.position)
      << h.x << "," << h.y;
}

TEST (PaletteGrid, LinesFrameTheSelectedCell)
{
  // The palette is a local variable, but its entries are allocated by palette_add_entry, so the
  // test frees them at the end.
  Palette palette;
  palette_add_entry (&palette, "a", 10, 10, 10);
  PaletteEntry *b = palette_add_entry (&palette, "b", 20, 20, 20);
  palette_add_entry (&palette, "c", 30, 30, 30);
  // Two columns of 2x1 cells: 7 pixels wide, two rows and a line below.
  // '.' black, 'W' white, digits the entries' colours.
  const char *expected[] = { "...WWWW", ".11W22W", "...WWWW", ".33....", "......." };
  auto render = [&] (const PaletteEntry *selected, int y) {
    guchar rgb[7 * 3];
    // The arguments after the selected entry are 2 columns, cell width 2, cell height 1, the line
    // to draw and its width in pixels.
    palette_grid_render_line (&palette, selected, 2, 2, 1, y, 7, rgb);
    std::string s;
    for (int x = 0; x < 7; x++)
      {
        int v = rgb[3 * x];
        // The entries are grey, so the three channels must agree, and looking at red alone is
        // enough to name the pixel.
        EXPECT_TRUE (rgb[3 * x + 1] == v && rgb[3 * x + 2] == v);
        // Colour 10 becomes '1', 20 becomes '2' and 30 becomes '3'.
        s += v == 0 ? '.' : v == 255 ? 'W' : char ('0' + v / 10);
      }
    return s;
  };
  for (int y = 0; y < 5; y++)
    EXPECT_EQ (render (b, y), expected[y]) << "line " << y;
  // With nothing selected the same lines carry no white at all.
  EXPECT_EQ (render (nullptr, 1), ".11.22.");
  EXPECT_EQ (render (nullptr, 0), ".......");
  for (PaletteEntry *e : palette.entries)
    palette_entry_free (e);
  // Cleared because the entries were just freed and the palette would otherwise still point to
  // them.
  palette.entries.clear ();
}

TEST (PaletteGrid, ListPreview)
{
  Palette palette;
  // 400 entries are more than the preview holds. Red is the index modulo 256, so a pixel's red
  // value tells which entry was drawn there.
  for (int k = 0; k < 400; k++)
    palette_add_entry (&palette, nullptr, k % 256, 1, 2);
  // Filled with 99 so that a pixel the renderer leaves untouched shows up, for instance in the
  // margin, where 0 is expected.
  std::vector<guchar> rgb (PALETTE_PREVIEW_WIDTH * PALETTE_PREVIEW_HEIGHT * 3, 99);
  palette_preview_render (&palette, rgb.data ());
  auto at = [&] (int x, int y) { return rgb[size_t (y * PALETTE_PREVIEW_WIDTH + x) * 3]; };
  EXPECT_EQ (at (0, 0), 0);
  EXPECT_EQ (at (1, 1), 0);       // entry 0 is red 0
  // Entries are 3 by 3 pixels behind a one-pixel margin, 32 to a row. Pixel (4, 4) is therefore
  // column 1 of row 1, entry 33, and (6, 6) is its last pixel.
  EXPECT_EQ (at (4, 4), 33);      // entry 33: column 1, row 1
  EXPECT_EQ (at (6, 6), 33);
  // Entry 351 is column 31 of row 10, so it starts at x = 1 + 31 * 3 = 94 and y = 1 + 10 * 3 = 31.
  // Its red is 351 - 256 = 95.
  EXPECT_EQ (at (94, 31), 95);    // entry 351, the last shown
  EXPECT_EQ (at (96, 33), 95);
  EXPECT_EQ (at (97, 33), 0);     // the margin
  // Entry 352 would start here with red 96, so 0 proves that it wasn't drawn.
  EXPECT_EQ (at (1, 34), 0);      // entries from 352 on are left out
  // The offset of 2 reads the blue byte, which is 2 for the entries of this palette.
  EXPECT_EQ (rgb[size_t (4 * PALETTE_PREVIEW_WIDTH + 4) * 3 + 2], 2);
  for (PaletteEntry *e : palette.entries)
    palette_entry_free (e);
  palette.entries.clear ();
}

// ---------------------------------------------------------------------------

TEST_F (PaletteDialogTest, MainWindowShowsTheDefaultPalette)
{
  three_palettes ();
  // Has to be set before the window is created, as the window starts on the default palette:
  // Greens, row 1 of the sorted list.
  default_palette = find_palette ("Greens");
  create_palette_dialog ();
  PaletteWindow *window = palette_main_window;
  ASSERT_NE (window, nullptr);
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (window->shell)), translated ("Color Palette"));
  EXPECT_STREQ (GTK_WINDOW (window->shell)->wmclass_name, "color_palette");
  EXPECT_STREQ (GTK_WINDOW (window->shell)->wmclass_class, "Vesk");
  EXPECT_EQ (rows_of (window->list), (std::vector<std::string> { "2 Blues", "3 Greens", "1 Reds" }));
  EXPECT_EQ (selected_rows (window->list), std::vector<int> { 1 });
  EXPECT_EQ (window->palette, find_palette ("Greens"));
  ASSERT_NE (palette_list[1]->pixmap, nullptr);

  // The grid fits the viewport and shows the entries.
  ASSERT_TRUE (widget_test::wait_for ([&] { return gtk_widget_get_mapped (window->grid); }));
  // The viewport gets its final size while events are handled, and the column count below is
  // worked out from that size.
  process_events ();
  GtkWidget *viewport = gtk_bin_get_child (GTK_BIN (window->grid_window));
  EXPECT_EQ (window->columns, viewport->allocation.width / 13);
  EXPECT_EQ (window->grid->requisition.width, window->columns * 13 + 1);
  // Three entries fit in one row, so the height is 11 + 1.
  EXPECT_EQ (window->grid->requisition.height, 12);
  // The cell of entry 1 covers x = 14 to 25, so x = 19 shows its colour 0, 128, 0. The black line
  // before it is at x = 13.
  EXPECT_EQ (widget_test::window_pixel (window->grid, 1 + 13 + 5, 5), 0x008000u);
  EXPECT_EQ (widget_test::window_pixel (window->grid, 13, 5), 0x000000u);

  // The close button hides the window; a second call brings it back.
  EXPECT_TRUE (widget_test::send_delete (window->shell));
  EXPECT_FALSE (gtk_widget_get_visible (window->shell));
  create_palette_dialog ();
  EXPECT_EQ (palette_main_window, window);
  EXPECT_TRUE (gtk_widget_get_visible (window->shell));

  // "Edit" opens the edit window on the selected palette.
  click (window->shell, "Edit");
  ASSERT_NE (palette_edit_window, nullptr);
  EXPECT_TRUE (gtk_widget_get_visible (palette_edit_window->shell));
  EXPECT_EQ (palette_edit_window->palette, find_palette ("Greens"));
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (palette_edit_window->shell)),
             translated ("Color Palette Edit"));
}

TEST_F (PaletteDialogTest, ListsShowTheirColumnsAndLongNamesInFull)
{
  three_palettes ();
  write ("A palette with a name longer than the list used to be", "1 2 3\tone\n");
  // The long-named file was added after the first read, so the folder has to be read again before
  // the windows are made.
  palette_init_palettes (FALSE);
  create_palette_dialog ();
  // Brings the second page of the notebook around the list to the front, so that it is laid out
  // and shown when its content is measured.
  gtk_notebook_set_current_page (
    GTK_NOTEBOOK (gtk_widget_get_ancestor (palette_main_window->list, GTK_TYPE_NOTEBOOK)), 1);
  EXPECT_EQ (widget_test::cut_content (palette_main_window->shell), "");
  EXPECT_EQ (widget_test::cut_content (edit ("Reds")->shell), "");
  EXPECT_EQ (widget_test::cut_content (palette_select_new (nullptr, nullptr)->shell), "");
}

TEST_F (PaletteDialogTest, ClicksPickColoursWithoutChangingThePalette)
{
  three_palettes ();
  PaletteWindow *window = edit ("Greens");
  Palette *greens = find_palette ("Greens");

  // The active colour is the foreground here, so a plain click sets fg_color, and also fills the
  // name entry with the name of the picked entry.
  click_cell (window, 1);
  EXPECT_EQ (window->selected, greens->entries[1]);
  EXPECT_EQ (std::vector<int> ({ fg_color[0], fg_color[1], fg_color[2] }),
             std::vector<int> ({ 0, 128, 0 }));
  EXPECT_STREQ (gtk_entry_get_text (GTK_ENTRY (window->name_entry)), "mid");
  EXPECT_TRUE (gtk_widget_get_sensitive (window->name_entry));
  // The selected cell is framed in white.
  EXPECT_EQ (widget_test::window_pixel (window->grid, 13, 5), 0xffffffu);
  EXPECT_EQ (widget_test::window_pixel (window->grid, 26, 5), 0xffffffu);
  EXPECT_EQ (widget_test::window_pixel (window->grid, 0, 5), 0x000000u);

  // Control picks the other colour; with the background active, that is
  // the foreground.
  click_cell (window, 2, GDK_CONTROL_MASK);
  EXPECT_EQ (std::vector<int> ({ bg_color[0], bg_color[1], bg_color[2] }),
             std::vector<int> ({ 0, 255, 0 }));
  // With the background active, a plain click sets the background and a Control-click sets the
  // foreground.
  active_color = 1;
  click_cell (window, 0, GDK_CONTROL_MASK);
  EXPECT_EQ (fg_color[1], 64);
  click_cell (window, 1);
  EXPECT_EQ (bg_color[1], 128);
  // A click where there is no entry selects nothing.
  click_cell (window, 5);
  EXPECT_EQ (window->selected, greens->entries[1]);
  // Showing a name is no rename: the palette is still as read.
  EXPECT_FALSE (greens->dirty);

  // Button 3 also picks, then offers the entry menu.
  {
    // The popped-up menu grabs the pointer. The lock is held in a block of its own, so it is
    // released once the menu is down again.
    widget_test::PointerGrabLock lock;
    widget_test::send_button_event (window->grid, GDK_BUTTON_PRESS, 3, 0);
    EXPECT_TRUE (gtk_widget_get_visible (window->entry_menu));
    gtk_menu_popdown (GTK_MENU (window->entry_menu));
    process_events ();
  }
  // The press lands on the first cell, so entry 0 is picked even though the menu opens too. The
  // background is still active and gets its green, 64.
  EXPECT_EQ (window->selected, greens->entries[0]);
  EXPECT_EQ (bg_color[1], 64);

  // Setting the text acts like typing a new name: the entry is renamed at once and the palette
  // marked as changed, without any confirmation.
  gtk_entry_set_text (GTK_ENTRY (window->name_entry), "grass");
  EXPECT_EQ (greens->entries[0]->name, "grass");
  EXPECT_TRUE (greens->dirty);
}

TEST_F (PaletteDialogTest, EntryOperations)
{
  three_palettes ();
  PaletteWindow *window = edit ("Greens");
  Palette *greens = find_palette ("Greens");

  // Deleting the middle entry selects the former third, now at 1.
  click_cell (window, 1);
  // The later entries move up and their position fields are renumbered, so the new selection has
  // position 1. The list row has to show the new count as well.
  activate_item (window->entry_menu, translated ("Delete"));
  EXPECT_EQ (entries_of (greens), (std::vector<Entry> { { 0, 64, 0, "dark" }, { 0, 255, 0, "light" } }));
  ASSERT_EQ (window->selected, greens->entries[1]);
  EXPECT_EQ (window->selected->position, 1);
  EXPECT_EQ (greens->entry_count, 2);
  EXPECT_EQ (rows_of (window->list)[1], "2 Greens");

  // "New" takes the active colour.
  palette_set_foreground (1, 2, 3);
  palette_set_background (4, 5, 6);
  // The two menus are used in turn with different active colours: first the foreground 1, 2, 3,
  // then the background 4, 5, 6. Both new entries go to the end, at 2 and 3.
  activate_item (window->empty_menu, translated ("New"));
  active_color = 1;
  activate_item (window->entry_menu, translated ("New"));
  EXPECT_EQ (entries_of (greens).back (), (Entry { 4, 5, 6, translated ("Untitled") }));
  EXPECT_EQ (entries_of (greens)[2], (Entry { 1, 2, 3, translated ("Untitled") }));
  EXPECT_EQ (window->selected, greens->entries[3]);

  // A dropped colour is named by its hex triplet.
  auto drop = reinterpret_cast<VeskDndSetColorFunc> (
    g_object_get_data (G_OBJECT (window->grid_box), VESK_DND_SET_COLOR_FUNC_KEY));
  ASSERT_NE (drop, nullptr);
  drop (window->grid_box, 255, 128, 0, window);
  // 255, 128 and 0 are ff, 80 and 00 in hexadecimal.
  EXPECT_EQ (entries_of (greens).back (), (Entry { 255, 128, 0, "#ff8000" }));
  EXPECT_EQ (window->selected, greens->entries.back ());
  EXPECT_EQ (rows_of (window->list)[1], "5 Greens");
  // A drag from the grid carries the selected colour.
  auto drag = reinterpret_cast<VeskDndGetColorFunc> (
    g_object_get_data (G_OBJECT (window->grid), VESK_DND_GET_COLOR_FUNC_KEY));
  ASSERT_NE (drag, nullptr);
  guchar r = 0, g = 0, b = 0;
  // The dropped colour was selected when it was added, so the drag hands out that same colour.
  drag (window->grid, &r, &g, &b, window);
  EXPECT_EQ (std::vector<int> ({ r, g, b }), std::vector<int> ({ 255, 128, 0 }));

  // Deleting the last entry selects the new last one.
  activate_item (window->entry_menu, translated ("Delete"));
  EXPECT_EQ (window->selected, greens->entries.back ());
  EXPECT_EQ (greens->entry_count, 4);
  // Positions must match the indexes after any mix of adding and deleting, since position is kept
  // in the entry itself.
  for (int i = 0; i < greens->entry_count; i++)
    EXPECT_EQ (greens->entries[size_t (i)]->position, i);

  // Deleting the only entry leaves a black one.
  PaletteWindow *w = edit ("Reds");
  Palette *reds = find_palette ("Reds");
  click_cell (w, 0);
  activate_item (w->entry_menu, translated ("Delete"));
  // Deleting never leaves the palette without entries: the last one is replaced by a black entry,
  // which is then selected.
  EXPECT_EQ (entries_of (reds), (std::vector<Entry> { { 0, 0, 0, translated ("Black") } }));
  EXPECT_EQ (w->selected, reds->entries[0]);
  EXPECT_TRUE (reds->dirty);
}

TEST_F (PaletteDialogTest, ColourPickerAndEditedColour)
{
  three_palettes ();
  // Without an edit window the pick only sets the active colour.
  palette_set_active_color (9, 8, 7, 0);
  EXPECT_EQ (fg_color[0], 9);

  PaletteWindow *window = edit ("Blues");
  Palette *blues = find_palette ("Blues");
  palette_set_active_color (10, 20, 30, 0);
  EXPECT_EQ (entries_of (blues).back (), (Entry { 10, 20, 30, translated ("Untitled") }));
  EXPECT_EQ (window->selected, blues->entries[2]);
  EXPECT_EQ (rows_of (window->list)[0], "3 Blues");

  active_color = 1;
  // With 1 the entry just added is recoloured in place, so the count stays at 3. The background is
  // active now and takes the colour.
  palette_set_active_color (40, 50, 60, 1);
  EXPECT_EQ (entries_of (blues).back (), (Entry { 40, 50, 60, translated ("Untitled") }));
  EXPECT_EQ (bg_color[2], 60);
  EXPECT_EQ (blues->entry_count, 3);

  // The edit selector's OK recolours the entry selected at that moment;
  // Cancel changes nothing.
  click_cell (window, 0);
  palette_color_select_callback (1, 1, 1, COLOR_RESULT_CANCEL, window);
  EXPECT_EQ (entries_of (blues)[0], (Entry { 0, 0, 128, "navy" }));
  palette_color_select_callback (70, 80, 90, COLOR_RESULT_OK, window);
  // The colour is replaced, but the name stays.
  EXPECT_EQ (entries_of (blues)[0], (Entry { 70, 80, 90, "navy" }));
  EXPECT_EQ (bg_color[0], 70);
  EXPECT_FALSE (window->color_selector_visible);
}

TEST_F (PaletteDialogTest, ZoomStaysInItsRange)
{
  three_palettes ();
  PaletteWindow *window = edit ("Greens");
  GtkWidget *zoom_in = nullptr, *zoom_out = nullptr;
  std::vector<GtkWidget *> stack = { window->shell };
  while (!stack.empty ())
    {
      GtkWidget *w = stack.back ();
      stack.pop_back ();
      // The zoom buttons are told apart by a signed step stored under this key: positive zooms in
      // and negative zooms out. Widgets without the key give 0 and are skipped.
      if (int step = GPOINTER_TO_INT (g_object_get_data (G_OBJECT (w), "palette_zoom")))
        (step > 0 ? zoom_in : zoom_out) = w;
      if (GTK_IS_CONTAINER (w))
        {
          GList *children = gtk_container_get_children (GTK_CONTAINER (w));
          for (GList *l = children; l; l = l->next)
            stack.push_back (GTK_WIDGET (l->data));
          g_list_free (children);
        }
    }
  ASSERT_TRUE (zoom_in && zoom_out);
  GtkWidget *viewport = gtk_bin_get_child (GTK_BIN (window->grid_window));
  // More clicks than the range needs, so the zoom has to stop at its upper limit of 4, and further
  // down at its lower limit of 0.1.
  for (int i = 0; i < 40; i++)
    gtk_button_clicked (GTK_BUTTON (zoom_in));
  process_events ();
  EXPECT_FLOAT_EQ (window->zoom, 4.0f);
  // At zoom 4 a cell is 48 wide, 49 with its line.
  EXPECT_EQ (window->columns, std::max (viewport->allocation.width / 49, 0));
  EXPECT_EQ (window->grid->requisition.width, window->columns * 49 + 1);
  for (int i = 0; i < 50; i++)
    gtk_button_clicked (GTK_BUTTON (zoom_out));
  process_events ();
  EXPECT_FLOAT_EQ (window->zoom, 0.1f);
  // At zoom 0.1 a cell is one pixel, two with its line, so half the viewport's width gives the
  // columns. The entries fit in one row, which makes the height 2 + 1.
  EXPECT_EQ (window->columns, viewport->allocation.width / 2);
  EXPECT_EQ (window->grid->requisition.height, 2 * 1 + 1);
}

TEST_F (PaletteDialogTest, NewAndMergeMakePalettesEveryListShows)
{
  three_palettes ();
  create_palette_dialog ();
  // The main window, a chooser and the edit window are open together, so that each change can be
  // checked in the three lists.
  PaletteChooser *chooser = palette_select_new (nullptr, nullptr);
  PaletteWindow *window = edit ("Blues");

  click (window->shell, "New");
  answer_query ("New Palette", "Cyans");
  Palette *cyans = find_palette ("Cyans");
  ASSERT_NE (cyans, nullptr);
  // The file is written as soon as the palette is made, with a comment line naming it and no
  // entries.
  EXPECT_EQ (file ("Cyans"), "VESK Palette\n# Cyans -- VESK Palette file\n");
  const std::vector<std::string> four = { "2 Blues", "0 Cyans", "3 Greens", "1 Reds" };
  EXPECT_EQ (rows_of (window->list), four);
  EXPECT_EQ (rows_of (palette_main_window->list), four);
  EXPECT_EQ (rows_of (chooser->list), four);
  // Cyans is sorted in after Blues, and the edit window moves to it at row 1.
  EXPECT_EQ (selected_rows (window->list), std::vector<int> { 1 });
  EXPECT_EQ (window->palette, cyans);

  // Merge: the selected palettes in selection order, entry by entry.
  GtkCList *clist = GTK_CLIST (window->list);
  // The new palette's row is still selected and would be merged too. The column -1 below means
  // that no particular column was clicked.
  gtk_clist_unselect_all (clist);
  // Greens is selected before Blues although it comes later in the list, so a merge in row order
  // would give a different result from the one expected.
  gtk_clist_select_row (clist, 2, -1);   // Greens
  gtk_clist_select_row (clist, 0, -1);   // Blues
  click (window->shell, "Merge");
  answer_query ("Merge Palette", "All");
  Palette *all = find_palette ("All");
  ASSERT_NE (all, nullptr);
  EXPECT_EQ (entries_of (all),
             (std::vector<Entry> { { 0, 64, 0, "dark" }, { 0, 128, 0, "mid" },
                                   { 0, 255, 0, "light" }, { 0, 0, 128, "navy" },
                                   { 0, 0, 255, "blue" } }));
  const std::vector<std::string> five = { "5 All", "2 Blues", "0 Cyans", "3 Greens", "1 Reds" };
  EXPECT_EQ (rows_of (window->list), five);
  EXPECT_EQ (rows_of (palette_main_window->list), five);
  EXPECT_EQ (rows_of (chooser->list), five);
  // The merged palette sorts before the others, so the edit window follows it to row 0.
  EXPECT_EQ (selected_rows (window->list), std::vector<int> { 0 });
  EXPECT_EQ (window->palette, all);

  // "Save" writes the changed palettes.
  click (window->shell, "Save");
  EXPECT_NE (file ("All").find ("0 0 255\tblue\n"), std::string::npos);

  // A second palette of an existing name gets a file of its own.
  click (window->shell, "New");
  answer_query ("New Palette", "Reds");
  // The first palette's file must still hold its original text, as writing the new one over it
  // would lose its entry.
  EXPECT_EQ (file ("Reds"), "VESK Palette\n255 0 0\tred\n");
  // A palette of equal name is listed after the existing one: the old Reds stays at row 4 and the
  // empty one comes at row 5.
  EXPECT_EQ (rows_of (chooser->list).back (), "0 Reds");
  EXPECT_EQ (rows_of (chooser->list)[4], "1 Reds");
}

TEST_F (PaletteDialogTest, ImportedPaletteJoinsEveryList)
{
  three_palettes ();
  create_palette_dialog ();
  PaletteChooser *chooser = palette_select_new (nullptr, nullptr);
  PaletteWindow *window = edit ("Reds");
  // The hook is expected to be set once the windows are open; calling it stands for the import
  // window's work.
  ASSERT_NE (palette_import_created_hook, nullptr);

  // As the import window hands over a palette it made.
  int position = -1;
  // palette_create reports through position where the palette was put in the sorted list, and the
  // hook needs that number to place the new row.
  Palette *imported = palette_create ("Imported", &position);
  // Added before the hook is called, so the lists show a count of 1 from the start.
  palette_add_entry (imported, nullptr, 1, 2, 3);
  palette_import_created_hook (window, imported, position);

  const std::vector<std::string> four = { "2 Blues", "3 Greens", "1 Imported", "1 Reds" };
  EXPECT_EQ (rows_of (window->list), four);
  EXPECT_EQ (rows_of (palette_main_window->list), four);
  EXPECT_EQ (rows_of (chooser->list), four);
  // Imported sorts between Greens and Reds, and the edit window switches to it.
  EXPECT_EQ (selected_rows (window->list), std::vector<int> { 2 });
  EXPECT_EQ (window->palette, imported);
  EXPECT_EQ (window->grid->requisition.height, 11 + 1);
}

TEST_F (PaletteDialogTest, RefreshAndDelete)
{
  three_palettes ();
  create_palette_dialog ();
  PaletteChooser *chooser = palette_select_new (nullptr, nullptr);
  PaletteWindow *window = edit ("Reds");
  click_cell (window, 0);
  // This rename exists in memory alone until the palette is saved, so a plain reread would lose
  // it.
  gtk_entry_set_text (GTK_ENTRY (window->name_entry), "scarlet");
  // Written behind the program's back, so the palette can show up just by reading the folder
  // again.
  write ("Aqua", "0 255 255\taqua\n");

  // The edited palette is written before it is read again.
  click (window->shell, "Refresh");
  // The new name in the file shows that saving came before rereading; the other order would bring
  // back "red".
  EXPECT_EQ (file ("Reds"), "VESK Palette\n# Reds -- VESK Palette file\n255 0 0\tscarlet\n");
  const std::vector<std::string> four = { "1 Aqua", "2 Blues", "3 Greens", "1 Reds" };
  EXPECT_EQ (rows_of (window->list), four);
  EXPECT_EQ (rows_of (palette_main_window->list), four);
  EXPECT_EQ (rows_of (chooser->list), four);
  // Rereading makes new palettes, so the windows can't keep their old pointers. Both move to the
  // first palette, and the selected entry is cleared.
  EXPECT_EQ (window->palette, palette_list[0]);
  EXPECT_EQ (window->selected, nullptr);
  EXPECT_EQ (palette_main_window->palette, palette_list[0]);
  EXPECT_EQ (selected_rows (window->list), std::vector<int> { 0 });

  // Delete removes the file; the palette does not come back.
  gtk_clist_select_row (GTK_CLIST (window->list), 2, -1);
  ASSERT_EQ (window->palette->name, "Greens");
  click (window->shell, "Delete");
  EXPECT_FALSE (std::filesystem::exists (folder_ + "/Greens"));
  EXPECT_EQ (find_palette ("Greens"), nullptr);
  const std::vector<std::string> three = { "1 Aqua", "2 Blues", "1 Reds" };
  EXPECT_EQ (rows_of (window->list), three);
  EXPECT_EQ (rows_of (chooser->list), three);
  EXPECT_EQ (rows_of (palette_main_window->list), three);
}

TEST_F (PaletteDialogTest, SelectionDialog)
{
  three_palettes ();
  struct Case
  {
    const char *initial;
    int row;
  };
  // A name that isn't in the list picks the last palette sorted before it: Purple gives Greens at
  // row 1, and Zinc gives Reds at row 2. Aqua comes before them all and gets row 0.
  for (const Case &c : { Case { "Greens", 1 }, Case { "Purple", 1 }, Case { "Aqua", 0 },
                         Case { "Zinc", 2 }, Case { "", 0 } })
    {
      PaletteChooser *chooser = palette_select_new (nullptr, c.initial);
      EXPECT_EQ (selected_rows (chooser->list), std::vector<int> { c.row }) << c.initial;
      // Closing each dialog takes it out of palette_chooser_dialogs, which is checked to be empty
      // after the loop.
      click (chooser->shell, "Close");
    }
  EXPECT_TRUE (palette_chooser_dialogs.empty ());

  // The first dialog makes the edit window, hidden.
  ASSERT_NE (palette_edit_window, nullptr);
  EXPECT_FALSE (gtk_widget_get_visible (palette_edit_window->shell));

  PaletteChooser *chooser = palette_select_new ("Pick", "Reds");
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (chooser->shell)), "Pick");
  EXPECT_STREQ (GTK_WINDOW (chooser->shell)->wmclass_name, "paletteselection");
  EXPECT_EQ (rows_of (chooser->list), (std::vector<std::string> { "2 Blues", "3 Greens", "1 Reds" }));
  PaletteChooser *second = palette_select_new (nullptr, nullptr);
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (second->shell)), translated ("Palette Selection"));
  // Several choosers can be open at once, kept in the order of opening.
  EXPECT_EQ (palette_chooser_dialogs, (std::vector<PaletteChooser *> { chooser, second }));

  // Shows the hidden edit window on the palette selected in this chooser, Reds.
  click (chooser->shell, "Edit");
  EXPECT_TRUE (gtk_widget_get_visible (palette_edit_window->shell));
  EXPECT_EQ (palette_edit_window->palette, find_palette ("Reds"));

  // The close button frees the dialog.
  process_events ();
  EXPECT_TRUE (widget_test::send_delete (chooser->shell));
  // The closed chooser is gone from the list and must not be used any more. The second one is left
  // for TearDown to close.
  EXPECT_EQ (palette_chooser_dialogs, std::vector<PaletteChooser *> { second });
}

} // namespace
