// Query boxes for strings, integers, numbers and sizes.

#include "widgets/query_box.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "widgets/button_row.h"

// One open box; freed when its dialog is destroyed.
struct QueryDialog
{
  // Its "destroy" handler frees this record, so nothing may read the record once this widget is
  // destroyed.
  GtkWidget *qbox;
  // Holds the message, and below it the input that finish_query_box packs.
  GtkWidget *vbox;
  GtkWidget *entry;        // the entry, spin button or size entry
  // Taken from the shared button table; finish_query_box connects it, since the handler depends on
  // the kind of input.
  GtkWidget *ok_button;
  GObject *object;         // watched; cleared should it go without the signal
  QueryFunc callback;
  gpointer data;
};

// Declared early because the button table below needs its address.
static void query_box_cancel_callback (GtkWidget *widget, gpointer data);

// Shared by every box; the cancel row's data is set just before each use.
static ButtonRowItem query_box_buttons[] = {
  { N_("OK"), nullptr, nullptr, nullptr },
  { N_("Cancel"), query_box_cancel_callback, nullptr, nullptr },
};

// Ends the watch. It may run twice for one box, first on OK or cancel and again from the destroy
// handler; the cleared object makes the second call do nothing.
static void
query_box_disconnect (QueryDialog *qd)
{
  if (!qd->object)
    return;
  // Matching on the record alone is enough, as each box has its own record and so cannot drop the
  // watch of another box on the same object.
  g_signal_handlers_disconnect_matched (qd->object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                        qd);
  // GLib writes NULL through this address when the object goes, so it must be withdrawn before the
  // record is freed.
  g_object_remove_weak_pointer (qd->object, reinterpret_cast<gpointer *> (&qd->object));
  qd->object = nullptr;
}

// Every way out destroys the dialog; the record goes with it.
static void
query_box_destroy_callback (GtkWidget *, gpointer data)
{
  QueryDialog *qd = static_cast<QueryDialog *> (data);
  query_box_disconnect (qd);
  g_free (qd);
}

// Shared by the Cancel button, the close button and the watched signal. Destroying the dialog runs
// query_box_destroy_callback, which frees qd, so the destroy call has to stay last.
static void
query_box_cancel (QueryDialog *qd)
{
  query_box_disconnect (qd);
  gtk_widget_destroy (qd->qbox);
}

static void
query_box_cancel_callback (GtkWidget *, gpointer data)
{
  query_box_cancel (static_cast<QueryDialog *> (data));
}

static gboolean
query_box_delete_callback (GtkWidget *, GdkEvent *, gpointer data)
{
  query_box_cancel (static_cast<QueryDialog *> (data));
  // The dialog is already destroyed here; TRUE keeps GTK from going on to its default handling of
  // the close request, which would destroy it as well.
  return TRUE;
}

// Connected swapped, so it takes the box first whatever the watched
// signal passes.
static void
query_box_watch_callback (gpointer data)
{
  query_box_cancel (static_cast<QueryDialog *> (data));
}

// Builds the part common to all boxes: record, window, watch, buttons and message. The input is
// still missing, and OK does nothing until finish_query_box has run, so each constructor calls the
// two as a pair.
static QueryDialog *
create_query_box (const gchar *title, const gchar *message, GObject *object,
                  const gchar *signal, QueryFunc callback, gpointer data)
{
  QueryDialog *qd = g_new0 (QueryDialog, 1);
  qd->callback = callback;
  qd->data = data;

  qd->qbox = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (qd->qbox), "query_box", "Vesk");
  gtk_window_set_title (GTK_WINDOW (qd->qbox), title ? title : "");
  gtk_window_set_position (GTK_WINDOW (qd->qbox), GTK_WIN_POS_MOUSE);
  g_signal_connect (qd->qbox, "delete_event", G_CALLBACK (query_box_delete_callback), qd);
  g_signal_connect (qd->qbox, "destroy", G_CALLBACK (query_box_destroy_callback), qd);

  // Connecting answers 0 on failure. The object is recorded only for a live connection; without
  // one the box works unwatched and query_box_disconnect returns at once.
  if (object && G_IS_OBJECT (object) && signal
      && g_signal_connect_swapped (object, signal, G_CALLBACK (query_box_watch_callback), qd))
    {
      qd->object = object;
      g_object_add_weak_pointer (object, reinterpret_cast<gpointer *> (&qd->object));
    }

  query_box_buttons[1].user_data = qd;
  make_button_row (qd->qbox, query_box_buttons, G_N_ELEMENTS (query_box_buttons), 0);
  // Read back right away, because the next box built from the shared table has its own OK button.
  qd->ok_button = query_box_buttons[0].widget;

  qd->vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (qd->vbox), 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (qd->qbox)->vbox), qd->vbox, TRUE, TRUE, 0);
  gtk_widget_show (qd->vbox);

  GtkWidget *label = gtk_label_new (message ? message : "");
  gtk_box_pack_start (GTK_BOX (qd->vbox), label, FALSE, FALSE, 0);
  gtk_widget_show (label);

  return qd;
}

// Adds the input below the message, gives it the focus and connects the OK handler that knows how
// to read this kind of input. The handler gets the record, so qd->entry must be the widget type it
// casts to.
static GtkWidget *
finish_query_box (QueryDialog *qd, GtkWidget *input, GCallback ok_callback)
{
  qd->entry = input;
  gtk_box_pack_start (GTK_BOX (qd->vbox), input, FALSE, FALSE, 0);
  if (VESK_IS_SIZE_ENTRY (input))
    vesk_size_entry_grab_focus (VESK_SIZE_ENTRY (input));
  else
    gtk_widget_grab_focus (input);
  gtk_widget_show (input);
  g_signal_connect (qd->ok_button, "clicked", ok_callback, qd);
  return qd->qbox;
}

// The first steps of every OK: no second click, no cancel by the watch.
static void
query_box_accept (QueryDialog *qd)
{
  gtk_widget_set_sensitive (qd->qbox, FALSE);
  query_box_disconnect (qd);
}

// Hands the value over and closes.  The callback may destroy the dialog
// itself (and with it the record).
static void
query_box_deliver (QueryDialog *qd, gpointer value)
{
  // The extra reference keeps the dialog pointer valid through the callback and the destroy call
  // below, even if the callback has destroyed the dialog. Callback and data are copied first, and
  // qd is not used afterwards.
  GtkWidget *dialog = GTK_WIDGET (g_object_ref (qd->qbox));
  QueryFunc callback = qd->callback;
  gpointer data = qd->data;
  // Ownership of the value passes to the callback; with no callback nobody would take it, so it is
  // freed here.
  if (callback)
    callback (dialog, data, value);
  else
    g_free (value);
  gtk_widget_destroy (dialog);
  g_object_unref (dialog);
}

// The text is duplicated because the entry owns the string it returns and that string goes away
// with the dialog, while the callback may keep its value.
static void
string_query_box_ok_callback (GtkWidget *, gpointer data)
{
  QueryDialog *qd = static_cast<QueryDialog *> (data);
  query_box_accept (qd);
  query_box_deliver (qd, g_strdup (gtk_entry_get_text (GTK_ENTRY (qd->entry))));
}

static void
int_query_box_ok_callback (GtkWidget *, gpointer data)
{
  QueryDialog *qd = static_cast<QueryDialog *> (data);
  query_box_accept (qd);
  // A number typed but not yet entered counts.
  gtk_spin_button_update (GTK_SPIN_BUTTON (qd->entry));
  gint *value = g_new (gint, 1);
  *value = gtk_spin_button_get_value_as_int (GTK_SPIN_BUTTON (qd->entry));
  query_box_deliver (qd, value);
}

// Works as the integer handler does, but allocates a gdouble; the callback must read the value
// with the type that belongs to its constructor.
static void
float_query_box_ok_callback (GtkWidget *, gpointer data)
{
  QueryDialog *qd = static_cast<QueryDialog *> (data);
  query_box_accept (qd);
  gtk_spin_button_update (GTK_SPIN_BUTTON (qd->entry));
  gdouble *value = g_new (gdouble, 1);
  *value = gtk_spin_button_get_value (GTK_SPIN_BUTTON (qd->entry));
  query_box_deliver (qd, value);
}

static void
size_query_box_ok_callback (GtkWidget *, gpointer data)
{
  QueryDialog *qd = static_cast<QueryDialog *> (data);
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (qd->entry);
  query_box_accept (qd);
  // The box is created with a single field, so the head of the list is the one to read.
  SizeField *gsf = static_cast<SizeField *> (gse->fields->data);
  // Typed text is taken over first, so that the reference value read next includes it.
  gtk_spin_button_update (GTK_SPIN_BUTTON (gsf->value_spinbutton));
  gdouble *value = g_new (gdouble, 1);
  *value = vesk_size_entry_get_refval (gse, 0);
  // Stored before delivery, because the callback looks it up on the dialog and the size entry may
  // be gone when query_box_deliver returns.
  g_object_set_data (G_OBJECT (qd->qbox), SIZE_QUERY_UNIT_KEY,
                     GINT_TO_POINTER (vesk_size_entry_get_unit (gse)));
  query_box_deliver (qd, value);
}

GtkWidget *
string_query_dialog (const gchar *title, const gchar *message, const gchar *initial,
                     GObject *object, const gchar *signal, QueryFunc callback, gpointer data)
{
  QueryDialog *qd = create_query_box (title, message, object, signal, callback, data);
  GtkWidget *entry = gtk_entry_new ();
  if (initial)
    gtk_entry_set_text (GTK_ENTRY (entry), initial);
  return finish_query_box (qd, entry, G_CALLBACK (string_query_box_ok_callback));
}

// Steps by 1 and pages by 10. The page size is 0 so that the full range up to upper can be
// reached. Digits are clamped to what a spin button accepts: -1 becomes 0 and 25 becomes 20.
static GtkWidget *
spin_input (gdouble initial, gdouble lower, gdouble upper, gint digits)
{
  GtkObject *adjustment = gtk_adjustment_new (initial, lower, upper, 1.0, 10.0, 0.0);
  return gtk_spin_button_new (GTK_ADJUSTMENT (adjustment), 1.0, guint (CLAMP (digits, 0, 20)));
}

// Uses the same spin button as float_query_dialog with 0 digits; the gint limits fit exactly into
// the gdouble parameters.
GtkWidget *
int_query_dialog (const gchar *title, const gchar *message, gint initial, gint lower,
                  gint upper, GObject *object, const gchar *signal, QueryFunc callback,
                  gpointer data)
{
  QueryDialog *qd = create_query_box (title, message, object, signal, callback, data);
  return finish_query_box (qd, spin_input (initial, lower, upper, 0),
                           G_CALLBACK (int_query_box_ok_callback));
}

GtkWidget *
float_query_dialog (const gchar *title, const gchar *message, gdouble initial, gdouble lower,
                    gdouble upper, gint digits, GObject *object, const gchar *signal,
                    QueryFunc callback, gpointer data)
{
  QueryDialog *qd = create_query_box (title, message, object, signal, callback, data);
  return finish_query_box (qd, spin_input (initial, lower, upper, digits),
                           G_CALLBACK (float_query_box_ok_callback));
}

GtkWidget *
size_query_dialog (const gchar *title, const gchar *message, gdouble initial, gdouble lower,
                   gdouble upper, gint digits, gint unit, gdouble resolution,
                   gboolean dot_for_dot, GObject *object, const gchar *signal,
                   QueryFunc callback, gpointer data)
{
  // Made before the box, so a refused unit leaves no dialog or watch to take down. Callers must
  // expect NULL from this constructor.
  GtkWidget *sizeentry =
    vesk_size_entry_new (1, unit, "%p", TRUE, FALSE, FALSE, 100, REFVAL_SIZE);
  if (!sizeentry)
    return nullptr;   // the unit was refused, and said so

  QueryDialog *qd = create_query_box (title, message, object, signal, callback, data);
  VeskSizeEntry *gse = VESK_SIZE_ENTRY (sizeentry);
  if (dot_for_dot)
    vesk_size_entry_set_unit (gse, UNIT_PIXEL);
  // The initial value is set last, once the resolution, digits and limits of this box have
  // replaced those the entry was created with.
  vesk_size_entry_set_resolution (gse, 0, resolution, FALSE);
  vesk_size_entry_set_refval_digits (gse, 0, digits);
  vesk_size_entry_set_refval_boundaries (gse, 0, lower, upper);
  vesk_size_entry_set_refval (gse, 0, initial);
  return finish_query_box (qd, sizeentry, G_CALLBACK (size_query_box_ok_callback));
}
