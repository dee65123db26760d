// Lower bounds on requisitions, and lists as wide as their columns.

#include "widgets/widget_size.h"

#include "config/vesk_check.h"

namespace {

// Keeps a lower bound on a widget's size as object data and applies it whenever the widget is
// asked for its size, and lets a scrolled list claim the full width of its columns. Both parts
// queue a new layout when their figures change.
struct MinimumSize
{
  int width, height;
};

void minimum_size_request (GtkWidget *widget, GtkRequisition *requisition, gpointer)
{
  const auto *minimum
    = static_cast<const MinimumSize *> (g_object_get_data (G_OBJECT (widget), "minimum-size"));
  if (!minimum)
    return;
  // Runs after the widget's own calculation and can only raise it. A request of 120 x 40 with a
  // minimum of 200 x -1 becomes 200 x 40.
  requisition->width = MAX (requisition->width, minimum->width);
  requisition->height = MAX (requisition->height, minimum->height);
}

// A column that grew after the window was laid out asks for the room.
void list_column_resized (GtkCList *list, gint, gint, gpointer)
{
  gtk_widget_queue_resize (GTK_WIDGET (list));
}

} // namespace

void widget_size_set_minimum (GtkWidget *widget, int width, int height)
{
  vesk_return_if_fail (GTK_IS_WIDGET (widget));
  // Read before the data is set: a later call replaces the bound, freeing the old one, but must
  // not connect the handler again.
  const bool first = !g_object_get_data (G_OBJECT (widget), "minimum-size");
  g_object_set_data_full (G_OBJECT (widget), "minimum-size", new MinimumSize { width, height },
                          [] (gpointer data) { delete static_cast<MinimumSize *> (data); });
  if (first)
    g_signal_connect_after (widget, "size-request", G_CALLBACK (minimum_size_request), nullptr);
  gtk_widget_queue_resize (widget);
}

void widget_size_fit_list (GtkWidget *scrolled, GtkCList *list, std::initializer_list<int> columns)
{
  vesk_return_if_fail (GTK_IS_SCROLLED_WINDOW (scrolled) && GTK_IS_CLIST (list));
  for (int column : columns)
    gtk_clist_set_column_auto_resize (list, column, TRUE);
  g_signal_connect_after (list, "resize-column", G_CALLBACK (list_column_resized), nullptr);
  GtkPolicyType vertical;
  // The policy setter takes both directions, so the vertical one is read first to keep it.
  gtk_scrolled_window_get_policy (GTK_SCROLLED_WINDOW (scrolled), nullptr, &vertical);
  gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), GTK_POLICY_NEVER, vertical);
}
