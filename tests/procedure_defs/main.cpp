// The procedure tests run with a private home and personal directory: the
// resource-file procedures write the personal resource file.

#include "support/private_dirs.h"

int main (int argc, char **argv)
{
  return vesk_test::run_tests_in_private_dirs (argc, argv, "procedure_defs");
}
