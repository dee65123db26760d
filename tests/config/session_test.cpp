// The session records and the "sessionrc" file.

#include "app/app_procs.h"
#include "config/session.h"
#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using rc_test::parse_text;

namespace {

// Parses session-info statements into the shared records and the save list, writes them out with
// session_write_file, reads them back with session_load and opens the marked windows. The records,
// the list, save_session_info and last_tip belong to the whole process, so the fixture resets them
// and deletes the file before and after each test. Positions and sizes are not part of that reset.
class Session : public ::testing::Test
{
protected:
  void SetUp () override { reset (); }
  void TearDown () override { reset (); }

  static void reset ()
  {
    forget ();
    char *path = vesk_personal_rc_file ("sessionrc");
    unlink (path);
    g_free (path);
  }

  // Clears the state in memory but leaves the file, so that a test can load what it has written as
  // a new start would.
  static void forget ()
  {
    session_clear_save_list ();
    for (SessionRecord *record : session_records)
      record->open_on_exit = FALSE;
    // Must be on, because session_load sets up no first-start windows while it is 0.
    save_session_info = 1;
    last_tip = -1;
  }

  // Names come in list order and repeats are kept, so the result also shows how often a record was
  // listed.
  static std::vector<std::string> listed ()
  {
    std::vector<std::string> names;
    for (int i = 0; i < session_save_list_length (); i++)
      names.push_back (session_save_list_nth (i)->name);
    return names;
  }
};

} // namespace

TEST_F (Session, TheTenRecords)
{
  const char *names[] = { "toolbox", "lc-dialog", "info-dialog", "tool-options", "palette",
                          "brush-select", "pattern-select", "gradient-editor",
                          "device-status", "error-console" };
  for (int i = 0; i < N_SESSION_RECORDS; i++)
    EXPECT_STREQ (session_records[i]->name, names[i]);
  // These two have nothing to call when a session is restored, so a mark on them opens no window.
  EXPECT_EQ (toolbox_session_info.open_callback, nullptr);
  EXPECT_EQ (info_dialog_session_info.open_callback, nullptr);
  EXPECT_NE (lc_dialog_session_info.open_callback, nullptr);
  EXPECT_EQ (error_console_session_info.width, 250);
  EXPECT_EQ (error_console_session_info.height, 300);
  EXPECT_EQ (device_status_session_info.y, 600);
}

TEST_F (Session, SessionInfoStatements)
{
  ASSERT_TRUE (parse_text ("(session-info \"palette\")\n"
                           "(session-info \"toolbox\" (position 10 20) (size 300 400)"
                           " (open-on-exit))\n"
                           "(session-info \"palette\" (position -5 6))\n").ok);
  // Each statement adds an entry, even one with a name alone. Both "palette" entries refer to the
  // one palette record, which holds the last position read.
  EXPECT_EQ (listed (), (std::vector<std::string>{ "palette", "toolbox", "palette" }));
  EXPECT_EQ (toolbox_session_info.x, 10);
  EXPECT_EQ (toolbox_session_info.height, 400);
  EXPECT_TRUE (toolbox_session_info.open_on_exit);
  EXPECT_EQ (palette_session_info.x, -5);

  // In turn: a name without quotes, a lone coordinate, an unknown sub-statement, and a value given
  // to a plain flag.
  for (const char *bad : { "(session-info palette)",
                           "(session-info \"palette\" (position 1))",
                           "(session-info \"palette\" (place 1 2))",
                           "(session-info \"palette\" (open-on-exit yes))" })
    EXPECT_FALSE (parse_text (bad).ok) << bad;
}

// A record of a window this version lacks is reported and passed over; the
// records after it count, and the file is no first start.
TEST_F (Session, AnUnknownWindowIsSkippedAndTheRestRead)
{
  // The skipped statement nests parentheses and has a ")" inside a string. Counting that one as a
  // closing parenthesis would end the skip early and lose the toolbox record.
  auto r = parse_text ("(session-info \"palette\" (position 1 2))\n"
                       "(session-info \"newer\" (position 5 6) (tabs (a \")\") 7))\n"
                       "(session-info \"toolbox\" (position 3 4))\n");
  EXPECT_TRUE (r.ok);
  EXPECT_EQ (listed (), (std::vector<std::string>{ "palette", "toolbox" }));
  EXPECT_EQ (toolbox_session_info.x, 3);
  // The text up to the closing quote of the name takes 21 characters, so the counter stands at 22.
  // The path is masked because the temporary folder differs from run to run.
  EXPECT_EQ (rc_test::mask_path (r.output), rc_test::error_report (2, 22, "newer"));

  // Cut off inside the skipped statement: what came before stays.
  forget ();
  r = parse_text ("(session-info \"palette\") (session-info \"newer\" (size 1");
  // Running out of text during a skip is not an error, so the parse still succeeds.
  EXPECT_TRUE (r.ok);
  EXPECT_EQ (listed (), (std::vector<std::string>{ "palette" }));
}

// A file read only in part is kept beside its rewrite, once.
TEST_F (Session, AFileReadInPartIsKeptAsOldWhenRewritten)
{
  char *path = vesk_personal_rc_file ("sessionrc");
  const std::string old = std::string (path) + ".old";
  const std::string text = "(session-info \"newer\")\n(session-info \"palette\")\n";
  // A copy left from before would hide a missing one, or make the later checks compare the wrong
  // text.
  unlink (old.c_str ());
  ASSERT_TRUE (g_file_set_contents (path, text.c_str (), -1, nullptr));
  {
    // Swallows the report about the unknown window.
    rc_test::PrintCapture capture;
    session_load ();
  }
  EXPECT_EQ (listed (), (std::vector<std::string>{ "palette" }));
  {
    vesk_test::LogCapture log;
    // The writer has to know that the last load was partial; nothing is passed to it here.
    ASSERT_TRUE (session_write_file ());
    EXPECT_TRUE (log.contains (std::string (path) + " could not be read in full; it is kept as "
                               + old));
  }
  EXPECT_EQ (vesk_test::read_file (old), text);
  EXPECT_NE (vesk_test::read_file (path).find ("(session-info \"palette\""), std::string::npos);

  // The rewrite is the file now: the next one replaces it alone.
  ASSERT_TRUE (session_write_file ());
  // Had the second write renewed the copy, the original text with its "newer" record would be
  // lost.
  EXPECT_EQ (vesk_test::read_file (old), text);

  // A file read whole is just replaced.
  unlink (old.c_str ());
  // Not reset, which would delete the file that is about to be loaded.
  forget ();
  {
    rc_test::PrintCapture capture;
    session_load ();
  }
  ASSERT_TRUE (session_write_file ());
  EXPECT_FALSE (g_file_test (old.c_str (), G_FILE_TEST_EXISTS));
  g_free (path);
}

TEST_F (Session, FirstStartOpensLayersAndBrushes)
{
  rc_test::PrintCapture capture;
  session_load ();   // no "sessionrc" yet
  EXPECT_EQ (listed (), (std::vector<std::string>{ "lc-dialog", "brush-select" }));
  EXPECT_TRUE (lc_dialog_session_info.open_on_exit);
  EXPECT_TRUE (brush_select_session_info.open_on_exit);

  // The flag is cleared only after reset, which would set it back to 1.
  reset ();
  save_session_info = 0;
  session_load ();
  EXPECT_TRUE (listed ().empty ());
}

TEST_F (Session, WriteAndReadBack)
{
  // Position and size are written from the record, so they can be set directly; the statements
  // below put the two windows on the save list.
  toolbox_session_info.x = 3;
  toolbox_session_info.y = 4;
  toolbox_session_info.width = 120;
  toolbox_session_info.height = 500;
  ASSERT_TRUE (parse_text ("(session-info \"toolbox\" (open-on-exit))"
                           "(session-info \"palette\" (position 140 180))").ok);
  // Written as one more than the value in memory, so 3 appears in the file as 4.
  last_tip = 3;
  ASSERT_TRUE (session_write_file ());

  char *path = vesk_personal_rc_file ("sessionrc");
  EXPECT_EQ (vesk_test::read_file (path),
             "# VESK sessionrc\n"
             "# This file takes session-specific info (that is info,\n"
             "# you want to keep between two vesk-sessions). You are\n"
             "# not supposed to edit it manually, but of course you\n"
             "# can do. This file will be entirely rewritten every time\n"
             "# you quit the vesk. If this file isn't found, defaults\n"
             "# are used.\n\n"
             "(session-info \"toolbox\"\n"
             "   (position 3 4)\n"
             "   (size 120 500)\n"
             "   (open-on-exit))\n\n"
             "(session-info \"palette\"\n"
             "   (position 140 180)\n"
             "   (size 0 0))\n\n"
             "(last-tip-shown 4)\n\n");
  g_free (path);

  forget ();
  // Positions survive forget, so this one is changed by hand to show that the 3 comes from the
  // file.
  toolbox_session_info.x = 0;
  rc_test::PrintCapture capture;
  session_load ();
  EXPECT_EQ (listed (), (std::vector<std::string>{ "toolbox", "palette" }));
  EXPECT_EQ (toolbox_session_info.x, 3);
  EXPECT_TRUE (toolbox_session_info.open_on_exit);
  EXPECT_EQ (last_tip, 4);
  // A file the program wrote itself must read back without any report.
  EXPECT_EQ (capture.text (), "");
}

namespace {
int opened = 0;
void count_open () { opened++; }
} // namespace

TEST_F (Session, RestoreOpensMarkedWindowsWhenRequested)
{
  // The record is global, so its real callback is kept and put back at the end.
  SessionOpenFunc saved = palette_session_info.open_callback;
  palette_session_info.open_callback = count_open;
  ASSERT_TRUE (parse_text ("(session-info \"palette\" (open-on-exit))"
                           "(session-info \"toolbox\" (open-on-exit))").ok);

  restore_session_requested = FALSE;
  session_open_saved_dialogs ();
  EXPECT_EQ (opened, 0);
  // Without a request no window opens, but the mark is cleared all the same.
  EXPECT_FALSE (palette_session_info.open_on_exit);

  // The first call cleared the mark, so it is set again; the save list still holds both windows
  // from the parse.
  palette_session_info.open_on_exit = TRUE;
  restore_session_requested = TRUE;
  session_open_saved_dialogs ();
  restore_session_requested = FALSE;
  EXPECT_EQ (opened, 1);
  EXPECT_FALSE (palette_session_info.open_on_exit);
  // The toolbox has no callback: its mark is cleared without a call, and the count stays at 1.
  EXPECT_FALSE (toolbox_session_info.open_on_exit);
  palette_session_info.open_callback = saved;
}
