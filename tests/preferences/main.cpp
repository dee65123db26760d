// The preferences tests write the personal resource file, so they run with
// a private home and personal directory.

#include "support/private_dirs.h"

int main (int argc, char **argv)
{
  return vesk_test::run_tests_in_private_dirs (argc, argv, "preferences");
}
