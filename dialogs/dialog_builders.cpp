// Small builders shared by the dialogs.

#include "dialogs/dialog_builders.h"

#include "config/vesk_check.h"

#include <cstdarg>

// Builds the dialog windows, option menus, spin buttons and table rows that dialogs have in
// common. The two variadic builders read groups of values up to a NULL label and make one button
// or menu item per group. A dialog button carries its callback and data as object data, which
// button_clicked looks up on each click; a button without a callback does nothing. The first
// cancel button with a callback is also recorded on the dialog itself, where
// vesk_dialog_delete_callback finds it when the window manager asks to close. No state is kept
// outside the widgets.
static void button_clicked (GtkWidget *button, gpointer)
{
  auto callback = reinterpret_cast<VeskDialogCallback> (
    g_object_get_data (G_OBJECT (button), "vesk_dialog_button_callback"));
  gpointer data = g_object_get_data (G_OBJECT (button), "vesk_dialog_button_data");
  if (callback)
    callback (button, data);
}

GtkWidget *vesk_dialog_new (const char *title, const char *wmclass_name,
                            GtkWindowPosition position, gboolean allow_grow,
                            gboolean allow_shrink, gboolean auto_shrink, ...)
{
  vesk_return_val_if_fail (title != NULL, nullptr);
  vesk_return_val_if_fail (wmclass_name != NULL, nullptr);

  GtkWidget *dialog = gtk_dialog_new ();
  gtk_window_set_title (GTK_WINDOW (dialog), title);
  gtk_window_set_wmclass (GTK_WINDOW (dialog), wmclass_name, "Vesk");
  gtk_window_set_position (GTK_WINDOW (dialog), position);
  // GTK takes shrink before grow, while this function takes grow before shrink, so the two change
  // places here.
  gtk_window_set_policy (GTK_WINDOW (dialog), allow_shrink, allow_grow, auto_shrink);

  GtkWidget *action_area = gtk_dialog_get_action_area (GTK_DIALOG (dialog));
  gtk_container_set_border_width (GTK_CONTAINER (action_area), 2);
  gtk_box_set_homogeneous (GTK_BOX (action_area), FALSE);
  GtkWidget *hbbox = gtk_hbutton_box_new ();
  gtk_box_set_spacing (GTK_BOX (hbbox), 4);
  gtk_box_pack_end (GTK_BOX (action_area), hbbox, FALSE, FALSE, 0);
  gtk_widget_show (hbbox);

  gboolean have_cancel = FALSE;
  va_list args;
  va_start (args, auto_shrink);
  // Each round takes five values in exactly this order and with these types. For example "OK", ok,
  // NULL, TRUE, FALSE, "Cancel", cancel, NULL, FALSE, TRUE, NULL makes two buttons: the first
  // grabs the default, the second also answers the window manager's close.
  while (const char *label = va_arg (args, const char *))
    {
      VeskDialogCallback callback = va_arg (args, VeskDialogCallback);
      gpointer data = va_arg (args, gpointer);
      const gboolean is_default = va_arg (args, gboolean);
      const gboolean is_cancel = va_arg (args, gboolean);

      GtkWidget *button = gtk_button_new_with_label (label);
      // Grabbing the default below needs a widget that can be the default and already sits inside
      // the window, so this call and the packing come first.
      gtk_widget_set_can_default (button, TRUE);
      gtk_box_pack_start (GTK_BOX (hbbox), button, FALSE, FALSE, 0);
      g_object_set_data (G_OBJECT (button), "vesk_dialog_button_callback",
                         reinterpret_cast<gpointer> (callback));
      // With no data of its own the callback gets the window, which is what it needs to hide or
      // destroy the dialog.
      g_object_set_data (G_OBJECT (button), "vesk_dialog_button_data", data ? data : dialog);
      g_signal_connect (button, "clicked", G_CALLBACK (button_clicked), nullptr);
      if (is_default)
        gtk_widget_grab_default (button);
      // A cancel button without a callback is passed over, so a later one can still take the role;
      // once one is recorded, further cancel buttons only act on clicks.
      if (is_cancel && callback && !have_cancel)
        {
          have_cancel = TRUE;
          g_object_set_data (G_OBJECT (dialog), "vesk_dialog_cancel_callback",
                             reinterpret_cast<gpointer> (callback));
          g_object_set_data (G_OBJECT (dialog), "vesk_dialog_cancel_widget", button);
        }
      gtk_widget_show (button);
    }
  va_end (args);

  g_signal_connect (dialog, "delete_event", G_CALLBACK (vesk_dialog_delete_callback),
                    have_cancel ? dialog : nullptr);
  return dialog;
}

gboolean vesk_dialog_delete_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  auto callback = reinterpret_cast<VeskDialogCallback> (
    g_object_get_data (G_OBJECT (widget), "vesk_dialog_cancel_callback"));
  auto *button = static_cast<GtkWidget *> (
    g_object_get_data (G_OBJECT (widget), "vesk_dialog_cancel_widget"));
  // The cancel button is passed as the widget, as if it had been clicked. The data comes from the
  // signal connection, which gives the dialog whenever a cancel button was recorded.
  if (callback)
    callback (button, data);
  // TRUE stops GTK from destroying the window by default, so it closes only if the callback hides
  // or destroys it.
  return TRUE;
}

GtkWidget *vesk_option_menu_new (GCallback callback, int initial, ...)
{
  GtkWidget *menu = gtk_menu_new ();
  int history = 0;
  int index = 0;
  gboolean found = FALSE;
  va_list args;
  va_start (args, initial);
  while (const char *label = va_arg (args, const char *))
    {
      gpointer data = va_arg (args, gpointer);
      const int value = va_arg (args, int);
      GtkWidget *item = gtk_menu_item_new_with_label (label);
      g_object_set_data (G_OBJECT (item), "user_data", GINT_TO_POINTER (value));
      if (callback)
        g_signal_connect (item, "activate", callback, data);
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
      // Only the first match counts: with initial 2 and the values 0, 2, 2 the history becomes 1.
      // Without a match it stays 0, the first item.
      if (!found && value == initial)
        {
          history = index;
          found = TRUE;
        }
      index++;
    }
  va_end (args);

  GtkWidget *option_menu = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option_menu), menu);
  // The history is an index into the attached menu, so it can only be set once the filled menu is
  // in place.
  gtk_option_menu_set_history (GTK_OPTION_MENU (option_menu), guint (history));
  return option_menu;
}

GtkWidget *vesk_spin_button_new (GtkObject **adjustment, double value, double lower,
                                 double upper, double step_increment, double page_increment,
                                 double page_size, double climb_rate, unsigned digits)
{
  *adjustment = gtk_adjustment_new (value, lower, upper, step_increment, page_increment,
                                    page_size);
  GtkWidget *spinbutton = gtk_spin_button_new (GTK_ADJUSTMENT (*adjustment), climb_rate,
                                               digits);
  gtk_entry_set_has_frame (GTK_ENTRY (spinbutton), FALSE);
  gtk_spin_button_set_numeric (GTK_SPIN_BUTTON (spinbutton), TRUE);
  gtk_widget_set_size_request (spinbutton, 75, -1);
  return spinbutton;
}

void vesk_table_attach_aligned (GtkTable *table, int row, const char *label_text,
                                float xalign, float yalign, GtkWidget *widget,
                                gboolean left_align)
{
  if (label_text)
    {
      GtkWidget *label = gtk_label_new (label_text);
      gtk_misc_set_alignment (GTK_MISC (label), xalign, yalign);
      gtk_label_set_justify (GTK_LABEL (label), GTK_JUSTIFY_RIGHT);
      gtk_table_attach (table, label, 0, 1, guint (row), guint (row) + 1,
                        GtkAttachOptions (GTK_FILL | GTK_SHRINK), GTK_FILL, 0, 0);
      gtk_widget_show (label);
    }
  if (left_align)
    {
      // Scales of 0 keep the widget at its requested size, and the alignment puts it at the left
      // and bottom of the cell. The alignment then takes the widget's place in the table, so the
      // widget itself has to be shown here.
      GtkWidget *alignment = gtk_alignment_new (0.0, 1.0, 0.0, 0.0);
      gtk_container_add (GTK_CONTAINER (alignment), widget);
      gtk_widget_show (widget);
      widget = alignment;
    }
  gtk_table_attach_defaults (table, widget, 1, 2, guint (row), guint (row) + 1);
  gtk_widget_show (widget);
}
