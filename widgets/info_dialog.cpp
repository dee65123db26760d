// The info dialog of bound fields.

#include "widgets/info_dialog.h"

#include "platform/intl.h"
#include "config/session.h"
#include "config/vesk_check.h"

#include <cstring>

// Builds a dialog around a two-column table in which a row ties a widget to memory that the caller
// keeps, and copies that memory into the widgets on request. The add functions create a widget,
// give it its first value, connect the caller's callback and pass it to info_dialog_field_new,
// which attaches the row and records the binding. info_dialog_update later walks those records
// with the owner's handlers blocked. Values flow only from memory to widget here; the opposite way
// is left to the callbacks. Closing the window only hides it, because the delete handler returns
// TRUE, so widgets and records last until info_dialog_free.
static gboolean
info_dialog_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  info_dialog_popdown (static_cast<InfoDialog *> (data));
  return TRUE;
}

static InfoDialog *
info_dialog_new_extended (const gchar *title, gboolean in_notebook)
{
  // Zeroed memory, so members not set below start out null. The delete handler holds this pointer,
  // hence the struct has to live as long as the shell.
  InfoDialog *idialog = g_new0 (InfoDialog, 1);
  idialog->field_list = nullptr;
  idialog->nfields = 0;

  GtkWidget *shell = gtk_dialog_new ();
  idialog->shell = shell;
  gtk_window_set_wmclass (GTK_WINDOW (shell), "info_dialog", "Vesk");
  gtk_window_set_title (GTK_WINDOW (shell), title ? title : "");
  session_place_window (shell, &info_dialog_session_info, FALSE);
  g_signal_connect (shell, "delete_event", G_CALLBACK (info_dialog_delete_callback), idialog);

  idialog->vbox = gtk_vbox_new (FALSE, 0);
  gtk_container_set_border_width (GTK_CONTAINER (idialog->vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (shell)->vbox), idialog->vbox, TRUE, TRUE, 0);

  idialog->info_table = gtk_table_new (2, 2, FALSE);
  // With a notebook the table becomes its first page; without one it sits directly in the vbox and
  // a null info_notebook tells the two forms apart.
  if (in_notebook)
    {
      idialog->info_notebook = gtk_notebook_new ();
      gtk_notebook_append_page (GTK_NOTEBOOK (idialog->info_notebook), idialog->info_table,
                                gtk_label_new (_("General")));
      gtk_box_pack_start (GTK_BOX (idialog->vbox), idialog->info_notebook, FALSE, FALSE, 0);
      gtk_widget_show (idialog->info_notebook);
    }
  else
    {
      idialog->info_notebook = nullptr;
      gtk_box_pack_start (GTK_BOX (idialog->vbox), idialog->info_table, FALSE, FALSE, 0);
    }
  gtk_widget_show (idialog->info_table);
  gtk_widget_show (idialog->vbox);

  return idialog;
}

// The new row of the table: the title on the left, the field widget beside it.
static void
info_dialog_field_new (InfoDialog *idialog, InfoFieldKind field_type, const gchar *title,
                       GtkWidget *widget, GObject *obj, gpointer value_ptr, GCallback callback,
                       gpointer client_data)
{
  GtkTable *table = GTK_TABLE (idialog->info_table);
  const guint row = guint (idialog->nfields);
  gtk_table_resize (table, row + 1, 2);

  GtkWidget *label = gtk_label_new (title ? title : "");
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 0.5);
  gtk_table_attach (table, label, 0, 1, row, row + 1, GtkAttachOptions (GTK_SHRINK | GTK_FILL),
                    GtkAttachOptions (GTK_SHRINK | GTK_FILL), 0, 0);
  gtk_widget_show (label);

  gtk_table_attach_defaults (table, widget, 1, 2, row, row + 1);
  gtk_widget_show (widget);

  gtk_table_set_col_spacing (table, 0, 6);
  gtk_table_set_row_spacings (table, 2);

  // g_new leaves the memory uninitialized, so every member must be assigned here.
  InfoDialogField *field = g_new (InfoDialogField, 1);
  field->field_type = field_type;
  field->obj = obj;
  field->value_ptr = value_ptr;
  field->callback = callback;
  field->client_data = client_data;
  // Prepending makes the list run against the table order: after rows A, B, C an update visits C,
  // B, A.
  idialog->field_list = g_slist_prepend (idialog->field_list, field);
  idialog->nfields++;
}

// Blocks (or unblocks) the owner's handlers on the field's object: those
// carrying its client data, or, without client data, its callback, so that
// the toolkit's own handlers without data keep running.
static void
info_field_block (InfoDialogField *field, gboolean block)
{
  // With client data the match is on the data alone and func is ignored, so two different handlers
  // on the object that share the same data pointer are both silenced.
  const GSignalMatchType mask = field->client_data ? G_SIGNAL_MATCH_DATA : G_SIGNAL_MATCH_FUNC;
  if (!field->client_data && !field->callback)
    return;
  gpointer func = reinterpret_cast<gpointer> (field->callback);
  if (block)
    g_signal_handlers_block_matched (field->obj, mask, 0, 0, nullptr, func, field->client_data);
  else
    g_signal_handlers_unblock_matched (field->obj, mask, 0, 0, nullptr, func, field->client_data);
}

static void
info_field_update (InfoDialogField *field)
{
  // A field bound to no memory keeps whatever its widget shows.
  if (!field->value_ptr)
    return;

  // Without the block, writing the value would call the owner's callback as if the user had edited
  // the field. GLib counts blocks, so each one needs its unblock below; no path between the two
  // may return early. Labels are added without a callback and need neither.
  if (field->field_type != FIELD_LABEL)
    info_field_block (field, TRUE);

  switch (field->field_type)
    {
    case FIELD_LABEL:
      {
        const gchar *text = static_cast<const gchar *> (field->value_ptr);
        GtkLabel *label = GTK_LABEL (field->obj);
        // Unchanged text is not set again, which spares the label a needless new layout.
        if (std::strcmp (text, gtk_label_get_text (label)) != 0)
          gtk_label_set_text (label, text);
      }
      break;
    case FIELD_ENTRY:
      {
        const gchar *text = static_cast<const gchar *> (field->value_ptr);
        GtkEntry *entry = GTK_ENTRY (field->obj);
        // Setting the text would disturb the cursor and selection, so an entry that already
        // matches is left alone.
        if (std::strcmp (text, gtk_entry_get_text (entry)) != 0)
          gtk_entry_set_text (entry, text);
      }
      break;
    case FIELD_SCALE:
    case FIELD_SPIN:
      // The adjustment clamps to its bounds: with a range of 0 to 100 a bound value of 150 shows
      // as 100, while the memory keeps 150 because the callback is blocked.
      gtk_adjustment_set_value (GTK_ADJUSTMENT (field->obj),
                                *static_cast<const gdouble *> (field->value_ptr));
      break;
    case FIELD_SIZE:
      {
        VeskSizeEntry *gse = VESK_SIZE_ENTRY (field->obj);
        const gdouble *values = static_cast<const gdouble *> (field->value_ptr);
        // The bound memory is an array with at least number_of_fields values, one for each field
        // of the size entry.
        for (gint i = 0; i < gse->number_of_fields; i++)
          vesk_size_entry_set_refval (gse, i, values[i]);
      }
      break;
    default:
      g_warning (_("Unknown info_dialog field type."));
      break;
    }

  if (field->field_type != FIELD_LABEL)
    info_field_block (field, FALSE);
}

// An alignment that keeps a spin button or size entry at its own width,
// left in its cell.
static GtkWidget *
left_alignment (GtkWidget *child)
{
  // The child is shown here because info_dialog_field_new shows only the outer widget it receives,
  // which is this alignment.
  GtkWidget *alignment = gtk_alignment_new (0.0, 0.5, 0.0, 1.0);
  gtk_container_add (GTK_CONTAINER (alignment), child);
  gtk_widget_show (child);
  return alignment;
}

InfoDialog *
info_dialog_new (const gchar *title)
{
  return info_dialog_new_extended (title, FALSE);
}

InfoDialog *
info_dialog_notebook_new (const gchar *title)
{
  return info_dialog_new_extended (title, TRUE);
}

// Frees the records, the window and the struct, but not the memory the fields were bound to, which
// stays with the caller.
void
info_dialog_free (InfoDialog *idialog)
{
  vesk_return_if_fail (idialog != NULL);

  for (GSList *l = idialog->field_list; l; l = l->next)
    g_free (l->data);
  g_slist_free (idialog->field_list);

  // The window must be recorded while the shell still exists, thus before it is destroyed.
  session_record_window (idialog->shell, &info_dialog_session_info);
  gtk_widget_destroy (idialog->shell);
  g_free (idialog);
}

// Showing does not refresh the fields; a caller whose values changed in the meantime calls
// info_dialog_update as well. A null dialog is accepted.
void
info_dialog_popup (InfoDialog *idialog)
{
  if (idialog && !gtk_widget_get_visible (idialog->shell))
    gtk_widget_show (idialog->shell);
}

void
info_dialog_popdown (InfoDialog *idialog)
{
  if (idialog && gtk_widget_get_visible (idialog->shell))
    gtk_widget_hide (idialog->shell);
}

// Rereads the memory through the pointers given when the fields were added, so that memory must
// stay valid and in place as long as the dialog may be updated.
void
info_dialog_update (InfoDialog *idialog)
{
  if (!idialog)
    return;
  for (GSList *l = idialog->field_list; l; l = l->next)
    info_field_update (static_cast<InfoDialogField *> (l->data));
}

// A null text_ptr gives an empty label that updates skip, which leaves its text to the caller
// through the returned widget.
GtkWidget *
info_dialog_add_label (InfoDialog *idialog, const gchar *title, gchar *text_ptr)
{
  vesk_return_val_if_fail (idialog != NULL, nullptr);

  GtkWidget *label = gtk_label_new (text_ptr ? text_ptr : "");
  gtk_misc_set_alignment (GTK_MISC (label), 0.0, 0.5);
  info_dialog_field_new (idialog, FIELD_LABEL, title, label, G_OBJECT (label), text_ptr, nullptr,
                         nullptr);
  return label;
}

GtkWidget *
info_dialog_add_entry (InfoDialog *idialog, const gchar *title, gchar *text_ptr,
                       InfoWidgetCallback callback, gpointer data)
{
  vesk_return_val_if_fail (idialog != NULL, nullptr);

  GtkWidget *entry = gtk_entry_new ();
  gtk_widget_set_size_request (entry, 50, -1);
  // Filled before the callback is connected, so the initial text does not report a change.
  gtk_entry_set_text (GTK_ENTRY (entry), text_ptr ? text_ptr : "");
  if (callback)
    g_signal_connect (entry, "changed", G_CALLBACK (callback), data);
  info_dialog_field_new (idialog, FIELD_ENTRY, title, entry, G_OBJECT (entry), text_ptr,
                         G_CALLBACK (callback), data);
  return entry;
}

GtkWidget *
info_dialog_add_scale (InfoDialog *idialog, const gchar *title, gdouble *value_ptr,
                       gfloat lower, gfloat upper, gfloat step_increment, gfloat page_increment,
                       gfloat page_size, gint digits, InfoAdjustmentCallback callback,
                       gpointer data)
{
  vesk_return_val_if_fail (idialog != NULL, nullptr);

  GtkObject *adjustment = gtk_adjustment_new (value_ptr ? *value_ptr : 0.0, lower, upper,
                                              step_increment, page_increment, page_size);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (adjustment));
  // Negative digits hide the number beside the slider; otherwise at most 6 decimals are shown.
  if (digits >= 0)
    gtk_scale_set_digits (GTK_SCALE (scale), MIN (digits, 6));
  else
    gtk_scale_set_draw_value (GTK_SCALE (scale), FALSE);
  if (callback)
    g_signal_connect (adjustment, "value_changed", G_CALLBACK (callback), data);
  // The adjustment, not the scale, is recorded: it holds the value and emits the signal that
  // updates have to block.
  info_dialog_field_new (idialog, FIELD_SCALE, title, scale, G_OBJECT (adjustment), value_ptr,
                         G_CALLBACK (callback), data);
  return scale;
}

GtkWidget *
info_dialog_add_spinbutton (InfoDialog *idialog, const gchar *title, gdouble *value_ptr,
                            gfloat lower, gfloat upper, gfloat step_increment,
                            gfloat page_increment, gfloat page_size, gfloat climb_rate,
                            gint digits, InfoAdjustmentCallback callback, gpointer data)
{
  vesk_return_val_if_fail (idialog != NULL, nullptr);

  GtkObject *adjustment = gtk_adjustment_new (value_ptr ? *value_ptr : 0.0, lower, upper,
                                              step_increment, page_increment, page_size);
  // Clamping comes before the cast to unsigned, so -1 becomes 0 decimals rather than a huge count,
  // and 9 becomes 6.
  GtkWidget *spinbutton =
    gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), climb_rate, guint (CLAMP (digits, 0, 6)));
  vesk_spin_button_set_flat (spinbutton);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spinbutton), TRUE);
  gtk_widget_set_size_request (spinbutton, 75, -1);
  if (callback)
    g_signal_connect (adjustment, "value_changed", G_CALLBACK (callback), data);
  // The alignment goes into the table cell, while the caller gets the spin button itself.
  info_dialog_field_new (idialog, FIELD_SPIN, title, left_alignment (spinbutton),
                         G_OBJECT (adjustment), value_ptr, G_CALLBACK (callback), data);
  return spinbutton;
}

GtkWidget *
info_dialog_add_sizeentry (InfoDialog *idialog, const gchar *title, gdouble *value_ptr,
                           gint nfields, gint unit, const gchar *unit_format,
                           gboolean menu_show_pixels, gboolean menu_show_percent,
                           gboolean show_refval, SizeEntryRefvalMode refval_mode,
                           InfoWidgetCallback callback, gpointer data)
{
  vesk_return_val_if_fail (idialog != NULL, nullptr);

  GtkWidget *sizeentry = vesk_size_entry_new (nfields, unit, unit_format, menu_show_pixels,
                                              menu_show_percent, show_refval, 75, refval_mode);
  // Leaving before the field is recorded means a failed size entry takes up no table row.
  if (!sizeentry)
    return nullptr;
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (sizeentry);
  // Initial values are set before the callback is connected and therefore do not reach it.
  if (value_ptr)
    for (gint i = 0; i < gse->number_of_fields; i++)
      vesk_size_entry_set_refval (gse, i, value_ptr[i]);
  if (callback)
    g_signal_connect (sizeentry, "value_changed", G_CALLBACK (callback), data);
  info_dialog_field_new (idialog, FIELD_SIZE, title, left_alignment (sizeentry),
                         G_OBJECT (sizeentry), value_ptr, G_CALLBACK (callback), data);
  return sizeentry;
}
