// The data-folder scanner and the search-path functions.

#include "config/datafiles.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Runs the folder scanner with a callback that appends the reported path, and the modification
// time current at that moment, to two file-level lists. The scan helper empties both lists, passes
// a semicolon-separated folder list to datafiles_scan_path and returns a copy of the paths, so the
// lists describe the latest scan alone. The field splitter and the path-list lookup keep no state
// here and are called directly.
std::vector<std::string> seen;
std::vector<time_t> seen_mtimes;

void record (const char *filename)
{
  seen.push_back (filename);
  // Must be read inside the callback: once the scan has returned, datafiles_last_mtime gives 0.
  seen_mtimes.push_back (datafiles_last_mtime ());
}

std::vector<std::string> scan (const std::string &list, int flags)
{
  seen.clear ();
  seen_mtimes.clear ();
  datafiles_scan_path (list.c_str (), record, flags);
  return seen;
}

std::vector<std::string> sorted (std::vector<std::string> v)
{
  std::sort (v.begin (), v.end ());
  return v;
}

} // namespace

TEST (Datafiles, ScansRegularFilesOfEveryListedFolder)
{
  vesk_test::TempDir dir;
  std::string a = dir.write ("a/one", "1");
  std::string two = dir.write ("a/two", "2");
  std::string b = dir.write ("b/three", "3");
  std::filesystem::create_directories (dir.file ("a/sub"));
  dir.write ("a/sub/deep", "not descended into");
  chmod (two.c_str (), 0755);

  // The list mixes a missing folder, a plain file, an empty entry and a trailing slash. Only "a"
  // and "b" yield files, which makes three.
  std::string list = dir.file ("a") + ";" + dir.file ("missing") + ";" + dir.file ("a/one")
                     + ";;" + dir.file ("b") + "/";
  auto got = scan (list, 0);
  ASSERT_EQ (got.size (), 3u);
  // The order within one folder is unspecified, so the first two are sorted; folders are taken in
  // list order, so "b" comes last.
  EXPECT_EQ (sorted ({ got[0], got[1] }), sorted ({ a, two }));
  EXPECT_EQ (got[2], b);   // "b/" is not doubled
  for (time_t t : seen_mtimes)
    EXPECT_GT (t, 0);
  EXPECT_EQ (datafiles_last_mtime (), 0);   // outside a loader call

  // Only "two" was given execute permission, and a folder listed twice reports it twice.
  EXPECT_EQ (scan (list, DATAFILES_MODE_EXECUTABLE), std::vector<std::string>{ two });
  EXPECT_EQ (scan (dir.file ("a") + ";" + dir.file ("a"), DATAFILES_MODE_EXECUTABLE),
             (std::vector<std::string>{ two, two }));

  seen.clear ();
  datafiles_scan_path (nullptr, record, 0);
  EXPECT_TRUE (seen.empty ());
}

TEST (Datafiles, TildeStandsForTheHomeDirectory)
{
  std::string home = g_get_home_dir ();
  std::filesystem::create_directories (home + "/plug-ins");
  std::string file = home + "/plug-ins/tool";
  ASSERT_TRUE (g_file_set_contents (file.c_str (), "x", -1, nullptr));
  EXPECT_EQ (scan ("~/plug-ins", 0), std::vector<std::string>{ file });
  std::filesystem::remove_all (home + "/plug-ins");
}

TEST (Datafiles, UnreadableFolderIsReportedAndSkipped)
{
  vesk_test::TempDir dir;
  std::string folder = dir.file ("full");
  std::filesystem::create_directories (folder);
  dir.write ("full/f", "x");

  // No descriptor left: the folder exists but cannot be listed.
  int lowest_free = dup (0);
  ASSERT_GE (lowest_free, 0);
  close (lowest_free);
  rlimit saved;
  ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  // The soft limit is one more than the highest descriptor allowed. If dup returned 5, a limit of
  // 5 leaves 0 to 4, all taken, and the next open fails.
  tight.rlim_cur = rlim_t (lowest_free);
  vesk_test::LogCapture log;
  ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &tight), 0);
  auto got = scan (folder, 0);
  // Put back before the checks, since anything opening a file would fail until then.
  setrlimit (RLIMIT_NOFILE, &saved);

  EXPECT_TRUE (got.empty ());
  EXPECT_TRUE (log.contains ("error reading datafiles directory \"" + folder + "/\""));
}

TEST (Datafiles, SplitNextField)
{
  char text[] = "a;;b;";
  char *cursor = text;
  std::vector<std::string> fields;
  // Three separators make four fields, the empty ones included. The last field sets the cursor to
  // null, and the call on a null cursor ends the loop.
  while (char *field = split_next_field (&cursor, ";"))
    fields.push_back (field);
  EXPECT_EQ (fields, (std::vector<std::string>{ "a", "", "b", "" }));
  EXPECT_EQ (cursor, nullptr);
  EXPECT_EQ (split_next_field (&cursor, ";"), nullptr);

  char two[] = "x:y;z";
  cursor = two;
  // Either character of the separator set ends a field.
  EXPECT_STREQ (split_next_field (&cursor, ":;"), "x");
  EXPECT_STREQ (split_next_field (&cursor, ":;"), "y");
  EXPECT_STREQ (split_next_field (&cursor, ":;"), "z");
}

TEST (Datafiles, FindFileInPathList)
{
  vesk_test::TempDir dir;
  std::string in_b = dir.write ("b/name", "x");
  // The lookup has to pass over this folder and the empty entry to reach the file in "b".
  std::filesystem::create_directories (dir.file ("a/name"));   // a folder, not a file
  const char *found = find_file_in_path_list ((dir.file ("a") + ";;" + dir.file ("b") + "/").c_str (),
                                              "name");
  ASSERT_NE (found, nullptr);
  EXPECT_EQ (std::string (found), in_b);
  EXPECT_EQ (find_file_in_path_list (dir.file ("a").c_str (), "other"), nullptr);

  // A folder and name that do not fit the 256-byte answer are skipped.
  std::string long_name (300, 'n');
  EXPECT_EQ (find_file_in_path_list (dir.file ("b").c_str (), long_name.c_str ()), nullptr);
}
