// The undo history dialog.  It follows the image's "undo_event" signal, so
// the list is rebuilt only once, at creation; afterwards each event moves
// the selection or adds and removes single rows.

#include "dialogs/undo_history.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "widgets/button_row.h"
#include "widgets/widget_size.h"

// Keeps a list of steps and an image's undo and redo stacks in step, in both directions. Image
// events reach undo_history_undo_event, which edits rows and moves the selection; a row picked in
// the list reaches undo_history_row_selected, which walks the image there with undo_pop or
// undo_redo. Each of the two blocks the other's handler while it works, so a change is not
// answered by a second one. Both share current_row, where row 0 is the base image and row n the
// state after n listed steps. The state record belongs to the window and is deleted by its
// "destroy" handler.
static void undo_history_set_buttons (UndoHistoryState *st)
{
  int rows = GTK_CLIST (st->step_list)->rows;
  // With four rows, row 0 disables undo and row 3 disables redo; a list holding just the base
  // image disables both.
  gtk_widget_set_sensitive (st->undo_button, st->current_row != 0);
  gtk_widget_set_sensitive (st->redo_button, st->current_row != rows - 1);
}

static void undo_history_append (UndoHistoryState *st, const char *name)
{
  // A step without a name still gets a row, with empty text, because row numbers stand for step
  // counts. The list copies the strings, so the array can live on the stack.
  const char *text[2] = { "", name ? name : "" };
  gtk_clist_append (GTK_CLIST (st->step_list), const_cast<char **> (text));
}

// Rewrites the mark column of the whole list, so the star leaves its old row without anyone having
// to remember which that was.
static void undo_history_mark_clean (UndoHistoryState *st, int row)
{
  GtkCList *clist = GTK_CLIST (st->step_list);
  gtk_clist_freeze (clist);
  for (int i = 0; i < clist->rows; i++)
    gtk_clist_set_text (clist, i, 0, i == row ? "*" : "");
  gtk_clist_thaw (clist);
}

static void undo_history_row_selected (GtkWidget *, int row, int, GdkEvent *, gpointer data);
static void undo_history_undo_event (VeskImage *image, int event, gpointer data);

// Selecting a row from code emits "select_row" too. Unblocked, that would reach
// undo_history_row_selected while current_row is still the old row, and the image would be stepped
// a second time. Blocks are counted, so every path that blocks has to unblock once.
static void undo_history_block_selection (UndoHistoryState *st, bool block)
{
  if (block)
    g_signal_handlers_block_by_func (st->step_list, (gpointer) undo_history_row_selected, st);
  else
    g_signal_handlers_unblock_by_func (st->step_list, (gpointer) undo_history_row_selected, st);
}

static void undo_history_undo_event (VeskImage *image, int event, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  GtkCList *clist = GTK_CLIST (st->step_list);
  // A CList keeps its selection as row numbers packed into pointers. The check comes before the
  // block, so this early return leaves the handler active.
  GList *list = clist->selection;
  vesk_return_if_fail (list != NULL);
  int cur_selection = GPOINTER_TO_INT (list->data);
  undo_history_block_selection (st, true);

  switch (event)
    {
    case UNDO_PUSHED:
      gtk_clist_freeze (clist);
      // A new step discards what could be redone, so the rows below the selection go first. With 5
      // rows and row 2 selected, row 3 is removed twice, the append brings the count to 4, which
      // is 2 + 2, and row 3 becomes selected.
      while (clist->rows > cur_selection + 1)
        gtk_clist_remove (clist, cur_selection + 1);
      undo_history_append (st, undo_get_undo_name (image));
      if (clist->rows != cur_selection + 2)
        g_error ("file %s: line %d (%s): assertion `%s' failed.", __FILE__, __LINE__,
                 G_STRFUNC, "clist->rows == cur_selection+2");
      cur_selection++;
      gtk_clist_select_row (clist, cur_selection, -1);
      gtk_clist_thaw (clist);
      // The row alignment of 1.0 asks for the new row at the bottom edge of the view.
      gtk_clist_moveto (clist, cur_selection, 0, 1.0, 0.0);
      break;
    // The oldest step is dropped: that is row 1, as row 0 stays for the base image. The later rows
    // move up by one and the selection follows its state, so row 3 of 5 becomes row 2 of 4.
    case UNDO_EXPIRED:
      if (clist->rows > 1)
        {
          gtk_clist_remove (clist, 1);
          if (cur_selection >= 1)
            cur_selection--;
          gtk_clist_select_row (clist, cur_selection, -1);
        }
      break;
    case UNDO_POPPED:
      if (cur_selection < 1)
        {
          // The check below returns from the function, so the block is lifted first; otherwise
          // later clicks in the list would go unheard.
          undo_history_block_selection (st, false);
          vesk_return_if_fail (cur_selection >= 1);
        }
      cur_selection--;
      gtk_clist_select_row (clist, cur_selection, -1);
      break;
    case UNDO_REDO:
      if (cur_selection + 1 >= clist->rows)
        {
          undo_history_block_selection (st, false);
          vesk_return_if_fail (cur_selection+1 < clist->rows);
        }
      cur_selection++;
      gtk_clist_select_row (clist, cur_selection, -1);
      break;
    case UNDO_FREE:
      gtk_clist_clear (clist);
      undo_history_append (st, _("[ base image ]"));
      cur_selection = 0;
      gtk_clist_select_row (clist, 0, -1);
      break;
    default:
      break;
    }

  undo_history_block_selection (st, false);
  // Set before the marking and the buttons, since undo_history_set_buttons reads it.
  st->current_row = cur_selection;
  // The image reports "clean" before the undo or redo that reaches its
  // saved state moves the selection; the mark belongs on the row reached.
  if ((event == UNDO_POPPED || event == UNDO_REDO) && image->dirty == 0)
    undo_history_mark_clean (st, cur_selection);
  undo_history_set_buttons (st);
}

// Goes to the picked row one step at a time, moving current_row only after a step succeeds. From
// row 4 to row 1 this is three undo_pop calls, through rows 3 and 2; going down the list uses
// undo_redo instead.
static void undo_history_row_selected (GtkWidget *, int row, int, GdkEvent *, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  if (!st->image || row == st->current_row)
    return;
  // The list already has the picked row selected, and undo_history_undo_event counts from the
  // selection. Left active, it would move the selection away from that row at each step.
  g_signal_handlers_block_by_func (st->image, (gpointer) undo_history_undo_event, st);
  while (st->current_row != row)
    {
      bool back = st->current_row > row;
      if (!(back ? undo_pop (st->image) : undo_redo (st->image)))
        break;
      st->current_row += back ? -1 : 1;
      // Tested at every step, because the saved state may lie on a row passed on the way, and the
      // blocked event handler cannot mark it.
      if (st->image->dirty == 0)
        undo_history_mark_clean (st, st->current_row);
    }
  g_signal_handlers_unblock_by_func (st->image, (gpointer) undo_history_undo_event, st);
  // A refused step (an undo group held open) leaves the image where it was:
  // the selection goes back to the row the image is really in.
  if (st->current_row != row)
    {
      undo_history_block_selection (st, true);
      gtk_clist_select_row (GTK_CLIST (st->step_list), st->current_row, -1);
      undo_history_block_selection (st, false);
    }
  // The blocked event handler did not update the buttons during the walk, so it is done once here.
  undo_history_set_buttons (st);
}

// Marks the row the image stands on. During an undo or redo that is still the row being left, and
// the code that then advances current_row places the mark again.
static void undo_history_image_clean (VeskImage *image, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  if (image->dirty == 0)
    undo_history_mark_clean (st, st->current_row);
}

static void undo_history_image_destroyed (VeskImage *, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  // The image still empties its stacks after its "destroy" handlers ran.
  g_signal_handlers_disconnect_matched (st->image, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                        nullptr, st);
  st->image->undo_history_dialog = nullptr;
  st->image = nullptr;
  // This runs undo_history_destroyed, which deletes the state, so nothing may use it afterwards.
  // With the image pointer already cleared, that handler leaves the dying image alone.
  gtk_widget_destroy (st->shell);
}

static void undo_history_destroyed (GtkWidget *, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  if (st->image)
    {
      // The image can outlive the window, and its handlers carry the state about to be deleted.
      // Matching on the data pointer removes all of them in one call.
      g_signal_handlers_disconnect_matched (st->image, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                            nullptr, st);
      // undo_history_new does not store its window in the image, so the pointer is cleared only if
      // it really names this one.
      if (st->image->undo_history_dialog == st->shell)
        st->image->undo_history_dialog = nullptr;
    }
  delete st;
}

// Returning TRUE stops GTK from destroying the window. It is only hidden, goes on following the
// image's events, and is still correct when undo_history_show brings it back.
static gboolean undo_history_delete (GtkWidget *widget, GdkEvent *, gpointer)
{
  gtk_widget_hide (widget);
  return TRUE;
}

static void undo_history_close (GtkWidget *, gpointer data)
{
  gtk_widget_hide (static_cast<UndoHistoryState *> (data)->shell);
}

// Only the image is stepped here; the list and the buttons follow through the "undo_event" signal,
// which is not blocked on this path.
static void undo_history_undo_clicked (GtkWidget *, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  if (st->image)
    undo_pop (st->image);
}

static void undo_history_redo_clicked (GtkWidget *, gpointer data)
{
  auto *st = static_cast<UndoHistoryState *> (data);
  if (st->image)
    undo_redo (st->image);
}

// The data is the address of the list head. The names are borrowed from the undo stack, not
// copied.
static gboolean undo_history_collect (const char *name, void *data)
{
  static_cast<GSList **> (data)[0] =
    g_slist_prepend (static_cast<GSList **> (data)[0], (gpointer) name);
  return FALSE;
}

// Rows are added in the order the walk delivers them, below the undo steps.
static gboolean undo_history_append_redo (const char *name, void *data)
{
  undo_history_append (static_cast<UndoHistoryState *> (data), name);
  return FALSE;
}

GtkWidget *undo_history_new (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  // The braces zero the record, so current_row is 0, the base image, when there are no steps to
  // undo.
  auto *st = new UndoHistoryState {};
  st->image = image;
  g_signal_connect (image, "undo_event", G_CALLBACK (undo_history_undo_event), st);
  g_signal_connect (image, "clean", G_CALLBACK (undo_history_image_clean), st);
  g_signal_connect (image, "destroy", G_CALLBACK (undo_history_image_destroyed), st);

  st->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (st->shell), "undohistory", "Vesk");
  gtk_window_set_policy (GTK_WINDOW (st->shell), FALSE, TRUE, FALSE);
  char *base = g_path_get_basename (vesk_image_filename (image));
  char *title = g_strdup_printf (_("%s: undo history"), base);
  gtk_window_set_title (GTK_WINDOW (st->shell), title);
  g_free (title);
  g_free (base);
  g_object_set_data (G_OBJECT (st->shell), "undo-history-state", st);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 1);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (st->shell)->vbox), vbox, TRUE, TRUE, 0);

  GtkWidget *swin = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (swin), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_ALWAYS);
  st->step_list = gtk_clist_new (2);
  gtk_clist_set_shadow_type (GTK_CLIST (st->step_list), GTK_SHADOW_IN);
  // Browse mode keeps one row selected, which undo_history_undo_event relies on to find its place.
  gtk_clist_set_selection_mode (GTK_CLIST (st->step_list), GTK_SELECTION_BROWSE);
  gtk_clist_set_reorderable (GTK_CLIST (st->step_list), FALSE);
  gtk_clist_set_column_width (GTK_CLIST (st->step_list), 0, 52);
  gtk_container_add (GTK_CONTAINER (swin), st->step_list);
  // Wide enough for every step's name, and tall enough for a few of them.
  widget_size_fit_list (swin, GTK_CLIST (st->step_list), { 1 });
  widget_size_set_minimum (swin, -1, 160);
  gtk_box_pack_start (GTK_BOX (vbox), swin, TRUE, TRUE, 0);

  GtkWidget *hbox = gtk_hbox_new (TRUE, 8);
  st->undo_button = gtk_button_new_with_label (_("<< Undo"));
  st->redo_button = gtk_button_new_with_label (_("Redo >>"));
  gtk_box_pack_start (GTK_BOX (hbox), st->undo_button, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (hbox), st->redo_button, TRUE, TRUE, 0);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);

  GtkCList *clist = GTK_CLIST (st->step_list);
  undo_history_append (st, _("[ base image ]"));
  GSList *names = nullptr;
  undo_map_over_undo_stack (image, undo_history_collect, &names);
  // The walk is newest first; prepending while walking leaves oldest first.
  for (GSList *l = names; l; l = l->next)
    {
      undo_history_append (st, static_cast<const char *> (l->data));
      // Ends on the newest undo step, before the redo rows are added. Three undo steps and two
      // redo steps give 6 rows with current_row 3 and the redo steps in rows 4 and 5.
      st->current_row = clist->rows - 1;
    }
  // Frees the links only; the names were never owned here.
  g_slist_free (names);
  undo_map_over_redo_stack (image, undo_history_append_redo, st);
  gtk_clist_select_row (clist, st->current_row, -1);
  if (image->dirty == 0)
    undo_history_mark_clean (st, st->current_row);

  // Connected after the list is filled, so the selections made while building it do not reach
  // undo_history_row_selected.
  g_signal_connect (st->step_list, "select_row", G_CALLBACK (undo_history_row_selected), st);
  g_signal_connect (st->shell, "delete_event", G_CALLBACK (undo_history_delete), st);
  g_signal_connect (st->shell, "destroy", G_CALLBACK (undo_history_destroyed), st);
  g_signal_connect (st->undo_button, "clicked", G_CALLBACK (undo_history_undo_clicked), st);
  g_signal_connect (st->redo_button, "clicked", G_CALLBACK (undo_history_redo_clicked), st);

  ButtonRowItem rows[] = { { N_("Close"), undo_history_close, st, nullptr } };
  make_button_row (st->shell, rows, 1, 0);

  undo_history_set_buttons (st);
  gtk_widget_show_all (st->shell);
  return st->shell;
}

void undo_history_show (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  // The new window shows itself, hence the return. The pointer is cleared again when the window or
  // the image is destroyed, so a later call builds a fresh dialog.
  if (!image->undo_history_dialog)
    {
      image->undo_history_dialog = undo_history_new (image);
      return;
    }
  if (!GTK_WIDGET_VISIBLE (image->undo_history_dialog))
    gtk_widget_show (image->undo_history_dialog);
  else
    gdk_window_raise (image->undo_history_dialog->window);
}
