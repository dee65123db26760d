// Dialog button rows from tables.

#include "widgets/button_row.h"

#include "platform/intl.h"
#include "config/vesk_check.h"

// Turns a table of rows into buttons inside one button box in the dialog's action area, and stores
// each new button in its row's widget field. The table is therefore written to: used for two
// dialogs, it ends up pointing at the buttons of the later call.
void
make_button_row (GtkWidget *dialog, ButtonRowItem *rows, int n_rows, int default_index)
{
  vesk_return_if_fail (GTK_IS_DIALOG (dialog));
  vesk_return_if_fail (rows != NULL || n_rows == 0);

  GtkWidget *action_area = GTK_DIALOG (dialog)->action_area;
  gtk_container_set_border_width (GTK_CONTAINER (action_area), 2);
  gtk_box_set_homogeneous (GTK_BOX (action_area), FALSE);

  // A second call appends to the box that the first one made.
  GtkWidget *button_box;
  // GTK returns a newly made list, so only the list is freed below; the widgets in it stay with
  // the container.
  GList *children = gtk_container_get_children (GTK_CONTAINER (action_area));
  if (children)
    button_box = GTK_WIDGET (children->data);
  else
    {
      button_box = gtk_hbutton_box_new ();
      gtk_box_set_spacing (GTK_BOX (button_box), 4);
      gtk_box_pack_end (GTK_BOX (action_area), button_box, FALSE, FALSE, 0);
      gtk_widget_show (button_box);
    }
  g_list_free (children);

  for (int i = 0; i < n_rows; i++)
    {
      ButtonRowItem &row = rows[i];
      GtkWidget *button = gtk_button_new_with_label (row.label ? _(row.label) : "");
      // gtk_widget_grab_default needs a button that can be the default and already sits in the
      // window, so both steps come before it.
      gtk_widget_set_can_default (button, TRUE);
      gtk_box_pack_start (GTK_BOX (button_box), button, FALSE, FALSE, 0);
      if (row.callback)
        g_signal_connect (button, "clicked", G_CALLBACK (row.callback), row.user_data);
      // An index that matches no row, such as -1, leaves the default unchanged.
      if (i == default_index)
        gtk_widget_grab_default (button);
      gtk_widget_show (button);
      row.widget = button;
    }
}
