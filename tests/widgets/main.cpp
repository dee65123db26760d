// Test program of the reusable widgets.  The toolkit needs an X display;
// the suite runs inside Xvfb.  Toolkit warnings and failed checks that a
// test does not capture itself fail the running test.

#include "widget_test_support.h"

#include "config/intl.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

// Texts of the widgets and the tests that the test catalogue translates.
static const std::vector<std::string> catalogue_texts = {
  "OK", "Cancel", "Close", "Open", "Save", "Undo", "Redo", "Raise layer",
  "Select File", "Select", "More...", "Unit Selection", "Unit ", "Factor", "General",
};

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

  vesk_test::TempDir catalogue;
  widget_test::install_test_catalogue (catalogue.path (), catalogue_texts);
  std::setlocale (LC_MESSAGES, "C.UTF-8");
  setenv ("LANGUAGE", "xx", 1);
  bindtextdomain (VESK_TEXT_DOMAIN, catalogue.path ().c_str ());
  bind_textdomain_codeset (VESK_TEXT_DOMAIN, "UTF-8");
  textdomain (VESK_TEXT_DOMAIN);

  return RUN_ALL_TESTS ();
}
