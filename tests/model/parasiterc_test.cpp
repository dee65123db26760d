// The application's parasites and "parasiterc": the exact bytes written,
// reading them back, the parasite statement, and a save that never loses
// or exposes the old file.

#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "model/parasite.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

using vesk_test::PrintCapture;
using vesk_test::read_file;

namespace {

// Checks the application-wide parasite list and the file it is saved to, down to the bytes. The
// fixture empties the personal directory around each test; init makes the list and loads the file,
// save writes the file and reads it back, and reload does a free followed by init. There is one
// list per process, so it has to be freed before init can make another, which the loops over cases
// do in each round. The last test feeds statements to the rc parser from a separate temporary
// folder.
const std::string header =
  "# VESK parasiterc\n# This file will be entirely rewritten every time you quit the vesk.\n\n";

// Goes by the stored size, since the saved data may contain zero bytes.
std::string data_of (const Parasite *p)
{
  return p->data ? std::string (static_cast<const char *> (p->data), p->size) : std::string ();
}

// A set, because a directory is listed in no fixed order. Comparing the whole set also reveals a
// temporary file left behind by a save.
std::set<std::string> files_in (const std::string &folder)
{
  std::set<std::string> names;
  for (auto &entry : std::filesystem::directory_iterator (folder))
    names.insert (entry.path ().filename ().string ());
  return names;
}

// Deletes whatever the personal directory holds, so the process must have been pointed at a
// private one before these tests run. The directory must also exist, or the iteration in clean
// throws.
class GlobalParasites : public ::testing::Test
{
protected:
  // Must stay declared before rc, whose initialiser reads it.
  std::string folder = vesk_directory ();
  std::string rc = folder + "/parasiterc";

  void SetUp () override { clean (); }
  void TearDown () override
  {
    // Also runs after tests that have already freed the list, so it has to be harmless when there
    // is none.
    vesk_free_parasites ();
    clean ();
  }

  void clean ()
  {
    for (auto &entry : std::filesystem::directory_iterator (folder))
      std::filesystem::remove_all (entry.path ());
  }

  // Makes the list, loading whatever "parasiterc" holds; answers what the
  // parser printed.
  std::string init ()
  {
    // Must be in place before the list is made, because the messages are printed while the file
    // loads.
    PrintCapture capture;
    vesk_init_parasites ();
    return capture.text ();
  }

  // The list is freed first because vesk_init_parasites refuses to run while one exists.
  std::string reload ()
  {
    vesk_free_parasites ();
    return init ();
  }

  // The list keeps a copy, so the record made here is freed straight away.
  static void attach (const std::string &name, guint32 flags, const std::string &data)
  {
    Parasite *p = parasite_new (name.c_str (), flags, guint32 (data.size ()), data.data ());
    vesk_attach_parasite (p);
    parasite_free (p);
  }

  // A failed save is reported, but the file is still read, so the caller then compares whatever is
  // on disk.
  std::string save ()
  {
    EXPECT_TRUE (vesk_parasiterc_save ());
    return read_file (rc);
  }

  static int count ()
  {
    gint n = -1;
    g_strfreev (vesk_parasite_list (&n));
    return n;
  }
};

// The file holds the header and exactly these entries, in any order.
void expect_entries (const std::string &file, const std::vector<std::string> &entries)
{
  // This assertion leaves just this helper, not the calling test.
  ASSERT_EQ (file.substr (0, header.size ()), header);
  // Finding each entry does not rule out extra text. Adding up the lengths does: with distinct
  // entries, the file can be no longer than the header plus their sum.
  size_t total = header.size ();
  for (const std::string &e : entries)
    {
      EXPECT_NE (file.find (e, header.size ()), std::string::npos) << e;
      total += e.size ();
    }
  EXPECT_EQ (file.size (), total);
}

} // namespace

TEST_F (GlobalParasites, NothingIsStoredBeforeTheListIsMade)
{
  ASSERT_TRUE (g_file_set_contents (rc.c_str (), "(parasite \"kept\" 1 \"\")\n", -1, nullptr));
  vesk_test::LogCapture log;
  attach ("a", 1, "x");
  EXPECT_TRUE (log.contains ("(parasite_list_add): assertion `list != NULL' failed."));
  EXPECT_EQ (vesk_find_parasite ("a"), nullptr);
  // Saving without a list would empty the file.
  EXPECT_FALSE (vesk_parasiterc_save ());
  // The refused save left the earlier contents as they were.
  EXPECT_EQ (read_file (rc), "(parasite \"kept\" 1 \"\")\n");

  init ();
  EXPECT_NE (vesk_find_parasite ("kept"), nullptr);
  log.clear ();
  // A second call logs and keeps the existing list, so "kept" is still found afterwards.
  vesk_init_parasites ();
  EXPECT_TRUE (log.contains ("assertion `parasites == NULL' failed."));
  EXPECT_NE (vesk_find_parasite ("kept"), nullptr);
}

TEST_F (GlobalParasites, AMissingFileLeavesTheListEmpty)
{
  // A missing file is reported in print only. The list is made all the same, as the attaching
  // below shows.
  EXPECT_EQ (init (), "error opening: \"" + rc + "\"\n");
  EXPECT_EQ (count (), 0);
  attach ("a", 0, "x");
  attach ("b", 0, "y");
  EXPECT_EQ (count (), 2);
  vesk_detach_parasite ("a");
  vesk_detach_parasite ("missing");
  EXPECT_EQ (count (), 1);
  EXPECT_EQ (vesk_find_parasite ("a"), nullptr);
  EXPECT_EQ (data_of (vesk_find_parasite ("b")), "y");
}

TEST_F (GlobalParasites, SavedEntriesAreExactBytes)
{
  struct Case
  {
    const char *what;
    std::string name;
    guint32 flags;
    std::string data;
    std::string entry;
  };
  // The first case keeps "\x1a" and "A" as separate literals because A is a hex digit and would
  // join the escape. The explicit length 5 preserves the leading zero byte. Flags are written as
  // their low byte in decimal: 0x1ff gives 255 and 0x800105 gives 5.
  const Case cases[] = {
    { "every escape", "a", 1, std::string ("\0\"\\\x1a" "A", 5),
      "(parasite \"a\" 1 \"\\0\\\"\\\\\\zA\")\n\n" },
    { "escaped name", "q\"b\\c\x1a\xe9", 3, "x",
      "(parasite \"q\\\"b\\\\c\\z\xe9\" 3 \"x\")\n\n" },
    { "raw line ends and high bytes", "n", 0x1ff, "1\n2\r3\t\xff\x80",
      "(parasite \"n\" 255 \"1\n2\r3\t\xff\x80\")\n\n" },
    { "no data", "empty", 1, "", "(parasite \"empty\" 1 \"\")\n\n" },
    { "parent bits dropped", "p", 0x800105, "d", "(parasite \"p\" 5 \"d\")\n\n" },
  };
  for (const Case &c : cases)
    {
      init ();
      attach (c.name, c.flags, c.data);
      // With one entry per file the order of entries cannot matter, so the whole file is compared.
      EXPECT_EQ (save (), header + c.entry) << c.what;
      vesk_free_parasites ();
      clean ();
    }
}

TEST_F (GlobalParasites, OnlyPersistentParasitesAreSaved)
{
  init ();
  attach ("persistent", 1, "p");
  attach ("undoable", 2, "u");
  attach ("plain", 0, "n");
  attach ("both", 3, "b");
  expect_entries (save (), { "(parasite \"persistent\" 1 \"p\")\n\n",
                             "(parasite \"both\" 3 \"b\")\n\n" });

  reload ();
  EXPECT_EQ (count (), 2);
  EXPECT_EQ (vesk_find_parasite ("plain"), nullptr);

  vesk_detach_parasite ("persistent");
  vesk_detach_parasite ("both");
  // Without persistent parasites the file is still written, holding the header alone.
  EXPECT_EQ (save (), header);
}

TEST_F (GlobalParasites, SaveThenLoadGivesTheSameParasites)
{
  init ();
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random (20240611);
  // The longest name or data that can be saved; one byte more is refused in a later test.
  const size_t limit = VESKRC_TOKENBUF_SIZE - 1;
  std::vector<std::pair<std::string, std::string>> made;
  // The lower bound is 1 for names, because a name ends at its first zero byte, and 0 for data,
  // which may contain zeros.
  auto bytes = [&] (size_t n, int low) {
    std::string s (n, '\0');
    for (char &c : s)
      c = char (std::uniform_int_distribution<int> (low, 255) (random));
    return s;
  };
  for (int i = 0; i < 40; i++)
    {
      // The number and colon keep the names distinct whatever random bytes follow.
      std::string name = std::to_string (i) + ":" + bytes (size_t (random () % 30), 1);
      // Round 0 has no data and round 1 the longest allowed. The others fall anywhere from 0 to
      // the limit.
      size_t size = i == 0 ? 0 : i == 1 ? limit : size_t (random () % (limit + 1));
      made.push_back ({ name, bytes (size, 0) });
    }
  // The longest strings, each byte written as an escape.
  made.push_back ({ std::string (limit, '"'), std::string (limit, '\0') });
  made.push_back ({ "z", std::string (limit, '\x1a') });
  made.push_back ({ "b", std::string (limit, '\\') });
  // Bit 1 is set in each, so all are saved. For i = 5 the flags are 1 | 2 | 80 = 83, and the
  // largest possible value, 99, still fits in the low byte that is kept.
  for (size_t i = 0; i < made.size (); i++)
    attach (made[i].first, guint32 (1 | (i % 2) << 1 | (i % 7) << 4), made[i].second);

  std::string first = save ();
  std::string printed = reload ();
  EXPECT_EQ (printed.find ("error"), std::string::npos) << printed;
  ASSERT_EQ (count (), int (made.size ()));
  for (size_t i = 0; i < made.size (); i++)
    {
      const Parasite *p = vesk_find_parasite (made[i].first.c_str ());
      ASSERT_NE (p, nullptr) << i;
      EXPECT_EQ (p->flags, guint32 (1 | (i % 2) << 1 | (i % 7) << 4)) << i;
      EXPECT_EQ (data_of (p), made[i].second) << i;
      if (made[i].second.empty ())
        {
          EXPECT_EQ (p->data, nullptr);
        }
    }
  // Sizes are compared, not text, because the entries may come out in another order after the
  // reload.
  EXPECT_EQ (save ().size (), first.size ());
}

TEST_F (GlobalParasites, LoadThenSaveWritesTheCanonicalForm)
{
  struct Case
  {
    const char *what;
    std::string file;
    std::string saved;
  };
  // The line end in the data is a real one, while \0 and \z are two-character escapes. The writer
  // leaves line ends raw, so the \n escape in the second case must come back in this form.
  const std::string entry = "(parasite \"a\\\"\\\\\" 3 \"x\\0\n\xf0\\z\")\n\n";
  // In the second case "b" has flags 0 and disappears on saving. In the third, a backslash before
  // an ordinary character is dropped, so \q is read as q.
  const Case cases[] = {
    { "a saved file", header + entry, header + entry },
    { "escapes for line ends, other spacing, comments",
      "# mine\n(parasite   \"a\\\"\\\\\"\n 3 \"x\\0\\n\xf0\\z\")(parasite \"b\" 0 \"\\r\")",
      header + entry },
    { "escapes of plain characters", "(parasite \"\\a\" 1 \"\\q\\\\\")", header
                                                                         + "(parasite \"a\" 1 \"q\\\\\")\n\n" },
  };
  for (const Case &c : cases)
    {
      ASSERT_TRUE (g_file_set_contents (rc.c_str (), c.file.data (), gssize (c.file.size ()),
                                        nullptr));
      init ();
      EXPECT_EQ (save (), c.saved) << c.what;
      vesk_free_parasites ();
      clean ();
    }
}

TEST_F (GlobalParasites, TooLargeParasitesAreLeftOutWithAMessage)
{
  init ();
  const size_t limit = VESKRC_TOKENBUF_SIZE - 1;
  // The limit applies to the bytes before escaping: the round trip above saves strings of exactly
  // the limit that double in length when written.
  attach ("big", 1, std::string (limit + 1, 'x'));
  attach (std::string (limit + 1, 'n'), 1, "");
  attach ("small", 1, "s");
  vesk_test::LogCapture log;
  std::string file = save ();
  EXPECT_TRUE (log.contains ("Parasite \"big\" is too large for parasiterc and is not saved."));
  // One message for the long data and one for the long name.
  EXPECT_EQ (log.messages ().size (), 2u);
  EXPECT_EQ (file, header + "(parasite \"small\" 1 \"s\")\n\n");
}

TEST_F (GlobalParasites, TheSavedFileIsPrivateAndReplacedWhole)
{
  ASSERT_TRUE (g_file_set_contents (rc.c_str (), "# old\n", -1, nullptr));
  // The old file is readable by others, so a save that kept its mode would fail the check below.
  chmod (rc.c_str (), 0644);
  init ();
  attach ("secret", 1, "s");

  // With no umask in force, mode 0600 can come only from the save itself. The mask belongs to the
  // whole process and is restored right after.
  mode_t old_umask = umask (0);
  std::string file = save ();
  umask (old_umask);
  EXPECT_EQ (file, header + "(parasite \"secret\" 1 \"s\")\n\n");
  struct stat st;
  ASSERT_EQ (stat (rc.c_str (), &st), 0);
  EXPECT_EQ (st.st_mode & 07777, 0600u);
  EXPECT_EQ (files_in (folder), std::set<std::string>{ "parasiterc" });
}

TEST_F (GlobalParasites, AFailedRenameKeepsWhatWasThere)
{
  // The file's place is taken by a folder: the rename cannot replace it.
  std::filesystem::create_directories (rc);
  // Putting a file inside shows later that the failed save did not empty or remove the folder.
  ASSERT_TRUE (g_file_set_contents ((rc + "/inside").c_str (), "x", -1, nullptr));
  init ();
  attach ("a", 1, "x");
  EXPECT_FALSE (vesk_parasiterc_save ());
  // The temporary file must be gone after the failure as well.
  EXPECT_EQ (files_in (folder), std::set<std::string>{ "parasiterc" });
  EXPECT_EQ (read_file (rc + "/inside"), "x");
}

TEST_F (GlobalParasites, AFailedWriteKeepsTheOldFile)
{
  ASSERT_TRUE (g_file_set_contents (rc.c_str (), "old\n", -1, nullptr));
  init ();
  attach ("a", 1, std::string (1000, 'x'));

  // Files may not grow beyond 200 bytes: the write fails (even for root).
  struct rlimit old_limit;
  ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Just the soft limit is lowered, so the old value can be restored without privileges.
  small.rlim_cur = 200;
  // By default this signal ends the process. When it is ignored, the write that passes the limit
  // returns an error the save can handle.
  auto old_handler = std::signal (SIGXFSZ, SIG_IGN);
  ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, so the limit is lifted before the test framework may
  // write any output of its own.
  gboolean saved = vesk_parasiterc_save ();
  setrlimit (RLIMIT_FSIZE, &old_limit);
  std::signal (SIGXFSZ, old_handler);

  EXPECT_FALSE (saved);
  EXPECT_EQ (read_file (rc), "old\n");
  EXPECT_EQ (files_in (folder), std::set<std::string>{ "parasiterc" });
}

TEST_F (GlobalParasites, ParasiteStatements)
{
  // ok and name are independent: a statement can fail and still have attached its parasite.
  struct Case
  {
    const char *text;
    bool ok;
    const char *name;   // the parasite attached, or none
    guint32 flags;
    std::string data;
  };
  // Numbers keep their low byte: -1 gives 255, and 4660, which is 0x1234, gives 0x34. A bare word
  // in place of the number counts as 0. A name is cut at an escaped zero byte, so a\0b becomes
  // "a", and a repeated name replaces the earlier parasite, leaving one.
  const Case cases[] = {
    { "(parasite \"a\" 1 \"x\")", true, "a", 1, "x" },
    { "(parasite \"a\" 3 \"a\\0b\")", true, "a", 3, std::string ("a\0b", 3) },
    { "(parasite \"a\" 1 \"\")", true, "a", 1, "" },
    { "(parasite \"a\" persistent \"x\")", true, "a", 0, "x" },
    { "(parasite \"a\" (1) \"x\")", false, nullptr, 0, "" },
    { "(parasite \"a\" -1 \"x\")", true, "a", 255, "x" },
    { "(parasite \"a\" 4660 \"x\")", true, "a", 0x34, "x" },
    { "(parasite \"a\" 99999999999 \"x\")", true, "a", 0xff, "x" },
    { "(parasite \"a\\0b\" 1 \"x\")", true, "a", 1, "x" },
    { "(parasite \"a\" 1 \"1\")(parasite \"a\" 2 \"2\")", true, "a", 2, "2" },
    // Attached before the closing parenthesis is looked at.
    { "(parasite \"a\" 1 \"x\"", false, "a", 1, "x" },
    { "(parasite \"a\" 1 \"x\" 2)", false, "a", 1, "x" },
    { "(parasite \"a\" \"x\")", false, nullptr, 0, "" },
    { "(parasite a 1 \"x\")", false, nullptr, 0, "" },
    { "(parasite \"a\" 1 x)", false, nullptr, 0, "" },
    { "(parasite)", false, nullptr, 0, "" },
    { "(parasite \"a\" 1", false, nullptr, 0, "" },
  };
  vesk_test::TempDir dir;
  for (const Case &c : cases)
    {
      init ();
      std::string path = dir.write ("rc", c.text);
      // Started after init, so the message about the missing parasiterc is not captured with the
      // parser's.
      PrintCapture capture;
      EXPECT_EQ (bool (parse_veskrc_file (path.c_str ())), c.ok) << c.text;
      // The parser must print an error exactly when it answers failure.
      EXPECT_EQ (capture.text ().find ("error parsing") != std::string::npos, !c.ok) << c.text;
      EXPECT_EQ (count (), c.name ? 1 : 0) << c.text;
      if (c.name)
        {
          const Parasite *p = vesk_find_parasite (c.name);
          ASSERT_NE (p, nullptr) << c.text;
          EXPECT_EQ (p->flags, c.flags) << c.text;
          EXPECT_EQ (data_of (p), c.data) << c.text;
        }
      vesk_free_parasites ();
    }
}
