// Start-up and exit write personal files: every test runs inside a private
// home, personal and data directory.

#include "support/private_dirs.h"

int main (int argc, char **argv)
{
  return vesk_test::run_tests_in_private_dirs (argc, argv, "app");
}
