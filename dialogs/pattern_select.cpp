// The pattern selection dialog, its enlarged popup and the plug-in
// callback.

#include "dialogs/pattern_select.h"

#include "config/session.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "dialogs/select_grid.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"

#include <algorithm>
#include <cstring>

// Runs a dialog that shows the loaded patterns as a scrolling grid of cells, with a held-button
// popup for patterns larger than a cell. The same PatternSelect record serves the main dialog,
// which follows the program's active pattern, and plug-in dialogs, which keep their own pattern
// and report it to a named procedure. A press selects a pattern and may start the popup timer; the
// release hides the popup and then notifies the plug-in. Resizing, scrolling and refreshing all
// repaint the grid from loaded_patterns. Since a reload frees the patterns, stored pointers are
// checked against that list or looked up again by name.
PatternSelect *pattern_main_dialog = nullptr;
// Refresh and the close check walk this list, and pattern_select_free takes a dialog out of it, so
// no entry outlives its record.
std::vector<PatternSelect *> pattern_plugin_dialogs;

namespace {

constexpr int MIN_CELL_SIZE = 32;
constexpr int MAX_CELL_SIZE = 44;
constexpr int STD_COLUMNS = 6;
constexpr int STD_ROWS = 6;
constexpr guint POPUP_DELAY_MS = 150;

// Keeps a callback that leads back into a dialog (through the plug-in's
// nested main loop) from starting a second run.
bool callback_running = false;

// The one pending popup request.
struct PopupRequest
{
  // Null means that nothing is pending. The timer is started without user data and reads its
  // dialog, position and pattern from here.
  PatternSelect *psp = nullptr;
  int x = 0, y = 0;
  VPattern *pattern = nullptr;
};
PopupRequest popup_request;

bool is_main (const PatternSelect *psp)
{
  return psp == pattern_main_dialog;
}

// A pattern pointer is only trusted while the list holds it: a reload
// frees every pattern.
bool pattern_is_listed (const VPattern *pattern)
{
  // Only addresses are compared, so a pointer to an already freed pattern can be passed in without
  // being dereferenced.
  return pattern
         && std::find (loaded_patterns.begin (), loaded_patterns.end (), pattern)
              != loaded_patterns.end ();
}

// The main dialog ignores its own pattern field and asks for the active pattern. A plug-in dialog
// yields null once its pattern has left the list, so callers must handle null.
VPattern *shown_pattern (PatternSelect *psp)
{
  if (is_main (psp))
    return get_active_pattern ();
  return pattern_is_listed (psp->pattern) ? psp->pattern : nullptr;
}

// An expanding preview keeps pixels for its whole allocation.
SelectGridView grid_view (PatternSelect *psp)
{
  // Built anew for each use, because the allocation, the cell size and the scroll offset change
  // between calls.
  return { psp->preview, std::max (psp->preview->allocation.width, 0),
           std::max (psp->preview->allocation.height, 0), psp->cell_width, psp->cell_height,
           psp->scroll_offset };
}

// A pattern row as RGB: grey is shown in all three channels; other byte
// counts show their first three (or first) bytes.
void pattern_row_rgb (const TempBuf *pixels, int row, int width, guchar *rgb)
{
  // The size_t cast makes the offset product run in the wider type rather than in int.
  const guchar *src = pixels->data + size_t (row) * pixels->width * pixels->bytes;
  for (int x = 0; x < width; x++, src += pixels->bytes, rgb += 3)
    if (pixels->bytes >= 3)
      {
        rgb[0] = src[0];
        rgb[1] = src[1];
        rgb[2] = src[2];
      }
    else
      rgb[0] = rgb[1] = rgb[2] = src[0];
}

// Paints one pattern into its cell, centred if it is small and cut to its top left part if it is
// large. Patterns without pixels leave the cell blank.
void display_pattern (PatternSelect *psp, VPattern *pattern, int col, int row)
{
  TempBuf *pixels = pattern->pixels;
  if (!pixels || !pixels->data)
    return;
  // Cells are square, so the width serves for both limits. Taking off 2 keeps at least one free
  // pixel on each side of the pattern.
  const int size = psp->cell_width;
  const int w = std::min (pixels->width, size - 2);
  const int h = std::min (pixels->height, size - 2);
  if (w <= 0 || h <= 0)
    return;
  // With 32 pixel cells, a pattern 20 wide in column 2 starts at 64 + (30 - 20) / 2 + 1 = 70.
  const int x = col * size + (size - 2 - w) / 2 + 1;
  const int y = row * psp->cell_height + (psp->cell_height - 2 - h) / 2 - psp->scroll_offset + 1;

  const SelectGridView view = grid_view (psp);
  std::vector<guchar> rgb (size_t (w) * 3);
  for (int i = std::max (0, -y); i < h && y + i < view.height; i++)
    {
      pattern_row_rgb (pixels, i, w, rgb.data ());
      select_grid_draw_row (view, rgb.data (), x, y + i, w);
    }
}

// The frame's last cell is kept in psp and passed by address, so that the grid helper can update
// it as the frame moves.
void pattern_frame_move (PatternSelect *psp, int row, int col)
{
  select_grid_move_frame (grid_view (psp), &psp->frame_row, &psp->frame_col, row, col);
}

void frame_shown_pattern (PatternSelect *psp)
{
  // The pattern's list index gives its cell: index 14 with 6 columns is row 2, column 2.
  if (VPattern *pattern = shown_pattern (psp))
    pattern_frame_move (psp, pattern->index / psp->columns, pattern->index % psp->columns);
}

// Repaints the whole grid at the current scroll offset. Clearing also wipes the selection frame,
// so callers put the frame back afterwards and then queue the redraw.
void display_patterns (PatternSelect *psp)
{
  if (loaded_patterns.empty ())
    {
      gtk_widget_set_sensitive (psp->label_box, FALSE);
      return;
    }
  gtk_widget_set_sensitive (psp->label_box, TRUE);
  select_grid_clear (grid_view (psp));

  int col = 0, row = 0;
  for (VPattern *pattern : loaded_patterns)
    {
      display_pattern (psp, pattern, col, row);
      // Cells fill row by row in list order, which is what lets an index be turned into a cell and
      // back by dividing by the column count.
      if (++col == psp->columns)
        {
          col = 0;
          row++;
        }
    }
}

void preview_redraw (PatternSelect *psp)
{
  gtk_widget_queue_draw (psp->preview);
}

void scroll_setup (PatternSelect *psp)
{
  // The offset goes back to the top together with the new scroll range, so callers have to repaint
  // afterwards.
  psp->scroll_offset = 0;
  select_grid_scroll_setup (psp->scroll_adjustment, pattern_count, psp->columns,
                            psp->cell_height, psp->preview->allocation.height);
}

// Refits the grid to the new width. The column count and cell size must be stored first, since the
// scroll range, the painting and the frame position are all worked out from them.
void preview_size_allocate (GtkWidget *, GtkAllocation *allocation, gpointer data)
{
  PatternSelect *psp = static_cast<PatternSelect *> (data);
  int columns = 1;
  const int size = pattern_select_cell_size (allocation->width, &columns);
  psp->columns = columns;
  // Rounds up so that a part-filled last row counts: 20 patterns in 6 columns give 25 / 6 = 4
  // rows.
  psp->rows = (pattern_count + columns - 1) / columns;
  psp->cell_width = psp->cell_height = size;

  scroll_setup (psp);
  display_patterns (psp);
  frame_shown_pattern (psp);
  preview_redraw (psp);
}

void scroll_update (GtkAdjustment *adj, gpointer data)
{
  PatternSelect *psp = static_cast<PatternSelect *> (data);
  psp->scroll_offset = int (adj->value);
  display_patterns (psp);
  frame_shown_pattern (psp);
  preview_redraw (psp);
}

void pattern_selected (PatternSelect *psp, VPattern *pattern)
{
  if (is_main (psp))
    select_pattern (pattern);
  else
    {
      // The pattern is stored before the call because pattern_select_select takes the label text
      // from the dialog's shown pattern, not from the index.
      psp->pattern = pattern;
      pattern_select_select (psp, pattern->index);
    }
}

gboolean preview_events (GtkWidget *widget, GdkEvent *event, gpointer data)
{
  PatternSelect *psp = static_cast<PatternSelect *> (data);
  // Wheel events go to the scroll adjustment and need no further handling here.
  if (select_grid_wheel (psp->scroll_adjustment, event))
    return FALSE;
  switch (event->type)
    {
    case GDK_EXPOSE:
      break;

    case GDK_BUTTON_PRESS:
      {
        GdkEventButton *bevent = &event->button;
        if (bevent->button != 1 || bevent->x < 0 || bevent->y < 0)
          break;
        const int index
          = select_grid_index_at (grid_view (psp), psp->columns, int (bevent->x), int (bevent->y));
        // The cells after the last pattern in the grid belong to no pattern, so a click there is
        // ignored.
        if (index < 0 || size_t (index) >= loaded_patterns.size ())
          break;
        VPattern *pattern = loaded_patterns[size_t (index)];
        // The grab brings the button release to this widget even if the pointer has left it, and
        // the release is what hides the popup and notifies the plug-in.
        select_grid_grab (widget, bevent->time);
        pattern_selected (psp, pattern);
        if (pattern->pixels
            && (pattern->pixels->width > psp->cell_width
                || pattern->pixels->height > psp->cell_height))
          pattern_popup_open (psp, int (bevent->x), int (bevent->y), pattern);
      }
      break;

    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1)
        {
          select_grid_ungrab (widget, event->button.time);
          // The popup goes away before the notification, because the plug-in's callback runs a
          // nested main loop and a pending timer could otherwise fire within it.
          pattern_popup_hide (psp);
          pattern_select_notify (psp, FALSE);
        }
      break;

    default:
      break;
    }
  return FALSE;
}

// Fires once, after the button has been held for the delay, and builds and fills the enlarged
// popup.
gboolean popup_timeout (gpointer)
{
  PatternSelect *psp = popup_request.psp;
  VPattern *pattern = popup_request.pattern;
  if (!psp)
    return FALSE;
  // Returning FALSE removes the timer source, so the tag is cleared first on every path that has a
  // dialog. A stale tag would make pattern_popup_hide remove a source that no longer exists.
  psp->popup_timeout_tag = 0;
  // The list may have been reloaded during the delay, so the pattern is checked again before it is
  // read.
  if (!pattern_is_listed (pattern) || !pattern->pixels)
    return FALSE;
  const int width = std::min (pattern->pixels->width, 65535);
  const int height = std::min (pattern->pixels->height, 65535);

  select_grid_popup_make (&psp->popup, &psp->popup_preview);
  select_grid_popup_place (psp->popup, psp->popup_preview, psp->preview, popup_request.x,
                           popup_request.y, width, height);
  gtk_widget_show (psp->popup);

  GtkPreview *preview = GTK_PREVIEW (psp->popup_preview);

  std::vector<guchar> rgb (size_t (width) * 3);
  for (int row = 0; row < height; row++)
    {
      pattern_row_rgb (pattern->pixels, row, width, rgb.data ());
      gtk_preview_draw_row (preview, rgb.data (), 0, row, width);
    }
  gtk_widget_queue_draw (psp->popup_preview);
  return FALSE;
}

// Returning TRUE stops GTK from destroying the window itself; pattern_select_close decides whether
// it is hidden or destroyed.
gboolean shell_delete (GtkWidget *widget, GdkEvent *, gpointer data)
{
  pattern_select_close (widget, data);
  return TRUE;
}

void refresh_callback (GtkWidget *, gpointer data)
{
  PatternSelect *psp = static_cast<PatternSelect *> (data);

  // The reload frees every pattern: the plug-in dialogs find theirs again
  // by name.
  std::vector<std::string> names;
  // Names must be gathered before the reload, while the patterns still exist. One entry is pushed
  // for each dialog, even an unlisted one, so that both loops can share an index.
  for (PatternSelect *dialog : pattern_plugin_dialogs)
    names.push_back (pattern_is_listed (dialog->pattern) ? dialog->pattern->name : "");
  patterns_init (FALSE);
  for (size_t i = 0; i < pattern_plugin_dialogs.size (); i++)
    {
      PatternSelect *dialog = pattern_plugin_dialogs[i];
      VPattern *found = pattern_list_get_pattern (loaded_patterns, names[i].c_str ());
      // A pattern whose name is gone after the reload is replaced by the active one.
      dialog->pattern = found ? found : get_active_pattern ();
    }

  scroll_setup (psp);
  display_patterns (psp);
  if (VPattern *active = get_active_pattern ())
    pattern_select_select (psp, active->index);
  preview_redraw (psp);
}

void main_dialog_select (int index)
{
  if (pattern_main_dialog)
    pattern_select_select (pattern_main_dialog, index);
}

} // namespace

// Picks the cell size between 32 and 44 that leaves the fewest unused pixels across the width,
// stopping at the first exact fit. For a width of 200, size 32 leaves 8, 33 leaves 2 and 40 leaves
// 0, so the result is 40 with 5 columns. On a tie the smaller size stays.
int pattern_select_cell_size (int width, int *columns)
{
  int best = MIN_CELL_SIZE;
  int cols = width / best;
  if (width > 0)
    for (int t = MIN_CELL_SIZE; t <= MAX_CELL_SIZE; t++)
      {
        if (width % t < width % best)
          best = t;
        cols = width / best;
        if (width % best == 0)
          break;
      }
  // At least one column is reported, even for a zero or very narrow width, because callers divide
  // by it.
  if (columns)
    *columns = std::max (cols, 1);
  return best;
}

// Builds and shows a dialog. A null title asks for the main dialog, with its remembered window
// place and a Refresh button; any other title gives a plug-in dialog, where initial_pattern may be
// null or empty.
PatternSelect *pattern_select_new (const char *title, const char *initial_pattern)
{
  // A plug-in's dialogs close when the plug-in goes.
  plug_in_add_close_notify (pattern_select_dialogs_check);
  PatternSelect *psp = new PatternSelect;

  psp->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (psp->shell), "patternselection", "Vesk");
  if (!title)
    {
      gtk_window_set_title (GTK_WINDOW (psp->shell), _("Pattern Selection"));
      session_place_window (psp->shell, &pattern_select_session_info, TRUE);
    }
  else
    {
      gtk_window_set_title (GTK_WINDOW (psp->shell), title);
      if (initial_pattern && *initial_pattern)
        psp->pattern = pattern_list_get_pattern (loaded_patterns, initial_pattern);
    }
  // This also matters for the main dialog: pattern_main_dialog is set only after this function
  // returns, so until then shown_pattern reads psp->pattern.
  if (!psp->pattern)
    psp->pattern = get_active_pattern ();
  // The window may grow but not shrink below its requested size. Growing it leads to a new cell
  // size and column count.
  gtk_window_set_policy (GTK_WINDOW (psp->shell), FALSE, TRUE, FALSE);
  g_signal_connect (psp->shell, "delete_event", G_CALLBACK (shell_delete), psp);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (psp->shell)->vbox), vbox, TRUE, TRUE, 0);

  psp->label_box = gtk_hbox_new (FALSE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), psp->label_box, FALSE, FALSE, 0);
  psp->name_label = gtk_label_new (_("Active"));
  gtk_box_pack_start (GTK_BOX (psp->label_box), psp->name_label, FALSE, FALSE, 4);
  psp->size_label = gtk_label_new ("(0 X 0)");
  gtk_box_pack_start (GTK_BOX (psp->label_box), psp->size_label, FALSE, FALSE, 2);

  // The starting width of 6 * 32 = 192 pixels divides exactly by 32, so it gives six columns of
  // the smallest cells.
  const SelectGrid grid = select_grid_new (
    STD_COLUMNS * MIN_CELL_SIZE, STD_ROWS * MIN_CELL_SIZE, 1, G_CALLBACK (preview_events),
    G_CALLBACK (preview_size_allocate), G_CALLBACK (scroll_update), psp);
  psp->preview = grid.preview;
  psp->scroll_adjustment = grid.adjustment;
  gtk_box_pack_start (GTK_BOX (vbox), grid.box, TRUE, TRUE, 0);

  ButtonRowItem main_buttons[] = {
    { N_("Refresh"), refresh_callback, psp, nullptr },
    { N_("Close"), pattern_select_close, psp, nullptr },
  };
  ButtonRowItem plugin_buttons[] = {
    { N_("Close"), pattern_select_close, psp, nullptr },
  };
  if (!title)
    make_button_row (psp->shell, main_buttons, 2, 1);
  else
    make_button_row (psp->shell, plugin_buttons, 1, 0);

  gtk_widget_show_all (psp->shell);

  // When data files were skipped at startup, the patterns are loaded on first need here, and a
  // dialog that found no pattern earlier gets the active one.
  if (skip_data_files && loaded_patterns.empty ())
    {
      patterns_init (FALSE);
      if (!psp->pattern)
        psp->pattern = get_active_pattern ();
    }

  scroll_setup (psp);
  display_patterns (psp);
  if (VPattern *pattern = title ? psp->pattern : get_active_pattern ())
    pattern_select_select (psp, pattern->index);
  preview_redraw (psp);
  return psp;
}

// Creates the main dialog on first use; after that it shows the hidden window again or raises the
// visible one.
void create_pattern_dialog ()
{
  if (!pattern_main_dialog)
    {
      PatternSelect *psp = pattern_select_new (nullptr, nullptr);
      pattern_main_dialog = psp;
      // From here on, a selection reported through the hook moves the frame and updates the labels
      // in this dialog.
      pattern_select_select_hook = main_dialog_select;
      dialog_registry_add (psp->shell);
    }
  else if (!gtk_widget_get_visible (pattern_main_dialog->shell))
    gtk_widget_show (pattern_main_dialog->shell);
  else
    gdk_window_raise (pattern_main_dialog->shell->window);
}

// Refreshes the labels from the dialog's shown pattern and moves the frame to index. The caller
// must therefore have set the pattern already. A negative index updates the labels alone.
void pattern_select_select (PatternSelect *psp, int index)
{
  vesk_return_if_fail (psp != nullptr);
  VPattern *pattern = shown_pattern (psp);
  if (!pattern)
    return;
  gtk_label_set_text (GTK_LABEL (psp->name_label), pattern->name.c_str ());
  char size[64];
  g_snprintf (size, sizeof size, "(%d X %d)", pattern->pixels ? pattern->pixels->width : 0,
              pattern->pixels ? pattern->pixels->height : 0);
  gtk_label_set_text (GTK_LABEL (psp->size_label), size);
  if (index < 0)
    return;
  pattern_frame_move (psp, index / psp->columns, index % psp->columns);
  preview_redraw (psp);
}

// Releases the record and all that leads back to it, but leaves the shell widget to the caller.
// Null is accepted.
void pattern_select_free (PatternSelect *psp)
{
  if (!psp)
    return;
  if (is_main (psp))
    {
      // The window's place is recorded while the shell still exists, and the hook is cleared so
      // that later selections do not reach the freed record.
      session_record_window (psp->shell, &pattern_select_session_info);
      pattern_select_select_hook = nullptr;
      pattern_main_dialog = nullptr;
    }
  if (psp->popup)
    gtk_widget_destroy (psp->popup);
  // A timer left running would fire after the record is deleted.
  if (psp->popup_timeout_tag)
    g_source_remove (psp->popup_timeout_tag);
  if (popup_request.psp == psp)
    popup_request = PopupRequest ();
  g_free (psp->callback_name);
  // Does nothing for a dialog that is not in the list, such as one pattern_select_dialogs_check
  // has already removed.
  std::erase (pattern_plugin_dialogs, psp);

  // The window outlives the record: nothing of it may reach the record.
  if (psp->shell)
    {
      g_signal_handlers_disconnect_matched (psp->shell, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                            nullptr, psp);
      g_signal_handlers_disconnect_matched (psp->preview, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                            nullptr, psp);
      g_signal_handlers_disconnect_matched (psp->scroll_adjustment, G_SIGNAL_MATCH_DATA, 0, 0,
                                            nullptr, nullptr, psp);
      // The row's buttons were given psp as callback data too, so they are disconnected one by
      // one. Freeing the list afterwards releases only its links, not the buttons.
      GList *buttons = gtk_container_get_children (
        GTK_CONTAINER (GTK_DIALOG (psp->shell)->action_area));
      for (GList *l = buttons; l; l = l->next)
        g_signal_handlers_disconnect_matched (l->data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                              nullptr, psp);
      g_list_free (buttons);
    }
  delete psp;
}

void pattern_select_dialog_free ()
{
  if (pattern_main_dialog)
    pattern_select_free (pattern_main_dialog);
}

// Hides the main dialog but keeps it for reuse, while a plug-in dialog is notified, freed and
// destroyed. It serves as a button callback and is also called directly, so the widget argument is
// unused.
void pattern_select_close (GtkWidget *, gpointer data)
{
  PatternSelect *psp = static_cast<PatternSelect *> (data);
  vesk_return_if_fail (psp != nullptr);
  if (gtk_widget_get_visible (psp->shell))
    gtk_widget_hide (psp->shell);
  if (is_main (psp))
    return;
  // The final notice needs the record, so it comes before the free. The window is already hidden
  // by then, which keeps its buttons out of reach while the callback runs.
  pattern_select_notify (psp, TRUE);
  // The shell pointer is saved because pattern_select_free deletes the record that holds it.
  GtkWidget *shell = psp->shell;
  pattern_select_free (psp);
  gtk_widget_destroy (shell);
}

void pattern_select_dialogs_check ()
{
  // Closing changes the list: walk a copy.
  std::vector<PatternSelect *> dialogs = pattern_plugin_dialogs;
  // A dialog is closed once its callback procedure is no longer registered. The closing notice
  // then finds no procedure and runs nothing.
  for (PatternSelect *psp : dialogs)
    if (psp->callback_name && !procedural_db_lookup (psp->callback_name))
      {
        std::erase (pattern_plugin_dialogs, psp);
        pattern_select_close (nullptr, psp);
      }
}

// Sends the shown pattern's name, size and pixels to the plug-in's procedure, with a flag for
// closing. Dialogs without a callback name return at once. A notice that arrives while any
// callback is running is dropped, not queued.
void pattern_select_notify (PatternSelect *psp, gboolean closing)
{
  vesk_return_if_fail (psp != nullptr);
  if (!psp->callback_name || callback_running)
    return;
  callback_running = true;

  VPattern *pattern = shown_pattern (psp);
  if (procedural_db_lookup (psp->callback_name) && pattern && pattern->pixels)
    {
      TempBuf *pixels = pattern->pixels;
      // The pixel data's size in bytes: a 16 by 16 pattern with 3 bytes per pixel gives 768.
      const gint length = pixels->width * pixels->height * pixels->bytes;
      gint nreturn_vals = 0;
      // The name is copied: the callback's nested main loop may reload the
      // patterns under it.
      char *name = g_strdup (pattern->name.c_str ());
      guchar *data = static_cast<guchar *> (g_memdup2 (pixels->data, gsize (length)));
      // Neither psp nor the pattern is read after this call, as the nested main loop may have
      // freed them; the clean-up uses only local copies.
      Argument *values = procedural_db_run_proc (
        psp->callback_name, &nreturn_vals, PDB_STRING, name, PDB_INT32, pixels->width, PDB_INT32,
        pixels->height, PDB_INT32, pixels->bytes, PDB_INT32, length, PDB_INT8ARRAY, data,
        PDB_INT32, closing ? 1 : 0, PDB_END);
      if (!values || values[0].value.pdb_int != PDB_SUCCESS)
        g_warning ("%s", _("failed to run pattern callback function"));
      // The first element is the status and is not counted in nreturn_vals, hence the extra one.
      if (values)
        procedural_db_destroy_args (values, nreturn_vals + 1);
      g_free (data);
      g_free (name);
    }

  callback_running = false;
}

// Only records the request and starts the timer; popup_timeout does the drawing. The dialog must
// have no timer pending, which pattern_popup_hide ensures on button release.
void pattern_popup_open (PatternSelect *psp, int x, int y, VPattern *pattern)
{
  vesk_return_if_fail (psp != nullptr);
  vesk_return_if_fail (psp->popup_timeout_tag == 0);
  popup_request.psp = psp;
  popup_request.x = x;
  popup_request.y = y;
  popup_request.pattern = pattern;
  psp->popup_timeout_tag = g_timeout_add (POPUP_DELAY_MS, popup_timeout, nullptr);
}

// Covers both stages: a short click cancels the timer before the popup appears, and a longer hold
// hides the visible popup. The popup widget is kept for the next time.
void pattern_popup_hide (PatternSelect *psp)
{
  vesk_return_if_fail (psp != nullptr);
  if (psp->popup_timeout_tag)
    g_source_remove (psp->popup_timeout_tag);
  psp->popup_timeout_tag = 0;
  if (popup_request.psp == psp)
    popup_request = PopupRequest ();
  if (psp->popup && gtk_widget_get_visible (psp->popup))
    gtk_widget_hide (psp->popup);
}
