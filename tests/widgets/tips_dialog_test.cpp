// The tip of the day: the window, the tip shown first, stepping with
// wrap-around, and the resource file written only when "Show tip next
// time" changed.

#include "app/tips_dialog.h"
#include "widget_test_support.h"

#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <string>

using widget_test::find_button;
using widget_test::find_widget;
using widget_test::translated;

namespace {

// Finds the dialog by its window class name, since tips_dialog_create is not asked for a pointer.
// Hidden toplevels are listed too, so the window is still found after closing. The name can be
// null and is tested before a string is made from it.
GtkWidget *tips_window ()
{
  GList *all = gtk_window_list_toplevels ();
  GtkWidget *found = nullptr;
  for (GList *l = all; l && !found; l = l->next)
    if (GTK_WINDOW (l->data)->wmclass_name
        && std::string (GTK_WINDOW (l->data)->wmclass_name) == "tip_of_the_day")
      found = GTK_WIDGET (l->data);
  g_list_free (all);
  return found;
}

// Needs an existing dialog, and relies on the search returning the tip's label.
std::string shown_tip ()
{
  return gtk_label_get_text (GTK_LABEL (find_widget (tips_window (), GTK_TYPE_LABEL)));
}

// Each test starts with no dialog, three tips on disk and a known resource file. The two settings
// the dialog changes are globals, so they are saved and put back.
class TipsDialog : public ::testing::Test
{
protected:
  void SetUp () override
  {
    // Drops a dialog left by an earlier test, so the next create starts afresh.
    tips_dialog_free ();
    saved_show_ = show_tips;
    saved_last_ = last_tip;
    tips_folder_ = std::string (vesk_data_directory ()) + "/tips";
    std::filesystem::create_directories (tips_folder_);
    // A blank line separates two tips. The last one has none after it and so keeps its newline.
    write_tips ("Tip zero\n\nTip one\n\nTip two\n");
    rc_file_ = std::string (vesk_directory ()) + "/veskrc";
    g_file_set_contents (rc_file_.c_str (), personal_rc, -1, nullptr);
  }

  void TearDown () override
  {
    tips_dialog_free ();
    std::filesystem::remove_all (tips_folder_);
    std::filesystem::remove (rc_file_);
    std::filesystem::remove (rc_file_ + ".old");
    show_tips = saved_show_;
    last_tip = saved_last_;
  }

  // Tests that need other tips call this before they create the dialog.
  void write_tips (const std::string &text)
  {
    g_file_set_contents ((tips_folder_ + "/vesk_tips.txt").c_str (), text.data (),
                         gssize (text.size ()), nullptr);
  }

  void click (const char *label)
  {
    gtk_button_clicked (GTK_BUTTON (find_button (tips_window (), translated (label))));
    widget_test::process_events ();
  }

  // The resource file was rewritten since the test began.
  bool rc_written () const
  {
    // Either sign is enough. The ".old" copy also reveals a rewrite that produced the same text.
    return std::filesystem::exists (rc_file_ + ".old")
           || vesk_test::read_file (rc_file_) != personal_rc;
  }

  static constexpr const char *personal_rc = "(show-tips yes)\n";
  std::string tips_folder_, rc_file_;
  int saved_show_ = TRUE, saved_last_ = -1;
};

TEST_F (TipsDialog, ShowsTheRememberedTipInAVeskClassWindow)
{
  // The index counts from 0, so 1 is the second tip.
  last_tip = 1;
  tips_dialog_create ();
  GtkWidget *window = tips_window ();
  ASSERT_NE (window, nullptr);
  EXPECT_STREQ (GTK_WINDOW (window)->wmclass_class, "Vesk");
  EXPECT_EQ (std::string (gtk_window_get_title (GTK_WINDOW (window))),
             translated ("VESK Tip of the day"));
  EXPECT_TRUE (gtk_widget_get_visible (window));
  EXPECT_EQ (shown_tip (), "Tip one");
  EXPECT_EQ (tips_get_count (), 3);

  // Opening it again shows the same window.
  tips_dialog_create ();
  EXPECT_EQ (tips_window (), window);
}

TEST_F (TipsDialog, AnIndexOutOfRangeStartsAtTheFirstTip)
{
  // Well past the end, the first index past three tips, and one before the start.
  for (int stored : { 7, 3, -1 })
    {
      tips_dialog_free ();
      last_tip = stored;
      tips_dialog_create ();
      // The corrected index is stored back in the global, not just used for display.
      EXPECT_EQ (last_tip, 0) << stored;
      EXPECT_EQ (shown_tip (), "Tip zero") << stored;
    }
}

TEST_F (TipsDialog, SteppingWrapsAtBothEnds)
{
  // With three tips, Next goes from 2 to 0 and Previous from 0 back to 2, then to 1.
  last_tip = 2;
  tips_dialog_create ();
  click ("Next Tip");
  EXPECT_EQ (last_tip, 0);
  EXPECT_EQ (shown_tip (), "Tip zero");
  click ("Previous Tip");
  EXPECT_EQ (last_tip, 2);
  EXPECT_EQ (shown_tip (), "Tip two\n");
  click ("Previous Tip");
  EXPECT_EQ (shown_tip (), "Tip one");
}

TEST_F (TipsDialog, ClosingWritesTheResourceFileOnlyAfterAChange)
{
  show_tips = TRUE;
  tips_dialog_create ();
  // The pointer is used again after closing, which works because closing hides the window and
  // keeps its widgets.
  GtkWidget *check = find_button (tips_window (), translated ("Show tip next time"));
  ASSERT_NE (check, nullptr);
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (check)));

  click ("Close");
  EXPECT_FALSE (gtk_widget_get_visible (tips_window ()));
  // Nothing was toggled, so closing leaves the file alone.
  EXPECT_FALSE (rc_written ());

  // The window manager's close only hides the window.
  tips_dialog_create ();
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (check), FALSE);
  // The setting follows the toggle at once; the file waits until the window closes.
  EXPECT_FALSE (show_tips);
  // TRUE means that the handler dealt with the event, which stops GTK from destroying the window.
  EXPECT_TRUE (widget_test::send_delete (tips_window ()));
  EXPECT_FALSE (gtk_widget_get_visible (tips_window ()));
  ASSERT_TRUE (rc_written ());
  EXPECT_NE (vesk_test::read_file (rc_file_).find ("(show-tips no)"), std::string::npos);

  // Restores the starting file, so that a further write would show. The "no" already saved is now
  // the unchanged state, and closing again must not write.
  g_file_set_contents (rc_file_.c_str (), personal_rc, -1, nullptr);
  std::filesystem::remove (rc_file_ + ".old");
  tips_dialog_create ();
  click ("Close");
  EXPECT_FALSE (rc_written ());
}

TEST_F (TipsDialog, AFileWithoutTipsSaysSoAndCannotStep)
{
  // A comment line does not count as a tip.
  write_tips ("# nothing here\n");
  tips_dialog_create ();
  EXPECT_EQ (tips_get_count (), 0);
  EXPECT_EQ (shown_tip (), "There are no tips in the VESK tips file.");
  EXPECT_FALSE (gtk_widget_is_sensitive (find_button (tips_window (), translated ("Next Tip"))));
}

} // namespace
