// Test program of the text and curve tools.  Text comes from the X server's
// core fonts, and the tools' options and dialogs are toolkit widgets: the
// suite runs inside Xvfb.

#include "support/private_dirs.h"
#include "support/x_test_main.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main (int argc, char **argv)
{
  testing::InitGoogleTest (&argc, argv);
  if (GTEST_FLAG_GET (list_tests))
    return RUN_ALL_TESTS ();
  if (!vesk_test::open_x_display (&argc, &argv))
    {
      std::fprintf (stderr, "test_text_curves: cannot open the X display\n");
      return 1;
    }
  return vesk_test::run_tests_in_private_dirs (argc, argv, "text_curves");
}
