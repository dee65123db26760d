// The procedure-database, plug-in, interface and miscellaneous groups.

#include "cmd_test_support.h"

#include "procedure_defs/brush_ui_cmds.h"
#include "procedure_defs/brushes_cmds.h"
#include "procedure_defs/fileops_cmds.h"
#include "procedure_defs/gradient_ui_cmds.h"
#include "procedure_defs/gradients_cmds.h"
#include "procedure_defs/interface_cmds.h"
#include "procedure_defs/misc_cmds.h"
#include "procedure_defs/palette_cmds.h"
#include "procedure_defs/parasite_cmds.h"
#include "procedure_defs/paths_cmds.h"
#include "procedure_defs/pattern_ui_cmds.h"
#include "procedure_defs/patterns_cmds.h"
#include "procedure_defs/plug_in_cmds.h"
#include "procedure_defs/procedural_db_cmds.h"

#include "config/errors.h"
#include "config/version.h"
#include "procedures/plug_in.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace cmd_test;

namespace {

// Gives each test a filled database. Registration happens only if the dump procedure is not found,
// so running this before every test adds no duplicate records.
class DatabaseCmds : public ::testing::Test
{
protected:
  void SetUp () override { register_groups (); }
};

// Fills the invoker slot of the two test records. The tests only dump these records and never run
// them.
Argument *empty_invoker (Argument *) { return nullptr; }

// The description holds each kind of character the dump has to escape: braces, double quotes, a
// backslash and an at sign.
ProcArg odd_args[] = { { PDB_STRING, "text", "a {b} \"c\" \\d @e" } };

// Two records of one name: the dump numbers them newest first.
ProcRecord older = { "test_dump_twice", "old", "", "", "", "", INTERNAL, 0, nullptr, 0, nullptr,
                     { { empty_invoker } } };
// Differs from the older record in its blurb and its one argument, so the dump text shows which
// record received which number.
ProcRecord newer = { "test_dump_twice", "{a@b}", "", "", "", "", INTERNAL, 1, odd_args, 0,
                     nullptr, { { empty_invoker } } };

} // namespace

TEST_F (DatabaseCmds, DumpNumbersRepeatedNamesAndEscapesTexts)
{
  // The order matters: the record registered last counts as the newest and is dumped as <1>. The
  // database is given the addresses of these records, which are static and so outlive the
  // registration.
  procedural_db_register (&older);
  procedural_db_register (&newer);
  vesk_test::TempDir dir;
  std::string file = dir.file ("dump");
  {
    Result r ("vesk_procedural_db_dump", { string_cell (file.c_str ()) });
    EXPECT_TRUE (r.ok ());
  }
  // One call for each record of the name. This comes before the checks, so a failing assertion
  // below cannot leave the records in the database for later tests.
  procedural_db_unregister ("test_dump_twice");
  procedural_db_unregister ("test_dump_twice");

  std::string text = vesk_test::read_file (file);
  // Braces and at signs are each preceded by an at sign, so {a@b} is written as @{a@@b@}.
  size_t first = text.find ("(register-procedure \"test_dump_twice <1>\"\n\"@{a@@b@}\"\n");
  size_t second = text.find ("(register-procedure \"test_dump_twice <2>\"\n\"old\"\n");
  // Both positions must be real before they are compared: npos is the largest size_t, so a missing
  // second entry would otherwise pass the order check.
  ASSERT_NE (first, std::string::npos);
  ASSERT_NE (second, std::string::npos);
  EXPECT_LT (first, second);
  // Quotes and backslashes inside a text get a backslash instead, while the at sign is doubled as
  // before.
  EXPECT_NE (text.find ("( ( \"text\"\n\"PDB_STRING\"\n\"a @{b@} \\\"c\\\" \\\\d @@e\"\n ) "
                        " ) ( "),
             std::string::npos);
  EXPECT_NE (text.find ("\"Internal VESK procedure\"\n"), std::string::npos);

  // The directory does not exist, so the file cannot be opened and the procedure reports an
  // execution error.
  Result bad ("vesk_procedural_db_dump", { string_cell (dir.file ("no/such/dir").c_str ()) });
  EXPECT_EQ (bad.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, QueryMatchesTheTypeTextCaseSensitively)
{
  // Puts the given pattern in the seventh and last place, the procedure type, and lets the other
  // six match anything. The caller owns the returned Result and has to delete it.
  auto query = [] (const char *type) {
    return new Result ("vesk_procedural_db_query",
                       { string_cell (".*"), string_cell (".*"), string_cell (".*"),
                         string_cell (".*"), string_cell (".*"), string_cell (".*"),
                         string_cell (type) });
  };
  Result *internal = query ("Internal");
  ASSERT_TRUE (internal->ok ());
  char **names = internal->p<char *> (2);
  // Searches the returned array by the count in the first value; the array is not assumed to end
  // with a null entry.
  auto has = [&] (const char *name) {
    return std::any_of (names, names + internal->i (1),
                        [&] (const char *n) { return std::strcmp (n, name) == 0; });
  };
  EXPECT_TRUE (has ("vesk_procedural_db_query"));
  EXPECT_TRUE (has ("vesk_palette_swap_colors"));
  delete internal;

  // Finding nothing is still a success. The count is 0 and the array is a null pointer, so callers
  // must look at the count before they read names.
  Result *plug_in = query ("VESK Plug-in");
  ASSERT_TRUE (plug_in->ok ());
  EXPECT_EQ (plug_in->i (1), 0);
  EXPECT_EQ (plug_in->p<char *> (2), nullptr);
  delete plug_in;

  // An unclosed bracket is not a valid regular expression, and the query fails instead of
  // answering with an empty list.
  Result *broken = query ("[");
  EXPECT_EQ (broken->status (), PDB_EXECUTION_ERROR);
  delete broken;

  // One null pattern among the seven is enough to make the call fail; it is not treated as
  // matching everything.
  Result missing ("vesk_procedural_db_query",
                  { string_cell (".*"), string_cell (nullptr), string_cell (".*"),
                    string_cell (".*"), string_cell (".*"), string_cell (".*"),
                    string_cell (".*") });
  EXPECT_EQ (missing.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, ProcInfoAndRowsOfTheNewestRecord)
{
  // The last three values are the type, the number of arguments and the number of return values.
  // Storing data takes an identifier, a byte count and the bytes, hence 3, and returns nothing
  // beyond its status, hence 0.
  Result info ("vesk_procedural_db_proc_info", { string_cell ("vesk_procedural_db_set_data") });
  ASSERT_TRUE (info.ok ());
  EXPECT_EQ (info.i (6), INTERNAL);
  EXPECT_EQ (info.i (7), 3);
  EXPECT_EQ (info.i (8), 0);

  // Indexes start at 0, so 2 names the third and last argument.
  Result arg ("vesk_procedural_db_proc_arg", { string_cell ("vesk_procedural_db_set_data"), int_cell (2) });
  ASSERT_TRUE (arg.ok ());
  EXPECT_EQ (arg.i (1), PDB_INT8ARRAY);
  EXPECT_STREQ (arg.s (2), "data");

  // Return values are numbered without the status: index 1 is the byte array, which follows its
  // count at index 0.
  Result val ("vesk_procedural_db_proc_val", { string_cell ("vesk_procedural_db_get_data"), int_cell (1) });
  ASSERT_TRUE (val.ok ());
  EXPECT_EQ (val.i (1), PDB_INT8ARRAY);

  struct { const char *proc; const char *name; gint32 index; } failing[] = {
    { "vesk_procedural_db_proc_arg", "vesk_procedural_db_set_data", 3 },   // == num_args
    { "vesk_procedural_db_proc_arg", "vesk_procedural_db_set_data", -1 },
    { "vesk_procedural_db_proc_val", "vesk_procedural_db_set_data", 0 },   // no values
    { "vesk_procedural_db_proc_arg", "no_such_procedure", 0 },
    { "vesk_procedural_db_proc_arg", nullptr, 0 },
  };
  for (const auto &c : failing)
    {
      Result r (c.proc, { string_cell (c.name), int_cell (c.index) });
      EXPECT_EQ (r.status (), PDB_EXECUTION_ERROR) << c.proc << " " << c.index;
      // A failed call must leave the name empty as well, so that a caller cannot pick up a stale
      // string.
      EXPECT_EQ (r.s (2), nullptr);
    }
  Result unknown ("vesk_procedural_db_proc_info", { string_cell ("no_such_procedure") });
  EXPECT_EQ (unknown.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, DataStoreKeepsOneEntryPerIdentifier)
{
  // The two blocks differ in length and content, so the checks can tell replacing from keeping the
  // old entry or appending to it.
  guint8 first[3] = { 1, 2, 3 };
  guint8 second[2] = { 9, 8 };
  {
    Result r ("vesk_procedural_db_set_data",
              { string_cell ("test-data"), int_cell (3), pointer_cell (PDB_INT8ARRAY, first) });
    EXPECT_TRUE (r.ok ());
  }
  {
    Result r ("vesk_procedural_db_set_data",
              { string_cell ("test-data"), int_cell (2), pointer_cell (PDB_INT8ARRAY, second) });
    EXPECT_TRUE (r.ok ());
  }
  Result size ("vesk_procedural_db_get_data_size", { string_cell ("test-data") });
  ASSERT_TRUE (size.ok ());
  // The second call replaced the entry: 2 bytes, not the 3 of the first or 5 of both together.
  EXPECT_EQ (size.i (1), 2);
  Result data ("vesk_procedural_db_get_data", { string_cell ("test-data") });
  ASSERT_TRUE (data.ok ());
  ASSERT_EQ (data.i (1), 2);
  EXPECT_EQ (std::memcmp (data.p<guint8> (2), second, 2), 0);

  // A size of 0 is refused even with a valid pointer, so storing nothing is no way to clear an
  // entry.
  Result zero ("vesk_procedural_db_set_data",
               { string_cell ("test-zero"), int_cell (0), pointer_cell (PDB_INT8ARRAY, first) });
  EXPECT_EQ (zero.status (), PDB_EXECUTION_ERROR);
  // Identifiers are compared with case, so the capital T names an entry that was never stored.
  Result absent ("vesk_procedural_db_get_data", { string_cell ("Test-data") });
  EXPECT_EQ (absent.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, TemporaryNamesCountUp)
{
  // Only the distance between the two numbers is checked, because the counter may have advanced
  // before this test runs.
  Result a ("vesk_temp_PDB_name", {});
  Result b ("vesk_temp_PDB_name", {});
  int first = -1, second = -1;
  ASSERT_EQ (std::sscanf (a.s (1), "temp_plugin_number_%d", &first), 1);
  ASSERT_EQ (std::sscanf (b.s (1), "temp_plugin_number_%d", &second), 1);
  EXPECT_EQ (second, first + 1);
}

TEST_F (DatabaseCmds, PluginsQueryMatchesTheLastMenuComponentWithoutCase)
{
  // Value initialization sets every field not assigned below to null or zero. The second entry
  // therefore has no menu path, and the query must leave it out even when the search matches
  // everything.
  PlugInProcDef defs[2] {};
  defs[0].prog = const_cast<char *> ("/plug-ins/blur");
  defs[0].menu_path = const_cast<char *> ("<Image>/Filters/Blur/Gauss");
  defs[0].db_info.name = "plug_in_gauss";
  defs[0].mtime = 1234;
  defs[1].prog = const_cast<char *> ("/plug-ins/menuless");
  defs[1].db_info.name = "plug_in_menuless";
  // The query reads this global list, so it is swapped for one with just the two entries and put
  // back at the end. The entries are local variables and must not stay in the list after the test
  // returns.
  GSList *saved = plug_in_proc_def_list;
  plug_in_proc_def_list = g_slist_append (g_slist_append (nullptr, &defs[0]), &defs[1]);

  // A null or empty search finds every entry with a menu path. Blur and Filters occur in the path
  // but not in its last component, Gauss, so they find nothing. The invalid pattern also yields 0
  // with a successful status, unlike the database query, which reports an error.
  struct { const char *search; int found; } cases[] = {
    { nullptr, 1 }, { "", 1 }, { "gAuSs", 1 }, { "Blur", 0 }, { "Filters", 0 }, { "[", 0 },
  };
  for (const auto &c : cases)
    {
      Result r ("vesk_plugins_query", { string_cell (c.search) });
      ASSERT_TRUE (r.ok ()) << (c.search ? c.search : "(null)");
      // The answer is six pairs of count and array. The counts sit at 1, 3, 5, 7, 9 and 11, each
      // just before its array, and all must agree.
      for (int k = 0; k < 6; k++)
        EXPECT_EQ (r.i (1 + 2 * k), c.found);
      if (c.found)
        {
          EXPECT_STREQ (r.p<char *> (2)[0], "<Image>/Filters/Blur/Gauss");
          EXPECT_STREQ (r.p<char *> (6)[0], "/plug-ins/blur");
          EXPECT_EQ (r.p<gint32> (10)[0], 1234);
          EXPECT_STREQ (r.p<char *> (12)[0], "plug_in_gauss");
        }
    }
  // Frees the list nodes only; the entries themselves are on the stack.
  g_slist_free (plug_in_proc_def_list);
  plug_in_proc_def_list = saved;
}

TEST_F (DatabaseCmds, ProgressNeedsAServedPlugIn)
{
  // The test calls these procedures directly, with no plug-in being served, so there is nothing to
  // attach the progress to and both calls must fail.
  Result init ("vesk_progress_init", { string_cell ("x"), int_cell (-1) });
  EXPECT_EQ (init.status (), PDB_EXECUTION_ERROR);
  Result update ("vesk_progress_update", { float_cell (0.5) });
  EXPECT_EQ (update.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, MessageHandlerAcceptsOnlyTheThreeSinks)
{
  // The handler is a process-wide setting, so it is saved here and restored for the tests that
  // follow.
  MessageHandlerType saved = current_message_handler;
  for (gint32 handler : { 0, 1, 2 })
    {
      Result set ("vesk_message_set_handler", { int_cell (handler) });
      EXPECT_TRUE (set.ok ());
      Result get ("vesk_message_get_handler", {});
      EXPECT_EQ (get.i (1), handler);
    }
  // The values just above and just below the accepted range of 0 to 2.
  for (gint32 handler : { 3, -1 })
    {
      Result set ("vesk_message_set_handler", { int_cell (handler) });
      EXPECT_EQ (set.status (), PDB_EXECUTION_ERROR) << handler;
    }
  current_message_handler = saved;
}

TEST_F (DatabaseCmds, MessageIsLoggedVerbatim)
{
  vesk_test::LogCapture log;
  {
    // The text contains a conversion sequence on purpose. It has to be logged as data: used as a
    // format, the %s would ask for an argument that nobody passed.
    Result r ("vesk_message", { string_cell ("100%s done") });
    EXPECT_TRUE (r.ok ());
  }
  EXPECT_TRUE (log.contains ("100%s done"));
  Result none ("vesk_message", { string_cell (nullptr) });
  EXPECT_EQ (none.status (), PDB_EXECUTION_ERROR);
}

TEST_F (DatabaseCmds, VersionIsTheBuildsOwn)
{
  Result r ("vesk_version", {});
  ASSERT_TRUE (r.ok ());
  // Compared with the build's own macro, so the test needs no change when the version does.
  EXPECT_STREQ (r.s (1), VESK_VERSION);
}

namespace {

// Collects the kill flag of each exit in order. It is a global because the hook is a plain
// function with no user data to carry a pointer.
std::vector<int> exits;
void record_exit (gboolean kill) { exits.push_back (kill); }

} // namespace

// The caller gets its answer before the editor exits: the exit follows from
// the main loop, with the caller's kill flag.
TEST_F (DatabaseCmds, QuitAnswersThenExitsFromTheMainLoop)
{
  // Replacing the hook keeps the test process alive; the real one is put back after the loop.
  auto *filled = quit_exit_hook;
  quit_exit_hook = record_exit;
  exits.clear ();
  for (int kill : { 1, 0 })
    {
      Result r ("vesk_quit", { int_cell (kill) });
      EXPECT_TRUE (r.ok ());
      // The call itself must not have exited yet. In the first round the list is still empty, and
      // in the second it holds just the entry from the first.
      EXPECT_EQ (exits.size (), kill ? 0u : 1u);
      // Runs whatever is pending without blocking until nothing is left, which is when the
      // deferred exit takes place.
      while (g_main_context_iteration (nullptr, FALSE))
        {
        }
    }
  quit_exit_hook = filled;
  EXPECT_EQ (exits, (std::vector<int>{ 1, 0 }));
}

namespace {

// Adds up the lengths of the record lists, not the number of names, so a name registered twice
// counts twice. The lambda captures nothing, since it has to convert to a C callback, and reaches
// the counter through the data pointer.
int count_records ()
{
  int n = 0;
  procedural_db_foreach ([] (const char *, GList *records, gpointer data) {
      *static_cast<int *> (data) += g_list_length (records);
    }, &n);
  return n;
}

} // namespace

// Each group registers its own number of records, once each.
TEST (CmdGroups, RegisterTheirCounts)
{
  // Each registration function with the number of records it must add, 83 in all. A procedure
  // added to or removed from a group needs its count changed here.
  struct { void (*func) (); int count; } groups[] = {
    { register_brush_ui_procedures, 3 }, { register_brushes_procedures, 11 },
    { register_fileops_procedures, 6 }, { register_gradients_procedures, 5 },
    { register_gradient_ui_procedures, 4 }, { register_interface_procedures, 3 },
    { register_misc_procedures, 2 }, { register_palette_procedures, 7 },
    { register_parasite_procedures, 13 }, { register_pattern_ui_procedures, 3 },
    { register_patterns_procedures, 4 }, { register_plug_in_procedures, 4 },
    { register_procedural_db_procedures, 8 }, { register_paths_procedures, 10 },
  };
  // Starts from an empty database, because the fixture of other tests may have filled it and the
  // final total has to match exactly.
  procedural_db_free ();
  procedural_db_init ();
  int total = 0;
  for (const auto &g : groups)
    {
      // Measuring the difference around each call pins a wrong count on the group that caused it.
      int before = count_records ();
      g.func ();
      EXPECT_EQ (count_records () - before, g.count);
      total += g.count;
    }
  EXPECT_EQ (count_records (), total);
}
