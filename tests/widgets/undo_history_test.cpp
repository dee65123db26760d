// The undo history dialog: its list against the image's undo and redo
// stacks, selections that undo and redo, and the clean mark.

#include "dialogs/undo_history.h"
#include "widget_test_support.h"

#include "config/settings.h"
#include "model/image_enums.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vesk_test::LogCapture;
using widget_test::translated;

namespace {

// Runs an undo history dialog against a real 8 by 8 image and compares its list with the image's
// undo and redo stacks. Tests record steps with step, open the dialog with open, then drive it
// through select, its buttons or direct undo calls on the image. What the dialog did is read back
// from its UndoHistoryState and, through column, from the list widget itself. expect_consistent
// ties both to the stacks. The undo depth is a global shared by all the tests, so the fixture
// saves and restores it around each one.
class UndoHistoryTest : public testing::Test
{
protected:
  void SetUp () override
  {
    saved_levels_ = levels_of_undo;
    // Ten levels leave room for the at most four steps a test holds here, so none expires unless
    // the test lowers the limit itself.
    levels_of_undo = 10;
    image_ = vesk_image_new (8, 8, RGB);
    ASSERT_NE (image_, nullptr);
  }
  void TearDown () override
  {
    // Null when the test has already released the image, or when SetUp failed to create it;
    // TearDown runs in both cases.
    if (image_)
      g_object_unref (image_);
    levels_of_undo = saved_levels_;
  }

  // One step of the given group type, as a tool would record it.
  void step (int group)
  {
    // Start mark, record and end mark make one step but three stack entries. A failed assertion
    // here returns from this helper, not from the calling test.
    ASSERT_TRUE (undo_push_group_start (image_, group));
    ASSERT_TRUE (undo_push_qmask (image_, image_->quick_mask_on));
    ASSERT_TRUE (undo_push_group_end (image_));
  }

  UndoHistoryState *open ()
  {
    // Showing the dialog again for the same image gives back the same state object, so a test may
    // call this to reopen a closed dialog.
    undo_history_show (image_);
    widget_test::process_events ();
    return static_cast<UndoHistoryState *> (
      g_object_get_data (G_OBJECT (image_->undo_history_dialog), "undo-history-state"));
  }

  static std::vector<std::string> column (UndoHistoryState *st, int col)
  {
    std::vector<std::string> out;
    GtkCList *clist = GTK_CLIST (st->step_list);
    for (int i = 0; i < clist->rows; i++)
      {
        char *text = nullptr;
        gtk_clist_get_text (clist, i, col, &text);
        // A cell without text reads as an empty string, since a std::string can't be built from a
        // null pointer.
        out.emplace_back (text ? text : "");
      }
    return out;
  }

  // The invariant the dialog keeps: one selected row, the present row, and
  // the rows around it name the undo and redo stacks.
  static void expect_consistent (UndoHistoryState *st)
  {
    GtkCList *clist = GTK_CLIST (st->step_list);
    // Fatal, because the lines below dereference the selection.
    ASSERT_NE (clist->selection, nullptr);
    EXPECT_EQ (g_list_length (clist->selection), 1u);
    // The list stores the selected row's index in the pointer itself, hence the conversion to an
    // integer.
    EXPECT_EQ (GPOINTER_TO_INT (clist->selection->data), st->current_row);
    std::vector<std::string> names = column (st, 1);
    const char *undo_name = undo_get_undo_name (st->image);
    const char *redo_name = undo_get_redo_name (st->image);
    // Row 0 is the base image and no step, so there the undo name must be missing. With rows base,
    // paint core, transform core, paste, cut and current row 3, undo must name paste and redo, one
    // row further, cut.
    EXPECT_EQ (st->current_row > 0 ? names[st->current_row] : "", undo_name ? undo_name : "");
    EXPECT_EQ (st->current_row + 1 < clist->rows ? names[st->current_row + 1] : "",
               redo_name ? redo_name : "");
    EXPECT_EQ (GTK_WIDGET_SENSITIVE (st->undo_button), st->current_row != 0);
    EXPECT_EQ (GTK_WIDGET_SENSITIVE (st->redo_button), st->current_row != clist->rows - 1);
  }

  static void select (UndoHistoryState *st, int row)
  {
    // Column -1 selects the row without naming a cell; the list's signal then makes the dialog
    // undo or redo up to that row.
    gtk_clist_select_row (GTK_CLIST (st->step_list), row, -1);
  }

  VeskImage *image_ = nullptr;
  int saved_levels_ = 0;
};

std::string base_row () { return translated ("[ base image ]"); }

TEST_F (UndoHistoryTest, NewImageShowsOnlyTheBaseRowWithBothButtonsOff)
{
  UndoHistoryState *st = open ();
  ASSERT_NE (st, nullptr);
  EXPECT_EQ (column (st, 1), std::vector<std::string> { base_row () });
  EXPECT_EQ (st->current_row, 0);
  expect_consistent (st);
  EXPECT_FALSE (GTK_WIDGET_SENSITIVE (st->undo_button));
  EXPECT_FALSE (GTK_WIDGET_SENSITIVE (st->redo_button));
  std::string title = translated ("%s: undo history");
  title.replace (title.find ("%s"), 2, translated ("Untitled"));
  EXPECT_EQ (gtk_window_get_title (GTK_WINDOW (st->shell)), title);
  EXPECT_EQ (widget_test::cut_content (st->shell), "") << "the row's name shows in full";
}

TEST_F (UndoHistoryTest, ListsStepsOldestFirstThenRedoStepsAndFollowsSelection)
{
  step (PAINT_CORE_UNDO);
  step (TRANSFORM_CORE_UNDO);
  step (EDIT_PASTE_UNDO);
  step (EDIT_CUT_UNDO);
  ASSERT_TRUE (undo_pop (image_));  // one redo step exists before the dialog does

  UndoHistoryState *st = open ();
  const std::vector<std::string> all = { base_row (), "paint core", "transform core", "paste", "cut" };
  EXPECT_EQ (column (st, 1), all);
  // Four steps less the one undone leave row 3 current, with cut below it as the redo row.
  EXPECT_EQ (st->current_row, 3);
  expect_consistent (st);

  // The base row undoes every step, one by one; the last row redoes them.
  select (st, 0);
  EXPECT_EQ (st->current_row, 0);
  EXPECT_EQ (image_->undo_stack, nullptr);
  // Three undos join the one made before the dialog opened: four groups of three entries, twelve
  // in all.
  EXPECT_EQ (g_slist_length (image_->redo_stack), 4u * 3u);  // marks and record of each group
  expect_consistent (st);
  select (st, 4);
  EXPECT_EQ (st->current_row, 4);
  EXPECT_EQ (image_->redo_stack, nullptr);
  EXPECT_STREQ (undo_get_undo_name (image_), "cut");
  expect_consistent (st);
  EXPECT_EQ (column (st, 1), all);

  // The buttons and undo elsewhere move the selection through the events.
  gtk_button_clicked (GTK_BUTTON (st->undo_button));
  // Two undos go from row 4 to 2, the redo goes to 3, and the direct undo below returns to 2.
  gtk_button_clicked (GTK_BUTTON (st->undo_button));
  EXPECT_EQ (st->current_row, 2);
  gtk_button_clicked (GTK_BUTTON (st->redo_button));
  EXPECT_EQ (st->current_row, 3);
  ASSERT_TRUE (undo_pop (image_));
  EXPECT_EQ (st->current_row, 2);
  expect_consistent (st);

  // A new step discards the redo rows and becomes the selected last row.
  step (PAINT_CORE_UNDO);
  // From row 2, the new step drops the paste and cut rows and takes row 3.
  EXPECT_EQ (column (st, 1),
             (std::vector<std::string> { base_row (), "paint core", "transform core", "paint core" }));
  EXPECT_EQ (st->current_row, 3);
  expect_consistent (st);
}

TEST_F (UndoHistoryTest, ExpiredStepLeavesTheBaseRowAndKeepsTheNewestSelected)
{
  levels_of_undo = 2;
  UndoHistoryState *st = open ();
  step (PAINT_CORE_UNDO);
  step (TRANSFORM_CORE_UNDO);
  step (EDIT_PASTE_UNDO);
  // The third step exceeds the limit of two, so the oldest, paint core, loses its row. The others
  // move up one, and the newest is current at row 2, not 3.
  EXPECT_EQ (column (st, 1), (std::vector<std::string> { base_row (), "transform core", "paste" }));
  EXPECT_EQ (st->current_row, 2);
  expect_consistent (st);

  undo_free (image_);
  // Emptying the history with the dialog open must reach the list at once, without reopening it.
  EXPECT_EQ (column (st, 1), std::vector<std::string> { base_row () });
  EXPECT_EQ (st->current_row, 0);
  expect_consistent (st);
}

TEST_F (UndoHistoryTest, CleanMarkFollowsTheSavedState)
{
  step (PAINT_CORE_UNDO);
  step (TRANSFORM_CORE_UNDO);
  UndoHistoryState *st = open ();
  EXPECT_EQ (column (st, 0), (std::vector<std::string> { "", "", "" }));

  vesk_image_clean_all (image_);  // a save
  EXPECT_EQ (column (st, 0), (std::vector<std::string> { "", "", "*" }));
  select (st, 1);
  // Undoing one step moves the selection to row 1 but not the mark, as the saved state is still
  // the one at row 2.
  EXPECT_EQ (column (st, 0), (std::vector<std::string> { "", "", "*" }));
  vesk_image_clean_all (image_);
  // Saving at row 1 moves the mark there; the old one on row 2 goes.
  EXPECT_EQ (column (st, 0), (std::vector<std::string> { "", "*", "" }));

  // Redoing and undoing back into the saved state: the mark stays on the
  // row that state is.
  ASSERT_TRUE (undo_redo (image_));
  ASSERT_TRUE (undo_pop (image_));
  EXPECT_EQ (column (st, 0), (std::vector<std::string> { "", "*", "" }));
  EXPECT_EQ (st->current_row, 1);
}

TEST_F (UndoHistoryTest, SelectionDuringAnOpenGroupStaysOnTheImagesState)
{
  step (PAINT_CORE_UNDO);
  step (TRANSFORM_CORE_UNDO);
  UndoHistoryState *st = open ();
  // A plug-in holds a group open across the main loop: steps are refused.
  ASSERT_TRUE (undo_push_group_start (image_, MISC_UNDO));
  {
    LogCapture log;
    select (st, 0);
  }
  // Selecting row 0 asked for two undos, and neither happened, so the selection must come back to
  // row 2.
  EXPECT_EQ (st->current_row, 2);
  // Checked apart from current_row, because the list widget moves its own selection on a select
  // before the dialog can react.
  EXPECT_EQ (GPOINTER_TO_INT (GTK_CLIST (st->step_list)->selection->data), 2);
  ASSERT_TRUE (undo_push_qmask (image_, image_->quick_mask_on));
  ASSERT_TRUE (undo_push_group_end (image_));
  // Closing the group turns it into one ordinary step, which adds row 3 and selects it.
  EXPECT_EQ (st->current_row, 3);
  expect_consistent (st);
}

TEST_F (UndoHistoryTest, InconsistentEventsAreRefusedAndTheListKeepsWorking)
{
  UndoHistoryState *st = open ();
  LogCapture log;
  // Both events are sent with the stacks untouched. At row 0 of a one-row list there is no row
  // above to undo to and none below to redo to, so each must fail its own check.
  vesk_image_undo_event (image_, UNDO_POPPED);
  vesk_image_undo_event (image_, UNDO_REDO);
  EXPECT_TRUE (log.contains ("assertion `cur_selection >= 1' failed"));
  EXPECT_TRUE (log.contains ("assertion `cur_selection+1 < clist->rows' failed"));
  EXPECT_EQ (st->current_row, 0);
  step (PAINT_CORE_UNDO);
  select (st, 0);
  EXPECT_EQ (image_->undo_stack, nullptr);
  expect_consistent (st);
}

TEST_F (UndoHistoryTest, CloseHidesTheMenuCommandShowsAgainAndTheImageDestroysIt)
{
  step (PAINT_CORE_UNDO);
  UndoHistoryState *st = open ();
  GtkWidget *shell = st->shell;
  GtkWidget *close = widget_test::find_button (shell, translated ("Close"));
  ASSERT_NE (close, nullptr);
  gtk_button_clicked (GTK_BUTTON (close));
  EXPECT_FALSE (GTK_WIDGET_VISIBLE (shell));
  // The same state pointer shows that Close merely hid the dialog and the menu command reused it.
  EXPECT_EQ (open (), st);
  EXPECT_TRUE (GTK_WIDGET_VISIBLE (shell));
  EXPECT_EQ (column (st, 1), (std::vector<std::string> { base_row (), "paint core" }));

  bool destroyed = false;
  // The swapped connection hands the flag's address to the callback as its first argument, so a
  // captureless lambda is enough.
  g_signal_connect_swapped (shell, "destroy", G_CALLBACK (+[] (bool *flag) { *flag = true; }),
                            &destroyed);
  g_object_unref (image_);
  // Keeps TearDown from releasing the image a second time.
  image_ = nullptr;
  EXPECT_TRUE (destroyed);
}

} // namespace
