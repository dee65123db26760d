#pragma once

// Small dialogs that ask for one value: a string, an integer, a number or a
// size with a unit.  Each shows a message, one input and "OK" and "Cancel".
// OK hands a newly allocated value to the callback, which owns it (g_free),
// and closes the box; Cancel and the window's close button just close it.
// A box may watch an object: when the object emits the given signal (say,
// the image the question is about goes away), the box cancels itself.
// The constructors answer the dialog, not yet shown.

#include "widgets/vesksizeentry.h"

#include <gtk/gtk.h>

// value: gchar * for strings, gint * for integers, gdouble * for numbers
// and sizes (in pixels).
using QueryFunc = void (*) (GtkWidget *dialog, gpointer data, gpointer value);

// Object data on a size box's dialog, when its callback runs: the unit the
// user chose (GINT_TO_POINTER).
#define SIZE_QUERY_UNIT_KEY "size_query_unit"

GtkWidget *string_query_dialog (const gchar *title, const gchar *message,
                                const gchar *initial, GObject *object, const gchar *signal,
                                QueryFunc callback, gpointer data);
GtkWidget *int_query_dialog (const gchar *title, const gchar *message, gint initial,
                             gint lower, gint upper, GObject *object, const gchar *signal,
                             QueryFunc callback, gpointer data);
GtkWidget *float_query_dialog (const gchar *title, const gchar *message, gdouble initial,
                               gdouble lower, gdouble upper, gint digits, GObject *object,
                               const gchar *signal, QueryFunc callback, gpointer data);
// The size is taken and returned in pixels at the resolution and shown in
// the unit, or in pixels with dot_for_dot.
GtkWidget *size_query_dialog (const gchar *title, const gchar *message, gdouble initial,
                              gdouble lower, gdouble upper, gint digits, gint unit,
                              gdouble resolution, gboolean dot_for_dot, GObject *object,
                              const gchar *signal, QueryFunc callback, gpointer data);
