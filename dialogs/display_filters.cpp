// The colour display filters dialog.

#include "dialogs/display_filters.h"

#include "platform/intl.h"
#include "display/color_display.h"
#include "widgets/button_row.h"
#include "widgets/widget_size.h"

// Shows one dialog with the registered colour display filters on the left, the arranging buttons
// in the middle and the active filters on the right. The first call of display_filters_dialog_show
// builds the window and sets these three pointers; later calls reuse them. Closing the window in
// whatever way it offers only hides it, so the pointers stay valid. The names are read afresh from
// the registry at each showing.
GtkWidget *display_filters_dialog = nullptr;
GtkWidget *available_list = nullptr;
GtkWidget *active_list = nullptr;

namespace {

void display_filters_hide (GtkWidget *, gpointer)
{
  gtk_widget_hide (display_filters_dialog);
}

gboolean display_filters_delete (GtkWidget *widget, GdkEvent *, gpointer data)
{
  display_filters_hide (widget, data);
  // TRUE keeps GTK from destroying the window. If it were destroyed, the three global pointers
  // would dangle and the next showing would use them.
  return TRUE;
}

// The arranging buttons: moving, ordering and configuring filters of a
// display is not settled, so they change nothing.
void display_filters_add (GtkWidget *, gpointer) {}
void display_filters_remove (GtkWidget *, gpointer) {}
void display_filters_up (GtkWidget *, gpointer) {}
void display_filters_down (GtkWidget *, gpointer) {}
void display_filters_configure (GtkWidget *, gpointer) {}

void display_filters_add_name (const char *name, gpointer)
{
  char *text[1] = { const_cast<char *> (name) };
  // The list copies the text, so the name need not outlive the call. Auto-sort decides the row's
  // place, not the order in which the names arrive.
  gtk_clist_append (GTK_CLIST (available_list), text);
}

// Gives back two widgets: the scrolled window, which the caller packs, and through the second
// argument the list inside it, which is kept for filling.
GtkWidget *make_list (const char *title, GtkWidget **list)
{
  GtkWidget *scrolled = gtk_scrolled_window_new (nullptr, nullptr);
  gtk_container_set_border_width (GTK_CONTAINER (scrolled), 5);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_AUTOMATIC,
                                  GTK_POLICY_AUTOMATIC);
  char *titles[1] = { const_cast<char *> (title) };
  *list = gtk_clist_new_with_titles (1, titles);
  gtk_clist_column_titles_passive (GTK_CLIST (*list));
  gtk_container_add (GTK_CONTAINER (scrolled), *list);
  widget_size_fit_list (scrolled, GTK_CLIST (*list), { 0 });
  return scrolled;
}

void display_filters_dialog_create ()
{
  display_filters_dialog = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (display_filters_dialog), "display_color", "Vesk");
  gtk_window_set_title (GTK_WINDOW (display_filters_dialog), _("Color Display Filters"));
  g_signal_connect (display_filters_dialog, "delete_event",
                    G_CALLBACK (display_filters_delete), nullptr);

  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (display_filters_dialog)->vbox), hbox, TRUE, TRUE, 4);

  gtk_box_pack_start (GTK_BOX (hbox), make_list (_("Available Filters"), &available_list), TRUE,
                      TRUE, 0);
  gtk_clist_set_auto_sort (GTK_CLIST (available_list), TRUE);

  // This default is GTK-wide: it also governs other vertical button boxes that set no layout of
  // their own.
  gtk_vbutton_box_set_layout_default (GTK_BUTTONBOX_START);
  GtkWidget *buttons = gtk_vbutton_box_new ();
  gtk_box_pack_start (GTK_BOX (hbox), buttons, FALSE, FALSE, 2);
  // N_ only marks the labels for translation; the text is looked up by _ when each button is made.
  struct { const char *label; GCallback callback; } rows[] = {
    { N_("Add"), G_CALLBACK (display_filters_add) },
    { N_("Remove"), G_CALLBACK (display_filters_remove) },
    { N_("Up"), G_CALLBACK (display_filters_up) },
    { N_("Down"), G_CALLBACK (display_filters_down) },
    { N_("Configure"), G_CALLBACK (display_filters_configure) },
  };
  for (const auto &row : rows)
    {
      GtkWidget *button = gtk_button_new_with_label (_(row.label));
      gtk_box_pack_start (GTK_BOX (buttons), button, FALSE, FALSE, 0);
      g_signal_connect (button, "clicked", row.callback, nullptr);
    }

  gtk_box_pack_start (GTK_BOX (hbox), make_list (_("Active Filters"), &active_list), TRUE, TRUE,
                      0);

  // Both buttons just hide the dialog: it holds no pending choice that OK would apply or Cancel
  // would drop.
  static ButtonRowItem action_rows[] = {
    { N_("OK"), display_filters_hide, nullptr, nullptr },
    { N_("Cancel"), display_filters_hide, nullptr, nullptr },
  };
  make_button_row (display_filters_dialog, action_rows, 2, 0);
  // Only the contents are shown here. The window itself stays hidden until
  // display_filters_dialog_show has filled the lists.
  gtk_widget_show_all (hbox);
}

} // namespace

void display_filters_dialog_show (VDisplay *)
{
  if (!display_filters_dialog)
    display_filters_dialog_create ();
  // The dialog outlives each use, so without clearing, the names would pile up: three filters
  // would give six rows at the second showing.
  gtk_clist_clear (GTK_CLIST (available_list));
  gtk_clist_clear (GTK_CLIST (active_list));
  color_display_foreach (display_filters_add_name, nullptr);
  gtk_widget_show (display_filters_dialog);
}
