// The resource-file tests run with a private home and personal directory:
// the directories are fixed at their first use in a process, and the writers
// must not touch a real user's files.

#include "support/private_dirs.h"

int main (int argc, char **argv)
{
  return vesk_test::run_tests_in_private_dirs (argc, argv, "config");
}
