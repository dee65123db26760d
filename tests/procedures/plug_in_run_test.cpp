// The plug-in manager against real plug-in programs: the query and
// "pluginrc", runs with arguments of every type, tiles both ways, calls
// back into the procedure database, temporary procedures, and plug-ins
// that break the protocol.

#include "plug_in_support.h"

#include "app/menus.h"
#include "config/veskrc.h"
#include "model/veskdrawable.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

using namespace plug_in_test;

namespace {

// The testers, by the prefix of their procedures.
std::vector<std::string> testers ()
{
  std::vector<std::string> t = { "cpp" };
  if (have_python ())
    t.push_back ("py");
  return t;
}

std::string proc (const std::string &tester, const char *suffix)
{
  return "plug_in_" + tester + "_" + suffix;
}

using PlugInRun = Manager;

} // namespace

TEST_F (PlugInRun, QueryRegistersProceduresHandlersAndMenus)
{
  std::string folder = copy_plug_ins ();
  init (folder);

  for (const std::string &t : testers ())
    {
      SCOPED_TRACE (t);
      ProcRecord *echo = procedural_db_lookup (proc (t, "echo").c_str ());
      ASSERT_NE (echo, nullptr);
      EXPECT_EQ (echo->proc_type, PLUGIN);
      EXPECT_EQ (echo->num_args, 26);
      EXPECT_EQ (echo->num_values, 26);
      EXPECT_STREQ (echo->exec_method.plug_in.filename,
                    (folder + "/" + (t == "py" ? "py_tester" : "cpp_tester")).c_str ());
      EXPECT_NE (output.find ("query plug-in: \"" + folder + "/"), std::string::npos);

      // The invert filter has a menu entry; the load handler has none.
      std::string invert_path = "<Image>/Filters/Test/" + t + " invert";
      const MenuItem *item = menus_find_item (invert_path.c_str ());
      ASSERT_NE (item, nullptr);
      EXPECT_EQ (item->callback_data, procedural_db_lookup (proc (t, "invert").c_str ()));
      EXPECT_EQ (menus_find_item (("<Load>/" + t + " test").c_str ()), nullptr);

      // The handler was registered during the query and again at start-up.
      std::string load = proc (t, "load");
      int calls = 0;
      for (const HandlerCall &c : handler_calls)
        if (c.name == load)
          {
            calls++;
            EXPECT_EQ (c.extensions, "tst,tist");
            EXPECT_EQ (c.prefixes, "");
            EXPECT_EQ (c.magics, "0,string,TST");
          }
      EXPECT_EQ (calls, 2);

      // The extension was started and serves its temporary procedures.
      ProcRecord *serve = procedural_db_lookup (proc (t, "serve_double").c_str ());
      ASSERT_NE (serve, nullptr);
      EXPECT_EQ (serve->proc_type, TEMPORARY);
    }
  EXPECT_NE (output.find ("writing \"" + pluginrc () + "\""), std::string::npos);
}

TEST_F (PlugInRun, PluginrcIsReadBackUntilAProgramChanges)
{
  std::string folder = copy_plug_ins ();
  init (folder);
  std::string written = vesk_test::read_file (pluginrc ());
  ASSERT_NE (written.find ("(plug-in-def \"" + folder + "/cpp_tester\""), std::string::npos);

  // Unchanged programs are not started again, and the file stays.
  restart ();
  init (folder);
  EXPECT_EQ (output.find ("query plug-in"), std::string::npos) << output;
  EXPECT_EQ (output.find ("writing"), std::string::npos);
  EXPECT_EQ (vesk_test::read_file (pluginrc ()), written);
  ProcRecord *echo = procedural_db_lookup ("plug_in_cpp_echo");
  ASSERT_NE (echo, nullptr);
  EXPECT_EQ (echo->num_args, 26);
  EXPECT_NE (procedural_db_lookup ("plug_in_cpp_serve_double"), nullptr);
  int calls = 0;
  for (const HandlerCall &c : handler_calls)
    calls += c.name == "plug_in_cpp_load";
  EXPECT_EQ (calls, 3) << "the handler texts come back from the file";

  // A program with a new time is queried, and the file rewritten.
  std::string program = folder + "/cpp_tester";
  struct stat st;
  ASSERT_EQ (stat (program.c_str (), &st), 0);
  utimbuf times = { st.st_atime, st.st_mtime + 10 };
  ASSERT_EQ (utime (program.c_str (), &times), 0);
  restart ();
  init (folder);
  EXPECT_NE (output.find ("query plug-in: \"" + program + "\""), std::string::npos);
  EXPECT_EQ (output.find ("query plug-in: \"" + folder + "/py_tester\""), std::string::npos);
  EXPECT_NE (vesk_test::read_file (pluginrc ()).find (" " + std::to_string (st.st_mtime + 10)),
             std::string::npos);

  // A program that went is reported, and the file rewritten without it.
  std::filesystem::remove (program);
  restart ();
  init (folder);
  EXPECT_NE (output.find ("\"" + program + "\" executable not found"), std::string::npos);
  EXPECT_EQ (vesk_test::read_file (pluginrc ()).find ("cpp_tester"), std::string::npos);
  EXPECT_EQ (procedural_db_lookup ("plug_in_cpp_echo"), nullptr);
}

TEST_F (PlugInRun, MenuEntriesOfPlugInStatementsWin)
{
  std::string folder = copy_plug_ins ();
  vesk_test::TempDir rc;
  std::string statements = rc.write ("veskrc", "(plug-in \"cpp_invert\" \"<Image>/Mine/Inverted\" \"<control>i\")\n"
                                               "(plug-in \"plug_in_nobody\" \"<Image>/Mine/Nobody\")\n");
  ASSERT_TRUE (parse_veskrc_file (statements.c_str ()));
  init (folder);
  const MenuItem *item = menus_find_item ("<Image>/Mine/Inverted");
  ASSERT_NE (item, nullptr);
  EXPECT_STREQ (item->accelerator, "<control>i");
  EXPECT_EQ (menus_find_item ("<Image>/Filters/Test/cpp invert"), nullptr);
  // An entry without a program makes no menu item and no procedure.
  EXPECT_EQ (menus_find_item ("<Image>/Mine/Nobody"), nullptr);
  EXPECT_EQ (procedural_db_lookup ("plug_in_nobody"), nullptr);
}

TEST_F (PlugInRun, RunsAnswerEveryArgumentType)
{
  init (copy_plug_ins ());
  for (const std::string &t : testers ())
    for (const char *name : { "echo", "serve_echo" })
      {
        SCOPED_TRACE (t + " " + name);
        std::vector<Argument> args = every_type_args ();
        std::vector<Argument> sent = args;
        gint n;
        Argument *values = run (proc (t, name).c_str (), sent, &n);
        expect_every_type_values (values, n, args);
        procedural_db_destroy_args (values, n);
        free_every_type_args (args);
      }
}

// A filter on a real image's layer: the layer's tiles out, inverted tiles
// into its shadow, the shadow merged into the layer by the editor, a
// shadow tile read back and one tile written into the layer itself.
TEST_F (PlugInRun, FiltersReadAndWriteADrawableAndItsShadowTileByTile)
{
  init (copy_plug_ins ());
  struct Size
  {
    int width, height, bpp;
  };
  // Two by two tiles with the last row and column cut short; one tile;
  // one row of partial tiles.
  const Size sizes[] = { { 100, 70, 4 }, { 64, 64, 3 }, { 70, 10, 1 } };
  unsigned seed = 1;
  for (const std::string &t : testers ())
    for (const Size &size : sizes)
      {
        int id = drawables.add (size.width, size.height, size.bpp, seed++);
        SCOPED_TRACE (t + " drawable of " + std::to_string (size.bpp) + " bytes");
        const std::vector<guint8> source = drawables.pixels (id, false);
        gint n;
        Argument *values = run (proc (t, "invert").c_str (),
                                { int32_arg (0), int32_arg (0, PDB_IMAGE),
                                  int32_arg (id, PDB_DRAWABLE) },
                                &n);
        EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
        procedural_db_destroy_args (values, n);

        const std::vector<guint8> after = drawables.pixels (id, false);
        const std::vector<guint8> shadow = drawables.pixels (id, true);
        ASSERT_EQ (after.size (), source.size ());
        ASSERT_EQ (shadow.size (), source.size ());
        // The pixels come tile after tile: the first tile's come first.
        const size_t first_tile = size_t (std::min (size.width, 64))
                                  * size_t (std::min (size.height, 64)) * size_t (size.bpp);
        size_t wrong_shadow = 0, wrong_after = 0;
        for (size_t i = 0; i < source.size (); i++)
          {
            wrong_shadow += shadow[i] != guint8 (255 - source[i]);
            wrong_after += after[i] != (i < first_tile ? source[i] : guint8 (255 - source[i]));
          }
        EXPECT_EQ (wrong_shadow, 0u);
        EXPECT_EQ (wrong_after, 0u);
      }
}

TEST_F (PlugInRun, AskingForATileOfNoDrawableEndsThePlugIn)
{
  init (copy_plug_ins ());
  // An ID no drawable has had yet.
  const int nobody = vesk_drawable_next_ID () + 1000;
  drawables.add_size_only (nobody, 10, 10, 1);
  vesk_test::LogCapture log;
  gint n;
  Argument *values = run ("plug_in_cpp_invert",
                          { int32_arg (0), int32_arg (0, PDB_IMAGE),
                            int32_arg (nobody, PDB_DRAWABLE) },
                          &n);
  EXPECT_EQ (values[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args (values, n);
  EXPECT_TRUE (log.contains ("plug-in requested invalid drawable (killing)"));
}

TEST_F (PlugInRun, PlugInsCallBackIntoTheDatabase)
{
  init (copy_plug_ins ());
  for (const std::string &t : testers ())
    {
      SCOPED_TRACE (t);
      gint n;
      Argument *values = run (proc (t, "callback").c_str (), { int32_arg (30), int32_arg (12) }, &n);
      ASSERT_EQ (n, 6);
      EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
      EXPECT_EQ (values[1].value.pdb_int, 42);
      // An unknown procedure answers one INT32 0.
      EXPECT_EQ (values[2].value.pdb_int, 1);
      EXPECT_EQ (values[3].value.pdb_int, PDB_INT32);
      // Arguments of the wrong types answer a calling error of full size.
      EXPECT_EQ (values[4].value.pdb_int, PDB_CALLING_ERROR);
      EXPECT_EQ (values[5].value.pdb_int, 2);
      procedural_db_destroy_args (values, n);
    }
}

TEST_F (PlugInRun, TemporaryProceduresLiveAsLongAsTheirPlugIn)
{
  init (copy_plug_ins ());
  // Those told of a closed plug-in (the selection dialogs' popups) find its
  // temporary procedures gone.
  static int closes;
  static int closes_with_temp_left;
  closes = closes_with_temp_left = 0;
  plug_in_add_close_notify (+[] {
    closes++;
    for (const std::string &t : testers ())
      if (procedural_db_lookup (proc (t, "temp_double").c_str ()))
        closes_with_temp_left++;
  });
  for (const std::string &t : testers ())
    {
      SCOPED_TRACE (t);
      closes = 0;
      // Installed during the run, run back on the plug-in while it waits
      // for the editor, gone with it.
      gint n;
      Argument *values = run (proc (t, "temp").c_str (), { int32_arg (21) }, &n);
      ASSERT_EQ (n, 2);
      EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
      EXPECT_EQ (values[1].value.pdb_int, 42);
      procedural_db_destroy_args (values, n);
      EXPECT_EQ (procedural_db_lookup (proc (t, "temp_double").c_str ()), nullptr);
      EXPECT_EQ (menus_find_item (("<Toolbox>/Xtns/" + t + " temp double").c_str ()), nullptr);
      EXPECT_GE (closes, 1);
      EXPECT_EQ (closes_with_temp_left, 0);

      // The extension's procedures answer until it is ended.
      for (int x : { 5, -7 })
        {
          values = run (proc (t, "serve_double").c_str (), { int32_arg (0), int32_arg (x) }, &n);
          EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
          EXPECT_EQ (values[1].value.pdb_int, 2 * x);
          procedural_db_destroy_args (values, n);
        }
    }
  plug_in_kill ();
  for (const std::string &t : testers ())
    EXPECT_EQ (procedural_db_lookup (proc (t, "serve_double").c_str ()), nullptr);
  EXPECT_TRUE (no_children ());
}

TEST_F (PlugInRun, HostilePlugInsEndAndTheEditorGoesOn)
{
  plug_in_stall_timeout = 2000;
  plug_in_exit_timeout = 300;
  init (copy_plug_ins ({ "hostile_crash", "hostile_garbage", "hostile_huge",
                         "hostile_wrong_types", "hostile_lingers", "hostile_bad_tile" }));
  const int drawable = drawables.add (64, 64, 3, 4);

  struct Case
  {
    const char *name;
    gint status;
    const char *log;
  } cases[] = {
    { "hostile_crash", PDB_EXECUTION_ERROR, "unexpected EOF" },
    { "hostile_garbage", PDB_EXECUTION_ERROR, "could not find handler for message" },
    { "hostile_huge", PDB_EXECUTION_ERROR, "bad string length" },
    { "hostile_wrong_types", PDB_EXECUTION_ERROR, "returned values of the wrong types" },
    { "hostile_lingers", PDB_SUCCESS, "did not exit in time" },
    { "hostile_bad_tile", PDB_EXECUTION_ERROR, "plug-in requested invalid tile (killing)" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      vesk_test::LogCapture log;
      auto start = std::chrono::steady_clock::now ();
      EXPECT_EQ (run_status (c.name, drawable), c.status);
      auto took = std::chrono::steady_clock::now () - start;
      EXPECT_TRUE (log.contains (c.log));
      // None waited for a bound it did not have to.
      EXPECT_LT (took, std::chrono::milliseconds (c.status == PDB_SUCCESS ? 5000 : 1500));
      EXPECT_TRUE (only_running_plug_ins ());

      // The editor still runs other plug-ins.
      gint n;
      Argument *values = run ("plug_in_cpp_callback", { int32_arg (1), int32_arg (2) }, &n);
      EXPECT_EQ (values[1].value.pdb_int, 3);
      procedural_db_destroy_args (values, n);
    }
}

TEST_F (PlugInRun, AQueryThatIsNeverAnsweredIsCut)
{
  plug_in_query_timeout = 300;
  std::string folder = copy_plug_ins ();
  vesk_test::LogCapture log;
  auto start = std::chrono::steady_clock::now ();
  init (copy_programs ("silent", { "hostile_silent" }, "silent") + ";" + folder);
  EXPECT_LT (std::chrono::steady_clock::now () - start, std::chrono::seconds (10));
  EXPECT_TRUE (log.contains ("did not answer in time"));
  EXPECT_EQ (procedural_db_lookup ("hostile_silent"), nullptr);
  EXPECT_NE (procedural_db_lookup ("plug_in_cpp_echo"), nullptr);
  // A program without procedures is not remembered, so it is asked again.
  EXPECT_EQ (vesk_test::read_file (pluginrc ()).find ("hostile_silent"), std::string::npos);
}

TEST_F (PlugInRun, AProgramThatCannotBeRunIsReported)
{
  std::string folder = copy_plug_ins ();
  std::string broken = dir.write ("plug-ins/broken", "#!/nonexistent/interpreter\n");
  chmod (broken.c_str (), 0755);
  vesk_test::LogCapture log;
  init (folder);
  EXPECT_TRUE (log.contains ("unable to run plug-in: " + broken));
  EXPECT_NE (procedural_db_lookup ("plug_in_cpp_echo"), nullptr);
}

TEST_F (PlugInRun, PlugInsThatRunThemselvesOrEachOtherNestOnlySoDeep)
{
  init (copy_plug_ins ({ "hostile_recursive", "hostile_ping", "hostile_pong" }));
  struct Case
  {
    const char *name;
    const char *refused;   // the run beyond the bound
  } cases[] = {
    { "hostile_recursive", "hostile_recursive" },
    // Sixteen runs alternate between the two programs, so the sixteenth is
    // pong's, and its call of ping is the one refused.
    { "hostile_ping", "hostile_ping" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      vesk_test::LogCapture log;
      gint n;
      Argument *values = run (c.name, { int32_arg (1) }, &n);
      ASSERT_EQ (n, 2);
      EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
      // Every run up to the bound ran, one inside the other.
      EXPECT_EQ (values[1].value.pdb_int, PLUG_IN_MAX_NESTING);
      procedural_db_destroy_args (values, n);
      ASSERT_EQ (log.messages ().size (), 1u);
      EXPECT_TRUE (log.contains (std::string ("plug-in procedure \"") + c.refused
                                 + "\" was not run"));
      EXPECT_TRUE (only_running_plug_ins ());
    }
}

TEST_F (PlugInRun, ProgramsThatOthersMayChangeAreNotRun)
{
  const std::string folder = copy_plug_ins ();
  const std::string tester = folder + "/cpp_tester";
  struct Case
  {
    mode_t folder, program;
    std::string named;   // what the message names as open to others
  } cases[] = {
    { 0775, 0755, folder },
    { 0755, 0775, tester },
    { 0755, 0757, tester },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.named);
      chmod (folder.c_str (), c.folder);
      chmod (tester.c_str (), c.program);
      vesk_test::LogCapture log;
      init (folder);
      EXPECT_EQ (procedural_db_lookup ("plug_in_cpp_echo"), nullptr);
      EXPECT_TRUE (log.contains ("plug-in \"" + tester + "\" is not run: \"" + c.named
                                 + "\" may be changed by others than its owner"));
      restart ();
    }

  // A program that becomes open to others after the start is not run either.
  chmod (folder.c_str (), 0755);
  chmod (tester.c_str (), 0755);
  init (folder);
  ASSERT_NE (procedural_db_lookup ("plug_in_cpp_callback"), nullptr);
  chmod (tester.c_str (), 0777);
  vesk_test::LogCapture log;
  gint n;
  Argument *values = run ("plug_in_cpp_callback", { int32_arg (1), int32_arg (2) }, &n);
  EXPECT_EQ (values[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args (values, n);
  EXPECT_TRUE (log.contains ("plug-in \"" + tester + "\" is not run"));
  chmod (tester.c_str (), 0755);
}

TEST_F (PlugInRun, APlugInTakingABuiltInProceduresNameIsReportedOnce)
{
  const std::string folder = copy_plug_ins ({ "hostile_impostor" });
  const std::string message
    = "plug-in \"" + folder + "/hostile_impostor\" takes the place of the built-in procedure "
      "\"test_sum\"";
  for (int start = 0; start < 2; start++)
    {
      SCOPED_TRACE (start);
      vesk_test::LogCapture log;
      init (folder);
      // What runs is the plug-in's, as before.
      ProcRecord *rec = procedural_db_lookup ("test_sum");
      ASSERT_NE (rec, nullptr);
      EXPECT_EQ (rec->proc_type, PLUGIN);
      EXPECT_EQ (std::count (log.messages ().begin (), log.messages ().end (), message),
                 start == 0 ? 1 : 0);
      restart ();
    }
}
