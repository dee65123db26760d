// Start-up and exit: their order, seen through the personal files they read
// and write, and the exit that runs once.

#include "app_child.h"

#include "app/app_procs.h"
#include "config/errors.h"
#include "app/splash.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>

namespace {

using app_test::check_eq;
using app_test::FolderWatch;
using app_test::only;
using app_test::run_in_child;
using Events = std::vector<std::string>;

// A personal directory holding the files start-up reads, each with content
// of its own so that a rewrite shows.
struct Personal
{
  // The four files exist before a test builds its FolderWatch, so the writes made here are not
  // among the events it collects.
  Personal ()
  {
    dir.write ("unitrc", "# units of the test\n");
    // A missing vertical resolution: start-up must replace both.
    dir.write ("veskrc", "(monitor-yresolution 0.0)\n");
    dir.write ("parasiterc", "# parasites of the test\n");
    dir.write ("sessionrc", "# session of the test\n");
  }
  // Returns the file as it stands now. Tests that watch the folder collect the events first and
  // read afterwards, so that their own reading is not mistaken for the program's.
  std::string read (const char *name) const { return vesk_test::read_file (dir.file (name)); }
  vesk_test::TempDir dir;
};

// The order matters: the interface test compares the filtered events with this list as it is, and
// the headless test with its first three entries.
const Events personal_reads = { "open unitrc", "open veskrc", "open parasiterc",
                                "open sessionrc" };
// A write of veskrc is not in this list, so filtering by it drops such an event and these
// comparisons neither demand nor forbid one.
const Events personal_writes = { "write unitrc", "write parasiterc", "write sessionrc" };

// The settings every scenario starts from: no data folders, so only the
// built-in brush and pattern exist.
void quiet_start (gboolean without_interface)
{
  // Both are globals of the program, so this must run before app_init. The tests call it inside
  // the child, and the parent's own values stay as they were.
  run_without_interface = without_interface;
  skip_data_files = TRUE;
}

TEST (AppStartUp, HeadlessReadsUnitsThenResourcesThenParasitesAndWritesThemBack)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  FolderWatch watch (personal.dir.path ());
  auto result = run_in_child (personal.dir.path (), [] {
    quiet_start (TRUE);
    app_init ();
    // Mismatches are gathered as text and handed back as the return value, because a gtest
    // expectation that fails in the child would not mark the test in the parent as failed.
    std::string failures;
    // No X server is asked without an interface: the built-in default.
    check_eq (failures, "x resolution", monitor_xres, 72.0);
    check_eq (failures, "y resolution", monitor_yres, 72.0);
    check_eq (failures, "resolution source", monitor_res_from_xserver, 0);
    // Without an interface there is no main loop to leave: the call returns here, and the state it
    // left behind can be checked.
    app_exit (FALSE);
    check_eq (failures, "exiting", app_is_exiting (), gboolean (TRUE));
    check_eq (failures, "handler", current_message_handler, CONSOLE);
    return failures;
  });
  // A child that crashed has no meaningful result, so the test stops here and shows what it wrote
  // on standard error.
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_EQ (result.failures, "");

  const Events events = watch.events ();
  // The sessionrc file does exist in the folder, so its absence from the events means that
  // start-up passed it over, not that there was nothing to open.
  EXPECT_EQ (only (events, personal_reads),
             (Events { "open unitrc", "open veskrc", "open parasiterc" }));
  EXPECT_EQ (only (events, personal_writes), (Events { "write unitrc", "write parasiterc" }));
  EXPECT_EQ (personal.read ("sessionrc"), "# session of the test\n")
    << "the session belongs to the interface";
  // The file held just one comment line, so a rewrite from the units in memory cannot reproduce
  // it.
  EXPECT_NE (personal.read ("unitrc"), "# units of the test\n");
}

TEST (AppStartUp, WithAnInterfaceTheSessionComesLastAndTheMainLoopEnds)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  FolderWatch watch (personal.dir.path ());
  auto result = run_in_child (personal.dir.path (), [] {
    std::string failures;
    // Unlike gtk_init, this returns FALSE when no display can be opened instead of ending the
    // process, so the child can report the reason as text.
    if (!gtk_init_check (nullptr, nullptr))
      return std::string ("no display\n");
    quiet_start (FALSE);
    // The start-up window's first line, as it changes.
    static std::vector<std::string> stages;
    // The window has to exist before app_init, since the handler below is connected to its first
    // label and must be in place when the first stage is shown.
    splash_create ();
    // The signal comes with each change of the label's text. The callback is a plain C function
    // pointer and can capture nothing, which is why the list it fills is static.
    g_signal_connect (splash_label (0), "notify::label",
                      G_CALLBACK (+[] (GObject *label, GParamSpec *, gpointer) {
                        stages.push_back (gtk_label_get_text (GTK_LABEL (label)));
                      }), nullptr);
    app_init ();
    // Later stages are left out of the comparison. The minimum keeps a shorter list short: with
    // one stage seen, a plain resize to 2 would add an empty string.
    stages.resize (std::min<size_t> (stages.size (), 2));
    check_eq (failures, "first stages", stages,
              (std::vector<std::string>{ "Procedural Database", "Internal Procedures" }));
    check_eq (failures, "handler after start-up", current_message_handler, MESSAGE_BOX);
    check_eq (failures, "resolution source", monitor_res_from_xserver, 1);
    // Pixels per inch are worked out from the screen's size in millimetres, with 25.4 mm to the
    // inch: 1920 pixels over 508 mm, which is 20 inches, give 96.
    GdkScreen *screen = gdk_screen_get_default ();
    check_eq (failures, "x resolution", monitor_xres,
              25.4 * gdk_screen_get_width (screen) / gdk_screen_get_width_mm (screen));
    check_eq (failures, "y resolution", monitor_yres,
              25.4 * gdk_screen_get_height (screen) / gdk_screen_get_height_mm (screen));

    // Nothing is dirty, so the quit needs no answer and ends the loop; a
    // second shutdown from inside it returns at once.
    g_idle_add ([] (gpointer) -> gboolean {
      // Running from an idle callback means that gtk_main has already been entered, so the exit
      // has a loop to end.
      app_exit (FALSE);
      app_exit_finish ();
      return FALSE;
    }, nullptr);
    static bool timed_out = false;
    // A guard against hanging: if the exit does not end the loop within 20 seconds, this does, and
    // the flag turns the hang into an ordinary failure.
    guint timeout = g_timeout_add_seconds (20, [] (gpointer) -> gboolean {
      timed_out = true;
      gtk_main_quit ();
      return FALSE;
    }, nullptr);
    gtk_main ();
    g_source_remove (timeout);
    check_eq (failures, "main loop left by the exit", timed_out, false);
    return failures;
  });
  ASSERT_EQ (result.status, 0) << result.err;
  // A missing display makes the test fail; it is not skipped. The separate check gives that cause
  // before the list of mismatches is looked at.
  ASSERT_NE (result.failures, "no display\n");
  EXPECT_EQ (result.failures, "");

  const Events events = watch.events ();
  EXPECT_EQ (only (events, personal_reads), personal_reads);
  EXPECT_EQ (only (events, personal_writes), personal_writes);
  // Beyond the write event, this shows that the new sessionrc has session content and is not just
  // an emptied file.
  EXPECT_NE (personal.read ("sessionrc").find ("(last-tip-shown"), std::string::npos);
}

TEST (AppExit, WithoutStartUpWritesNoPersonalFile)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  FolderWatch watch (personal.dir.path ());
  // A program that never started the editor, ending on its fatal path.
  auto result = run_in_child (personal.dir.path (), [] {
    // Neither quiet_start nor app_init has run, so there are no loaded units or parasites that a
    // shutdown could write back.
    app_exit (TRUE);
    app_exit_finish ();
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_EQ (result.failures, "");
  // With position 0, rfind matches at the start of the string alone, so this is a prefix test.
  // Events for opening a file are allowed; those that begin with "write " are not.
  for (const std::string &event : watch.events ())
    EXPECT_EQ (event.rfind ("write ", 0), std::string::npos) << event;
  EXPECT_EQ (personal.read ("unitrc"), "# units of the test\n");
  EXPECT_EQ (personal.read ("parasiterc"), "# parasites of the test\n");
  EXPECT_EQ (personal.read ("sessionrc"), "# session of the test\n");
}

TEST (AppExit, RunsOnce)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  // The child takes the folder by reference because it deletes files there itself, between the
  // first shutdown and the later ones.
  auto result = run_in_child (personal.dir.path (), [&personal] {
    quiet_start (TRUE);
    app_init ();
    // This is the shutdown that counts. The two files it writes back are then deleted, so a second
    // shutdown would betray itself by creating them again.
    app_exit_finish ();
    std::filesystem::remove (personal.dir.file ("unitrc"));
    std::filesystem::remove (personal.dir.file ("parasiterc"));
    // Both values of the argument are tried, and then the finishing step directly, since each is a
    // separate way into the shutdown.
    app_exit (TRUE);
    app_exit (FALSE);
    app_exit_finish ();
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_FALSE (std::filesystem::exists (personal.dir.file ("unitrc")));
  EXPECT_FALSE (std::filesystem::exists (personal.dir.file ("parasiterc")));
}

TEST (AppStartSession, RunsTheBatchCommandsAfterTheFilesWhateverTheirCount)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  auto result = run_in_child (personal.dir.path (), [] {
    quiet_start (TRUE);
    force_console_messages = TRUE;
    // Routes g_message text through the program's own handler, which the flag above sends to
    // standard error, where the parent looks for it. Both must be set before the session starts.
    g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
    static const char *commands[] = { "(display \"x\")", nullptr };
    batch_commands = commands;
    // No evaluator is registered: batch mode says so once.
    char *names[] = { nullptr, const_cast<char *> ("missing.kel") };
    // The count covers both entries, the null one and a file that was not created here. The batch
    // message on standard error shows that neither keeps the batch commands from being reached.
    app_start_session (2, names);
    app_exit (TRUE);
    return std::string ();
  });
  ASSERT_EQ (result.status, 0) << result.err;
  EXPECT_NE (result.err.find ("vesk: pellix not available: batch mode disabled\n"),
             std::string::npos)
    << result.err;
}

TEST (FatalError, PrintsOnStandardOutputShutsDownInOrderAndFails)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  FolderWatch watch (personal.dir.path ());
  // The return type is spelled out because the body has no return statement to deduce it from: the
  // last call ends the process, and the exit status comes from there.
  auto result = run_in_child (personal.dir.path (), [] () -> std::string {
    quiet_start (TRUE);
    app_init ();
    vesk_fatal_error ("grad_get_color_at(): Unknown gradient type %d", 9);
  });
  // The failing status comes together with a full shutdown: the personal files are still written,
  // in their usual order, as the last check shows.
  EXPECT_EQ (result.status, 1);
  EXPECT_NE (result.out.find ("vesk: fatal error: grad_get_color_at(): Unknown gradient type 9\n"),
             std::string::npos)
    << result.out;
  // The text must appear on one stream alone, so standard error is searched for it as well.
  EXPECT_EQ (result.err.find ("fatal error"), std::string::npos);
  EXPECT_EQ (only (watch.events (), personal_writes),
             (Events { "write unitrc", "write parasiterc" }));
}

TEST (Terminate, PrintsUntranslatedAndExitsWithoutShutdown)
{
  if (vesk_test::rerun_alone ())
    return;
  Personal personal;
  FolderWatch watch (personal.dir.path ());
  auto result = run_in_child (personal.dir.path (), [] () -> std::string {
    quiet_start (TRUE);
    app_init ();
    vesk_terminate ("transform_path(): veskrc token referenced but not defined: %s", "x");
  });
  EXPECT_EQ (result.status, 1);
  EXPECT_NE (result.out.find (
               "vesk terminated: transform_path(): veskrc token referenced but not defined: x\n"),
             std::string::npos)
    << result.out;
  // This is the difference from vesk_fatal_error: start-up ran here too, yet neither unitrc nor
  // parasiterc is written back.
  EXPECT_EQ (only (watch.events (), personal_writes), Events ());
  EXPECT_FALSE (app_is_exiting ()) << "the parent never exits";
}

} // namespace
