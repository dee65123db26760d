// Personal files are replaced only by complete files.

#include "config/rc_file_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Drives a writer through open, write and then commit or abort, and compares the target's text and
// the number of entries in its folder. A temporary file left behind would make files_in return 2
// instead of 1. String escaping is checked apart from the writer.
int files_in (const std::string &folder)
{
  int n = 0;
  for (auto &entry : std::filesystem::directory_iterator (folder))
    (void) entry, n++;
  return n;
}

} // namespace

TEST (RcFileWriter, CommitReplacesTheFile)
{
  vesk_test::TempDir dir;
  std::string path = dir.write ("rc", "old\n");
  RcFileWriter writer;
  ASSERT_TRUE (rc_file_writer_open (&writer, path.c_str ()));
  rc_file_writer_printf (&writer, "(a %d)\n", 1);
  rc_file_writer_puts (&writer, "(b)\n");
  EXPECT_EQ (vesk_test::read_file (path), "old\n");   // untouched until commit
  ASSERT_TRUE (rc_file_writer_commit (&writer));
  EXPECT_EQ (vesk_test::read_file (path), "(a 1)\n(b)\n");
  EXPECT_EQ (files_in (dir.path ()), 1);
}

TEST (RcFileWriter, FailedWriteKeepsTheOldFile)
{
  vesk_test::TempDir dir;
  std::string path = dir.write ("rc", "old\n");
  RcFileWriter writer;
  ASSERT_TRUE (rc_file_writer_open (&writer, path.c_str ()));
  // A device that is always full: the write fails when it is flushed.
  FILE *full = std::fopen ("/dev/full", "w");
  ASSERT_NE (full, nullptr);
  // The writer's own stream is closed first so that swapping the pointer does not leak it; the
  // replacement is then left to the writer.
  std::fclose (writer.fp);
  writer.fp = full;
  rc_file_writer_puts (&writer, "new\n");
  EXPECT_FALSE (rc_file_writer_commit (&writer));
  EXPECT_EQ (vesk_test::read_file (path), "old\n");
  EXPECT_EQ (files_in (dir.path ()), 1);   // the temporary file is gone

  // The same struct can be opened again after a failed commit.
  ASSERT_TRUE (rc_file_writer_open (&writer, path.c_str ()));
  rc_file_writer_abort (&writer);
  EXPECT_EQ (files_in (dir.path ()), 1);

  // Opening fails because the parent folder does not exist.
  EXPECT_FALSE (rc_file_writer_open (&writer, (dir.path () + "/missing/rc").c_str ()));
}

TEST (RcFileWriter, EscapedStringsReadBack)
{
  char *escaped = veskrc_escape_string ("a\"b\\c");
  // Five characters become seven: the quote and the backslash each gain a backslash.
  EXPECT_STREQ (escaped, "a\\\"b\\\\c");
  g_free (escaped);
  escaped = veskrc_escape_string (nullptr);
  EXPECT_STREQ (escaped, "");
  g_free (escaped);
}
