// The paint tests run with a private home and personal directory, like the
// model tests whose images they paint on, and with the toolkit for the
// tools' options panels.

#include "support/private_dirs.h"

#include <gtk/gtk.h>

int main (int argc, char **argv)
{
  gtk_init_check (&argc, &argv);
  return vesk_test::run_tests_in_private_dirs (argc, argv, "paint");
}
