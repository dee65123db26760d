// The per-user installation: the check of the personal directory, the
// explanation dialog, and the script run with the two folders as its
// arguments (never through a shell), its output in the log and its exit
// status deciding the outcome.

#include "app/user_install.h"
#include "widget_test_support.h"

#include "app/app_procs.h"
#include "config/vesk_dirs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using widget_test::find_button;
using widget_test::translated;

namespace {

// Kept at file level because the continuation is a plain function with no data argument. SetUp
// sets it to 0, so a test can compare it with the exact number of calls it expects.
int continued = 0;
void count_continuation ()
{
  continued++;
}

// Answers a borrowed pointer, or null when no toplevel has that class name. With several windows
// of the class the first in the list wins, so a test that opens a second log has to destroy the
// first one before it searches again.
GtkWidget *window_of_class (const char *wmclass)
{
  // The list belongs to the caller but its windows carry no added reference, so only the list is
  // freed below. A window may have no class name, hence the null check before a std::string is
  // made from it.
  GList *all = gtk_window_list_toplevels ();
  GtkWidget *found = nullptr;
  for (GList *l = all; l && !found; l = l->next)
    if (GTK_WINDOW (l->data)->wmclass_name
        && std::string (GTK_WINDOW (l->data)->wmclass_name) == wmclass)
      found = GTK_WIDGET (l->data);
  g_list_free (all);
  return found;
}

// Reads the whole buffer of the first text view in the window. The window must contain one,
// because the result of the search goes straight to the buffer lookup.
std::string text_of (GtkWidget *window)
{
  GtkTextBuffer *buffer =
    gtk_text_view_get_buffer (GTK_TEXT_VIEW (widget_test::find_widget (window, GTK_TYPE_TEXT_VIEW)));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds (buffer, &start, &end);
  // FALSE leaves invisible text out. The returned string is newly allocated, so it is copied
  // before it is freed.
  char *text = gtk_text_buffer_get_text (buffer, &start, &end, FALSE);
  std::string out = text;
  g_free (text);
  return out;
}

// Each test works on the real personal directory path and on its own data folder. A test that
// needs the directory to be absent moves it aside, and TearDown moves it back, so the directory
// has to exist before each test starts.
class UserInstall : public ::testing::Test
{
protected:
  void SetUp () override
  {
    continued = 0;
    personal_ = vesk_directory ();
  }

  void TearDown () override
  {
    // A test that stopped early can leave windows behind. Destroying one takes it off the toplevel
    // list, so the inner loop ends once no window of that class is left.
    for (const char *wmclass : { "vesk_installation", "installation_log" })
      while (GtkWidget *window = window_of_class (wmclass))
        gtk_widget_destroy (window);
    widget_test::process_events ();
    // A test that never hid the directory still finds it here and skips the rename, which would
    // throw without the ".away" folder as its source.
    if (!fs::exists (personal_))
      fs::rename (personal_ + ".away", personal_);
    // The flag is global to the programme; left set, it would keep the dialog from the tests that
    // follow.
    run_without_interface = FALSE;
  }

  void hide_personal_directory () { fs::rename (personal_, personal_ + ".away"); }

  // Runs the script of the data folder with the personal folder and waits
  // for the outcome; the log's text.
  std::string run (const std::string &personal)
  {
    // The log window is looked up right after this call, so it has to be open by then even though
    // the script may still be running.
    user_install_run_in (data_.path ().c_str (), personal.c_str (), count_continuation);
    GtkWidget *log = window_of_class ("installation_log");
    // ASSERT_NE returns without a value and cannot be used in a function that answers a string, so
    // the check is an EXPECT followed by an explicit return.
    EXPECT_NE (log, nullptr);
    if (!log)
      return "";
    // Continue turns sensitive when the script has ended, which makes it the sign that the log is
    // complete. After about two seconds the wait gives up and the text logged so far is answered,
    // for the caller's comparison to judge.
    widget_test::wait_for ([&] {
      return gtk_widget_is_sensitive (find_button (log, translated ("Continue")));
    });
    return text_of (log);
  }

  // Puts the script under the name that the installation looks for in the data folder. The mode is
  // set with chmod after writing, because chmod is not narrowed by the umask and bits such as
  // group write arrive as given.
  std::string script (const std::string &text, mode_t mode = 0755)
  {
    std::string path = data_.write ("user_install.cmd", text);
    chmod (path.c_str (), mode);
    return path;
  }

  std::string personal_;
  vesk_test::TempDir data_;
};

// The count is read straight after the call with no events run between, so the continuation must
// be called before user_install_verify returns.
TEST_F (UserInstall, AnExistingPersonalDirectoryGoesOnAtOnce)
{
  user_install_verify (count_continuation);
  EXPECT_EQ (continued, 1);
  EXPECT_EQ (window_of_class ("vesk_installation"), nullptr);
}

TEST_F (UserInstall, WithoutAnInterfaceItPrintsThreeLinesAndGoesOn)
{
  hide_personal_directory ();
  run_without_interface = TRUE;
  // The capture has to be in place before the call, since the three lines are printed during it.
  vesk_test::PrintCapture printed;
  user_install_verify (count_continuation);
  EXPECT_EQ (continued, 1);
  EXPECT_EQ (printed.text (),
             "The VESK is not properly installed for the current user\n"
             "User installation was skipped because the '--nointerface' flag was encountered\n"
             "To perform user installation, run the VESK without the '--nointerface' flag\n");
  EXPECT_EQ (window_of_class ("vesk_installation"), nullptr);
}

// Follows the dialog through its life: the continuation is held back while it is open, a close
// request leaves it standing, and only the Ignore button ends it and lets the programme go on.
TEST_F (UserInstall, TheDialogExplainsAndIgnoreGoesOnWithoutInstalling)
{
  hide_personal_directory ();
  user_install_verify (count_continuation);
  GtkWidget *dialog = window_of_class ("vesk_installation");
  ASSERT_NE (dialog, nullptr);
  EXPECT_EQ (continued, 0);
  EXPECT_STREQ (GTK_WINDOW (dialog)->wmclass_class, "Vesk");
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (dialog))),
             translated ("VESK Installation"));
  const std::string text = text_of (dialog);
  EXPECT_NE (text.find (translated ("Personal VESK Installation\n\n")), std::string::npos);
  EXPECT_NE (text.find (personal_ + translated (" needs to be created.  This\n")),
             std::string::npos);
  EXPECT_NE (text.find ("spiralwright\n"), std::string::npos);
  // The helper also waits for the window to be mapped and laid out, so the text is measured at its
  // final size.
  EXPECT_EQ (widget_test::cut_content (dialog), "") << "no line runs past the edge";

  // The close request refers to the window's GdkWindow, which exists only once the widget is
  // realised.
  gtk_widget_realize (dialog);
  // TRUE means that a handler consumed the request, and this is what stops GTK from destroying the
  // window when the request comes from the window manager.
  EXPECT_TRUE (widget_test::send_delete (dialog));
  EXPECT_EQ (window_of_class ("vesk_installation"), dialog);

  // The click runs its handlers before it returns, so the results can be checked at once. The
  // dialog pointer must not be used afterwards, as the window is gone.
  gtk_button_clicked (GTK_BUTTON (find_button (dialog, translated ("Ignore"))));
  EXPECT_EQ (continued, 1);
  EXPECT_EQ (window_of_class ("vesk_installation"), nullptr);
  EXPECT_FALSE (fs::exists (personal_));
}

TEST_F (UserInstall, TheScriptGetsBothFoldersAsArgumentsAndItsOutputIsLogged)
{
  // The script puts each argument in angle brackets, so a split or altered argument would show. It
  // then writes one line to stderr, and ends with output that has no newline.
  script ("#!/bin/sh\nprintf '<%s>\\n' \"$1\" \"$2\"\necho 'to stderr' >&2\nprintf 'no end'\n");
  // Characters a shell would act on reach the script as they are.
  const std::string personal = data_.file ("my vesk $(touch pwned) ; `touch pwned2` 'q\"");
  const std::string log = run (personal);
  // The whole text is compared, which fixes the order too: heading, both arguments, the stderr
  // line, the unfinished line, the result. The result message begins with its own newline, so it
  // starts on a fresh line after "no end".
  EXPECT_EQ (log, translated ("User Installation Log\n\n") + "<" + data_.path () + ">\n<"
                    + personal + ">\nto stderr\nno end"
                    + translated ("\nInstallation successful!\n"));
  // A shell acting on the argument would create the file relative to its working directory, so
  // both the test's own directory and the data folder are looked at.
  EXPECT_FALSE (fs::exists ("pwned"));
  EXPECT_FALSE (fs::exists (data_.file ("pwned")));

  GtkWidget *window = window_of_class ("installation_log");
  EXPECT_EQ (widget_test::cut_content (window), "") << "long lines wrap";
  // The log refuses to be closed just as the dialog does; it is still there for the button search
  // on the next line.
  EXPECT_TRUE (widget_test::send_delete (window));
  gtk_button_clicked (GTK_BUTTON (find_button (window, translated ("Continue"))));
  EXPECT_EQ (continued, 1);
  EXPECT_EQ (window_of_class ("installation_log"), nullptr);
}

// Any output before the failure stays in the log. Looking for the failure text alone would not
// notice a log that reports both outcomes, so the success text is checked to be absent as well.
TEST_F (UserInstall, AFailingScriptIsReportedAsAFailure)
{
  script ("#!/bin/sh\necho trying\nexit 3\n");
  const std::string log = run (data_.file ("p"));
  EXPECT_NE (log.find ("trying\n"), std::string::npos);
  EXPECT_NE (log.find (translated ("\nInstallation failed.  Contact system administrator.\n")),
             std::string::npos);
  EXPECT_EQ (log.find (translated ("\nInstallation successful!\n")), std::string::npos);
}

TEST_F (UserInstall, AMissingOrUnsafeScriptIsNotRun)
{
  const std::string path = data_.file ("user_install.cmd");
  const std::string failed = translated ("\nInstallation failed.  Contact system administrator.\n");
  // Nothing has been written to the data folder yet. A log window opens all the same and names the
  // full path that was looked for.
  EXPECT_EQ (run (data_.file ("p")), translated ("User Installation Log\n\n") + path
                                        + translated (" does not exist.  Cannot install.\n")
                                        + failed);
  gtk_widget_destroy (window_of_class ("installation_log"));

  // Each mode breaks one condition: 0644 has no execute bit, 0757 lets others write, 0775 lets the
  // group write, and 0311 keeps the owner from reading. All four leave the owner's write bit set,
  // so the mode does not stop the next pass from writing the file again.
  for (mode_t mode : { 0644, 0757, 0775, 0311 })
    {
      script ("#!/bin/sh\ntouch \"$2\"\n", mode);
      EXPECT_EQ (run (data_.file ("p")),
                 translated ("User Installation Log\n\n") + path
                   + translated (" has invalid permissions.\nCannot install.") + failed)
        << std::oct << mode;
      // The script would create the file named by its second argument, so the missing file shows
      // that it never ran.
      EXPECT_FALSE (fs::exists (data_.file ("p"))) << std::oct << mode;
      // The next run finds its log by class name and would otherwise pick up this one, with its
      // old text.
      gtk_widget_destroy (window_of_class ("installation_log"));
    }
}

TEST_F (UserInstall, TheShippedScriptMakesAPrivatePersonalFolder)
{
  fs::copy_file (std::string (VESK_SOURCE_DIR) + "/data/user_install.cmd",
                 data_.file ("user_install.cmd"));
  // A copied file takes over the permissions of its source, which depend on the source tree, so a
  // mode that passes the permission check is set here.
  chmod (data_.file ("user_install.cmd").c_str (), 0755);
  const std::string personal = data_.file ("home dir/.vesk $(touch pwned)");
  // Only the parent is made; creating the last folder is left to the script.
  fs::create_directories (data_.file ("home dir"));
  const std::string log = run (personal);
  EXPECT_NE (log.find (translated ("\nInstallation successful!\n")), std::string::npos) << log;

  struct stat st;
  // An ASSERT, because st holds nothing usable when stat fails.
  ASSERT_EQ (stat (personal.c_str (), &st), 0);
  // The mask drops the file type bits, leaving the permissions: all for the owner, none for group
  // and others.
  EXPECT_EQ (st.st_mode & 0777, 0700u);
  for (const char *folder : { "brushes", "gradients", "palettes", "patterns", "plug-ins",
                              "modules", "scripts", "tmp" })
    EXPECT_TRUE (fs::is_directory (personal + "/" + folder)) << folder;
  EXPECT_TRUE (fs::exists (personal + "/veskrc"));
  EXPECT_FALSE (fs::exists (data_.file ("home dir/pwned")));
}

} // namespace
