// The main of the test programs that open windows.

#include "support/x_test_main.h"

#include "app/app_procs.h"
#include "support/private_dirs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

static void
fail_on_warning (const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
    ADD_FAILURE () << "unexpected log message: " << (domain ? domain : "") << ": "
                   << message;
  else
    g_log_default_handler (domain, level, message, nullptr);
}

namespace {

// What every test leaves as it found it: the no-interface switch, which
// tests turn on for what they drive, and the pointer, which a grab confined
// to a window moves there and where it would send crossing events to the
// next test's windows.
class KeepSharedState : public testing::EmptyTestEventListener
{
  void OnTestStart (const testing::TestInfo &) override
  {
    interface_off_ = run_without_interface;
    gdk_display_get_pointer (gdk_display_get_default (), &screen_, &x_, &y_, nullptr);
  }
  void OnTestEnd (const testing::TestInfo &) override
  {
    run_without_interface = interface_off_;
    GdkDisplay *display = gdk_display_get_default ();
    gdk_display_pointer_ungrab (display, GDK_CURRENT_TIME);
    gdk_display_warp_pointer (display, screen_, x_, y_);
    gdk_flush ();
  }
  gboolean interface_off_ = FALSE;
  GdkScreen *screen_ = nullptr;
  gint x_ = 0, y_ = 0;
};

} // namespace

namespace vesk_test {

bool
open_x_display (int *argc, char ***argv)
{
  for (int attempt = 0; attempt < 50; attempt++)
    {
      if (gtk_init_check (argc, argv))
        {
          // The server outlives every test program and the pointer stays
          // where the last one left it (a grab confined to the navigator's
          // preview moves it there), so menus that open under it would
          // open elsewhere: each program starts with it mid-screen.
          GdkScreen *screen = gdk_screen_get_default ();
          gdk_display_warp_pointer (gdk_display_get_default (), screen,
                                    gdk_screen_get_width (screen) / 2,
                                    gdk_screen_get_height (screen) / 2);
          gdk_flush ();
          return true;
        }
      g_usleep (100000);
    }
  return false;
}

void
fail_tests_on_warnings ()
{
  g_log_set_default_handler (fail_on_warning, nullptr);
  testing::UnitTest::GetInstance ()->listeners ().Append (new KeepSharedState);
}

int
run_x_tests (int argc, char **argv, const char *program, const char *tag)
{
  testing::InitGoogleTest (&argc, argv);
  if (GTEST_FLAG_GET (list_tests))
    return RUN_ALL_TESTS ();

  if (!open_x_display (&argc, &argv))
    {
      std::fprintf (stderr, "%s: cannot open the X display\n", program);
      return 1;
    }
  fail_tests_on_warnings ();
  if (!use_private_dirs (tag))
    return 2;
  return RUN_ALL_TESTS ();
}

GtkWidget *
shown_window_titled (const std::string &title)
{
  GtkWidget *found = nullptr;
  GList *windows = gtk_window_list_toplevels ();
  for (GList *l = windows; l; l = l->next)
    {
      const char *t = gtk_window_get_title (GTK_WINDOW (l->data));
      if (t && t == title && gtk_widget_get_visible (GTK_WIDGET (l->data)))
        found = GTK_WIDGET (l->data);
    }
  g_list_free (windows);
  return found;
}

GtkWidget *
first_widget (GtkWidget *root, const std::function<bool (GtkWidget *)> &match)
{
  if (!root)
    return nullptr;
  if (match (root))
    return root;
  if (!GTK_IS_CONTAINER (root))
    return nullptr;
  GList *children = gtk_container_get_children (GTK_CONTAINER (root));
  GtkWidget *found = nullptr;
  for (GList *l = children; l && !found; l = l->next)
    found = first_widget (GTK_WIDGET (l->data), match);
  g_list_free (children);
  return found;
}

} // namespace vesk_test
