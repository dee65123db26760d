// The model tests run with a private home and personal directory: the
// directories are fixed at their first use in a process, and the parasite
// file writer must not touch a real user's files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

static std::string root;
static pid_t owner;

// Death tests end forked copies of this process with exit: only the process
// that made the folder removes it.
static void remove_root ()
{
  if (getpid () != owner)
    return;
  std::error_code ec;
  std::filesystem::remove_all (root, ec);
}

int main (int argc, char **argv)
{
  ::testing::InitGoogleTest (&argc, argv);

  root = (std::filesystem::temp_directory_path () / "vesk-model-XXXXXX").string ();
  if (!mkdtemp (root.data ()))
    return 2;
  owner = getpid ();
  std::atexit (remove_root);
  std::filesystem::create_directories (root + "/home");
  std::filesystem::create_directories (root + "/personal");
  std::filesystem::create_directories (root + "/data");
  setenv ("HOME", (root + "/home").c_str (), 1);
  setenv ("VESK_DIRECTORY", (root + "/personal").c_str (), 1);
  setenv ("VESK_DATADIR", (root + "/data").c_str (), 1);
  unsetenv ("X11ROOT");

  return RUN_ALL_TESTS ();
}
