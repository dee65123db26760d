// Gradient selection dialogs: the main "Gradients" dialog and the plug-in
// popups, whose lists the gradient editor keeps in step with its own.

#include "dialogs/gradient_select.h"

#include "config/session.h"
#include "config/vesk_check.h"
#include "dialogs/gradient_editor.h"
#include "dialogs/palette_import.h"
#include "platform/intl.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "widgets/button_row.h"
#include "widgets/dialog_handler.h"
#include "widgets/widget_size.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Shows the gradients in list windows and turns a picked row into an effect: the main dialog makes
// that gradient the active one, while a popup samples it and hands the name and samples to a named
// procedure. A row number is used directly as an index into gradient_list, so the insert, remove,
// clear and refill functions have to accompany matching changes to that vector. Selections made by
// the program do not run the row handler, so the code making them sets gsp->gradient itself. The
// main dialog is hidden on closing and reused; a popup is reported as closing, freed and
// destroyed.
GSList *gradient_popups = nullptr;
GradientSelect *gradient_select_dialog = nullptr;
void (*gradient_select_indicator_hook) () = nullptr;

namespace {

constexpr int DEFAULT_SAMPLE_SIZE = 40;
constexpr int MAX_SAMPLE_SIZE = 10000;

// A callback that picks again (through the set procedure, say) must not
// start a second report.
gboolean callback_busy = FALSE;

// Compares pointers only and never reads through grad, so it can also be asked about a pick whose
// gradient has since left the list.
bool gradient_listed (const Gradient *grad)
{
  return grad && std::find (gradient_list.begin (), gradient_list.end (), grad)
                   != gradient_list.end ();
}

// With duplicate names the first in list order wins. NULL, an empty name and an unknown one all
// give NULL, which gradient_select_new turns into the active gradient.
Gradient *gradient_by_name (const char *name)
{
  if (!name || !*name)
    return nullptr;
  for (Gradient *grad : gradient_list)
    if (grad->name == name)
      return grad;
  return nullptr;
}

// Every open dialog: the popups, then the main dialog.
std::vector<GradientSelect *> all_dialogs ()
{
  std::vector<GradientSelect *> dialogs;
  for (GSList *l = gradient_popups; l; l = l->next)
    dialogs.push_back (static_cast<GradientSelect *> (l->data));
  // The check keeps the main dialog from being visited twice, which would insert or remove a row
  // twice.
  if (gradient_select_dialog
      && std::find (dialogs.begin (), dialogs.end (), gradient_select_dialog) == dialogs.end ())
    dialogs.push_back (gradient_select_dialog);
  return dialogs;
}

void refresh_followers (Gradient *grad)
{
  if (gradient_select_indicator_hook)
    gradient_select_indicator_hook ();
  // The palette import shows the gradient picked or changed.
  palette_import_gradient_selected (grad);
}

void gradient_select_row_callback (GtkCList *clist, gint row, gint, GdkEventButton *,
                                   gpointer data)
{
  GradientSelect *gsp = static_cast<GradientSelect *> (data);
  // Rows selected by the program arrive here too and must not count as picks; the range test
  // protects the gradient_list index below.
  if (gradient_list_quiet (GTK_WIDGET (clist)) || row < 0 || row >= static_cast<int> (gradient_list.size ()))
    return;
  gsp->gradient = gradient_list[row];
  // Only the main dialog moves the active gradient. A popup's pick stays its own and goes to its
  // procedure.
  if (gsp == gradient_select_dialog && !gsp->callback_name)
    {
      grad_set_active_by_name (gsp->gradient->name.c_str ());
      refresh_followers (gsp->gradient);
    }
  else
    gradient_select_callback_run (gsp, FALSE);
}

void gradient_select_close (GradientSelect *gsp)
{
  if (gtk_widget_get_visible (gsp->shell))
    gtk_widget_hide (gsp->shell);
  if (gsp == gradient_select_dialog)
    return;
  // The closing report needs gsp and its callback name, so it comes before the free. The shell
  // pointer is saved because gradient_select_free releases the struct but leaves the widget to its
  // caller.
  gradient_select_callback_run (gsp, TRUE);
  GtkWidget *shell = gsp->shell;
  gradient_select_free (gsp);
  gtk_widget_destroy (shell);
}

void gradient_select_close_callback (GtkWidget *, gpointer data)
{
  gradient_select_close (static_cast<GradientSelect *> (data));
}

void gradient_select_edit_callback (GtkWidget *, gpointer data)
{
  GradientSelect *gsp = static_cast<GradientSelect *> (data);
  grad_create_gradient_editor (TRUE);
  if (gradient_listed (gsp->gradient))
    grad_set_active_by_name (gsp->gradient->name.c_str ());
}

gboolean gradient_select_delete_event (GtkWidget *, GdkEvent *, gpointer data)
{
  gradient_select_close (static_cast<GradientSelect *> (data));
  // TRUE stops GTK from destroying the window itself: the main dialog's shell must survive to be
  // shown again, and a popup's is already destroyed by the close.
  return TRUE;
}

// The dialog's pick after its row went away or the list was reloaded.
void gradient_select_repair (GradientSelect *gsp)
{
  // A pick still in gradient_list is kept, so the gradient has to be taken out of that vector
  // before this runs. Otherwise the dialog would go on holding it.
  if (gradient_listed (gsp->gradient))
    return;
  GList *selection = GTK_CLIST (gsp->clist)->selection;
  int row = selection ? GPOINTER_TO_INT (selection->data) : -1;
  gsp->gradient = row >= 0 && row < static_cast<int> (gradient_list.size ())
                    ? gradient_list[row] : active_gradient;
}

} // namespace

GradientSelect *gradient_select_new (const char *title, const char *initial_name)
{
  if (!gradient_editor)
    grad_create_gradient_editor (FALSE);

  // Zeroed, so callback_name starts as NULL and gradient_select_callback_run does nothing until
  // gradient_select_popup_open sets a name.
  GradientSelect *gsp = g_new0 (GradientSelect, 1);
  gsp->sample_size = DEFAULT_SAMPLE_SIZE;
  gsp->gradient = gradient_by_name (initial_name);
  if (!gsp->gradient)
    gsp->gradient = active_gradient;

  gsp->shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (gsp->shell), "gradselection", "Vesk");
  gtk_window_set_title (GTK_WINDOW (gsp->shell), title ? title : _("Gradient Selection"));
  gtk_window_set_resizable (GTK_WINDOW (gsp->shell), TRUE);
  g_signal_connect (gsp->shell, "delete_event", G_CALLBACK (gradient_select_delete_event), gsp);

  GtkWidget *vbox = GTK_DIALOG (gsp->shell)->vbox;
  GtkWidget *hbox = gtk_hbox_new (FALSE, 8);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 1);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, TRUE, TRUE, 0);

  GtkWidget *scrolled = nullptr;
  gsp->clist = gradient_list_new (&scrolled);
  widget_size_set_minimum (scrolled, 200, 250);
  gtk_box_pack_start (GTK_BOX (hbox), scrolled, TRUE, TRUE, 0);
  g_signal_connect (gsp->clist, "select_row", G_CALLBACK (gradient_select_row_callback), gsp);

  ButtonRowItem action_items[] = {
    { N_("Edit"), gradient_select_edit_callback, gsp, nullptr },
    { N_("Close"), gradient_select_close_callback, gsp, nullptr },
  };
  make_button_row (gsp->shell, action_items, G_N_ELEMENTS (action_items), 1);
  gtk_widget_show_all (hbox);

  // The shell has no GDK window until it is realized, and the GC is made from that window. The
  // fill further down draws its previews with this GC, so the order is realize, GC, fill.
  gtk_widget_realize (gsp->shell);
  gsp->gc = gdk_gc_new (gsp->shell->window);
  gdk_color_black (gdk_colormap_get_system (), &gsp->black);
  gdk_gc_set_foreground (gsp->gc, &gsp->black);

  int row = gradient_list_fill (gsp->gc, gsp->clist, gsp->gradient);
  gtk_widget_show (gsp->shell);
  // The row is -1 when the fill selected nothing, and then there is nothing to scroll to.
  if (row >= 0)
    gtk_clist_moveto (GTK_CLIST (gsp->clist), row, 0, 0.0, 0.0);
  return gsp;
}

void create_gradient_dialog ()
{
  if (!gradient_select_dialog)
    {
      gradient_select_dialog = gradient_select_new (_("Gradients"), nullptr);
      dialog_registry_add (gradient_select_dialog->shell);
      session_place_window (gradient_select_dialog->shell, &gradient_editor_session_info, TRUE);
      return;
    }
  if (!gtk_widget_get_visible (gradient_select_dialog->shell))
    gtk_widget_show (gradient_select_dialog->shell);
  else
    gdk_window_raise (gradient_select_dialog->shell->window);
}

void gradient_select_save_geometry ()
{
  if (gradient_select_dialog)
    session_record_window (gradient_select_dialog->shell, &gradient_editor_session_info);
}

// Drops both global references before the memory goes. Removing a popup already taken off the list
// is harmless, which the callers that unlink it first rely on.
void gradient_select_free (GradientSelect *gsp)
{
  vesk_return_if_fail (gsp != NULL);
  gradient_popups = g_slist_remove (gradient_popups, gsp);
  if (gsp == gradient_select_dialog)
    gradient_select_dialog = nullptr;
  if (gsp->gc)
    g_object_unref (gsp->gc);
  g_free (gsp->callback_name);
  g_free (gsp);
}

void gradient_select_dialogs_check ()
{
  // Closing a popup unlinks its node from gradient_popups, so the walk goes over a copy.
  GSList *copy = g_slist_copy (gradient_popups);
  for (GSList *l = copy; l; l = l->next)
    {
      GradientSelect *gsp = static_cast<GradientSelect *> (l->data);
      if (gsp->callback_name && !procedural_db_lookup (gsp->callback_name))
        {
          // Gone: closed without telling it.
          gradient_popups = g_slist_remove (gradient_popups, gsp);
          g_free (gsp->callback_name);
          // Without a name the report inside gradient_select_close returns at once, so the missing
          // procedure is not called.
          gsp->callback_name = nullptr;
          gradient_select_close (gsp);
        }
    }
  g_slist_free (copy);
}

void gradient_select_callback_run (GradientSelect *gsp, gboolean closing)
{
  vesk_return_if_fail (gsp != NULL);
  // The flag is shared by all dialogs: a report from any of them during a running callback is
  // dropped, not queued.
  if (callback_busy || !gsp->callback_name)
    return;
  callback_busy = TRUE;
  if (procedural_db_lookup (gsp->callback_name) && gradient_listed (gsp->gradient))
    {
      int n = gsp->sample_size;
      std::vector<gdouble> samples (static_cast<size_t> (n) * 4);
      // Spreads the samples over 0..1 with both ends included: n = 5 gives a step of 0.25 and
      // positions 0, 0.25, 0.5, 0.75 and 1. A single sample is taken at 0, avoiding a division by
      // zero.
      double step = n > 1 ? 1.0 / (n - 1) : 0.0;
      double pos = 0.0;
      for (int i = 0; i < n; i++, pos += step)
        grad_get_gradient_color_at (gsp->gradient, pos, &samples[4 * i], &samples[4 * i + 1],
                                    &samples[4 * i + 2], &samples[4 * i + 3]);

      // The name and samples are copied: the procedure may keep what it is
      // handed only for the call.
      gchar *name = g_strdup (gsp->gradient->name.c_str ());
      gint nreturn = 0;
      // The count passed is of numbers, not samples: 40 samples of red, green, blue and opacity
      // make 160.
      Argument *values = procedural_db_run_proc (gsp->callback_name, &nreturn, PDB_STRING, name,
                                                 PDB_INT32, n * 4, PDB_FLOATARRAY, samples.data (),
                                                 PDB_INT32, closing ? 1 : 0, PDB_END);
      if (!values || values[0].value.pdb_int != PDB_SUCCESS)
        g_message (_("failed to run gradient callback function"));
      // The status sits in values[0] ahead of the nreturn results, hence the one extra.
      procedural_db_destroy_args (values, nreturn + 1);
      g_free (name);
    }
  callback_busy = FALSE;
}

void gradient_select_rename_row (int row, Gradient *gradient)
{
  vesk_return_if_fail (gradient != NULL);
  for (GradientSelect *gsp : all_dialogs ())
    if (row >= 0 && row < GTK_CLIST (gsp->clist)->rows)
      gtk_clist_set_text (GTK_CLIST (gsp->clist), row, 1, gradient->name.c_str ());
}

void gradient_select_insert_row (int row, Gradient *gradient)
{
  vesk_return_if_fail (gradient != NULL);
  for (GradientSelect *gsp : all_dialogs ())
    {
      // The new row is selected quietly, so the pick is set by hand on the next line and popups
      // send no report.
      gradient_list_insert_row (gsp->gc, gsp->clist, gradient, row, TRUE);
      gsp->gradient = gradient;
    }
}

void gradient_select_remove_row (int row)
{
  for (GradientSelect *gsp : all_dialogs ())
    {
      gradient_list_remove_row (gsp->clist, row);
      gradient_select_repair (gsp);
    }
}

// Leaves each dialog's pick alone; gradient_select_refill_all then sets it.
void gradient_select_clear_all ()
{
  for (GradientSelect *gsp : all_dialogs ())
    gradient_list_clear (gsp->clist);
}

void gradient_select_refill_all ()
{
  for (GradientSelect *gsp : all_dialogs ())
    {
      // Every dialog, popups included, gives up its own pick for the active gradient, and no
      // procedure is told.
      gsp->gradient = active_gradient;
      int row = gradient_list_fill (gsp->gc, gsp->clist, gsp->gradient);
      if (row >= 0)
        gtk_clist_moveto (GTK_CLIST (gsp->clist), row, 0, 0.0, 0.0);
    }
}

void gradient_select_gradient_changed (int row, Gradient *gradient)
{
  vesk_return_if_fail (gradient != NULL);
  for (GradientSelect *gsp : all_dialogs ())
    {
      if (row >= 0 && row < GTK_CLIST (gsp->clist)->rows)
        gtk_clist_set_text (GTK_CLIST (gsp->clist), row, 1, gradient->name.c_str ());
      // A popup showing this gradient reports again although its pick is the same, because the
      // samples may differ now.
      if (gsp->callback_name && gsp->gradient == gradient)
        gradient_select_callback_run (gsp, FALSE);
    }
  refresh_followers (gradient);
}

GradientSelect *gradient_select_popup_open (const char *callback_name, const char *title,
                                            const char *initial_name, int sample_size)
{
  vesk_return_val_if_fail (callback_name != NULL, nullptr);
  if (!procedural_db_lookup (callback_name))
    return nullptr;
  plug_in_add_close_notify (gradient_select_dialogs_check);
  GradientSelect *gsp = gradient_select_new (title, initial_name);
  gsp->callback_name = g_strdup (callback_name);
  // A size outside 1..10000 is replaced, not clamped: 0 and 20000 both become 40.
  gsp->sample_size = sample_size >= 1 && sample_size <= MAX_SAMPLE_SIZE ? sample_size
                                                                         : DEFAULT_SAMPLE_SIZE;
  gradient_popups = g_slist_append (gradient_popups, gsp);
  return gsp;
}

GradientSelect *gradient_select_popup_find (const char *callback_name)
{
  if (!callback_name)
    return nullptr;
  // Popups are appended on opening, so if several share a callback name the oldest is found.
  for (GSList *l = gradient_popups; l; l = l->next)
    {
      GradientSelect *gsp = static_cast<GradientSelect *> (l->data);
      if (gsp->callback_name && std::strcmp (gsp->callback_name, callback_name) == 0)
        return gsp;
    }
  return nullptr;
}

// Closes without the final report that gradient_select_close sends.
gboolean gradient_select_popup_close (const char *callback_name)
{
  GradientSelect *gsp = gradient_select_popup_find (callback_name);
  if (!gsp)
    return FALSE;
  gradient_popups = g_slist_remove (gradient_popups, gsp);
  if (gtk_widget_get_visible (gsp->shell))
    gtk_widget_hide (gsp->shell);
  if (gsp != gradient_select_dialog)
    {
      GtkWidget *shell = gsp->shell;
      gradient_select_free (gsp);
      gtk_widget_destroy (shell);
    }
  return TRUE;
}

gboolean gradient_select_popup_set (const char *callback_name, const char *gradient_name)
{
  GradientSelect *gsp = gradient_select_popup_find (callback_name);
  Gradient *grad = gradient_by_name (gradient_name);
  if (!gsp || !grad)
    return FALSE;
  auto it = std::find (gradient_list.begin (), gradient_list.end (), grad);
  int row = static_cast<int> (it - gradient_list.begin ());
  // This selection is quiet, so the pick and the report follow by hand. The result is TRUE even
  // when the report is dropped because a callback is already running.
  gradient_list_select_row (gsp->clist, row, 0.0f);
  gsp->gradient = grad;
  gradient_select_callback_run (gsp, FALSE);
  return TRUE;
}
