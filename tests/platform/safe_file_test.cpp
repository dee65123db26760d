// Replacing files through a temporary beside them, and opening files for
// reading only when they are regular files.

#include "platform/regular_file.h"
#include "platform/safe_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Exercises replacement and reading on real files, links, pipes and devices, then looks at
// contents, modes, errno and the number of folder entries. That count is how a forgotten temporary
// file shows up. Most replacement tests go through safe_file_write_all; one uses open, puts and
// commit separately to pass a file whose mode is copied. The later tests cover opening without
// waiting and finding the part of a program's path that others could change.
std::string make_fifo (const vesk_test::TempDir &dir, const char *name)
{
  std::string path = dir.file (name);
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ (mkfifo (path.c_str (), 0600), 0);
  return path;
}

// Sets the umask while it lives.
struct Umask
{
  mode_t old;
  // umask returns the previous mask as it sets the new one, so one call does both. The mask
  // belongs to the whole process, which is why the destructor must put it back.
  explicit Umask (mode_t mask) : old (umask (mask)) {}
  ~Umask () { umask (old); }
};

} // namespace

TEST (SafeFile, AReplacedFileKeepsItsModeAndTheLinksToIt)
{
  vesk_test::TempDir dir;
  const std::string real = dir.write ("real", "old");
  chmod (real.c_str (), 0604);
  const std::string link = dir.file ("link");
  // The target is relative, so it must be resolved from the link's folder and not from the current
  // one.
  ASSERT_EQ (symlink ("real", link.c_str ()), 0);

  {
    // Under this mask a newly created file could have at most 0600 of the mode 0604, so keeping
    // 0604 means that the mode is set explicitly.
    Umask mask (077);
    ASSERT_TRUE (safe_file_write_all (link.c_str (), "new", true));
  }
  EXPECT_EQ (vesk_test::read_file (real), "new");
  EXPECT_EQ (vesk_test::file_mode (real), 0604u);
  struct stat st;
  ASSERT_EQ (lstat (link.c_str (), &st), 0);
  EXPECT_TRUE (S_ISLNK (st.st_mode));
  EXPECT_EQ (vesk_test::folder_entries (dir.path ()), 2u) << "no temporary file is left";
}

TEST (SafeFile, ANewFileTakesTheModeTheUmaskGivesOrOneItIsLike)
{
  vesk_test::TempDir dir;
  Umask mask (027);
  ASSERT_TRUE (safe_file_write_all (dir.file ("plain").c_str (), "x", true));
  // 0666 without the bits of 027 leaves 0640.
  EXPECT_EQ (vesk_test::file_mode (dir.file ("plain")), 0640u);
  ASSERT_TRUE (safe_file_write_all (dir.file ("private").c_str (), "x", true, nullptr,
                                    SAFE_FILE_PRIVATE));
  EXPECT_EQ (vesk_test::file_mode (dir.file ("private")), 0600u);

  // A private file stays private, whatever the mode of the file it replaces.
  chmod (dir.file ("plain").c_str (), 0644);
  ASSERT_TRUE (safe_file_write_all (dir.file ("plain").c_str (), "y", true, "#tmp~",
                                    SAFE_FILE_PRIVATE));
  EXPECT_EQ (vesk_test::file_mode (dir.file ("plain")), 0600u);

  // A copy takes the mode of what it copies.
  chmod (dir.file ("plain").c_str (), 0604);
  SafeFile copy;
  // The last argument names the file whose mode is taken. The umask alone would give 0640, so 0604
  // can only come from there.
  ASSERT_TRUE (safe_file_open (&copy, dir.file ("plain.old").c_str (), nullptr, 0,
                               dir.file ("plain").c_str ()));
  safe_file_puts (&copy, "y");
  ASSERT_TRUE (safe_file_commit (&copy));
  EXPECT_EQ (vesk_test::file_mode (dir.file ("plain.old")), 0604u);
}

TEST (SafeFile, EachFailureNamesItsStepAndKeepsTheOldFile)
{
  vesk_test::TempDir dir;
  const std::string old = dir.write ("old", "kept");
  struct Case
  {
    std::string path;
    unsigned flags;
    const char *step;
  } cases[] = {
    { dir.file ("no/such/folder/file"), 0, "open" },
    // A device is written in place, and this one is always full.
    { "/dev/full", 0, "write" },
    { old, SAFE_FILE_CREATE, "rename" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.step);
      // A new capture for each case, so that exactly one message is expected every time.
      vesk_test::LogCapture log;
      EXPECT_FALSE (safe_file_write_all (c.path.c_str (), "new contents", true, nullptr,
                                         c.flags));
      ASSERT_EQ (log.messages ().size (), 1u);
      EXPECT_EQ (log.messages ()[0].rfind (std::string (c.step) + " failed on " + c.path + ": ", 0),
                 0u)
        << log.messages ()[0];
    }
  EXPECT_EQ (vesk_test::read_file (old), "kept");
  EXPECT_EQ (vesk_test::folder_entries (dir.path ()), 1u);
}

TEST (SafeFile, AWriteThatFailsMidwayLeavesTheOldFileWhole)
{
  vesk_test::TempDir dir;
  const std::string old = dir.write ("old", std::string (100, 'o'));
  chmod (old.c_str (), 0640);
  const std::string big (4096, 'n');
  // The errno and the captured log exist only in the child, so the lambda folds its checks into
  // one answer. errno is tested right after the write, before the log search could change it. The
  // parent then inspects the files.
  auto end = vesk_test::run_in_child (
    [&] {
      vesk_test::LogCapture log;
      errno = 0;
      return !safe_file_write_all (old.c_str (), big, true) && errno == EFBIG
             && log.contains ("write failed on " + old);
    },
    10, 64);
  EXPECT_EQ (end, vesk_test::ChildEnd::TRUE_ANSWER);
  EXPECT_EQ (vesk_test::read_file (old), std::string (100, 'o'));
  EXPECT_EQ (vesk_test::file_mode (old), 0640u);
  EXPECT_EQ (vesk_test::folder_entries (dir.path ()), 1u);
}

TEST (SafeFile, APipeIsWrittenInPlaceAndOneWithoutReaderFailsAtOnce)
{
  vesk_test::TempDir dir;
  const std::string fifo = make_fifo (dir, "fifo");
  errno = 0;
  vesk_test::LogCapture log;
  EXPECT_FALSE (safe_file_write_all (fifo.c_str (), "lost", true));
  // ENXIO is what a non-blocking open for writing gives on a pipe nobody reads; a blocking open
  // would wait here for ever.
  EXPECT_EQ (errno, ENXIO);
  EXPECT_TRUE (log.contains ("open failed on " + fifo));

  // A non-blocking open for reading succeeds without a writer. The seven bytes then wait in the
  // pipe, so one thread can write and read in turn.
  int reader = open (fifo.c_str (), O_RDONLY | O_NONBLOCK);
  ASSERT_GE (reader, 0);
  EXPECT_TRUE (safe_file_write_all (fifo.c_str (), "through", true));
  char buffer[16] = {};
  EXPECT_EQ (read (reader, buffer, sizeof buffer), 7);
  EXPECT_STREQ (buffer, "through");
  close (reader);
  struct stat st;
  ASSERT_EQ (lstat (fifo.c_str (), &st), 0);
  EXPECT_TRUE (S_ISFIFO (st.st_mode));
}

TEST (RegularFile, OnlyRegularFilesAreOpenedAndNothingWaits)
{
  vesk_test::TempDir dir;
  const std::string file = dir.write ("file", "bytes");
  const std::string fifo = make_fifo (dir, "fifo");
  struct Case
  {
    std::string path;
    int error;
  } cases[] = {
    { file, 0 }, { fifo, EINVAL }, { dir.path (), EISDIR }, { "/dev/zero", EINVAL },
    { dir.file ("missing"), ENOENT },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.path);
      // Cleared for each case, because a successful open is expected to leave errno at 0.
      errno = 0;
      // An ordinary fopen of the pipe would wait for a writer, so returning at all is part of what
      // is tested.
      FILE *fp = regular_file_open (c.path.c_str (), "rb");
      EXPECT_EQ (fp != nullptr, c.error == 0);
      EXPECT_EQ (errno, c.error);
      if (fp)
        {
          char buffer[8] = {};
          EXPECT_EQ (std::fread (buffer, 1, sizeof buffer, fp), 5u);
          std::fclose (fp);
        }
    }
}

TEST (RegularFile, CodeIsGuardedWhenOnlyItsOwnerMayChangeItOrItsFolder)
{
  vesk_test::TempDir dir;
  const std::string sub = dir.file ("code");
  std::filesystem::create_directories (sub);
  const std::string program = dir.write ("code/program", "#!/bin/sh\n");
  const std::string elsewhere = dir.write ("elsewhere/program", "#!/bin/sh\n");
  const std::string link = dir.file ("code/link");
  ASSERT_EQ (symlink (elsewhere.c_str (), link.c_str ()), 0);
  struct Case
  {
    mode_t program, folder, elsewhere;
    // The expected answer for the program itself and for the link; empty means guarded. Through
    // the link both its own folder and the target's count: a writable "code" is reported either
    // way, since the link could be swapped there, while a writable "elsewhere" matters only
    // through the link. The sticky bit in 01777 does not make a folder guarded. The mode of
    // code/program does not affect the link, which leads to another file.
    std::string unguarded, through_link;
  } cases[] = {
    { 0755, 0755, 0755, "", "" },
    { 0775, 0755, 0755, program, "" },
    { 0757, 0755, 0755, program, "" },
    { 0755, 0775, 0755, sub, sub },
    { 0755, 01777, 0755, sub, sub },
    { 0755, 0755, 0777, "", dir.file ("elsewhere") },
  };
  for (const Case &c : cases)
    {
      chmod (program.c_str (), c.program);
      chmod (sub.c_str (), c.folder);
      chmod (dir.file ("elsewhere").c_str (), c.elsewhere);
      EXPECT_EQ (regular_file_unguarded_part (program.c_str ()), c.unguarded);
      EXPECT_EQ (regular_file_unguarded_part (link.c_str ()), c.through_link);
    }
  chmod (sub.c_str (), 0755);
  chmod (dir.file ("elsewhere").c_str (), 0755);
}
