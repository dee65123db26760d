// Progress reports in the status area and in their own dialog.

#include "display_support.h"

#include "display/veskprogress.h"
#include "support/test_support.h"

#include <string>

using display_test::DisplayTest;
using display_test::pump;

namespace {

// Follows progress reports from start to end in the two places they can appear: the status area of
// a display, or a dialog of their own when that area is hidden or no display is given. Reports in
// the status area are counted in the display's progress_count, while those in a dialog are not.
// Cancelling is observed through a callback that increments an integer owned by the test.
class ProgressReports : public DisplayTest
{
protected:
  VDisplay *shown ()
  {
    return open (image (10, 10, RGB, RGBA_IMAGE,
                        [] (int, int) { return std::vector<guchar> { 0, 0, 0, 255 }; }));
  }

  static void count (GtkWidget *, gpointer data) { ++*static_cast<int *> (data); }

  static double fraction (GtkWidget *bar)
  {
    return gtk_progress_bar_get_fraction (GTK_PROGRESS_BAR (bar));
  }
};

}  // namespace

TEST_F (ProgressReports, StatusAreaReportsCountAndCancel)
{
  VDisplay *display = shown ();
  int cancels = 0;
  Progress *p = progress_start (display, "Working", FALSE, count, &cancels);
  ASSERT_NE (p, nullptr);
  EXPECT_EQ (display->progress_count, 1);
  EXPECT_TRUE (gtk_widget_get_sensitive (display->cancel_button));

  // Only 0.25 lies within 0 to 1. The two values outside are ignored rather than clamped, so the
  // bar stays where it was.
  for (float f : { 0.25f, 1.5f, -0.1f })
    progress_update (p, f);
  EXPECT_DOUBLE_EQ (fraction (display->progressbar), 0.25);
  progress_update (p, 1.0f);
  EXPECT_DOUBLE_EQ (fraction (display->progressbar), 1.0);
  // The arguments are minimum, maximum and current value: (15 - 10) / (20 - 10) = 0.5.
  progress_update_and_flush (10, 20, 15, p);
  EXPECT_DOUBLE_EQ (fraction (display->progressbar), 0.5);

  // The same callback again is not connected twice.
  progress_restart (p, "Again", count, &cancels);
  EXPECT_DOUBLE_EQ (fraction (display->progressbar), 0.0);
  // One click must count once; a second connection of the same callback would make it 2.
  gtk_button_clicked (GTK_BUTTON (display->cancel_button));
  EXPECT_EQ (cancels, 1);

  progress_end (p);
  EXPECT_EQ (display->progress_count, 0);
  EXPECT_FALSE (gtk_widget_get_sensitive (display->cancel_button));
}

TEST_F (ProgressReports, ASecondReportIsWarnedAboutAndTheCountNeverGoesBelowZero)
{
  VDisplay *display = shown ();
  Progress *first = progress_start (display, nullptr, FALSE, nullptr, nullptr);
  vesk_test::LogCapture log;
  Progress *second = progress_start (display, nullptr, FALSE, nullptr, nullptr);
  // The second report is still created and counted despite the warning, so it needs its own
  // progress_end.
  EXPECT_TRUE (log.contains ("1 progress bars already active for display"));
  EXPECT_EQ (display->progress_count, 2);
  progress_end (second);
  // Forces the count out of step with the report still open, so ending it would give -1 without a
  // lower limit.
  display->progress_count = 0;
  progress_end (first);
  EXPECT_EQ (display->progress_count, 0);
}

TEST_F (ProgressReports, WithoutAStatusAreaOnlyImportantReportsGetADialog)
{
  VDisplay *display = shown ();
  // Hiding the status area leaves the third argument to decide: FALSE gives null, TRUE a dialog
  // with default texts for a null message.
  gtk_widget_hide (display->status_area);
  EXPECT_EQ (progress_start (display, "x", FALSE, nullptr, nullptr), nullptr);

  int cancels = 0;
  Progress *p = progress_start (display, nullptr, TRUE, count, &cancels);
  ASSERT_NE (p, nullptr);
  ASSERT_NE (p->dialog, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (p->dialog)), "Progress");
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (p->label)), "Please wait...");
  EXPECT_EQ (display->progress_count, 0);

  progress_step (p);
  // Each step adds 0.01, and a step from a full bar starts again at 0.
  EXPECT_NEAR (fraction (p->progressbar), 0.01, 1e-9);
  progress_update (p, 1.0f);
  progress_step (p);
  EXPECT_DOUBLE_EQ (fraction (p->progressbar), 0.0);

  // Closing the dialog cancels; ending afterwards is safe.
  gtk_widget_destroy (p->dialog);
  EXPECT_EQ (cancels, 1);
  progress_end (p);
  pump ();
}

TEST_F (ProgressReports, MissingRecordsAreReported)
{
  vesk_test::LogCapture log;
  progress_update (nullptr, 0.5f);
  progress_end (nullptr);
  EXPECT_TRUE (log.contains ("progress != NULL"));
  EXPECT_TRUE (log.contains ("p != NULL"));
}

TEST_F (ProgressReports, PlugInTextsAreShownAsValidText)
{
  // The byte \xff is never valid in UTF-8, and the %s must come through literally, which shows the
  // message is not used as a format.
  Progress *p = progress_start (nullptr, "50%s \xff done", TRUE, nullptr, nullptr);
  ASSERT_NE (p, nullptr);
  const char *text = gtk_label_get_text (GTK_LABEL (p->label));
  EXPECT_TRUE (g_utf8_validate (text, -1, nullptr));
  EXPECT_EQ (std::string (text).substr (0, 4), "50%s");
  // Without a callback there is nothing to cancel, so the button is disabled.
  EXPECT_FALSE (gtk_widget_get_sensitive (p->cancel_button));
  progress_end (p);
}
