// Directories come from the environment once per process; the cases of the
// environment are run by the directory report program's tests.  Here: the
// fatal data-directory check and the personal paths.

#include "config/vesk_dirs.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

TEST (VeskDirs, PersonalFilesJoinTheDirectory)
{
  char *path = vesk_personal_rc_file ("veskrc");
  EXPECT_EQ (std::string (path), std::string (vesk_directory ()) + "/veskrc");
  g_free (path);
  path = vesk_personal_rc_file ("/abs");
  EXPECT_EQ (std::string (path), std::string (vesk_directory ()) + "//abs");
  g_free (path);
  EXPECT_EQ (std::string (vesk_system_rc_file ()), std::string (vesk_data_directory ()) + "/veskrc");
  EXPECT_EQ (std::string (vesk_gtkrc ()), std::string (vesk_directory ()) + "/gtkrc");
  EXPECT_EQ (vesk_directory (), vesk_directory ());   // cached
}

TEST (VeskDirsDeathTest, RelativeDataDirectoryEndsTheProgram)
{
  // A fresh process: the data directory may be cached in this one.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  EXPECT_EXIT (
    {
      setenv ("VESK_DATADIR", "data", 1);
      vesk_data_directory ();
    },
    ::testing::ExitedWithCode (1), "VESK_DATADIR environment variable should be an absolute path\\.");
}
