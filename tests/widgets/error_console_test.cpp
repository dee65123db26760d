// The error console: the message sink while shown, its text, and writing
// the text to a file.

#include "widget_test_support.h"

#include "support/test_support.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "config/errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the process's one console through its own functions and checks the text buffer, the current
// message handler and the files written. Closing only hides the window, so its text view can still
// be read afterwards, and text left by one test would reach the next. The fixture therefore opens
// and clears the console before each test, which makes it the message sink, and closes it
// afterwards.
std::string console_text ()
{
  GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (error_console_text ()));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds (buffer, &start, &end);
  // TRUE includes invisible characters. The buffer returns a new copy, freed once the string holds
  // the text.
  char *text = gtk_text_buffer_get_text (buffer, &start, &end, TRUE);
  std::string result = text;
  g_free (text);
  return result;
}

GtkWidget *console_window ()
{
  return gtk_widget_get_toplevel (error_console_text ());
}

class ErrorConsoleTest : public ::testing::Test
{
protected:
  // The console exists only with an interface; tests of the model run
  // without one and may leave the flag set in this process.
  void SetUp () override
  {
    saved_interface_ = run_without_interface;
    run_without_interface = FALSE;
    // Null opens the console without adding a line.
    error_console_add (nullptr);
    error_console_clear ();
  }
  void TearDown () override
  {
    // Closing also hands messages back to MESSAGE_BOX. It comes before the flag is restored, so
    // the console closes under the same setting it was opened with.
    error_console_close ();
    run_without_interface = saved_interface_;
  }

private:
  gboolean saved_interface_ = FALSE;
};

TEST_F (ErrorConsoleTest, RoutedMessagesGoToTheConsoleUntilItIsClosed)
{
  // SetUp left the console open; it has to be hidden first to show that a routed message brings it
  // up.
  error_console_close ();
  ASSERT_EQ (current_message_handler, MESSAGE_BOX);
  EXPECT_FALSE (gtk_widget_get_visible (console_window ()));

  current_message_handler = ERROR_CONSOLE;
  message_route ("first");
  message_route ("second");
  EXPECT_TRUE (gtk_widget_get_visible (console_window ()));
  // Each message gets its own line end.
  EXPECT_EQ (console_text (), "first\nsecond\n");
  EXPECT_EQ (current_message_handler, ERROR_CONSOLE);

  error_console_close ();
  EXPECT_EQ (current_message_handler, MESSAGE_BOX);
  // The text survives hiding; opening again makes the console the sink.
  error_console_add (nullptr);
  EXPECT_EQ (current_message_handler, ERROR_CONSOLE);
  EXPECT_EQ (console_text (), "first\nsecond\n");
}

TEST_F (ErrorConsoleTest, WritingAppendsAndTheSelectionIsWrittenInTextOrder)
{
  vesk_test::TempDir dir;
  const std::string path = dir.path () + "/errors.log";
  error_console_add ("alpha beta");
  ASSERT_TRUE (error_console_write_file (path.c_str (), FALSE));
  // The second write must add to the file rather than replace it, so the line appears twice.
  ASSERT_TRUE (error_console_write_file (path.c_str (), FALSE));
  EXPECT_EQ (vesk_test::read_file (path), "alpha beta\nalpha beta\n");
  struct stat st;
  ASSERT_EQ (stat (path.c_str (), &st), 0);
  // The mask drops the file type bits; what remains lets only the owner read and write.
  EXPECT_EQ (st.st_mode & 0777, 0600u);

  // Selected from its end back to its start.
  GtkTextBuffer *buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (error_console_text ()));
  GtkTextIter from, to;
  // In "alpha beta" the b is at offset 6 and the end of the word at 10. The cursor goes to 10 and
  // the other end of the selection to 6. The line end lies behind offset 10, so the file gets
  // "beta" without one.
  gtk_text_buffer_get_iter_at_offset (buffer, &from, 10);
  gtk_text_buffer_get_iter_at_offset (buffer, &to, 6);
  gtk_text_buffer_select_range (buffer, &from, &to);
  const std::string selected = dir.path () + "/selection.log";
  ASSERT_TRUE (error_console_write_file (selected.c_str (), TRUE));
  EXPECT_EQ (vesk_test::read_file (selected), "beta");

  // The directory does not exist, so opening the file fails and the function reports it by its
  // result.
  EXPECT_FALSE (error_console_write_file ((dir.path () + "/missing/x.log").c_str (), FALSE));
}

TEST_F (ErrorConsoleTest, SelectionOnlyWithoutSelectionIsRefused)
{
  error_console_add ("nothing selected here");
  {
    vesk_test::LogCapture log;
    EXPECT_EQ (error_console_write_dialog (TRUE), nullptr);
    EXPECT_TRUE (log.contains ("Can't save, nothing selected!"));
  }
  // Without the selection-only flag the whole text is to be saved, so the dialog opens though
  // nothing is selected.
  GtkWidget *dialog = error_console_write_dialog (FALSE);
  ASSERT_NE (dialog, nullptr);
  gtk_button_clicked (GTK_BUTTON (GTK_FILE_SELECTION (dialog)->cancel_button));
}

TEST_F (ErrorConsoleTest, WheelNeverScrollsPastEitherEnd)
{
  for (int i = 0; i < 200; i++)
    error_console_add ("a line of the console that fills the text with many words");
  // The adjustment's range follows the text layout, which is worked out while events are
  // processed. The 200 lines make the text taller than the page; otherwise neither end could be
  // told from the other.
  widget_test::process_events ();
  GtkAdjustment *vadj = GTK_TEXT_VIEW (error_console_text ())->vadjustment;
  ASSERT_NE (vadj, nullptr);
  ASSERT_GT (vadj->upper - vadj->page_size, vadj->lower);

  GdkEventButton press = {};
  press.type = GDK_BUTTON_PRESS;
  // Button 4 is the wheel turned up and button 5 the wheel turned down, as X numbers them.
  press.button = 4;
  gtk_adjustment_set_value (vadj, vadj->lower);
  EXPECT_TRUE (error_console_button_press (error_console_text (), &press, nullptr));
  EXPECT_DOUBLE_EQ (vadj->value, vadj->lower);
  press.button = 5;
  error_console_button_press (error_console_text (), &press, nullptr);
  // One turn moves half a page increment: with an increment of 90 the value rises by 45.
  EXPECT_DOUBLE_EQ (vadj->value, vadj->lower + vadj->page_increment / 2);
  for (int i = 0; i < 1000; i++)
    error_console_button_press (error_console_text (), &press, nullptr);
  // The value is the top edge of the visible page, so it must stop one page short of upper: 2600
  // for an upper of 3000 and a page of 400.
  EXPECT_DOUBLE_EQ (vadj->value, vadj->upper - vadj->page_size);
}

} // namespace
