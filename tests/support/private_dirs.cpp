/*
 * Builds one temporary folder tree, points the environment at it and registers its removal at
 * exit. The root path and the process id are kept at file level because an exit handler takes no
 * arguments.
 */
#include "support/private_dirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vesk_test {

static std::string root;
static pid_t owner;

// Death tests end forked copies of this process with exit: only the process
// that made the folder removes it.
static void remove_root ()
{
  if (getpid () != owner)
    return;
  // With an error code the removal does not throw on a file system error, which would end the
  // process from inside an exit handler.
  std::error_code ec;
  std::filesystem::remove_all (root, ec);
}

bool use_private_dirs (const char *tag)
{
  root = (std::filesystem::temp_directory_path () / ("vesk-" + std::string (tag) + "-XXXXXX"))
           .string ();
  // mkdtemp replaces the X's in root's own buffer, so the paths below use the real name.
  if (!mkdtemp (root.data ()))
    return false;
  owner = getpid ();
  std::atexit (remove_root);
  std::filesystem::create_directories (root + "/home");
  std::filesystem::create_directories (root + "/personal");
  std::filesystem::create_directories (root + "/data");
  setenv ("HOME", (root + "/home").c_str (), 1);
  setenv ("VESK_DIRECTORY", (root + "/personal").c_str (), 1);
  setenv ("VESK_DATADIR", (root + "/data").c_str (), 1);
  unsetenv ("X11ROOT");
  return true;
}

int run_tests_in_private_dirs (int argc, char **argv, const char *tag)
{
  ::testing::InitGoogleTest (&argc, argv);
  if (!use_private_dirs (tag))
    return 2;
  return RUN_ALL_TESTS ();
}

} // namespace vesk_test
