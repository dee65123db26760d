// Test program of the image windows, which need an X display.

#include "support/x_test_main.h"

int
main (int argc, char **argv)
{
  return vesk_test::run_x_tests (argc, argv, "test_image_window", "image_window");
}
