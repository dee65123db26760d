// The colour tests run with a private home and personal directory (the
// levels folder lives there) and with the toolkit started for the dialogs.

#include "support/private_dirs.h"

#include <gtk/gtk.h>

int main (int argc, char **argv)
{
  gtk_init_check (&argc, &argv);
  return vesk_test::run_tests_in_private_dirs (argc, argv, "colour");
}
