// Test program of the reusable widgets.  The toolkit needs an X display;
// the suite runs inside Xvfb.  Toolkit warnings and failed checks that a
// test does not capture itself fail the running test.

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

int
main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  if (GTEST_FLAG_GET (list_tests))
    return RUN_ALL_TESTS ();

  if (!gtk_init_check (&argc, &argv))
    {
      std::fprintf (stderr, "test_widgets: cannot open the X display\n");
      return 1;
    }
  g_log_set_default_handler (fail_on_warning, nullptr);
  return RUN_ALL_TESTS ();
}
