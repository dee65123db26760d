// Test program of the image display.  Displays open real windows, so the
// toolkit needs an X display.

#include "support/x_test_main.h"

int
main (int argc, char **argv)
{
  return vesk_test::run_x_tests (argc, argv, "test_display", "display");
}
