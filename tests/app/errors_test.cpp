// Message routing and message windows.

#include "app_child.h"

#include "app/app_procs.h"
#include "config/errors.h"
#include "app/message_box.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

using app_test::check_eq;
using app_test::run_in_child;

TEST (MessageRoute, ConsoleCasesGoToStandardError)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  auto result = run_in_child (personal.path (), [] {
    run_without_interface = TRUE;
    g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
    // The handler is kept as an int so that the table can hold 7, a value without a meaning of its
    // own. The first two rows show that the force flag wins over the chosen handler; the last,
    // that an unknown value falls back to the console.
    struct Case
    {
      gboolean force;
      int handler;
      const char *text;
    } cases[] = {
      { TRUE, ERROR_CONSOLE, "forced over the console" },
      { TRUE, MESSAGE_BOX, "forced over the box" },
      { FALSE, CONSOLE, "to the console" },
      { FALSE, 7, "an unknown handler" },
    };
    for (const Case &c : cases)
      {
        force_console_messages = c.force;
        // Both globals are set anew for every row, since g_message delivers at once and the
        // routing looks at them at that moment.
        current_message_handler = MessageHandlerType (c.handler);
        g_message ("%s", c.text);
      }
    // A null text must be accepted and produce nothing: the expected output holds the four lines
    // of the table and no fifth.
    message_route (nullptr);
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_EQ (result.err, "vesk: forced over the console\n"
                         "vesk: forced over the box\n"
                         "vesk: to the console\n"
                         "vesk: an unknown handler\n");
  EXPECT_EQ (result.out, "");
}

TEST (MessageBox, EachMessageHasItsOwnWindowClosedOnce)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  auto result = run_in_child (personal.path (), [] {
    std::string failures;
    if (!gtk_init_check (nullptr, nullptr))
      return std::string ("no display\n");
    // Static, because the callback below has to convert to a plain function pointer and so cannot
    // capture locals. Index 0 belongs to the first window, 1 to the second.
    static int closed[2];
    static GtkWidget *closed_by[2];
    // The index travels inside the data pointer. Counting, rather than setting a flag, is what
    // shows a callback that runs twice for one window.
    auto on_close = [] (GtkWidget *widget, gpointer data) {
      const int which = GPOINTER_TO_INT (data);
      closed[which]++;
      closed_by[which] = widget;
    };
    current_message_handler = MESSAGE_BOX;
    GtkWidget *first = message_box ("first", on_close, GINT_TO_POINTER (0));
    GtkWidget *second = message_box ("second", on_close, GINT_TO_POINTER (1));
    check_eq (failures, "two windows", first != nullptr && second != nullptr && first != second,
              true);
    if (!first || !second)
      return failures;
    check_eq (failures, "title",
              std::string (gtk_window_get_title (GTK_WINDOW (first))), std::string ("VESK Message"));
    check_eq (failures, "no window for none", message_box (nullptr, on_close, nullptr),
              (GtkWidget *) nullptr);

    // GLib sets a weak pointer to null when its object goes away, so the two variables themselves
    // tell later whether the windows were destroyed.
    g_object_add_weak_pointer (G_OBJECT (first), (gpointer *) &first);
    g_object_add_weak_pointer (G_OBJECT (second), (gpointer *) &second);
    // The window manager closes the first one.
    GdkEvent *event = gdk_event_new (GDK_DELETE);
    // The event owns a reference to its window, and gdk_event_free drops it. The extra reference
    // taken here keeps that in balance.
    event->any.window = GDK_WINDOW (g_object_ref (gtk_widget_get_window (first)));
    gtk_main_do_event (event);
    gdk_event_free (event);
    check_eq (failures, "first closed once", closed[0], 1);
    check_eq (failures, "first destroyed", first, (GtkWidget *) nullptr);
    check_eq (failures, "second stays", second != nullptr && closed[1] == 0, true);
    // The remaining steps use the second window, so a failure that took it away has to end the
    // child's work here.
    if (!second)
      return failures;

    // OK closes the second, and reports the button.
    GtkWidget *action_area = gtk_dialog_get_action_area (GTK_DIALOG (second));
    // The list is new and must be freed, but the widgets in it belong to the container. The button
    // is therefore taken out before the list goes and needs no release.
    GList *buttons = gtk_container_get_children (GTK_CONTAINER (action_area));
    GtkWidget *ok = GTK_WIDGET (buttons->data);
    g_list_free (buttons);
    // The signal is handled before this returns, so the results can be checked without running a
    // main loop.
    gtk_button_clicked (GTK_BUTTON (ok));
    check_eq (failures, "second closed once", closed[1], 1);
    // By now the button has gone with its window. Its address is just compared, not followed.
    check_eq (failures, "closed by OK", closed_by[1], ok);
    check_eq (failures, "second destroyed", second, (GtkWidget *) nullptr);
    return failures;
  });
  ASSERT_EQ (result.status, 0) << result.err;
  ASSERT_NE (result.failures, "no display\n");
  EXPECT_EQ (result.failures, "");
}

TEST (MessageBox, WithoutAnInterfaceTheTextGoesToStandardError)
{
  if (vesk_test::rerun_alone ())
    return;
  vesk_test::TempDir personal;
  auto result = run_in_child (personal.path (), [] {
    run_without_interface = TRUE;
    std::string failures;
    // The null result stands for "no window" and is not an error: the text goes to standard error
    // instead, and a null callback is accepted.
    check_eq (failures, "no window", message_box ("lost?", nullptr, nullptr),
              (GtkWidget *) nullptr);
    return failures;
  });
  ASSERT_EQ (result.status, 0);
  EXPECT_EQ (result.failures, "");
  EXPECT_EQ (result.err, "vesk: lost?\n");
}

} // namespace
