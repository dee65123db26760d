// The resource-file tests run with a private home and personal directory:
// the directories are fixed at their first use in a process, and the writers
// must not touch a real user's files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char **argv)
{
  ::testing::InitGoogleTest (&argc, argv);

  std::string root = (std::filesystem::temp_directory_path () / "vesk-config-XXXXXX").string ();
  if (!mkdtemp (root.data ()))
    return 2;
  std::filesystem::create_directories (root + "/home");
  std::filesystem::create_directories (root + "/personal");
  std::filesystem::create_directories (root + "/data");
  setenv ("HOME", (root + "/home").c_str (), 1);
  setenv ("VESK_DIRECTORY", (root + "/personal").c_str (), 1);
  setenv ("VESK_DATADIR", (root + "/data").c_str (), 1);
  unsetenv ("X11ROOT");

  int status = RUN_ALL_TESTS ();
  std::error_code ec;
  std::filesystem::remove_all (root, ec);
  return status;
}
