// The brush selection dialog and its plug-in popups.

#include "dialogs/brush_select.h"

#include "config/session.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "dialogs/generated_brush_editor.h"
#include "dialogs/select_grid.h"
#include "model/context.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "resources/brush_scale.h"
#include "resources/brushes.h"
#include "resources/veskbrushgenerated.h"
#include "resources/veskbrushpipe.h"
#include "tools/paint_options.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <vector>

// Shows the brushes as a scrollable grid of cells, in one main dialog that works on the active
// brush and the user context, and in popups that keep their own brush, opacity, mode and spacing
// for a plug-in. Drawing goes into the preview's buffer first, and a queued redraw then brings it
// to the screen. Clicks select a brush, and holding the button on a large one opens an enlarged
// view after a delay. Popups report changes through brush_select_callback_run, which may end with
// the dialog gone. Handlers, timers and brush references tied to a dialog must be released before
// it is deleted.
std::vector<BrushSelect *> brush_active_dialogs;
// Set while a plug-in procedure runs, for all dialogs together, so that a change made during the
// call does not start another one.
gboolean brush_callback_running = FALSE;
// One editor serves every dialog; edit_brush creates it on first use and later shows or raises the
// same one.
GeneratedBrushEditor *brush_editor_dialog = nullptr;
BrushSelect *brush_select_dialog = nullptr;

namespace {

// A click released within this time cancels the request, so the enlarged view appears only when
// the button is held.
constexpr int enlarged_preview_delay = 150;   // ms

// The one pending enlarged preview, shared by every dialog.
struct BrushPopupRequest
{
  // NULL means that no request is pending.
  BrushSelect *bsp = nullptr;
  int x = 0, y = 0;
  VeskBrush *brush = nullptr;   // with a reference while pending
};

BrushPopupRequest popup_request;

// Brushes were loaded by a dialog after a start without data.
gboolean brushes_loaded_by_dialog = FALSE;

// The plug-in close notification is registered once per process, by the first dialog made.
gboolean close_notify_added = FALSE;

// White with a black plus sign: the mark of a brush shown reduced.
constexpr int scale_indicator_size = 7;
// Each row is a string literal, so it needs one character more than the seven pixels for its
// terminating NUL.
constexpr char scale_indicator_bits[scale_indicator_size][scale_indicator_size + 1] = {
  "       ", "   x   ", "   x   ", " xxxxx ", "   x   ", "   x   ", "       ",
};

// The size of a preview's picture: an expanding preview takes the size it
// was given, as soon as it has one.
int preview_extent_width (GtkWidget *preview)
{
  // Before the first real allocation a GTK widget reports a width of 1, so the requested size is
  // used until then.
  if (GTK_PREVIEW (preview)->expand && preview->allocation.width > 1)
    return preview->allocation.width;
  return preview->requisition.width;
}

int preview_extent_height (GtkWidget *preview)
{
  if (GTK_PREVIEW (preview)->expand && preview->allocation.height > 1)
    return preview->allocation.height;
  return preview->requisition.height;
}

// A preview to draw into: the grid, or the enlarged view.
SelectGridView preview_view (GtkWidget *preview)
{
  return { preview, preview_extent_width (preview), preview_extent_height (preview), 0, 0, 0 };
}

// Built anew for each drawing call, because the scroll offset and the preview's size change
// between calls.
SelectGridView grid_view (BrushSelect *bsp)
{
  SelectGridView view = preview_view (bsp->preview);
  view.cell_width = bsp->cell_width;
  view.cell_height = bsp->cell_height;
  view.scroll_offset = bsp->scroll_offset;
  return view;
}

// The brush's place in the list, or -1 (also while there is no list).
int brush_index (VeskBrush *brush)
{
  return brush_list && brush ? vesk_brush_list_get_brush_index (brush_list, brush) : -1;
}

// The brush the dialog shows: a popup's own, or the active brush.
VeskBrush *dialog_brush (BrushSelect *bsp)
{
  return bsp->main_dialog ? active_brush : bsp->brush;
}

// Changes to the buffer become visible only through this or push_preview. While redraw is off, as
// during set-up in brush_select_new, the buffer is still drawn but nothing is queued.
void push_area (BrushSelect *bsp, int x, int y, int width, int height)
{
  if (bsp->redraw)
    gtk_widget_queue_draw_area (bsp->preview, x, y, width, height);
}

void push_preview (BrushSelect *bsp)
{
  if (bsp->redraw)
    gtk_widget_queue_draw (bsp->preview);
}

// A brush pixel laid onto white: grey 255 - m, or the pixmap's colour
// through the mask.
void brush_row_rgb (const guchar *mask, const guchar *pixmap, int width, guchar *out)
{
  for (int i = 0; i < width; i++)
    {
      const int m = mask[i];
      // Examples: m = 255 gives the pixmap's colour unchanged and m = 0 gives white; m = 128 with
      // colour 100 gives 127 + 50 = 177.
      if (pixmap)
        for (int c = 0; c < 3; c++)
          out[3 * i + c] = guchar (255 - m + m * pixmap[3 * i + c] / 255);
      else
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = guchar (255 - m);
    }
}

// Draws the mask (and pixmap, when the brush has one) with its top left
// corner at (left, top), rows outside the preview left out.
void draw_brush_pixels (const SelectGridView &view, TempBuf *mask, TempBuf *pixmap, int left,
                        int top)
{
  const guchar *mdata = temp_buf_data (mask);
  const guchar *pdata = pixmap ? temp_buf_data (pixmap) : nullptr;
  std::vector<guchar> row (size_t (mask->width) * 3);
  for (int i = 0; i < mask->height; i++)
    {
      // A cell scrolled partly out of view has rows above or below the preview, so each row is
      // tested on its own.
      const int y = top + i;
      if (y < 0 || y >= view.height)
        continue;
      // The pixmap is read with the mask's width as its row length, three bytes a pixel, so both
      // must have the same size. brush_pixmap ensures this for full-size brushes, and
      // scaled_preview reduces both to the same width and height.
      brush_row_rgb (mdata + size_t (i) * mask->width,
                     pdata ? pdata + size_t (i) * mask->width * 3 : nullptr, mask->width,
                     row.data ());
      select_grid_draw_row (view, row.data (), left, y, mask->width);
    }
}

TempBuf *brush_pixmap (VeskBrush *brush)
{
  if (!VESK_IS_BRUSH_PIXMAP (brush))
    return nullptr;
  TempBuf *pixmap = vesk_brush_pixmap_pixmap (VESK_BRUSH_PIXMAP (brush));
  // A pixmap that does not match the mask in size or is not three bytes a pixel is treated as
  // absent, and the brush is drawn in grey.
  if (!pixmap || !brush->mask || pixmap->bytes != 3 || pixmap->width != brush->mask->width
      || pixmap->height != brush->mask->height)
    return nullptr;
  return pixmap;
}

void draw_scale_indicator (BrushSelect *bsp, int left, int top)
{
  guchar row[scale_indicator_size * 3];
  for (int i = 0; i < scale_indicator_size; i++)
    {
      for (int j = 0; j < scale_indicator_size; j++)
        row[3 * j] = row[3 * j + 1] = row[3 * j + 2]
          = scale_indicator_bits[i][j] == 'x' ? 0 : 255;
      select_grid_draw_row (grid_view (bsp), row, left, top + i, scale_indicator_size);
    }
}

// The reduced picture of a brush larger than its cell.  Every redraw and
// scroll would reduce every large brush again, so the picture stays on the
// brush until its mask changes ("dirty") or the brush goes.
struct ScaledPreview
{
  // The cell size belongs to the key: dialogs with different cells would otherwise take each
  // other's picture.
  int cell_width, cell_height;
  guint64 source;            // the serial of the mask it was made of
  TempBuf *mask;
  TempBuf *pixmap;     // or NULL
};

constexpr const char *scaled_preview_key = "brush-select-scaled-preview";
constexpr const char *scaled_preview_watch_key = "brush-select-scaled-preview-watch";

// Runs as the destroy notification of the brush's object data, so the cache entry goes when it is
// replaced, dropped or when the brush is finalized.
void scaled_preview_free (gpointer data)
{
  ScaledPreview *scaled = static_cast<ScaledPreview *> (data);
  temp_buf_free (scaled->mask);
  temp_buf_free (scaled->pixmap);
  delete scaled;
}

void scaled_preview_drop (VeskBrush *brush, gpointer)
{
  // Setting the data to NULL makes GObject call scaled_preview_free on the old entry.
  g_object_set_data (G_OBJECT (brush), scaled_preview_key, nullptr);
}

// Answers the reduced picture from the brush's own data, or makes and stores it there. The result
// belongs to the brush and is valid until the entry is replaced or dropped, so callers use it at
// once and do not free it. NULL means that the mask could not be reduced.
const ScaledPreview *scaled_preview (VeskBrush *brush, int cell_width, int cell_height)
{
  ScaledPreview *scaled
    = static_cast<ScaledPreview *> (g_object_get_data (G_OBJECT (brush), scaled_preview_key));
  if (scaled && scaled->cell_width == cell_width && scaled->cell_height == cell_height
      && scaled->source == brush->mask->serial)
    return scaled;

  TempBuf *mask = brush->mask;
  TempBuf *pixmap = brush_pixmap (brush);
  // The larger of the two ratios keeps the proportions and fits both sides: a 60 x 30 mask in a 24
  // x 24 cell has f = max (2.5, 1.25) = 2.5 and becomes 24 x 12. The minimum of 1 below matters
  // for thin brushes: 100 x 2 in a cell of 20 would otherwise get height 0.
  const double f
    = std::max (double (mask->width) / cell_width, double (mask->height) / cell_height);
  const int w = std::max (int (mask->width / f), 1);
  const int h = std::max (int (mask->height / f), 1);
  TempBuf *scaled_mask = brush_scale_mask (mask, w, h);
  if (!scaled_mask)
    return nullptr;
  scaled = new ScaledPreview { cell_width, cell_height, mask->serial, scaled_mask,
                               pixmap ? brush_scale_pixmap (pixmap, w, h) : nullptr };
  // Storing under the same key frees any outdated entry, so the old pointer must not be used after
  // this.
  g_object_set_data_full (G_OBJECT (brush), scaled_preview_key, scaled, scaled_preview_free);
  // The entry is remade whenever the mask or the cell size changes, but the handler must be
  // connected just once; this second key outlives the entries and remembers that.
  if (!g_object_get_data (G_OBJECT (brush), scaled_preview_watch_key))
    {
      g_signal_connect (brush, "dirty", G_CALLBACK (scaled_preview_drop), nullptr);
      g_object_set_data (G_OBJECT (brush), scaled_preview_watch_key, GINT_TO_POINTER (1));
    }
  return scaled;
}

// One brush in its cell, centred, reduced when larger than the cell.
void display_brush (BrushSelect *bsp, VeskBrush *brush, int col, int row)
{
  TempBuf *mask = brush->mask;
  if (!mask || mask->width <= 0 || mask->height <= 0)
    return;
  TempBuf *pixmap = brush_pixmap (brush);
  // A mask of exactly the cell's size still counts as fitting and gets no plus sign.
  const bool scaled = mask->width > bsp->cell_width || mask->height > bsp->cell_height;
  if (scaled)
    {
      const ScaledPreview *reduced = scaled_preview (brush, bsp->cell_width, bsp->cell_height);
      if (!reduced)
        return;
      mask = reduced->mask;
      pixmap = reduced->pixmap;
    }

  // Centres the picture: a mask 11 wide in column 2 of cells 24 wide starts at 48 + 13 / 2 = 54.
  // The vertical place is also moved up by the scroll offset.
  const int left = col * bsp->cell_width + (bsp->cell_width - mask->width) / 2;
  const int top = row * bsp->cell_height + (bsp->cell_height - mask->height) / 2
                  - bsp->scroll_offset;
  draw_brush_pixels (grid_view (bsp), mask, pixmap, left, top);

  // The mark sits in the lower right corner of the cell and is drawn last, so that it lies over
  // the picture.
  if (scaled)
    draw_scale_indicator (bsp, (col + 1) * bsp->cell_width - scale_indicator_size,
                          (row + 1) * bsp->cell_height - scale_indicator_size
                            - bsp->scroll_offset);
}

void display_brushes (BrushSelect *bsp)
{
  if (!brush_list || vesk_brush_list_length (brush_list) == 0)
    {
      // With nothing to choose from, the whole side column is disabled; a later call with brushes
      // in the list enables it again.
      gtk_widget_set_sensitive (bsp->side_column, FALSE);
      return;
    }
  gtk_widget_set_sensitive (bsp->side_column, TRUE);
  select_grid_clear (grid_view (bsp));
  int k = 0;
  // The list order gives the place: with 5 columns, brush 7 is in column 2 of row 1. num_columns
  // must be at least 1 here.
  for (GSList *l = VESK_LIST (brush_list)->list; l; l = l->next, k++)
    display_brush (bsp, VESK_BRUSH (l->data), k % bsp->num_columns, k / bsp->num_columns);
}

void push_cell (BrushSelect *bsp, int row, int col)
{
  const int top = row * bsp->cell_height - bsp->scroll_offset;
  // A partly scrolled cell starts above the preview: row 1 with cells 24 high and offset 30 gives
  // -6, which is raised to 0.
  push_area (bsp, col * bsp->cell_width, std::max (top, 0), bsp->cell_width, bsp->cell_height);
}

void draw_selection_frame (BrushSelect *bsp, int index)
{
  const int row = index / bsp->num_columns, col = index % bsp->num_columns;
  // Remembered before the call below, which is given the addresses of old_row and old_col to
  // update. Both the cell that lost the frame and the one that gained it must be redrawn.
  const int old_row = bsp->old_row, old_col = bsp->old_col;
  select_grid_move_frame (grid_view (bsp), &bsp->old_row, &bsp->old_col, row, col);
  if (row != old_row || col != old_col)
    push_cell (bsp, old_row, old_col);
  push_cell (bsp, row, col);
}

// Goes back to the top of the list and works out the rows anew. It needs num_columns and the
// preview's size, so set those first, and draw only afterwards because the offset changes.
void calc_scrollbar (BrushSelect *bsp)
{
  const int n = brush_list ? vesk_brush_list_length (brush_list) : 0;
  bsp->scroll_offset = 0;
  bsp->num_rows = select_grid_scroll_setup (bsp->sbar_data, n, bsp->num_columns,
                                            bsp->cell_height, preview_extent_height (bsp->preview));
}

// Name and size labels, and the spacing slider.
void update_brush_labels (BrushSelect *bsp, VeskBrush *brush)
{
  if (!brush)
    return;
  gtk_label_set_text (GTK_LABEL (bsp->brush_name), vesk_brush_get_name (brush));
  const int w = brush->mask ? brush->mask->width : 0, h = brush->mask ? brush->mask->height : 0;
  char *size = g_strdup_printf ("(%d X %d)", w, h);
  gtk_label_set_text (GTK_LABEL (bsp->brush_size), size);
  g_free (size);

  // A popup's stored spacing is brought up to date before the slider signals below.
  // spacing_changed then finds no difference and does not call the plug-in merely because a brush
  // was shown.
  if (!bsp->main_dialog)
    bsp->spacing_value = vesk_brush_get_spacing (brush);
  // Set as it is, outside the slider's range too, so that showing a brush
  // never changes its spacing.
  bsp->spacing_data->value = vesk_brush_get_spacing (brush);
  gtk_adjustment_value_changed (bsp->spacing_data);
}

void brush_changed (VeskBrush *brush, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  // This handler may run before the cache's own.
  scaled_preview_drop (brush, nullptr);
  display_brushes (bsp);
  push_preview (bsp);
  update_brush_labels (bsp, dialog_brush (bsp));
}

// The dialog is the handlers' data, which lets brush_removed and brush_select_free disconnect both
// at once by that pointer.
void connect_brush (BrushSelect *bsp, VeskBrush *brush)
{
  g_signal_connect (brush, "dirty", G_CALLBACK (brush_changed), bsp);
  g_signal_connect (brush, "rename", G_CALLBACK (brush_changed), bsp);
}

void list_changed (BrushSelect *bsp)
{
  // During a refresh the list may signal many times; the refresh itself does this work once at the
  // end.
  if (bsp->freeze)
    return;
  calc_scrollbar (bsp);
  display_brushes (bsp);
  push_preview (bsp);
  update_brush_labels (bsp, dialog_brush (bsp));
}

void brush_added (VeskList *, gpointer brush, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  // Connected before list_changed looks at freeze, so brushes that arrive during a refresh are
  // followed too.
  connect_brush (bsp, VESK_BRUSH (brush));
  list_changed (bsp);
}

void brush_removed (VeskList *, gpointer brush, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  // Removes this dialog's handlers only; the cache's own "dirty" handler has no dialog as data and
  // stays with the brush.
  g_signal_handlers_disconnect_by_data (brush, bsp);
  list_changed (bsp);
}

VeskBrush *brush_at (BrushSelect *bsp, int x, int y)
{
  const int index = select_grid_index_at (grid_view (bsp), bsp->num_columns, x, y);
  if (!brush_list || index < 0)
    return nullptr;
  return vesk_brush_list_get_brush_by_index (brush_list, index);
}

void edit_brush (BrushSelect *)
{
  VeskBrush *brush = get_active_brush ();
  if (brush && VESK_IS_BRUSH_GENERATED (brush))
    {
      if (!brush_editor_dialog)
        brush_editor_dialog = generated_brush_editor_new ();
      else if (!gtk_widget_get_visible (brush_editor_dialog->shell))
        gtk_widget_show (brush_editor_dialog->shell);
      else
        gdk_window_raise (brush_editor_dialog->shell->window);
      generated_brush_editor_set_brush (brush_editor_dialog, brush);
    }
  else
    g_message ("%s", _("We are all fresh out of brush editors today,\n"
                       "please write your own or try back tomorrow\n"));
}

// Makes the brush the popup's own, with a reference that is held until another brush replaces it
// or the dialog is freed.
void set_popup_brush (BrushSelect *bsp, VeskBrush *brush)
{
  if (brush == bsp->brush)
    return;
  g_object_ref (brush);
  if (bsp->brush)
    g_object_unref (bsp->brush);
  bsp->brush = brush;
}

void grid_button_press (BrushSelect *bsp, GdkEventButton *event)
{
  VeskBrush *brush = brush_at (bsp, int (event->x), int (event->y));
  if (!brush)
    return;
  // Paired with the ungrab in the release branch of grid_events.
  select_grid_grab (bsp->preview, event->time);
  if (bsp->main_dialog)
    select_brush (brush);
  else
    {
      // Must come before brush_select_select, whose labels are taken from bsp->brush in a popup.
      set_popup_brush (bsp, brush);
      brush_select_select (bsp, brush);
    }
  if (brush_editor_dialog)
    generated_brush_editor_set_brush (brush_editor_dialog, active_brush);
  // Only a brush shown reduced in its cell gets the enlarged view; others are already seen in full
  // size.
  if (brush->mask
      && (brush->mask->width > bsp->cell_width || brush->mask->height > bsp->cell_height))
    brush_popup_open (bsp, int (event->x), int (event->y), brush);
}

// Handles the grid's mouse events. FALSE is returned on every path, so GTK's own handling goes on
// afterwards.
gboolean grid_events (GtkWidget *, GdkEvent *event, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  if (select_grid_wheel (bsp->sbar_data, event))
    return FALSE;
  switch (event->type)
    {
    case GDK_EXPOSE:
      break;
    case GDK_2BUTTON_PRESS:
      {
        VeskBrush *brush = brush_at (bsp, int (event->button.x), int (event->button.y));
        if (brush && VESK_IS_BRUSH_GENERATED (brush))
          edit_brush (bsp);
      }
      break;
    case GDK_BUTTON_PRESS:
      if (event->button.button == 1)
        grid_button_press (bsp, &event->button);
      break;
    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1)
        {
          select_grid_ungrab (bsp->preview, event->button.time);
          brush_popup_close (bsp);
          // The plug-in hears of a new brush at the release, not at the press, after the grab and
          // the enlarged view are gone. Nothing of the dialog may be used after this call, as the
          // plug-in can close it.
          brush_select_callback_run (bsp, FALSE);
        }
      break;
    default:
      break;
    }
  return FALSE;
}

// Every brush, and the frame round the dialog's own.
void display_grid (BrushSelect *bsp)
{
  // Draws the brushes first because that clears the grid, and a frame drawn earlier would be lost.
  display_brushes (bsp);
  if (VeskBrush *brush = dialog_brush (bsp))
    {
      const int index = brush_index (brush);
      if (index >= 0)
        draw_selection_frame (bsp, index);
    }
  push_preview (bsp);
}

void grid_allocate (GtkWidget *, GtkAllocation *allocation, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  GtkPreview *preview = GTK_PREVIEW (bsp->preview);
  // An allocation of unchanged size is ignored; going on would throw away the picture and put the
  // scroll position back to the top.
  if (preview->buffer && preview->buffer_width == allocation->width
      && preview->buffer_height == allocation->height)
    return;
  gtk_preview_size (GTK_PREVIEW (bsp->preview), std::max (allocation->width, 1),
                    std::max (allocation->height, 1));
  // 130 pixels with cells 24 wide give 5 columns. A preview narrower than one cell still gets 1,
  // which the divisions by num_columns rely on.
  bsp->num_columns = std::max (preview_extent_width (bsp->preview) / bsp->cell_width, 1);
  calc_scrollbar (bsp);
  display_grid (bsp);
}

void scroll_changed (GtkAdjustment *adj, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  bsp->scroll_offset = int (adj->value);
  display_grid (bsp);
}

// The slider runs from 0 to 100 and the stored opacity from 0 to 1, so 75 becomes 0.75. The main
// dialog passes it to the user context; a popup keeps it and tells its plug-in.
void opacity_changed (GtkAdjustment *adj, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  if (bsp->main_dialog)
    {
      if (VeskContext *user = vesk_context_get_user ())
        vesk_context_set_opacity (user, adj->value / 100.0);
    }
  else
    {
      bsp->opacity_value = adj->value / 100.0;
      brush_select_callback_run (bsp, FALSE);
    }
}

void paint_mode_chosen (GtkWidget *item, gpointer mode)
{
  // The callback's data argument carries the mode, so the dialog travels as the menu item's user
  // data.
  BrushSelect *bsp = static_cast<BrushSelect *> (gtk_object_get_user_data (GTK_OBJECT (item)));
  if (!bsp)
    return;
  if (bsp->main_dialog)
    {
      if (VeskContext *user = vesk_context_get_user ())
        vesk_context_set_paint_mode (user, GPOINTER_TO_INT (mode));
    }
  else
    {
      bsp->paint_mode = GPOINTER_TO_INT (mode);
      brush_select_callback_run (bsp, FALSE);
    }
}

void spacing_changed (GtkAdjustment *adj, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  const int spacing = int (adj->value);
  if (bsp->main_dialog)
    {
      if (active_brush)
        vesk_brush_set_spacing (active_brush, spacing);
    }
  else if (spacing != bsp->spacing_value)
    {
      bsp->spacing_value = spacing;
      brush_select_callback_run (bsp, FALSE);
    }
}

void new_brush_callback (GtkWidget *, gpointer data)
{
  VeskBrush *brush = vesk_brush_generated_new (10.0f, 0.5f, 0.0f, 1.0f);
  vesk_brush_list_add (brush_list, brush);
  // edit_brush works on the active brush, so the new one has to be selected before it is called.
  select_brush (brush);
  if (brush_editor_dialog)
    generated_brush_editor_set_brush (brush_editor_dialog, active_brush);
  edit_brush (static_cast<BrushSelect *> (data));
}

void edit_brush_callback (GtkWidget *, gpointer data)
{
  edit_brush (static_cast<BrushSelect *> (data));
}

void delete_brush_callback (GtkWidget *, gpointer)
{
  VeskBrush *brush = get_active_brush ();
  if (!brush || !VESK_IS_BRUSH_GENERATED (brush))
    {
      g_message ("%s", "Tobbin says: \"I don't know how to delete that brush.\"");
      return;
    }
  if (brush->filename)
    g_unlink (brush->filename);
  // Looked up before the removal, since afterwards the brush has no place. The same index then
  // names its successor: removing brush 3 selects the one that was number 4. A brush that was not
  // in the list leaves no selection.
  const int index = brush_index (brush);
  if (index >= 0)
    vesk_brush_list_remove (brush_list, brush);
  select_brush (index >= 0 ? vesk_brush_list_get_brush_by_index (brush_list, index) : nullptr);
}

void refresh_brushes_callback (GtkWidget *, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  // Holds back list_changed while brushes_init changes the list, so the grid is not redrawn for
  // each brush.
  bsp->freeze = TRUE;
  brushes_init (FALSE);
  bsp->freeze = FALSE;
  calc_scrollbar (bsp);
  display_brushes (bsp);
  select_brush (vesk_brush_list_get_brush_by_index (brush_list, 0));
  push_preview (bsp);
}

void close_callback (GtkWidget *, gpointer data)
{
  BrushSelect *bsp = static_cast<BrushSelect *> (data);
  if (gtk_widget_get_visible (bsp->shell))
    gtk_widget_hide (bsp->shell);
  // The main dialog is only hidden and keeps its state, so create_brush_dialog can show it again.
  if (bsp->main_dialog)
    return;
  // Out of the list before the plug-in hears of it, so that its answer
  // cannot close the popup a second time.
  std::erase (brush_active_dialogs, bsp);
  brush_select_callback_run (bsp, TRUE);
  // The window of a popup has to be destroyed here, because brush_select_free destroys the window
  // of the main dialog only. bsp is invalid after the free.
  gtk_widget_destroy (bsp->shell);
  brush_select_free (bsp);
}

gboolean delete_event (GtkWidget *, GdkEvent *, gpointer data)
{
  close_callback (nullptr, data);
  // TRUE keeps GTK from destroying the window itself: the main one must survive being hidden, and
  // a popup's is already gone.
  return TRUE;
}

// Fires once for the pending request. The request is moved to a local copy and the shared one
// cleared, so the brush reference is now released here and a later cancel does not release it
// again.
gboolean enlarged_preview_timeout (gpointer)
{
  const BrushPopupRequest request = popup_request;
  popup_request = BrushPopupRequest ();
  BrushSelect *bsp = request.bsp;
  VeskBrush *brush = request.brush;
  // Returning FALSE removes the source, so its tag must not be left for cancel_popup_request to
  // remove a second time.
  bsp->popup_timeout_tag = 0;

  select_grid_popup_make (&bsp->brush_popup, &bsp->brush_preview);
  if (TempBuf *mask = brush->mask)
    {
      select_grid_popup_place (bsp->brush_popup, bsp->brush_preview, bsp->preview, request.x,
                               request.y, mask->width, mask->height);
      draw_brush_pixels (preview_view (bsp->brush_preview), mask, brush_pixmap (brush), 0, 0);
      gtk_widget_show (bsp->brush_popup);
    }
  g_object_unref (brush);
  return FALSE;
}

// Stops the dialog's timer and gives back the brush reference. It may be called with nothing
// pending.
void cancel_popup_request (BrushSelect *bsp)
{
  if (bsp->popup_timeout_tag)
    g_source_remove (guint (bsp->popup_timeout_tag));
  bsp->popup_timeout_tag = 0;
  // The request is shared, so one that belongs to another dialog must be left alone.
  if (popup_request.bsp == bsp)
    {
      if (popup_request.brush)
        g_object_unref (popup_request.brush);
      popup_request = BrushPopupRequest ();
    }
}

GtkWidget *labelled_slider (GtkAdjustment *adjustment)
{
  GtkWidget *slider = gtk_hscale_new (adjustment);
  gtk_scale_set_digits (GTK_SCALE (slider), 0);
  gtk_scale_set_value_pos (GTK_SCALE (slider), GTK_POS_TOP);
  // With the delayed policy the value signal waits for a pause in the dragging, so a popup does
  // not run its plug-in for each step.
  gtk_range_set_update_policy (GTK_RANGE (slider), GTK_UPDATE_DELAYED);
  gtk_widget_show (slider);
  return slider;
}

void move_child (GtkWidget *child, GtkWidget *box, gboolean expand)
{
  if (gtk_widget_get_parent (child) == box)
    return;
  // Removing the child from its box drops the box's reference, which may be the last one; this one
  // keeps the widget alive until it is packed again.
  g_object_ref (child);
  gtk_container_remove (GTK_CONTAINER (gtk_widget_get_parent (child)), child);
  gtk_box_pack_start (GTK_BOX (box), child, expand, expand, 0);
  g_object_unref (child);
}

void set_expand (GtkWidget *box, GtkWidget *child, gboolean expand)
{
  gtk_box_set_child_packing (GTK_BOX (box), child, expand, expand, 0, GTK_PACK_START);
}

// The brush dialogs close their popups when a plug-in ends.
void plug_in_closed ()
{
  brush_select_dialogs_check ();
}

} // namespace

// Builds the main dialog when title is NULL, otherwise a popup. Opacity, spacing and paint mode
// count only if initial_brush names a brush that is found; otherwise the active brush and the user
// context supply them. The caller owns the result.
BrushSelect *brush_select_new (const char *title, const char *initial_brush, double opacity,
                               int spacing, int paint_mode)
{
  BrushSelect *bsp = new BrushSelect ();
  bsp->main_dialog = title == nullptr;

  if (!close_notify_added)
    {
      plug_in_add_close_notify (plug_in_closed);
      close_notify_added = TRUE;
    }

  VeskBrush *initial = nullptr;
  bsp->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (bsp->shell), "brushselection", "Vesk");
  if (bsp->main_dialog)
    {
      gtk_window_set_title (GTK_WINDOW (bsp->shell), _("Brush Selection"));
      session_place_window (bsp->shell, &brush_select_session_info, FALSE);
    }
  else
    {
      gtk_window_set_title (GTK_WINDOW (bsp->shell), title);
      // May find nothing after a start without data; the lookup is repeated below, once the
      // brushes are loaded.
      if (initial_brush && *initial_brush)
        initial = vesk_brush_list_get_brush (brush_list, initial_brush);
    }
  gtk_window_set_resizable (GTK_WINDOW (bsp->shell), TRUE);
  g_signal_connect (bsp->shell, "delete_event", G_CALLBACK (delete_event), bsp);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (bsp->shell)->vbox), vbox, TRUE, TRUE, 0);

  bsp->paint_box = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), bsp->paint_box, TRUE, TRUE, 0);

  bsp->left_box = gtk_vbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (bsp->paint_box), bsp->left_box, TRUE, TRUE, 0);

  // The grid with its scroll bar.
  const SelectGrid grid = select_grid_new (
    bsp->num_columns * bsp->cell_width, bsp->num_rows * bsp->cell_height, 0,
    G_CALLBACK (grid_events), G_CALLBACK (grid_allocate), G_CALLBACK (scroll_changed), bsp);
  bsp->brush_selection_box = grid.box;
  bsp->frame = grid.frame;
  bsp->preview = grid.preview;
  bsp->sbar_data = grid.adjustment;
  gtk_box_pack_start (GTK_BOX (bsp->left_box), bsp->brush_selection_box, TRUE, TRUE, 0);
  gtk_widget_show (bsp->left_box);

  // The side column: name and size, options, spacing, buttons.
  bsp->side_column = gtk_vbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (bsp->paint_box), bsp->side_column, FALSE, FALSE, 0);

  GtkWidget *label_box = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (bsp->side_column), label_box, FALSE, FALSE, 0);
  bsp->brush_name = gtk_label_new (_("Active"));
  gtk_box_pack_start (GTK_BOX (label_box), bsp->brush_name, FALSE, FALSE, 2);
  bsp->brush_size = gtk_label_new ("(0 X 0)");
  gtk_box_pack_start (GTK_BOX (label_box), bsp->brush_size, FALSE, FALSE, 5);
  gtk_widget_show (bsp->brush_name);
  gtk_widget_show (bsp->brush_size);
  gtk_widget_show (label_box);

  bsp->right_box = gtk_vbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (bsp->side_column), bsp->right_box, TRUE, TRUE, 0);
  bsp->options_box = gtk_vbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (bsp->right_box), bsp->options_box, FALSE, FALSE, 0);
  GtkWidget *separator = gtk_hseparator_new ();
  gtk_box_pack_start (GTK_BOX (bsp->options_box), separator, FALSE, FALSE, 2);
  gtk_widget_show (separator);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
  gtk_box_pack_start (GTK_BOX (bsp->options_box), table, FALSE, FALSE, 0);

  GtkWidget *label = gtk_label_new (_("Opacity:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (label);
  // The slider shows percent, so an opacity of 0.5 starts at 50.
  bsp->opacity_data = GTK_ADJUSTMENT (
    gtk_adjustment_new (initial ? 100.0 * opacity : 100.0, 0.0, 100.0, 1.0, 1.0, 0.0));
  gtk_table_attach (GTK_TABLE (table), labelled_slider (bsp->opacity_data), 1, 2, 0, 1,
                    GtkAttachOptions (GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  g_signal_connect (bsp->opacity_data, "value_changed", G_CALLBACK (opacity_changed), bsp);

  label = gtk_label_new (_("Mode:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (label);
  bsp->option_menu = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (bsp->option_menu),
                            paint_mode_menu_new (paint_mode_chosen, bsp));
  gtk_table_attach (GTK_TABLE (table), bsp->option_menu, 1, 2, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show (bsp->option_menu);
  gtk_widget_show (table);
  gtk_widget_show (bsp->options_box);
  gtk_widget_show (bsp->right_box);

  GtkWidget *spacing_box = gtk_hbox_new (FALSE, 2);
  gtk_box_pack_start (GTK_BOX (bsp->side_column), spacing_box, FALSE, FALSE, 0);
  label = gtk_label_new (_("Spacing:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_box_pack_start (GTK_BOX (spacing_box), label, FALSE, FALSE, 2);
  gtk_widget_show (label);
  bsp->spacing_data = GTK_ADJUSTMENT (gtk_adjustment_new (0.0, 1.0, 1000.0, 1.0, 1.0, 0.0));
  gtk_box_pack_start (GTK_BOX (spacing_box), labelled_slider (bsp->spacing_data), TRUE, TRUE,
                      0);
  g_signal_connect (bsp->spacing_data, "value_changed", G_CALLBACK (spacing_changed), bsp);
  gtk_widget_show (spacing_box);

  GtkWidget *button_box = gtk_hbox_new (TRUE, 1);
  gtk_box_pack_end (GTK_BOX (bsp->side_column), button_box, FALSE, FALSE, 0);
  bsp->new_button = gtk_button_new_with_label (_("New"));
  g_signal_connect (bsp->new_button, "clicked", G_CALLBACK (new_brush_callback), bsp);
  bsp->edit_button = gtk_button_new_with_label (_("Edit"));
  g_signal_connect (bsp->edit_button, "clicked", G_CALLBACK (edit_brush_callback), bsp);
  bsp->delete_button = gtk_button_new_with_label (_("Delete"));
  g_signal_connect (bsp->delete_button, "clicked", G_CALLBACK (delete_brush_callback), bsp);
  for (GtkWidget *button : { bsp->new_button, bsp->edit_button, bsp->delete_button })
    {
      gtk_box_pack_start (GTK_BOX (button_box), button, TRUE, TRUE, 0);
      gtk_widget_show (button);
      // These buttons change the shared list and the active brush, so a popup shows them disabled.
      if (!bsp->main_dialog)
        gtk_widget_set_sensitive (button, FALSE);
    }
  gtk_widget_show (button_box);
  gtk_widget_show (bsp->side_column);
  gtk_widget_show (bsp->paint_box);
  gtk_widget_show (vbox);

  if (bsp->main_dialog)
    {
      ButtonRowItem buttons[] = {
        { N_("Refresh"), refresh_brushes_callback, bsp, nullptr },
        { N_("Close"), close_callback, bsp, nullptr },
      };
      make_button_row (bsp->shell, buttons, 2, 1);
    }
  else
    {
      ButtonRowItem buttons[] = { { N_("Close"), close_callback, bsp, nullptr } };
      make_button_row (bsp->shell, buttons, 1, 0);
    }

  // After a start without data, the first dialog loads the brushes.
  if (skip_data_files && !brushes_loaded_by_dialog)
    {
      brushes_loaded_by_dialog = TRUE;
      brushes_init (FALSE);
      if (!initial && !bsp->main_dialog && initial_brush && *initial_brush)
        initial = vesk_brush_list_get_brush (brush_list, initial_brush);
    }

  calc_scrollbar (bsp);
  display_brushes (bsp);

  // Only the main dialog follows the list and its brushes. The handlers are connected after a
  // possible loading above, so that loading does not run them.
  if (bsp->main_dialog && brush_list)
    {
      g_signal_connect (brush_list, "add", G_CALLBACK (brush_added), bsp);
      g_signal_connect (brush_list, "remove", G_CALLBACK (brush_removed), bsp);
      for (GSList *l = VESK_LIST (brush_list)->list; l; l = l->next)
        connect_brush (bsp, VESK_BRUSH (l->data));
      brush_select_show_paint_options (bsp, global_paint_options);
    }

  VeskBrush *brush = initial ? initial : get_active_brush ();
  // Set before brush_select_select below, since dialog_brush reads it for the labels. The
  // reference is released in brush_select_free.
  if (!bsp->main_dialog && brush)
    bsp->brush = VESK_BRUSH (g_object_ref (brush));
  if (brush)
    {
      // Selecting a brush draws into the buffer, but queued redraws are pointless before the
      // window is shown.
      bsp->redraw = FALSE;
      if (!initial)
        {
          VeskContext *user = vesk_context_get_user ();
          bsp->opacity_value = user ? vesk_context_get_opacity (user) : 1.0;
          bsp->paint_mode = user ? vesk_context_get_paint_mode (user) : 0;
          bsp->spacing_value = vesk_brush_get_spacing (brush);
        }
      else
        {
          bsp->opacity_value = opacity;
          bsp->paint_mode = paint_mode;
        }
      brush_select_select (bsp, brush);
      // A negative spacing keeps the brush's own, which brush_select_select has just put on the
      // slider; hence this comes after it.
      if (initial && spacing >= 0)
        {
          bsp->spacing_data->value = spacing;
          gtk_adjustment_value_changed (bsp->spacing_data);
        }
      bsp->redraw = TRUE;
    }

  gtk_widget_show (bsp->shell);
  return bsp;
}

// Releases everything that still points to the dialog, then the dialog itself. The window of a
// popup must already have been destroyed, as close_callback does; the main dialog's is destroyed
// here.
void brush_select_free (BrushSelect *bsp)
{
  vesk_return_if_fail (bsp != nullptr);

  if (bsp->main_dialog && save_session_info)
    {
      // The grid's size, not the window's, is what the record keeps.
      session_record_window (bsp->shell, &brush_select_session_info);
      brush_select_session_info.width = bsp->preview->allocation.width;
      brush_select_session_info.height = bsp->preview->allocation.height;
    }

  // A timer left running would use the dialog after its deletion.
  cancel_popup_request (bsp);
  if (bsp->brush_popup)
    gtk_widget_destroy (bsp->brush_popup);
  if (bsp->brush)
    g_object_unref (bsp->brush);
  std::erase (brush_active_dialogs, bsp);

  // The brushes and the list outlive the dialog, and their handlers carry it as data, so they must
  // be disconnected before the delete.
  if (brush_list)
    {
      for (GSList *l = VESK_LIST (brush_list)->list; l; l = l->next)
        g_signal_handlers_disconnect_by_data (l->data, bsp);
      g_signal_handlers_disconnect_by_data (brush_list, bsp);
    }
  if (bsp->main_dialog)
    gtk_widget_destroy (bsp->shell);
  delete bsp;
}

// Creates the one main dialog on the first call; later calls show it when hidden or raise it when
// already visible.
void create_brush_dialog ()
{
  if (!brush_select_dialog)
    {
      brush_select_dialog = brush_select_new (nullptr, nullptr, 0.0, 0, 0);
      dialog_registry_add (brush_select_dialog->shell);
    }
  else if (!gtk_widget_get_visible (brush_select_dialog->shell))
    gtk_widget_show (brush_select_dialog->shell);
  else if (brush_select_dialog->shell->window)
    gdk_window_raise (brush_select_dialog->shell->window);
}

void brush_select_dialog_free ()
{
  if (brush_select_dialog)
    {
      brush_select_free (brush_select_dialog);
      brush_select_dialog = nullptr;
    }
}

// Moves the frame to the brush and updates labels and buttons, without making the brush active or
// storing it in a popup: callers do that first, because the labels come from dialog_brush. A brush
// outside the list changes nothing.
void brush_select_select (BrushSelect *bsp, VeskBrush *brush)
{
  vesk_return_if_fail (bsp != nullptr);
  int index = brush_index (brush);
  if (index < 0)
    return;
  const int length = vesk_brush_list_length (brush_list);
  if (index >= length)
    index = length - 1;

  if (bsp->main_dialog)
    {
      // Only generated brushes can be edited or deleted from here.
      const gboolean generated = VESK_IS_BRUSH_GENERATED (brush);
      gtk_widget_set_sensitive (bsp->edit_button, generated);
      gtk_widget_set_sensitive (bsp->delete_button, generated);
    }
  update_brush_labels (bsp, dialog_brush (bsp));
  draw_selection_frame (bsp, index);
}

void brush_select_show_paint_options (BrushSelect *bsp, gboolean show)
{
  // NULL stands for the main dialog; if that does not exist yet, nothing is done.
  if (!bsp)
    bsp = brush_select_dialog;
  if (!bsp)
    return;
  if (show)
    {
      gtk_widget_show (bsp->options_box);
      // With the options shown, the grid fills the left box beside the side column. Without them
      // it moves into the side column, between the labels and the spacing slider, and that column
      // takes the extra room instead.
      move_child (bsp->brush_selection_box, bsp->left_box, TRUE);
      set_expand (bsp->paint_box, bsp->left_box, TRUE);
      set_expand (bsp->paint_box, bsp->side_column, FALSE);
      gtk_box_set_spacing (GTK_BOX (bsp->paint_box), 2);
    }
  else
    {
      gtk_widget_hide (bsp->options_box);
      move_child (bsp->brush_selection_box, bsp->right_box, TRUE);
      set_expand (bsp->paint_box, bsp->left_box, FALSE);
      set_expand (bsp->paint_box, bsp->side_column, TRUE);
      gtk_box_set_spacing (GTK_BOX (bsp->paint_box), 0);
    }
}

void brush_select_callback_run (BrushSelect *bsp, gboolean closing)
{
  vesk_return_if_fail (bsp != nullptr);
  // A dialog without a callback name has no plug-in to tell. The running flag also drops calls
  // made from inside the procedure, for every dialog.
  if (bsp->callback_name.empty () || brush_callback_running)
    return;
  brush_callback_running = TRUE;

  // The plug-in may close the dialog while its procedure runs: nothing of
  // the dialog is used once it has been called.
  const std::string name = bsp->callback_name;
  VeskBrush *brush = bsp->brush;
  if (procedural_db_lookup (name.c_str ()) && brush)
    {
      // The procedure may close the dialog and so drop its reference; this one keeps the brush and
      // the mask bytes passed below alive until the call is over.
      g_object_ref (brush);
      TempBuf *mask = brush->mask;
      const int w = mask ? mask->width : 0, h = mask ? mask->height : 0;
      gint nreturn_vals = 0;
      // The mask goes as an array preceded by its length, w * h: an 11 x 11 brush passes 121
      // bytes. Without a mask, the sizes and length are 0 and the array is NULL.
      Argument *values = procedural_db_run_proc (
        name.c_str (), &nreturn_vals, PDB_STRING, brush->name, PDB_FLOAT, bsp->opacity_value,
        PDB_INT32, bsp->spacing_value, PDB_INT32, bsp->paint_mode, PDB_INT32, w, PDB_INT32, h,
        PDB_INT32, w * h, PDB_INT8ARRAY, mask ? temp_buf_data (mask) : nullptr, PDB_INT32,
        closing ? 1 : 0, PDB_END);
      if (!values || values[0].value.pdb_int != PDB_SUCCESS)
        g_message ("%s", _("failed to run brush callback function"));
      // The status in values[0] is not part of nreturn_vals, hence the one more.
      if (values)
        procedural_db_destroy_args (values, nreturn_vals + 1);
      g_object_unref (brush);
    }
  brush_callback_running = FALSE;
}

// Closes each popup whose callback procedure is no longer registered, as happens when its plug-in
// ends.
void brush_select_dialogs_check ()
{
  // Closing takes entries out of the shared vector, so the loop runs over a copy. Each pointer is
  // looked up in the live vector before it is used, because an earlier closing may have freed that
  // popup.
  const std::vector<BrushSelect *> popups = brush_active_dialogs;
  for (BrushSelect *bsp : popups)
    if (std::find (brush_active_dialogs.begin (), brush_active_dialogs.end (), bsp)
          != brush_active_dialogs.end ()
        && !procedural_db_lookup (bsp->callback_name.c_str ()))
      {
        std::erase (brush_active_dialogs, bsp);
        close_callback (nullptr, bsp);
      }
}

void brush_popup_open (BrushSelect *bsp, int x, int y, VeskBrush *brush)
{
  vesk_return_if_fail (bsp != nullptr && brush != nullptr);
  // The previous request of this dialog must be over, by its timer or by brush_popup_close at the
  // button release.
  vesk_return_if_fail (bsp->popup_timeout_tag == 0);
  // A request of another dialog still pending gives way to this one.
  if (popup_request.bsp)
    cancel_popup_request (popup_request.bsp);
  popup_request.bsp = bsp;
  popup_request.x = x;
  popup_request.y = y;
  // The reference keeps the brush alive if it leaves the list during the delay; the timeout or the
  // cancel gives it back.
  popup_request.brush = VESK_BRUSH (g_object_ref (brush));
  bsp->popup_timeout_tag
    = int (g_timeout_add (enlarged_preview_delay, enlarged_preview_timeout, nullptr));
}

void brush_popup_close (BrushSelect *bsp)
{
  vesk_return_if_fail (bsp != nullptr);
  cancel_popup_request (bsp);
  // The window is hidden, not destroyed, and brush_select_free destroys it in the end.
  if (bsp->brush_popup)
    gtk_widget_hide (bsp->brush_popup);
}
