// The procedure database: registration order, argument checks, value
// arrays, pass-through, unknown names, queries and type names.

#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the procedure database through records whose invokers note each call, so a test can tell
// which record ran, in what order and with which arguments. Most tests register records, execute
// one by name, compare the status and value cells, and destroy the array. The count given back
// leaves out the status cell, so destroying takes that count plus one. The fixture makes a fresh
// database and resets the shared call log and next_status for each test; later parts cover typed
// variable arguments, type names and queries.
std::vector<std::string> calls;
// Read by newer_invoker alone; older_invoker always succeeds, so a test can make the newer record
// fail or pass through and watch what the older one does.
gint next_status = PDB_SUCCESS;

ProcArg two_args[] = {
  { PDB_INT32, "count", "how many" },
  { PDB_STRING, "text", "what" },
};
ProcArg string_value[] = { { PDB_STRING, "result", "a text" } };

Argument *newer_invoker (Argument *args);
Argument *older_invoker (Argument *args);

// Each record starts with the same two arguments and one string value; tests change single fields
// afterwards. The rows are shared by pointer, so a test that needs others must point the record at
// its own array rather than edit these.
ProcRecord make_record (const char *name, ArgMarshal invoker)
{
  ProcRecord record = {};
  record.name = name;
  record.blurb = "A test procedure";
  record.help = "Helps nobody";
  record.author = "Tester";
  record.copyright = "Tester";
  record.date = "2024";
  record.proc_type = INTERNAL;
  record.num_args = 2;
  record.args = two_args;
  record.num_values = 1;
  record.values = string_value;
  record.exec_method.internal.marshal_func = invoker;
  return record;
}

// Same name, different addresses: the lookups below compare pointers to tell which of the two is
// on top.
ProcRecord newer = make_record ("test_proc", newer_invoker);
ProcRecord older = make_record ("test_proc", older_invoker);

// Logs the call as "who count text", for example "newer 7 seven", and answers with the record's
// own value layout.
Argument *answer (ProcRecord *record, const char *who, Argument *args, gint status)
{
  calls.push_back (std::string (who) + " " + std::to_string (args[0].value.pdb_int) + " "
                   + static_cast<const char *> (args[1].value.pdb_pointer));
  Argument *values = procedural_db_return_args (record, status == PDB_SUCCESS);
  // procedural_db_return_args knows only success or failure, so the exact status, such as
  // PDB_PASS_THROUGH or 99, is written over its choice.
  values[0].value.pdb_int = status;
  // Filled even when failing: the database must free it then.
  values[1].value.pdb_pointer = g_strdup (who);
  return values;
}

Argument *newer_invoker (Argument *args)
{
  return answer (&newer, "newer", args, next_status);
}

Argument *older_invoker (Argument *args)
{
  return answer (&older, "older", args, PDB_SUCCESS);
}

// The cells match two_args. The string cell points at a literal, so these cells must never go to
// procedural_db_destroy_args, which frees strings.
struct Database : testing::Test
{
  Argument args[2];

  void SetUp () override
  {
    procedural_db_init ();
    calls.clear ();
    next_status = PDB_SUCCESS;
    args[0].arg_type = PDB_INT32;
    args[0].value.pdb_int = 7;
    args[1].arg_type = PDB_STRING;
    args[1].value.pdb_pointer = const_cast<char *> ("seven");
  }
  void TearDown () override { procedural_db_free (); }
};

} // namespace

TEST_F (Database, NewestRegistrationRunsAndUnregisteringRevealsTheOlder)
{
  procedural_db_register (&older);
  procedural_db_register (&newer);
  // The address of the registered record comes back, so the database keeps the pointer and not a
  // copy.
  EXPECT_EQ (procedural_db_lookup ("test_proc"), &newer);

  gint nvals = -1;
  Argument *values = procedural_db_execute ("test_proc", args, 2, &nvals);
  ASSERT_EQ (nvals, 1);
  EXPECT_EQ (values[0].arg_type, PDB_STATUS);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_EQ (values[1].arg_type, PDB_STRING);
  EXPECT_STREQ (static_cast<char *> (values[1].value.pdb_pointer), "newer");
  procedural_db_destroy_args (values, nvals + 1);

  // Takes away the newest record of that name only; the second call below removes the older one,
  // and the lookup then gives null.
  procedural_db_unregister ("test_proc");
  EXPECT_EQ (procedural_db_lookup ("test_proc"), &older);
  values = procedural_db_execute ("test_proc", args, 2);
  EXPECT_STREQ (static_cast<char *> (values[1].value.pdb_pointer), "older");
  procedural_db_destroy_args (values, 2);

  procedural_db_unregister ("test_proc");
  EXPECT_EQ (procedural_db_lookup ("test_proc"), nullptr);
  // Two entries for two executions: while the newer record is registered, a successful run does
  // not reach the older one.
  EXPECT_EQ (calls, (std::vector<std::string>{ "newer 7 seven", "older 7 seven" }));
}

// The newer invoker runs first and answers PDB_PASS_THROUGH, so the database goes on to the older
// record. The caller sees only the older answer, while the log shows that both got 7 and "seven".
TEST_F (Database, PassThroughRunsTheOlderRecordWithTheSameCells)
{
  procedural_db_register (&older);
  procedural_db_register (&newer);
  next_status = PDB_PASS_THROUGH;

  Argument *values = procedural_db_execute ("test_proc", args, 2);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_STREQ (static_cast<char *> (values[1].value.pdb_pointer), "older");
  procedural_db_destroy_args (values, 2);
  EXPECT_EQ (calls, (std::vector<std::string>{ "newer 7 seven", "older 7 seven" }));

  // With no older record the pass-through status itself comes back, with
  // its value cells cleared.
  procedural_db_unregister ("test_proc");
  // Two records share the name, so it takes two calls to empty it before the newer one is
  // registered alone.
  procedural_db_unregister ("test_proc");
  procedural_db_register (&newer);
  gint nvals = -1;
  values = procedural_db_execute ("test_proc", args, 2, &nvals);
  ASSERT_EQ (nvals, 1);
  EXPECT_EQ (values[0].value.pdb_int, PDB_PASS_THROUGH);
  EXPECT_EQ (values[1].arg_type, PDB_INT32);
  // The invoker had put a copied string here; the null shows that the database released it and did
  // not pass it on.
  EXPECT_EQ (values[1].value.pdb_pointer, nullptr);
  procedural_db_destroy_args (values, 2);
}

// A failing call keeps its status but loses its values: the declared string cell comes back as an
// INT32 of 0. The 99 shows that a status outside the named ones is treated as a failure and handed
// back unchanged.
TEST_F (Database, FailureAnswersZeroedValueCells)
{
  procedural_db_register (&newer);
  for (gint status : { gint (PDB_EXECUTION_ERROR), gint (PDB_CALLING_ERROR), 99 })
    {
      next_status = status;
      Argument *values = procedural_db_execute ("test_proc", args, 2);
      EXPECT_EQ (values[0].arg_type, PDB_STATUS);
      EXPECT_EQ (values[0].value.pdb_int, status);
      EXPECT_EQ (values[1].arg_type, PDB_INT32);
      EXPECT_EQ (values[1].value.pdb_int, 0);
      procedural_db_destroy_args (values, 2);
    }
}

// Each bad call must be refused before the invoker runs. The answer still has the declared one
// value, so nvals is 1 and not 0, with its cell turned into a zeroed INT32.
TEST_F (Database, ArgumentCellsAreCheckedAgainstTheDeclaredRows)
{
  procedural_db_register (&newer);

  Argument wrong_second[2] = { args[0], args[1] };
  wrong_second[1].arg_type = PDB_INT32;
  Argument swapped[2] = { args[1], args[0] };
  // The count is what the database may read: "too few" passes the correct cells but admits to only
  // one, and "none" has no cells at all.
  struct { const char *what; Argument *cells; gint count; } cases[] = {
    { "wrong type", wrong_second, 2 },
    { "swapped", swapped, 2 },
    { "too few", args, 1 },
    { "none", nullptr, 0 },
  };
  for (const auto &c : cases)
    {
      // A new capture for each case, so that the message of an earlier case cannot satisfy the
      // check.
      vesk_test::LogCapture log;
      gint nvals = -1;
      Argument *values = procedural_db_execute ("test_proc", c.cells, c.count, &nvals);
      ASSERT_EQ (nvals, 1) << c.what;
      EXPECT_EQ (values[0].value.pdb_int, PDB_CALLING_ERROR) << c.what;
      EXPECT_EQ (values[1].arg_type, PDB_INT32) << c.what;
      EXPECT_TRUE (log.contains ("PDB calling error test_proc")) << c.what;
      procedural_db_destroy_args (values, nvals + 1);
    }
  // The log is still empty after four refused calls, which shows that the check comes before the
  // invoker.
  EXPECT_TRUE (calls.empty ());

  // More cells than declared are fine: only the declared ones are read.
  Argument extra[3] = { args[0], args[1], args[0] };
  Argument *values = procedural_db_execute ("test_proc", extra, 3);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args (values, 2);
}

// With no record there are no declared values to lay out, so the answer is the status cell alone
// and nvals is 0. A refused call to a known procedure, by contrast, still answers its value cells.
TEST_F (Database, UnknownProcedureIsACallingErrorOfOneCell)
{
  gint nvals = -1;
  Argument *values = procedural_db_execute ("no_such_proc", args, 2, &nvals);
  EXPECT_EQ (nvals, 0);
  EXPECT_EQ (values[0].arg_type, PDB_STATUS);
  EXPECT_EQ (values[0].value.pdb_int, PDB_CALLING_ERROR);
  procedural_db_destroy_args (values, nvals + 1);

  nvals = -1;
  // The variable-argument entry point has to report an unknown name in the same way.
  values = procedural_db_run_proc ("no_such_proc", &nvals, PDB_INT32, 1, PDB_END);
  EXPECT_EQ (nvals, 0);
  EXPECT_EQ (values[0].value.pdb_int, PDB_CALLING_ERROR);
  procedural_db_destroy_args (values, nvals + 1);
}

namespace {

ProcArg every_kind[] = {
  { PDB_INT32, "i", "" },   { PDB_FLOAT, "f", "" },  { PDB_STRING, "s", "" },
  { PDB_COLOR, "c", "" },   { PDB_REGION, "r", "" }, { PDB_INT8, "b", "" },
  { PDB_DRAWABLE, "d", "" },
};
std::string run_proc_seen;

// Declared ahead because the invoker needs the record kinds, while the function that builds it
// needs the invoker.
ProcRecord every_kind_record ();
ProcRecord kinds = every_kind_record ();

// Writes the cells into one line of text for the test to compare. Cell 4, the region, is left out,
// as the caller passes no value for it; the cells after it show whether the reading stayed in
// step.
Argument *every_kind_invoker (Argument *a)
{
  const guint8 *rgb = static_cast<const guint8 *> (a[3].value.pdb_pointer);
  run_proc_seen = std::to_string (a[0].value.pdb_int) + " " + std::to_string (a[1].value.pdb_float)
                  + " " + static_cast<const char *> (a[2].value.pdb_pointer) + " "
                  + std::to_string (rgb[0]) + "," + std::to_string (rgb[2]) + " "
                  + std::to_string (a[5].value.pdb_int) + " " + std::to_string (a[6].value.pdb_int);
  return procedural_db_return_args (&kinds, TRUE);
}

ProcRecord every_kind_record ()
{
  ProcRecord record = make_record ("test_kinds", every_kind_invoker);
  record.num_args = G_N_ELEMENTS (every_kind);
  record.args = every_kind;
  // No values are declared, so an answer is the status cell alone and nvals is 0.
  record.num_values = 0;
  record.values = nullptr;
  return record;
}

} // namespace

// Each argument is a type followed by its value, up to PDB_END. PDB_REGION stands alone, with
// PDB_INT8 right after it: had the database read a value there, 200 and 12 would land in the wrong
// cells. The FLOAT prints as 1.500000 because std::to_string writes six decimals.
TEST_F (Database, RunProcTakesTypedPairs)
{
  procedural_db_register (&kinds);
  guint8 rgb[3] = { 10, 20, 30 };
  gint nvals = -1;
  Argument *values = procedural_db_run_proc ("test_kinds", &nvals, PDB_INT32, -3, PDB_FLOAT, 1.5,
                                             PDB_STRING, "txt", PDB_COLOR, rgb, PDB_REGION,
                                             PDB_INT8, 200, PDB_DRAWABLE, 12, PDB_END);
  EXPECT_EQ (nvals, 0);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  EXPECT_EQ (run_proc_seen, "-3 1.500000 txt 10,30 200 12");
  procedural_db_destroy_args (values, nvals + 1);

  vesk_test::LogCapture log;
  // Emptied so that the check below can tell a refused call from the text of the first one.
  run_proc_seen.clear ();
  values = procedural_db_run_proc ("test_kinds", &nvals, PDB_INT32, 1, PDB_STRING, "x", PDB_END);
  // The second pair is a string where the row declares a float; the message counts arguments from
  // 1, so it names argument 2.
  EXPECT_TRUE (log.contains ("Incorrect arguments passed to procedural_db_run_proc:\n"
                             "Argument 2 to 'test_kinds' should be a PDB_FLOAT, "
                             "but got passed a PDB_STRING"));
  EXPECT_EQ (values[0].value.pdb_int, PDB_CALLING_ERROR);
  EXPECT_EQ (nvals, 0);
  EXPECT_TRUE (run_proc_seen.empty ());
  procedural_db_destroy_args (values, nvals + 1);
}

// The manager is not started in this test, so a procedure of type PLUGIN cannot run. Through the
// database this gives an execution error with the value cell still laid out.
TEST_F (Database, PlugInProceduresFailWhileNoPlugInCanRun)
{
  ProcRecord record = make_record ("test_plug_in", nullptr);
  record.proc_type = PLUGIN;
  char program[] = "/nowhere/plug-in";
  record.exec_method.plug_in.filename = program;
  procedural_db_register (&record);

  gint nvals = -1;
  Argument *values = procedural_db_execute ("test_plug_in", args, 2, &nvals);
  ASSERT_EQ (nvals, 1);
  EXPECT_EQ (values[0].value.pdb_int, PDB_EXECUTION_ERROR);
  EXPECT_EQ (values[1].arg_type, PDB_INT32);
  procedural_db_destroy_args (values, nvals + 1);

  // Called directly, plug_in_run answers null, where the database call above gave a full array.
  EXPECT_EQ (plug_in_run (&record, args, 2, FALSE, TRUE, -1), nullptr);
}

// Unlike the answer to a failed execute, procedural_db_return_args itself keeps the declared types
// in both cases; only the status differs. The failing round leaves the cells as they were made, so
// destroying must cope with a string array that was never filled.
TEST_F (Database, ReturnArgsCarryTheDeclaredTypes)
{
  ProcArg rows[] = { { PDB_INT32, "n", "" }, { PDB_STRINGARRAY, "names", "" },
                     { PDB_FLOAT, "x", "" } };
  ProcRecord record = make_record ("test_values", nullptr);
  record.num_values = 3;
  record.values = rows;

  for (gboolean success : { gboolean (TRUE), gboolean (FALSE) })
    {
      Argument *values = procedural_db_return_args (&record, success);
      EXPECT_EQ (values[0].arg_type, PDB_STATUS);
      EXPECT_EQ (values[0].value.pdb_int, success ? PDB_SUCCESS : PDB_EXECUTION_ERROR);
      for (int i = 0; i < 3; i++)
        EXPECT_EQ (values[i + 1].arg_type, rows[i].arg_type);
      if (success)
        {
          // A string array is freed by the count before it.
          values[1].value.pdb_int = 2;
          char **names = g_new (char *, 2);
          names[0] = g_strdup ("a");
          names[1] = g_strdup ("b");
          values[2].value.pdb_pointer = names;
        }
      procedural_db_destroy_args (values, 4);
    }
  // Destroying a null array must do nothing, whatever count comes with it.
  procedural_db_destroy_args (nullptr, 3);
}

// Numbers outside the list give a text with the number in it, not a null. PDB_END is such a
// number: it closes an argument list and is no type. The names of procedure types differ here, as
// an unknown one gives null.
TEST (ProceduralDbTypeName, NamesTheTypesAndNumbersTheRest)
{
  struct { gint type; const char *name; } cases[] = {
    { PDB_INT32, "PDB_INT32" },     { PDB_FLOATARRAY, "PDB_FLOATARRAY" },
    { PDB_COLOR, "PDB_COLOR" },     { PDB_PARASITE, "PDB_PARASITE" },
    { PDB_STATUS, "PDB_STATUS" },   { PDB_END, "(PDB type 22 unknown)" },
    { -1, "(PDB type -1 unknown)" }, { 1000, "(PDB type 1000 unknown)" },
  };
  for (const auto &c : cases)
    EXPECT_EQ (procedural_db_type_name (c.type), c.name);
  EXPECT_STREQ (procedural_db_proc_type_name (PLUGIN), "VESK Plug-In");
  EXPECT_EQ (procedural_db_proc_type_name (4), nullptr);
}

namespace {

// Matches on name, blurb and procedure type, with ".*" for the four fields between. The names and
// their array are the caller's to free, and the result is sorted so that the tests do not depend
// on the database's own order.
std::vector<std::string> query (const char *name, const char *blurb, const char *proc_type,
                                bool *ok)
{
  // Starts at -1, so the loop below runs only if the query stores a count.
  gint n = -1;
  char **names = nullptr;
  *ok = procedural_db_query (name, blurb, ".*", ".*", ".*", ".*", proc_type, &n, &names);
  std::vector<std::string> found;
  for (gint i = 0; i < n; i++)
    {
      found.push_back (names[i]);
      g_free (names[i]);
    }
  g_free (names);
  std::sort (found.begin (), found.end ());
  return found;
}

} // namespace

// Patterns match anywhere in a field unless anchored, and case counts: "image" finds two names,
// "IMAGE" none. Braces are plain characters, so "{the}" finds the one blurb that holds them.
TEST_F (Database, QueryMatchesTheNewestRecordOfEachName)
{
  ProcRecord a = make_record ("vesk_image_flip", nullptr);
  ProcRecord b = make_record ("vesk_image_rotate", nullptr);
  b.blurb = "Turns {the} image";
  ProcRecord c = make_record ("plug_in_blur", nullptr);
  c.proc_type = PLUGIN;
  // A record without a help text must still match ".*", or plug_in_blur would drop out of the
  // results.
  c.help = nullptr;
  // Older and of the Internal type. The query for "Internal" does not list plug_in_blur, which
  // shows that only the newest record of a name is searched, and the name appears once in the full
  // list.
  ProcRecord c_old = make_record ("plug_in_blur", nullptr);
  procedural_db_register (&c_old);
  for (ProcRecord *r : { &a, &b, &c })
    procedural_db_register (r);

  struct { const char *name, *blurb, *type; std::vector<std::string> expected; } cases[] = {
    { ".*", ".*", ".*", { "plug_in_blur", "vesk_image_flip", "vesk_image_rotate" } },
    { "image", ".*", ".*", { "vesk_image_flip", "vesk_image_rotate" } },
    { "^vesk_image_f", ".*", ".*", { "vesk_image_flip" } },
    { ".*", "{the}", ".*", { "vesk_image_rotate" } },
    { ".*", ".*", "Internal", { "vesk_image_flip", "vesk_image_rotate" } },
    { ".*", ".*", "VESK Plug-In", { "plug_in_blur" } },
    { ".*", ".*", "VESK Plug-in", {} },
    { "IMAGE", ".*", ".*", {} },
  };
  for (const auto &q : cases)
    {
      // Set to the opposite of the expected answer, here and below, so the check passes only if
      // the query really wrote it.
      bool ok = false;
      EXPECT_EQ (query (q.name, q.blurb, q.type, &ok), q.expected) << q.name << " " << q.type;
      EXPECT_TRUE (ok);
    }

  bool ok = true;
  // The group is opened and never closed, so the pattern does not compile; the query then reports
  // failure with no names, unlike a valid pattern without matches, which succeeds.
  EXPECT_TRUE (query ("vesk_\\(", ".*", ".*", &ok).empty ());
  EXPECT_FALSE (ok);
}
