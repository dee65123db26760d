#pragma once

// Small builders shared by the dialogs: a dialog window with its buttons,
// option menus from value lists, spin buttons and labelled table rows.

#include <gtk/gtk.h>

// A button's "clicked" handler: the button and the button's data (the
// window when the button was given none).
using VeskDialogCallback = void (*) (GtkWidget *widget, gpointer data);

// A dialog window of class "Vesk".  After the six fixed arguments come the
// buttons, five values each: label (translated by the caller),
// VeskDialogCallback, data, is-default (gboolean), is-cancel (gboolean);
// a NULL label ends the list.  The first cancel button with a callback also
// answers the window manager's close.  NULL, with an assertion message,
// when title or class name is missing.
GtkWidget *vesk_dialog_new (const char *title, const char *wmclass_name,
                            GtkWindowPosition position, gboolean allow_grow,
                            gboolean allow_shrink, gboolean auto_shrink, ...)
  G_GNUC_NULL_TERMINATED;

// The window's "delete_event": runs the stored cancel callback, if any.
// Always TRUE, so the window manager alone never destroys the window.
gboolean vesk_dialog_delete_callback (GtkWidget *widget, GdkEvent *event, gpointer data);

// An option menu.  After the initial value come triples: label
// (translated by the caller), callback data (gpointer), value (int); a NULL
// label ends the list.  Each item's "activate" calls the callback with the
// item and the data; the item carries its value as "user_data".  The item
// of the initial value is shown, the first when none has it.
GtkWidget *vesk_option_menu_new (GCallback callback, int initial, ...) G_GNUC_NULL_TERMINATED;

// A numeric spin button 75 pixels wide on a new adjustment, stored in
// *adjustment.
GtkWidget *vesk_spin_button_new (GtkObject **adjustment, double value, double lower,
                                 double upper, double step_increment, double page_increment,
                                 double page_size, double climb_rate, unsigned digits);

// A right-justified label in column 0 of the row and the widget in
// column 1; with left_align the widget keeps its natural width.
void vesk_table_attach_aligned (GtkTable *table, int row, const char *label_text,
                                float xalign, float yalign, GtkWidget *widget,
                                gboolean left_align);
