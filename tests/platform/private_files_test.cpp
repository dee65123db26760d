// Private files in shared folders: the per-user folder and safe creation.

#include "platform/private_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Checks the folder and file helpers by what they leave on disk: type and permission bits,
// contents, descriptor flags and log messages. Modes are read with lstat, so a symbolic link is
// seen as itself and not as what it points to. A path that cannot be read gives mode 0, which
// matches neither a folder nor the expected permissions. Failures are injected by kind of
// operation, not by descriptor, so a test that injects them without a limit has to clear them
// again.
mode_t mode_of (const std::string &path)
{
  struct stat st;
  return lstat (path.c_str (), &st) == 0 ? st.st_mode : 0;
}

// A folder anyone may write into, as the temporary folder is.
struct SharedFolder
{
  vesk_test::TempDir dir;
  // Needs dir to be declared first, since members are initialised in that order. The path is only
  // computed here; nothing creates it.
  std::string own = dir.path () + "/vesk-" + std::to_string (geteuid ());
  SharedFolder () { chmod (dir.path ().c_str (), 01777); }
};

TEST (PrivateFilesFolder, AFolderOnlyTheUserWritesIsUsedAsItIs)
{
  vesk_test::TempDir dir;
  EXPECT_EQ (private_files_folder (dir.path ().c_str ()), dir.path ());
}

TEST (PrivateFilesFolder, ASharedFolderGetsAFolderOfTheUsersOwn)
{
  SharedFolder shared;
  EXPECT_EQ (private_files_folder (shared.dir.path ().c_str ()), shared.own);
  EXPECT_TRUE (S_ISDIR (mode_of (shared.own)));
  EXPECT_EQ (mode_of (shared.own) & 0777, 0700u);
  EXPECT_EQ (private_files_folder (shared.dir.path ().c_str ()), shared.own) << "found again";

  // Widens the existing folder, so the next call has to set 0700 again and not merely accept the
  // name.
  chmod (shared.own.c_str (), 0755);
  EXPECT_EQ (private_files_folder (shared.dir.path ().c_str ()), shared.own);
  EXPECT_EQ (mode_of (shared.own) & 0777, 0700u) << "narrowed";
}

TEST (PrivateFilesFolder, APlantedNameIsNotUsed)
{
  SharedFolder shared;
  vesk_test::TempDir elsewhere;
  // The link leads to a folder that would serve if it were followed, so refusing it must come from
  // looking at the name itself.
  ASSERT_EQ (symlink (elsewhere.path ().c_str (), shared.own.c_str ()), 0);
  vesk_test::LogCapture log;
  std::string folder = private_files_folder (shared.dir.path ().c_str ());
  ASSERT_FALSE (folder.empty ());
  EXPECT_NE (folder, shared.own);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // fallback is the usual name, a dash and some ending.
  EXPECT_EQ (folder.rfind (shared.own + "-", 0), 0u);
  EXPECT_EQ (mode_of (folder) & 0777, 0700u);
  EXPECT_TRUE (log.contains ("is not a private folder of yours"));
  rmdir (folder.c_str ());
}

TEST (PrivateFilesFolder, AMissingFolderIsReported)
{
  vesk_test::TempDir dir;
  vesk_test::LogCapture log;
  EXPECT_EQ (private_files_folder (dir.file ("missing").c_str ()), "");
  EXPECT_TRUE (log.contains ("Cannot use the folder"));
  EXPECT_EQ (private_files_folder (nullptr), "");
}

TEST (PrivateFileCreate, MakesAFileOnlyTheUserReads)
{
  vesk_test::TempDir dir;
  std::string name = dir.file ("veskswap.1");
  int fd = private_file_create (name.c_str ());
  ASSERT_GE (fd, 0);
  EXPECT_EQ (mode_of (name) & 0777, 0600u);
  EXPECT_TRUE (fcntl (fd, F_GETFD) & FD_CLOEXEC) << "plug-ins do not inherit it";
  // Gives the file three bytes, so that a size of 0 after the second create shows the old contents
  // are gone.
  ASSERT_EQ (write (fd, "abc", 3), 3);
  close (fd);

  // A leftover of an earlier run of the same name is replaced.
  fd = private_file_create (name.c_str ());
  ASSERT_GE (fd, 0);
  struct stat st;
  fstat (fd, &st);
  EXPECT_EQ (st.st_size, 0);
  close (fd);

  fd = private_file_open (name.c_str (), O_RDWR);
  EXPECT_GE (fd, 0);
  close (fd);
}

TEST (PrivateFileCreate, NeverFollowsAPlantedLink)
{
  vesk_test::TempDir dir;
  std::string target = dir.write ("target", "keep me");
  std::string name = dir.file ("veskswap.2");
  ASSERT_EQ (symlink (target.c_str (), name.c_str ()), 0);

  // A leftover regular file is replaced, but a link in its place makes the call fail.
  EXPECT_EQ (private_file_create (name.c_str ()), -1);
  EXPECT_EQ (private_file_open (name.c_str (), O_RDWR), -1);
  EXPECT_EQ (vesk_test::read_file (target), "keep me");
  // A plain open for reading succeeds on a folder, so -1 here depends on a check of the file type.
  EXPECT_EQ (private_file_open (dir.path ().c_str (), O_RDONLY), -1) << "not a regular file";
}

TEST (PrivateFileIo, InjectedErrorsFailTheNextCalls)
{
  vesk_test::TempDir dir;
  int fd = private_file_create (dir.file ("f").c_str ());
  ASSERT_GE (fd, 0);
  // The count is used up by the failing calls: two writes fail with ENOSPC and the third succeeds.
  private_files_inject_errors (PRIVATE_FILE_WRITE, ENOSPC, 2);
  for (int i = 0; i < 2; i++)
    {
      errno = 0;
      EXPECT_EQ (private_file_pwrite (fd, "x", 1, 0), -1);
      EXPECT_EQ (errno, ENOSPC);
    }
  EXPECT_EQ (private_file_pwrite (fd, "x", 1, 0), 1);

  char c = 0;
  // With a count of -1 both reads fail, and the error stays until the call with 0, 0 clears it.
  private_files_inject_errors (PRIVATE_FILE_READ, EIO, -1);
  EXPECT_EQ (private_file_pread (fd, &c, 1, 0), -1);
  EXPECT_EQ (private_file_pread (fd, &c, 1, 0), -1);
  private_files_inject_errors (PRIVATE_FILE_READ, 0, 0);
  EXPECT_EQ (private_file_pread (fd, &c, 1, 0), 1);
  EXPECT_EQ (c, 'x');
  close (fd);
}

} // namespace
