// The palette editor's two windows: the colour grid, the palette lists and
// the palette operations.

#include "dialogs/palette_dialog.h"

#include "config/session.h"
#include "config/vesk_check.h"
#include "dialogs/color_area.h"
#include "dialogs/palette_import.h"
#include "dialogs/palette_select.h"
#include "platform/intl.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"
#include "widgets/query_box.h"
#include "widgets/vesk_dnd.h"
#include "widgets/widget_size.h"

#include <algorithm>
#include <array>
#include <vector>

// Builds both palette windows from one constructor: a tall one for picking colours and a wide one
// with the editing operations. Each has its own zoom, layout and selected entry, while the
// palettes come from the shared palette_list and also appear in the chooser dialogs' lists. A
// change to a palette's entries goes through the window's grid and then palette_refresh_rows,
// which redraws the rows in all those lists. Selecting a list row is what shows a palette, also
// when code does it. The grid's geometry and drawing are functions of plain values at the end.
PaletteWindow *palette_main_window = nullptr;
// None until palette_edit_window_get first makes it; closing the window only hides it.
PaletteWindow *palette_edit_window = nullptr;

namespace {

// At this zoom a cell is int (1.2) by int (1.0), that is 1 by 1 pixel, so no cell shrinks to
// nothing.
constexpr float ZOOM_MIN = 0.1f;
constexpr float ZOOM_MAX = 4.0f;
constexpr float ZOOM_STEP = 0.1f;
constexpr int PREVIEW_ENTRIES = 352;   // 32 across, 11 down
constexpr int LIST_ROW_HEIGHT = 37;

// Which of the two current colours a pick goes to: the colour area's
// active colour, or the other one.
void set_current_color (const guchar color[3], gboolean other)
{
  // The two tests are combined as an exclusive or. With active_color 0 a plain pick sets the
  // foreground and an "other" pick the background; with active_color 1 it is the reverse.
  gboolean foreground = (active_color == 0) != bool (other);
  if (foreground)
    palette_set_foreground (color[0], color[1], color[2]);
  else
    palette_set_background (color[0], color[1], color[2]);
}

// ---------------------------------------------------------------------------
// The grid

void grid_geometry (const PaletteWindow *window, int *ew, int *eh)
{
  palette_grid_cell_size (window->zoom, ew, eh);
}

// The requisition is the size last given to gtk_preview_size, and so the size of the drawing
// buffer, whatever the widget's allocation is at the moment.
int grid_width (const PaletteWindow *window)
{
  return window->grid->requisition.width;
}

int grid_height (const PaletteWindow *window)
{
  return window->grid->requisition.height;
}

// Paints lines [first, last) of the grid into the preview, and queues them
// for the screen unless redraws are held.
void grid_draw_lines (PaletteWindow *window, int first, int last)
{
  int ew, eh;
  grid_geometry (window, &ew, &eh);
  const int width = grid_width (window);
  // Callers may ask for lines outside the present grid, for instance when it has not been resized
  // yet, so the range is cut to the buffer.
  first = std::max (first, 0);
  last = std::min (last, grid_height (window));
  if (width <= 0 || first >= last)
    return;
  // One line of RGB bytes, used again for all lines, as palette_grid_render_line overwrites the
  // whole width.
  std::vector<guchar> line (size_t (width) * 3);
  for (int y = first; y < last; y++)
    {
      palette_grid_render_line (window->palette, window->selected, window->columns, ew, eh, y,
                                width, line.data ());
      gtk_preview_draw_row (GTK_PREVIEW (window->grid), line.data (), 0, y, width);
    }
  if (!window->hold_redraw)
    gtk_widget_queue_draw (window->grid);
}

// One row of cells with the lines above and below it (the selected cell's
// frame lies on both).
void grid_draw_row (PaletteWindow *window, int row)
{
  int ew, eh;
  grid_geometry (window, &ew, &eh);
  grid_draw_lines (window, row * (eh + 1), row * (eh + 1) + eh + 2);
}

void grid_draw_all (PaletteWindow *window)
{
  grid_draw_lines (window, 0, grid_height (window));
}

void grid_draw_selected (PaletteWindow *window)
{
  // The test of columns guards the division. The entry's position must match its place in the
  // palette, or the wrong row is drawn.
  if (window->selected && window->columns > 0)
    grid_draw_row (window, window->selected->position / window->columns);
}

// Fits the columns to the viewport's width; with a changed count (or the
// layout forced) resizes the grid and redraws it.
void palette_layout_grid (PaletteWindow *window)
{
  int ew, eh;
  grid_geometry (window, &ew, &eh);
  GtkWidget *viewport = gtk_bin_get_child (GTK_BIN (window->grid_window));
  // A cell takes its width and one separator. At zoom 1 a viewport of 200 pixels gives 200 / 13 =
  // 15 columns. A viewport too narrow or not yet allocated gives 0, and the layout is left undone
  // for a later expose.
  int columns = viewport->allocation.width / (ew + 1);
  if (columns <= 0)
    return;
  // grid_expose calls this on each expose, and the drawing below queues another one. Without this
  // test the two would keep each other going.
  if (window->layout_done && window->columns == columns)
    return;
  window->layout_done = TRUE;
  window->columns = columns;
  int width, height;
  // A window without a palette counts as having no entries, which leaves a grid one pixel high.
  palette_grid_size (window->palette ? window->palette->entry_count : 0, columns, ew, eh,
                     &width, &height);
  gtk_preview_size (GTK_PREVIEW (window->grid), width, height);
  gtk_widget_queue_resize (window->grid);
  grid_draw_all (window);
}

void grid_relayout (PaletteWindow *window)
{
  // Clearing the flag forces the layout even when the column count comes out the same, which is
  // needed when the cell size or the number of entries has changed.
  window->layout_done = FALSE;
  palette_layout_grid (window);
  // The viewport may not be allocated yet (a hidden window): draw what
  // there is at the present size.
  if (!window->layout_done)
    grid_draw_all (window);
}

void grid_scroll_home (PaletteWindow *window)
{
  GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW (window->grid_window);
  for (GtkAdjustment *adj : { gtk_scrolled_window_get_hadjustment (scrolled),
                              gtk_scrolled_window_get_vadjustment (scrolled) })
    gtk_adjustment_set_value (adj, gtk_adjustment_get_lower (adj));
}

// The name entry shows the text without renaming anything.
void name_entry_show (PaletteWindow *window, const char *text, gboolean sensitive)
{
  // Setting the text emits "changed", which name_entry_changed would take for typing: the text
  // would become the selected entry's name and the palette would count as dirty.
  g_signal_handler_block (window->name_entry, window->name_handler);
  gtk_entry_set_text (GTK_ENTRY (window->name_entry), text);
  g_signal_handler_unblock (window->name_entry, window->name_handler);
  gtk_widget_set_sensitive (window->name_entry, sensitive);
}

// The entry becomes the selected one: the old frame goes, the new one is
// drawn, and the name entry shows its name.
void select_entry (PaletteWindow *window, PaletteEntry *entry)
{
  // Drawing with no selection wipes the old frame from the buffer. The redraw is held meanwhile,
  // so the screen gets the old frame's removal and the new frame together.
  if (window->selected && window->selected != entry)
    {
      window->selected = nullptr;
      window->hold_redraw = TRUE;
      grid_draw_all (window);
      window->hold_redraw = FALSE;
    }
  window->selected = entry;
  grid_draw_selected (window);
  // Needed when the new entry is none, since grid_draw_selected then draws and queues nothing. In
  // that case the name entry keeps its text.
  if (!window->hold_redraw)
    gtk_widget_queue_draw (window->grid);
  if (entry)
    name_entry_show (window, entry->name.c_str (), TRUE);
}

// After a change of the shown palette's entries.
void entries_changed (PaletteWindow *window)
{
  // The number of entries sets the grid's height, so the grid is laid out again before the lists
  // get the new picture and count.
  grid_relayout (window);
  palette_refresh_rows (window->palette);
}

// The window must have a palette; the callers check that. The name may be none. The selection is
// dropped for the relayout, so the grid is drawn without the old frame and select_entry then adds
// the new one.
PaletteEntry *append_selected (PaletteWindow *window, const char *name, const guchar color[3])
{
  PaletteEntry *entry = palette_add_entry (window->palette, name, color[0], color[1], color[2]);
  window->selected = nullptr;
  entries_changed (window);
  select_entry (window, entry);
  return entry;
}

// By the time of an expose the viewport has its width, so a layout that was not possible earlier
// is made up here. FALSE lets the preview go on to paint its buffer.
gboolean grid_expose (GtkWidget *, GdkEventExpose *, gpointer data)
{
  palette_layout_grid (static_cast<PaletteWindow *> (data));
  return FALSE;
}

gboolean grid_button_press (GtkWidget *, GdkEventButton *event, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  // A double click also sends events of other types, which are ignored here, so it does not pick
  // twice.
  if (event->type != GDK_BUTTON_PRESS || (event->button != 1 && event->button != 3))
    return FALSE;
  int ew, eh;
  grid_geometry (window, &ew, &eh);
  int position = palette_grid_position_at (int (event->x), int (event->y), window->columns, ew, eh);
  Palette *palette = window->palette;
  // The last row may have cells without an entry, and palette_grid_position_at knows nothing of
  // the count, so the position is checked here. A right click on such a cell opens the short menu.
  if (palette && position >= 0 && position < palette->entry_count)
    {
      PaletteEntry *entry = palette->entries[size_t (position)];
      select_entry (window, entry);
      // With Control held, the pick goes to the current colour that is not active.
      set_current_color (entry->color, (event->state & GDK_CONTROL_MASK) != 0);
      if (event->button == 3)
        gtk_menu_popup (GTK_MENU (window->entry_menu), nullptr, nullptr, nullptr, nullptr, 3,
                        event->time);
    }
  else if (event->button == 3)
    gtk_menu_popup (GTK_MENU (window->empty_menu), nullptr, nullptr, nullptr, nullptr, 3,
                    event->time);
  // The press goes on to the drag source.
  return FALSE;
}

// Runs on each edit of the text, so the name follows the typing. The lists show no entry names and
// need no refresh.
void name_entry_changed (GtkWidget *widget, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (!window->palette || !window->selected)
    return;
  window->selected->name = gtk_entry_get_text (GTK_ENTRY (widget));
  window->palette->dirty = TRUE;
}

// A drag from the grid carries the selected entry's colour; with none
// selected, the colour the grid would give to a click goes nowhere, so the
// drag carries black, the colour of the empty grid.
void grid_drag_color (GtkWidget *, guchar *r, guchar *g, guchar *b, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  const guchar black[3] = { 0, 0, 0 };
  const guchar *color = window->selected ? window->selected->color : black;
  *r = color[0];
  *g = color[1];
  *b = color[2];
}

void grid_drop_color (GtkWidget *, guchar r, guchar g, guchar b, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (!window->palette)
    return;
  // Holds "#", six hex digits and the closing zero, exactly 8 bytes. The colour 255, 128, 0 gets
  // the name "#ff8000".
  char name[8];
  g_snprintf (name, sizeof name, "#%02x%02x%02x", r, g, b);
  const guchar color[3] = { r, g, b };
  append_selected (window, name, color);
}

void zoom_by (PaletteWindow *window, float step)
{
  // The clamp also takes up the small errors of repeated float steps, so the zoom stays within
  // both limits.
  window->zoom = std::clamp (window->zoom + step, ZOOM_MIN, ZOOM_MAX);
  grid_relayout (window);
  // After a change of cell size the old scroll offset would point at other entries, so the view
  // goes back to the top left.
  grid_scroll_home (window);
}

void zoom_in_callback (GtkWidget *, gpointer data)
{
  zoom_by (static_cast<PaletteWindow *> (data), ZOOM_STEP);
}

void zoom_out_callback (GtkWidget *, gpointer data)
{
  zoom_by (static_cast<PaletteWindow *> (data), -ZOOM_STEP);
}

// A magnifier-free icon: a bold plus or minus on a transparent square.
GtkWidget *zoom_icon (gboolean plus)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, TRUE, 8, 24, 24);
  gdk_pixbuf_fill (pixbuf, 0);
  guchar *pixels = gdk_pixbuf_get_pixels (pixbuf);
  // Rows may be padded beyond 24 * 4 bytes, so dot goes by the stride.
  int stride = gdk_pixbuf_get_rowstride (pixbuf);
  auto dot = [&] (int x, int y) {
    guchar *p = pixels + y * stride + x * 4;
    p[0] = p[1] = p[2] = 0;
    p[3] = 255;
  };
  // The bar covers 5 to 18 along and 11 to 12 across, which leaves a margin of 5 at both ends of
  // the 24 pixels. Swapping the coordinates gives the plus its upright.
  for (int i = 5; i < 19; i++)
    for (int j = 11; j < 13; j++)
      {
        dot (i, j);
        if (plus)
          dot (j, i);
      }
  GtkWidget *image = gtk_image_new_from_pixbuf (pixbuf);
  // The image widget holds its own reference to the pixbuf, so this one can go.
  g_object_unref (pixbuf);
  return image;
}

// ---------------------------------------------------------------------------
// Entry menu

void entry_edit_callback (GtkWidget *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (!window->palette || !window->selected)
    return;
  const guchar *c = window->selected->color;
  // The selector is made on first use and then kept, with the window as its callback data. Later
  // calls only show it again if it was hidden.
  if (!window->color_selector)
    {
      window->color_selector = color_select_new (c[0], c[1], c[2],
                                                 palette_color_select_callback, window, FALSE);
      window->color_selector_visible = window->color_selector != nullptr;
    }
  else if (!window->color_selector_visible)
    {
      color_select_show (window->color_selector);
      window->color_selector_visible = TRUE;
    }
  // A kept selector still has the colour of an earlier entry, so the selected entry's colour is
  // loaded each time.
  color_select_set_color (window->color_selector, c[0], c[1], c[2], TRUE);
}

void entry_new_callback (GtkWidget *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (!window->palette)
    return;
  // The new entry takes the active one of the two current colours and no name of its own.
  append_selected (window, nullptr, active_color == 0 ? fg_color : bg_color);
}

void entry_delete_callback (GtkWidget *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  Palette *palette = window->palette;
  PaletteEntry *entry = window->selected;
  if (!palette || !entry)
    return;
  // The entry is looked up by its pointer and not by its stored position; one that is not in this
  // palette is left alone.
  auto it = std::find (palette->entries.begin (), palette->entries.end (), entry);
  if (it == palette->entries.end ())
    return;
  size_t position = size_t (it - palette->entries.begin ());
  palette->entries.erase (it);
  palette_entry_free (entry);
  palette->entry_count--;
  palette->dirty = TRUE;
  // An entry's position must equal its index, as the frame and the row to redraw are worked out
  // from it. After deleting index 2 of 5, the old entries 3 and 4 become 2 and 3.
  for (size_t i = position; i < palette->entries.size (); i++)
    palette->entries[i]->position = int (i);

  // The pointer names a freed entry by now, so it is cleared before the relayout below draws the
  // grid.
  window->selected = nullptr;
  PaletteEntry *next;
  // Deleting the last remaining entry puts a black one in its place, so the palette does not end
  // up empty. Otherwise the entry that moved into the gap is selected, or the new last one: after
  // deleting index 4 of 5, min (4, 3) gives 3.
  if (palette->entries.empty ())
    next = palette_add_entry (palette, _("Black"), 0, 0, 0);
  else
    next = palette->entries[std::min (position, palette->entries.size () - 1)];
  entries_changed (window);
  select_entry (window, next);
}

GtkWidget *popup_menu (PaletteWindow *window, gboolean entry)
{
  struct Item
  {
    const char *label;
    GCallback callback;
  };
  static const Item entry_items[] = {
    { N_("Edit"), G_CALLBACK (entry_edit_callback) },
    { N_("New"), G_CALLBACK (entry_new_callback) },
    { N_("Delete"), G_CALLBACK (entry_delete_callback) },
  };
  GtkWidget *menu = gtk_menu_new ();
  for (const Item &item : entry_items)
    {
      // The menu for an empty spot offers New alone, since the other two need a selected entry.
      if (!entry && item.callback != G_CALLBACK (entry_new_callback))
        continue;
      GtkWidget *menu_item = gtk_menu_item_new_with_label (_(item.label));
      g_signal_connect (menu_item, "activate", item.callback, window);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), menu_item);
      gtk_widget_show (menu_item);
    }
  // The menu sits in no container, so the window takes over the floating reference;
  // palette_window_free gives it up.
  g_object_ref_sink (menu);
  return menu;
}

// ---------------------------------------------------------------------------
// The palette list

// Draws the palette's preview into its pixmap, made on first use.
void preview_update (Palette *palette, GtkWidget *list, GdkGC *gc)
{
  // One pixmap serves the palette's rows in all lists. Making it needs a realized toplevel, whose
  // window gives the colour depth; without one the palette stays without a pixmap and the row
  // without a picture.
  if (!palette->pixmap)
    {
      GtkWidget *toplevel = gtk_widget_get_toplevel (list);
      vesk_return_if_fail (gtk_widget_get_realized (toplevel));
      palette->pixmap = gdk_pixmap_new (toplevel->window, PALETTE_PREVIEW_WIDTH,
                                        PALETTE_PREVIEW_HEIGHT, -1);
    }
  std::array<guchar, PALETTE_PREVIEW_WIDTH * PALETTE_PREVIEW_HEIGHT * 3> rgb;
  palette_preview_render (palette, rgb.data ());
  gdk_draw_rgb_image (palette->pixmap, gc, 0, 0, PALETTE_PREVIEW_WIDTH, PALETTE_PREVIEW_HEIGHT,
                      GDK_RGB_DITHER_MAX, rgb.data (), PALETTE_PREVIEW_WIDTH * 3);
}

// The lists that show palette rows, with their graphics contexts.
template <typename F>
void for_each_list (F f)
{
  // Either window may not exist yet. The chooser dialogs are included because their rows point to
  // the same palettes.
  for (PaletteWindow *window : { palette_main_window, palette_edit_window })
    if (window)
      f (window->list, window->gc);
  for (PaletteChooser *chooser : palette_chooser_dialogs)
    f (chooser->list, chooser->gc);
}

void list_set_count (GtkWidget *list, int row, const Palette *palette)
{
  char count[16];
  g_snprintf (count, sizeof count, "%d", palette->entry_count);
  gtk_clist_set_text (GTK_CLIST (list), row, 1, count);
}

// The palette of the first selected row of a list, or none.
Palette *list_first_selected (GtkWidget *list)
{
  // The selection holds row numbers stored as pointers. Its first element need not be the topmost
  // selected row.
  GList *selection = GTK_CLIST (list)->selection;
  if (!selection)
    return nullptr;
  return static_cast<Palette *> (
    gtk_clist_get_row_data (GTK_CLIST (list), GPOINTER_TO_INT (selection->data)));
}

// The window's list selection becomes the shown palette's row alone.
void list_select_shown (PaletteWindow *window)
{
  // Selecting the row emits "select_row", so list_select_row runs and show_palette draws the grid;
  // callers rely on that. If there is no palette or it has no row, nothing is selected and the
  // grid is left as it is.
  GtkCList *clist = GTK_CLIST (window->list);
  gtk_clist_unselect_all (clist);
  if (!window->palette)
    return;
  int row = gtk_clist_find_row_from_data (clist, window->palette);
  if (row < 0)
    return;
  gtk_clist_select_row (clist, row, -1);
  gtk_clist_moveto (clist, row, -1, 0.0, 0.0);
}

// The window shows the palette afresh, with no entry selected.
void show_palette (PaletteWindow *window, Palette *palette)
{
  // The selector edits whichever entry is selected, and that selection ends here, so the selector
  // goes with it. entry_edit_callback makes a new one when needed.
  if (window->color_selector)
    {
      color_select_hide (window->color_selector);
      color_select_free (window->color_selector);
      window->color_selector = nullptr;
      window->color_selector_visible = FALSE;
    }
  window->palette = palette;
  // The old entry may belong to another palette. It is cleared before the drawing, or its frame
  // would appear on the new grid.
  window->selected = nullptr;
  grid_relayout (window);
  grid_scroll_home (window);
  name_entry_show (window, _("Undefined"), FALSE);
}

// Reached both by the user's clicks and by list_select_shown.
void list_select_row (GtkCList *clist, gint row, gint, GdkEvent *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  Palette *palette = static_cast<Palette *> (gtk_clist_get_row_data (clist, row));
  if (palette)
    show_palette (window, palette);
}

GtkWidget *palette_list_new (PaletteWindow *window, GtkWidget **scrolled)
{
  const char *titles[] = { _("Palette"), _("Ncols"), _("Name") };
  GtkWidget *list = gtk_clist_new_with_titles (3, const_cast<gchar **> (titles));
  gtk_clist_set_row_height (GTK_CLIST (list), LIST_ROW_HEIGHT);
  gtk_clist_set_column_width (GTK_CLIST (list), 0, 100);
  gtk_clist_column_titles_show (GTK_CLIST (list));
  // The edit window allows several selected rows because merging works on all of them.
  if (!window->vertical)
    gtk_clist_set_selection_mode (GTK_CLIST (list), GTK_SELECTION_EXTENDED);
  g_signal_connect (list, "select_row", G_CALLBACK (list_select_row), window);

  *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (*scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  gtk_container_add (GTK_CONTAINER (*scrolled), list);
  widget_size_fit_list (*scrolled, GTK_CLIST (list), { 1, 2 });
  gtk_widget_show (list);
  return list;
}

// Every listed palette is one of the list's rows; a reload frees them all,
// so every list lets go of them first.
void lists_clear ()
{
  for_each_list ([] (GtkWidget *list, GdkGC *) { gtk_clist_clear (GTK_CLIST (list)); });
}

// ---------------------------------------------------------------------------
// Palette operations

void close_callback (GtkWidget *, gpointer data)
{
  // Closing only hides the window, so its palette, zoom and list are there when it is shown again.
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (window->color_selector)
    {
      color_select_hide (window->color_selector);
      window->color_selector_visible = FALSE;
    }
  palette_import_close ();
  gtk_widget_hide (window->shell);
}

gboolean delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  close_callback (nullptr, data);
  // TRUE keeps GTK from destroying the shell after the handler.
  return TRUE;
}

void main_edit_callback (GtkWidget *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  if (Palette *palette = list_first_selected (window->list))
    palette_edit_open (palette);
}

void save_callback (GtkWidget *, gpointer)
{
  palette_save_changed ();
}

void refresh_callback (GtkWidget *, gpointer data)
{
  palette_reload_all (static_cast<PaletteWindow *> (data));
}

// The query box hands over the name, which is freed here after use. palette_create_named adds the
// row to this window's own list, and palette_window_palette_added takes care of the other lists
// and the selection.
void new_palette_ok (GtkWidget *, gpointer data, gpointer value)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  char *name = static_cast<char *> (value);
  Palette *palette = palette_create_named (window, name);
  g_free (name);
  palette_window_palette_added (window, palette);
}

void new_palette_callback (GtkWidget *, gpointer data)
{
  GtkWidget *query = string_query_dialog (_("New Palette"), _("Enter a name for new palette"),
                                          nullptr, nullptr, nullptr, new_palette_ok, data);
  gtk_widget_show (query);
}

void delete_palette_callback (GtkWidget *, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  Palette *palette = window->palette;
  if (!palette)
    return;
  palette_delete_file (palette->filename.c_str ());
  // Out of the list, it is neither written by the reload nor read back.
  bool listed = palette_list_remove (palette) >= 0;
  // The windows and lists still point to the palette until the reload clears them, so it is freed
  // only after this call. A palette that was not in the list is not freed here.
  palette_reload_all (window);
  if (listed)
    palette_entries_free (palette);
}

void import_callback (GtkWidget *, gpointer data)
{
  palette_import_open (static_cast<PaletteWindow *> (data));
}

void merge_palette_ok (GtkWidget *, gpointer data, gpointer value)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  char *name = static_cast<char *> (value);
  // The selection is read before the new row moves the rows below it.
  std::vector<Palette *> sources;
  GtkCList *clist = GTK_CLIST (window->list);
  for (GList *l = clist->selection; l; l = l->next)
    if (auto *p = static_cast<Palette *> (gtk_clist_get_row_data (clist, GPOINTER_TO_INT (l->data))))
      sources.push_back (p);
  Palette *merged = palette_create_named (window, name);
  g_free (name);
  // Entries are appended source by source in the order of the selection, and equal colours are
  // kept. With nothing selected the new palette gets no entries from here.
  for (const Palette *source : sources)
    for (const PaletteEntry *entry : source->entries)
      palette_add_entry (merged, entry->name.c_str (), entry->color[0], entry->color[1],
                         entry->color[2]);
  palette_window_palette_added (window, merged);
}

void merge_palette_callback (GtkWidget *, gpointer data)
{
  GtkWidget *query = string_query_dialog (_("Merge Palette"),
                                          _("Enter a name for merged palette"), nullptr,
                                          nullptr, nullptr, merge_palette_ok, data);
  gtk_widget_show (query);
}

// ---------------------------------------------------------------------------
// Building

PaletteWindow *palette_window_new (gboolean vertical)
{
  // g_new0 runs no constructors, so PaletteWindow must stay a struct for which zero bytes are a
  // valid start.
  PaletteWindow *window = g_new0 (PaletteWindow, 1);
  window->vertical = vertical;
  window->zoom = 1.0f;
  // These 16 columns belong to the first grid size set below: 16 * 13 + 1 = 209 wide and, with 11
  // rows, 11 * 11 + 1 = 122 high. That is why the layout can count as done.
  window->columns = 16;
  window->layout_done = TRUE;
  window->palette = default_palette;

  window->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (window->shell), "color_palette", "Vesk");
  g_signal_connect (window->shell, "delete_event", G_CALLBACK (delete_callback), window);

  GtkWidget *top;
  if (vertical)
    {
      widget_size_set_minimum (window->shell, 230, 300);
      gtk_window_set_title (GTK_WINDOW (window->shell), _("Color Palette"));
      top = gtk_notebook_new ();
      gtk_container_set_border_width (GTK_CONTAINER (top), 1);
    }
  else
    {
      widget_size_set_minimum (window->shell, 615, 200);
      gtk_window_set_title (GTK_WINDOW (window->shell), _("Color Palette Edit"));
      top = gtk_hbox_new (FALSE, 4);
      gtk_container_set_border_width (GTK_CONTAINER (top), 4);
    }
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (window->shell)->vbox), top, TRUE, TRUE, 0);
  gtk_widget_show (top);

  // The grid and the name row.
  GtkWidget *column = gtk_vbox_new (FALSE, 2);
  gtk_widget_show (column);
  window->grid_window = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (window->grid_window),
                                  GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start (GTK_BOX (column), window->grid_window, TRUE, TRUE, 0);
  gtk_widget_show (window->grid_window);

  // The zero scales keep the grid at its requested size, centred in the viewport, so it is not
  // stretched beyond its buffer.
  window->grid_box = gtk_alignment_new (0.5, 0.5, 0.0, 0.0);
  // This puts a viewport between the scrolled window and the box; palette_layout_grid takes the
  // width from it.
  gtk_scrolled_window_add_with_viewport (GTK_SCROLLED_WINDOW (window->grid_window),
                                         window->grid_box);
  gtk_widget_show (window->grid_box);

  window->grid = gtk_preview_new (GTK_PREVIEW_COLOR);
  gtk_preview_set_dither (GTK_PREVIEW (window->grid), GDK_RGB_DITHER_MAX);
  gtk_preview_size (GTK_PREVIEW (window->grid), 209, 122);
  gtk_widget_set_events (window->grid,
                         GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect (window->grid, "expose_event", G_CALLBACK (grid_expose), window);
  g_signal_connect (window->grid, "button_press_event", G_CALLBACK (grid_button_press), window);
  gtk_container_add (GTK_CONTAINER (window->grid_box), window->grid);
  gtk_widget_show (window->grid);

  // Drags start at the grid, but drops are taken by the box around it, so a colour may also land
  // beside the cells.
  gtk_drag_source_set (window->grid, GdkModifierType (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK),
                       &vesk_dnd_color_target, 1,
                       GdkDragAction (GDK_ACTION_COPY | GDK_ACTION_MOVE));
  vesk_dnd_make_color_source (window->grid, grid_drag_color, window);
  gtk_drag_dest_set (window->grid_box, GTK_DEST_DEFAULT_ALL, &vesk_dnd_color_target, 1,
                     GDK_ACTION_COPY);
  vesk_dnd_make_color_target (window->grid_box, grid_drop_color, window);

  GtkWidget *name_row = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (column), name_row, FALSE, FALSE, 0);
  gtk_widget_show (name_row);
  window->name_entry = gtk_entry_new ();
  // Set before the handler is connected, so this text does not reach name_entry_changed. The
  // handler's number is kept for name_entry_show to block it.
  gtk_entry_set_text (GTK_ENTRY (window->name_entry), _("Undefined"));
  window->name_handler = g_signal_connect (window->name_entry, "changed",
                                           G_CALLBACK (name_entry_changed), window);
  gtk_box_pack_start (GTK_BOX (name_row), window->name_entry, TRUE, TRUE, 0);
  gtk_widget_show (window->name_entry);
  for (gboolean plus : { gboolean (TRUE), gboolean (FALSE) })
    {
      GtkWidget *button = gtk_button_new ();
      gtk_button_set_image (GTK_BUTTON (button), zoom_icon (plus));
      gtk_widget_set_receives_default (button, FALSE);
      g_signal_connect (button, "clicked",
                        plus ? G_CALLBACK (zoom_in_callback) : G_CALLBACK (zoom_out_callback),
                        window);
      g_object_set_data (G_OBJECT (button), "palette_zoom", GINT_TO_POINTER (plus ? 1 : -1));
      gtk_box_pack_start (GTK_BOX (name_row), button, FALSE, FALSE, 0);
      gtk_widget_show (button);
    }

  // The palette list.
  GtkWidget *scrolled;
  // palette_list_new reads window->vertical for the selection mode, so that field has to be set
  // before this call.
  window->list = palette_list_new (window, &scrolled);
  if (vertical)
    {
      widget_size_set_minimum (scrolled, 203, 90);
      gtk_notebook_append_page (GTK_NOTEBOOK (top), column, gtk_label_new (_("Palette")));
      gtk_notebook_append_page (GTK_NOTEBOOK (top), scrolled, gtk_label_new (_("Select")));
    }
  else
    {
      widget_size_set_minimum (scrolled, 203, -1);
      gtk_box_pack_start (GTK_BOX (top), column, TRUE, TRUE, 0);
      gtk_box_pack_start (GTK_BOX (top), scrolled, FALSE, FALSE, 0);

      GtkWidget *frame = gtk_frame_new (_("Palette Ops"));
      gtk_box_pack_start (GTK_BOX (top), frame, FALSE, FALSE, 0);
      gtk_widget_show (frame);
      GtkWidget *ops = gtk_vbox_new (FALSE, 2);
      gtk_container_set_border_width (GTK_CONTAINER (ops), 4);
      gtk_container_add (GTK_CONTAINER (frame), ops);
      gtk_widget_show (ops);
      struct Op
      {
        const char *label;
        GCallback callback;
      };
      static const Op op_buttons[] = {
        { N_("New"), G_CALLBACK (new_palette_callback) },
        { N_("Delete"), G_CALLBACK (delete_palette_callback) },
        { N_("Import"), G_CALLBACK (import_callback) },
        { N_("Merge"), G_CALLBACK (merge_palette_callback) },
      };
      for (const Op &op : op_buttons)
        {
          GtkWidget *button = gtk_button_new_with_label (_(op.label));
          gtk_misc_set_padding (GTK_MISC (gtk_bin_get_child (GTK_BIN (button))), 2, 0);
          gtk_widget_set_receives_default (button, FALSE);
          g_signal_connect (button, "clicked", op.callback, window);
          gtk_box_pack_start (GTK_BOX (ops), button, FALSE, FALSE, 0);
          gtk_widget_show (button);
        }
    }
  gtk_widget_show (scrolled);

  if (vertical)
    {
      ButtonRowItem buttons[] = {
        { N_("Edit"), main_edit_callback, window, nullptr },
        { N_("Close"), close_callback, window, nullptr },
      };
      make_button_row (window->shell, buttons, G_N_ELEMENTS (buttons), 1);
    }
  else
    {
      ButtonRowItem buttons[] = {
        { N_("Save"), save_callback, window, nullptr },
        { N_("Refresh"), refresh_callback, window, nullptr },
        { N_("Close"), close_callback, window, nullptr },
      };
      make_button_row (window->shell, buttons, G_N_ELEMENTS (buttons), 2);
    }

  // The shell is realized before it is shown, because the graphics context needs its window and
  // palette_list_fill may have to make pixmaps from it.
  gtk_widget_realize (window->shell);
  window->gc = gdk_gc_new (window->shell->window);
  window->entry_menu = popup_menu (window, TRUE);
  window->empty_menu = popup_menu (window, FALSE);
  palette_list_fill (window->list, window->gc);
  name_entry_show (window, _("Undefined"), FALSE);
  return window;
}

void palette_window_free (PaletteWindow *window)
{
  if (window->color_selector)
    color_select_free (window->color_selector);
  g_object_unref (window->gc);
  // Destroying a menu does not drop the reference taken in popup_menu, so an unref follows for
  // both menus.
  gtk_widget_destroy (window->entry_menu);
  g_object_unref (window->entry_menu);
  gtk_widget_destroy (window->empty_menu);
  g_object_unref (window->empty_menu);
  gtk_widget_destroy (window->shell);
  // The struct goes last, as the widgets' handlers carry it as their data.
  g_free (window);
}

// Shows the window and draws its grid; raises it when already shown.
void window_present (PaletteWindow *window)
{
  if (gtk_widget_get_visible (window->shell))
    {
      gdk_window_raise (window->shell->window);
      return;
    }
  gtk_widget_show (window->shell);
  // Laid out after the show, when the viewport can have a width. If it has none yet, grid_expose
  // completes the layout.
  grid_relayout (window);
}

// A palette made by the import window, already in the palette list.
void import_created (PaletteWindow *window, Palette *palette, int position)
{
  // palette_import_created_hook points here once the edit window exists. The palette is already
  // made, so this does the row and the pointers as palette_create_named would, and then joins the
  // same path.
  if (!window || !palette)
    return;
  palette_list_insert_row (window->list, window->gc, position, palette);
  window->palette = palette;
  window->selected = nullptr;
  palette_window_palette_added (window, palette);
}

} // namespace

// ---------------------------------------------------------------------------

void create_palette_dialog ()
{
  if (palette_main_window)
    {
      window_present (palette_main_window);
      return;
    }
  palette_main_window = palette_window_new (TRUE);
  session_place_window (palette_main_window->shell, &palette_session_info, TRUE);
  dialog_registry_add (palette_main_window->shell);
  window_present (palette_main_window);
  // Selecting the row draws the grid a second time, now through show_palette, with the list
  // scrolled to the shown palette.
  list_select_shown (palette_main_window);
}

PaletteWindow *palette_edit_window_get ()
{
  if (!palette_edit_window)
    {
      palette_edit_window = palette_window_new (FALSE);
      // The hook is set together with the window, so imports are reported to it from then on.
      palette_import_created_hook = import_created;
    }
  return palette_edit_window;
}

void palette_edit_open (Palette *palette)
{
  PaletteWindow *window = palette_edit_window_get ();
  window_present (window);
  if (palette)
    {
      // list_select_shown looks for the row of window->palette, so that is set first. With no
      // palette passed in, the window keeps what it shows.
      window->palette = palette;
      list_select_shown (window);
    }
}

void palette_set_active_color (int r, int g, int b, int state)
{
  // The components are cut to a byte, so they should lie in 0 to 255; 256 would become 0.
  const guchar color[3] = { guchar (r), guchar (g), guchar (b) };
  PaletteWindow *window = palette_edit_window;
  if (window && window->palette)
    {
      // State 0 appends the colour as a new entry, state 1 overwrites the selected entry, and
      // other values leave the palette alone. The current colour is set in all cases, also when
      // there is no edit window.
      if (state == 0)
        append_selected (window, nullptr, color);
      else if (state == 1 && window->selected)
        {
          std::copy (color, color + 3, window->selected->color);
          window->palette->dirty = TRUE;
          entries_changed (window);
        }
    }
  set_current_color (color, FALSE);
}

void palette_dialog_free ()
{
  palette_import_close ();
  if (palette_edit_window)
    {
      palette_window_free (palette_edit_window);
      palette_edit_window = nullptr;
    }
  if (palette_main_window)
    {
      // The geometry is read before the shell is destroyed. Only the main window's geometry is
      // kept.
      session_record_window (palette_main_window->shell, &palette_session_info);
      palette_window_free (palette_main_window);
      palette_main_window = nullptr;
    }
}

Palette *palette_create_named (PaletteWindow *window, const char *name)
{
  // palette_create reports the place in the palette list, and the row goes to the same place. The
  // window's palette changes here without a redraw, so palette_window_palette_added has to follow
  // to show it. With no window only the palette is made.
  int position = 0;
  Palette *palette = palette_create (name, &position);
  if (window)
    {
      palette_list_insert_row (window->list, window->gc, position, palette);
      window->palette = palette;
      window->selected = nullptr;
    }
  return palette;
}

void palette_window_palette_added (PaletteWindow *window, Palette *palette)
{
  vesk_return_if_fail (window != NULL && palette != NULL);
  // The given window must already have the row. The main window gets one here only when it is
  // another window, or it would list the palette twice.
  int position = palette_list_position_of (palette);
  palette_select_insert (palette);
  if (palette_main_window && palette_main_window != window && position >= 0)
    palette_list_insert_row (palette_main_window->list, palette_main_window->gc, position,
                             palette);
  palette_refresh_rows (palette);
  window->palette = palette;
  list_select_shown (window);
}

void palette_reload_all (PaletteWindow *window)
{
  // Palettes and entries are about to be freed, so both windows drop their pointers and the lists
  // drop their rows first. Any drawing in between then finds no palette.
  for (PaletteWindow *w : { palette_main_window, palette_edit_window })
    if (w)
      {
        if (w->color_selector)
          {
            color_select_hide (w->color_selector);
            w->color_selector_visible = FALSE;
          }
        w->palette = nullptr;
        w->selected = nullptr;
      }
  lists_clear ();

  palette_free_palettes ();
  palette_init_palettes (FALSE);

  Palette *first = palette_list.empty () ? nullptr : palette_list.front ();
  for (PaletteWindow *w : { palette_main_window, palette_edit_window })
    if (w)
      {
        palette_list_fill (w->list, w->gc);
        // The main window goes to the first palette. The edit window goes to the default one, or
        // the first if there is none, but only when the reload was asked for by it or for no
        // window in particular; otherwise it is left without a palette.
        if (w == palette_main_window)
          w->palette = first;
        else if (!window || w == window)
          w->palette = default_palette ? default_palette : first;
        grid_relayout (w);
        // Shows the palette through show_palette, which also frees the colour selector hidden
        // above. With no palette it only clears the selection.
        list_select_shown (w);
      }
  // The choosers' lists were emptied by lists_clear as well and are filled again here.
  palette_select_rebuild_all ();
}

void palette_refresh_rows (Palette *palette)
{
  if (!palette)
    return;
  bool drawn = false;
  for_each_list ([&] (GtkWidget *list, GdkGC *gc) {
    int row = gtk_clist_find_row_from_data (GTK_CLIST (list), palette);
    if (row < 0)
      return;
    // The pixmap is shared, so it is rendered once, with the first list that has the row. The
    // later lists only set it again, which redraws their cell.
    if (!drawn)
      {
        preview_update (palette, list, gc);
        drawn = true;
      }
    list_set_count (list, row, palette);
    gtk_clist_set_pixmap (GTK_CLIST (list), row, 0, palette->pixmap, nullptr);
  });
}

void palette_list_insert_row (GtkWidget *list, GdkGC *gc, int row, Palette *palette)
{
  if (!palette->pixmap)
    preview_update (palette, list, gc);
  char count[16];
  g_snprintf (count, sizeof count, "%d", palette->entry_count);
  const gchar *texts[3] = { "", count, palette->name.c_str () };
  // The list returns the row it really used, and the picture and data must go to that one.
  row = gtk_clist_insert (GTK_CLIST (list), row, const_cast<gchar **> (texts));
  if (palette->pixmap)
    gtk_clist_set_pixmap (GTK_CLIST (list), row, 0, palette->pixmap, nullptr);
  // The row data ties the row to its palette: list_select_row reads it, and palette_refresh_rows
  // and list_select_shown find the row by it.
  gtk_clist_set_row_data (GTK_CLIST (list), row, palette);
}

void palette_list_fill (GtkWidget *list, GdkGC *gc)
{
  GtkCList *clist = GTK_CLIST (list);
  // Freezing holds back the drawing until all rows are in. Rows follow the order of palette_list,
  // so a position in that list is also a row number.
  gtk_clist_freeze (clist);
  gtk_clist_clear (clist);
  int row = 0;
  for (Palette *palette : palette_list)
    palette_list_insert_row (list, gc, row++, palette);
  gtk_clist_thaw (clist);
}

// Sizes without the separator, cut down to whole pixels: zoom 1 gives 12 by 10 and zoom 1.5 gives
// 18 by 15.
void palette_grid_cell_size (float zoom, int *ew, int *eh)
{
  *ew = int (12.0f * zoom);
  *eh = int (10.0f * zoom);
}

// The rows are rounded up, and one more separator closes the right and bottom edges. For 20
// entries in 16 columns of 12 by 10, rows is 35 / 16 = 2, so the size is 209 by 23.
void palette_grid_size (int entry_count, int columns, int ew, int eh, int *width, int *height)
{
  int rows = columns > 0 ? (entry_count + columns - 1) / columns : 0;
  *width = (ew + 1) * columns + 1;
  *height = rows * (eh + 1) + 1;
}

// A cell owns the separator to its right and below it. With 16 columns of 12 by 10, the point 14,
// 12 gives column 13 / 13 = 1 and row 11 / 11 = 1, so position 17; x = 13 still gives column 0.
// The result may lie past the last entry, which the caller must check.
int palette_grid_position_at (int x, int y, int columns, int ew, int eh)
{
  int column = (x - 1) / (ew + 1);
  int row = (y - 1) / (eh + 1);
  if (x < 0 || y < 0 || column >= columns)
    return -1;
  return row * columns + column;
}

void palette_grid_render_line (const Palette *palette, const PaletteEntry *selected,
                               int columns, int ew, int eh, int y, int width, guchar *rgb)
{
  // Starting from black draws the separators, the unused cells and an empty palette, so the code
  // below only adds colours and the frame.
  std::fill (rgb, rgb + size_t (width) * 3, guchar (0));
  const int entries = palette ? palette->entry_count : 0;
  if (columns <= 0)
    return;
  const int rows = (entries + columns - 1) / columns;
  const int sel_col = selected ? selected->position % columns : -1;
  const int sel_row = selected ? selected->position / columns : -1;
  // Both ends are included, and the range is clipped to the line so that nothing is written
  // outside rgb.
  auto white = [&] (int x0, int x1) {
    for (int x = std::max (x0, 0); x <= x1 && x < width; x++)
      rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = 255;
  };

  const int row = y / (eh + 1);
  if (y % (eh + 1) == 0)
    {
      // A separator line: the top and bottom of the selected cell's frame.
      if (selected && (row == sel_row || row == sel_row + 1))
        white (sel_col * (ew + 1), sel_col * (ew + 1) + ew + 1);
      return;
    }
  if (row >= rows)
    return;
  for (int c = 0; c < columns; c++)
    {
      int k = row * columns + c;
      // The last row may be only partly filled; its remaining cells stay black.
      if (k >= entries)
        break;
      const guchar *color = palette->entries[size_t (k)]->color;
      int x0 = c * (ew + 1) + 1;
      for (int x = x0; x < x0 + ew && x < width; x++)
        {
          rgb[3 * x] = color[0];
          rgb[3 * x + 1] = color[1];
          rgb[3 * x + 2] = color[2];
        }
    }
  if (row == sel_row)
    {
      // The frame's sides lie on the separators left and right of the cell, so they cover none of
      // its colour.
      white (sel_col * (ew + 1), sel_col * (ew + 1));
      white ((sel_col + 1) * (ew + 1), (sel_col + 1) * (ew + 1));
    }
}

void palette_preview_render (const Palette *palette, guchar *rgb)
{
  std::fill (rgb, rgb + PALETTE_PREVIEW_WIDTH * PALETTE_PREVIEW_HEIGHT * 3, guchar (0));
  if (!palette)
    return;
  // Entries past this limit are not drawn, which keeps the blocks inside the picture.
  int n = std::min (palette->entry_count, PREVIEW_ENTRIES);
  for (int k = 0; k < n; k++)
    {
      const guchar *color = palette->entries[size_t (k)]->color;
      // Blocks of 3 by 3 pixels, 32 to a row, behind a margin of one pixel. Entry 33 is the second
      // block of the second row and starts at 4, 4; the last possible one, 351, starts at 94, 31
      // and ends at 96, 33.
      int x0 = 1 + 3 * (k % 32), y0 = 1 + 3 * (k / 32);
      for (int y = y0; y < y0 + 3; y++)
        for (int x = x0; x < x0 + 3; x++)
          {
            guchar *p = rgb + (size_t (y) * PALETTE_PREVIEW_WIDTH + size_t (x)) * 3;
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
          }
    }
}

void palette_color_select_callback (int r, int g, int b, ColorResultState state, gpointer data)
{
  PaletteWindow *window = static_cast<PaletteWindow *> (data);
  switch (state)
    {
    case COLOR_RESULT_OK:
      // The selection may have gone while the selector was open, and OK then only closes it.
      if (window->palette && window->selected)
        {
          const guchar color[3] = { guchar (r), guchar (g), guchar (b) };
          std::copy (color, color + 3, window->selected->color);
          set_current_color (color, FALSE);
          window->palette->dirty = TRUE;
          // The number of entries is unchanged, so redrawing the selected row is enough and no
          // relayout is needed.
          grid_draw_selected (window);
          palette_refresh_rows (window->palette);
        }
      // OK hides the selector just as Cancel does. It is kept for the next edit.
      [[fallthrough]];
    case COLOR_RESULT_CANCEL:
      color_select_hide (window->color_selector);
      window->color_selector_visible = FALSE;
      break;
    // Changes made while the selector is open do not touch the entry; only OK stores the colour.
    case COLOR_RESULT_UPDATE:
      break;
    }
}

