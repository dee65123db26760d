// The preferences window: its categories and pages, the memory-size fields,
// the resolution coupling, the monitor source, closing as Cancel, and the
// shared dialog builders.

#include "config/settings.h"
#include "config/veskunit.h"
#include "dialogs/dialog_builders.h"
#include "dialogs/preferences_dialog.h"
#include "display/vdisplay.h"
#include "support/test_support.h"
#include "widget_test_support.h"
#include "widgets/vesksizeentry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using widget_test::translated;

namespace {

// Goes depth first and adds a widget before its children, so results come in layout order. The
// type test accepts derived types too.
void collect (GtkWidget *widget, GType type, std::vector<GtkWidget *> *found)
{
  if (G_TYPE_CHECK_INSTANCE_TYPE (widget, type))
    found->push_back (widget);
  if (GTK_IS_CONTAINER (widget))
    {
      GList *children = gtk_container_get_children (GTK_CONTAINER (widget));
      for (GList *l = children; l; l = l->next)
        collect (GTK_WIDGET (l->data), type, found);
      // Frees just the list; the children still belong to their container.
      g_list_free (children);
    }
}

// Returns an empty vector when nothing matches, so callers that take element [0] rely on at least
// one match.
std::vector<GtkWidget *> all_of (GtkWidget *root, GType type)
{
  std::vector<GtkWidget *> found;
  collect (root, type, &found);
  return found;
}

// Compares the whole label, so the title must be passed already translated. Frames without a label
// are skipped, and the result is null if none fits.
GtkWidget *frame_titled (GtkWidget *root, const std::string &title)
{
  for (GtkWidget *frame : all_of (root, GTK_TYPE_FRAME))
    {
      const char *label = gtk_frame_get_label (GTK_FRAME (frame));
      if (label && title == label)
        return frame;
    }
  return nullptr;
}

// Works only while the dialog is open, because the notebook is looked up through data attached to
// prefs_dialog.
GtkNotebook *notebook ()
{
  return GTK_NOTEBOOK (g_object_get_data (G_OBJECT (prefs_dialog), "prefs_notebook"));
}

GtkWidget *page (int index)
{
  return gtk_notebook_get_nth_page (notebook (), index);
}

// The text of the title frame at the top of the page.
std::string page_title (GtkWidget *page)
{
  GList *children = gtk_container_get_children (GTK_CONTAINER (page));
  // Relies on the page's first child being the title frame and on the label being that frame's
  // direct child.
  GtkWidget *label = gtk_bin_get_child (GTK_BIN (children->data));
  g_list_free (children);
  return gtk_label_get_text (GTK_LABEL (label));
}

// Searches depth first below parent, where null means the top level, and compares column 0.
// Returns false and leaves out untouched when no row has the label.
bool find_row (GtkTreeModel *model, GtkTreeIter *parent, const std::string &label,
               GtkTreeIter *out)
{
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_iter_children (model, &iter, parent); ok;
       ok = gtk_tree_model_iter_next (model, &iter))
    {
      char *text = nullptr;
      gtk_tree_model_get (model, &iter, 0, &text, -1);
      const bool match = text && label == text;
      // The model hands out a copy of the string, so it has to be freed for each row visited.
      g_free (text);
      if (match || find_row (model, &iter, label, out))
        {
          // Only the level that matched stores its row. On the way back up, iter is merely an
          // ancestor and would overwrite the result.
          if (match)
            *out = iter;
          return true;
        }
    }
  return false;
}

// The adjustment of a memory-size field and the option menu beside it.
struct MemSizeField
{
  GtkAdjustment *adjustment;
  GtkOptionMenu *menu;
};

// Finds the field by the address of the setting it edits, which the dialog attaches to the
// adjustment as "mem_size". This depends neither on labels nor on the order of the fields.
MemSizeField mem_size_field (int *setting)
{
  for (GtkWidget *spin : all_of (page (5), GTK_TYPE_SPIN_BUTTON))
    {
      GtkAdjustment *adjustment = gtk_spin_button_get_adjustment (GTK_SPIN_BUTTON (spin));
      if (g_object_get_data (G_OBJECT (adjustment), "mem_size") == setting)
        return { adjustment, GTK_OPTION_MENU (all_of (gtk_widget_get_parent (spin),
                                                      GTK_TYPE_OPTION_MENU)[0]) };
    }
  // A function that returns a value can't use the fatal assertions, so the failure is recorded and
  // null pointers go back to the caller.
  ADD_FAILURE () << "no memory-size field";
  return {};
}

// The option menu below root with that many items.
GtkOptionMenu *option_menu_of (GtkWidget *root, guint n_items)
{
  for (GtkWidget *menu : all_of (root, GTK_TYPE_OPTION_MENU))
    {
      // Menus in one frame are told apart by their number of items, so the count passed in must be
      // unique within root; the first match wins.
      GList *items = gtk_container_get_children (
        GTK_CONTAINER (gtk_option_menu_get_menu (GTK_OPTION_MENU (menu))));
      const guint n = g_list_length (items);
      g_list_free (items);
      if (n == n_items)
        return GTK_OPTION_MENU (menu);
    }
  ADD_FAILURE () << "no option menu of " << n_items << " items";
  return nullptr;
}

std::string shown_item (GtkOptionMenu *menu)
{
  // An option menu moves the chosen item's label into its own button, so the text is read there
  // and not from the menu. There is no child when nothing is chosen.
  GtkWidget *label = gtk_bin_get_child (GTK_BIN (menu));
  return label ? gtk_label_get_text (GTK_LABEL (label)) : "";
}

void choose_item (GtkOptionMenu *menu, int index)
{
  GList *items = gtk_container_get_children (GTK_CONTAINER (gtk_option_menu_get_menu (menu)));
  // Setting the history changes what the button shows but doesn't activate the item; the
  // activation that follows is what runs the item's callback. Both are needed to act like a user's
  // choice.
  gtk_option_menu_set_history (menu, guint (index));
  gtk_menu_item_activate (GTK_MENU_ITEM (g_list_nth_data (items, guint (index))));
  g_list_free (items);
}

// The dialog edits global settings while it is open, so the fixture saves every setting the tests
// touch and puts it back afterwards. The tests are then free to assign the globals directly.
struct PreferencesDialog : testing::Test
{
  int saved_ints[14] = {};
  // Entry i pairs with saved_ints[i]. A setting added here needs both array sizes and the loops in
  // SetUp and TearDown raised from 14.
  int *const ints[14] = { &tile_cache_size, &max_new_image_size, &default_width,
                          &default_height, &default_units, &default_resolution_units,
                          &monitor_res_from_xserver, &show_rulers, &transparency_type,
                          &transparency_size, &stingy_memory_use, &levels_of_undo,
                          &marching_speed, &num_processors };
  double saved_doubles[4] = {};
  double *const doubles[4] = { &default_xresolution, &default_yresolution, &monitor_xres,
                               &monitor_yres };
  char *saved_title = nullptr;

  void SetUp () override
  {
    for (int i = 0; i < 14; i++)
      saved_ints[i] = *ints[i];
    for (int i = 0; i < 4; i++)
      saved_doubles[i] = *doubles[i];
    // A separate copy, because the next line replaces the string; TearDown hands this copy back as
    // the setting itself.
    saved_title = g_strdup (image_title_format);
    prefs_strset (&image_title_format, "%f-%p.%i (%t)");
    // Known valid values to start from. OkClosesOnceEveryCheckPasses expects the 5 to come back
    // after a bad value.
    levels_of_undo = 5;
    marching_speed = 300;
    num_processors = 1;
  }
  void TearDown () override
  {
    // Cancel writes settings back, so it has to run before the saved values are restored; the
    // other way round it could overwrite them.
    if (prefs_dialog)
      prefs_cancel_callback (nullptr, prefs_dialog);
    widget_test::process_events ();
    for (int i = 0; i < 14; i++)
      *ints[i] = saved_ints[i];
    for (int i = 0; i < 4; i++)
      *doubles[i] = saved_doubles[i];
    // Frees the string the test left behind, then gives ownership of the saved copy to the global.
    g_free (image_title_format);
    image_title_format = saved_title;
  }
  void open ()
  {
    preferences_dialog_create (nullptr, nullptr);
    // A fatal assertion here leaves only open (), not the test that called it.
    ASSERT_NE (prefs_dialog, nullptr);
    widget_test::process_events ();
  }
};

} // namespace

TEST_F (PreferencesDialog, OpensOnTheFirstPageWithTheInterfaceBranchExpanded)
{
  open ();
  GtkWindow *window = GTK_WINDOW (prefs_dialog);
  EXPECT_EQ (gtk_window_get_title (window), translated ("Preferences"));
  EXPECT_EQ (gtk_notebook_get_n_pages (notebook ()), 16);
  EXPECT_EQ (gtk_notebook_get_current_page (notebook ()), 0);
  EXPECT_EQ (page_title (page (0)), translated ("New File Settings"));
  EXPECT_EQ (page_title (page (15)), translated ("Modules Directories"));

  GtkTreeView *tree = GTK_TREE_VIEW (g_object_get_data (G_OBJECT (prefs_dialog), "prefs_tree"));
  GtkTreeModel *model = gtk_tree_view_get_model (tree);
  GtkTreeIter iter;
  // Checks one branch that starts open and one that starts closed, so neither expanding everything
  // nor expanding nothing would pass.
  for (const auto &[label, expanded] :
       { std::pair<const char *, bool> { "Interface", true }, { "Directories", false } })
    {
      ASSERT_TRUE (find_row (model, nullptr, translated (label), &iter)) << label;
      GtkTreePath *path = gtk_tree_model_get_path (model, &iter);
      EXPECT_EQ (bool (gtk_tree_view_row_expanded (tree, path)), expanded) << label;
      gtk_tree_path_free (path);
    }

  EXPECT_EQ (widget_test::cut_content (prefs_dialog), "") << "every category shows in full";

  // The user opens the Directories branch to reach its pages.
  ASSERT_TRUE (find_row (model, nullptr, translated ("Directories"), &iter));
  GtkTreePath *directories = gtk_tree_model_get_path (model, &iter);
  // GTK doesn't select a row whose parent is collapsed, so this must come before the Gradients row
  // is selected.
  gtk_tree_view_expand_row (tree, directories, FALSE);
  gtk_tree_path_free (directories);
  EXPECT_EQ (widget_test::cut_content (prefs_dialog), "") << "and so do its branches";
  ASSERT_TRUE (find_row (model, nullptr, translated ("Gradients"), &iter));
  gtk_tree_selection_select_iter (gtk_tree_view_get_selection (tree), &iter);
  // Selecting the row is what turns the page. The page is identified by its title, so the test
  // doesn't depend on its number.
  const int current = gtk_notebook_get_current_page (notebook ());
  EXPECT_EQ (page_title (page (current)), translated ("Gradients Directories"));

  // A second opening raises the same window.
  GtkWidget *first = prefs_dialog;
  preferences_dialog_create (nullptr, nullptr);
  EXPECT_EQ (prefs_dialog, first);
}

TEST_F (PreferencesDialog, MemorySizesShowTheLargestExactUnit)
{
  struct Case
  {
    int bytes;
    double shown;
    const char *unit;
  };
  // 4194304 is 4 * 1024 * 1024 and shows as 4 megabytes. 1536 is one and a half kilobytes, not a
  // whole number, so it stays in bytes. Zero divides evenly by every unit and takes the largest.
  for (const Case &c : { Case { 4194304, 4, "MegaBytes" }, Case { 1536, 1536, "Bytes" },
                         Case { 0, 0, "MegaBytes" } })
    {
      tile_cache_size = c.bytes;
      // The field edits the pending copy and not tile_cache_size itself, so both are given the
      // same value before the dialog opens.
      prefs_pending.tile_cache_size = c.bytes;
      open ();
      MemSizeField field = mem_size_field (&prefs_pending.tile_cache_size);
      EXPECT_EQ (gtk_adjustment_get_value (field.adjustment), c.shown) << c.bytes;
      EXPECT_EQ (shown_item (field.menu), translated (c.unit)) << c.bytes;
      // Closes the window so that the next round builds new fields; opening again would otherwise
      // just raise this one.
      prefs_cancel_callback (nullptr, prefs_dialog);
    }

  prefs_pending.tile_cache_size = 4194304;
  open ();
  MemSizeField field = mem_size_field (&prefs_pending.tile_cache_size);
  // Changing the unit converts the number shown, 4194304 / 1024 = 4096, and must leave the stored
  // bytes alone.
  choose_item (field.menu, 1);   // KiloBytes
  EXPECT_EQ (gtk_adjustment_get_value (field.adjustment), 4096);
  EXPECT_EQ (prefs_pending.tile_cache_size, 4194304);
  // In the new unit the stored value is 5000 * 1024 = 5120000 bytes.
  gtk_adjustment_set_value (field.adjustment, 5000);
  EXPECT_EQ (prefs_pending.tile_cache_size, 5120000);

  // The product is kept within the setting's range.
  MemSizeField max = mem_size_field (&max_new_image_size);
  choose_item (max.menu, 2);   // MegaBytes
  // 4000000 megabytes is about 4.2 * 10^12 bytes, far more than an int holds, so the result has to
  // stop at the maximum and not wrap round.
  gtk_adjustment_set_value (max.adjustment, 4000000);
  EXPECT_EQ (max_new_image_size, G_MAXINT);
}

TEST_F (PreferencesDialog, ChainedDefaultResolutionsMoveTogetherAndKeepThePrintSize)
{
  default_units = UNIT_INCH;
  default_xresolution = default_yresolution = 72.0;
  default_width = 288;
  default_height = 144;
  open ();
  GtkWidget *frame = frame_titled (page (0),
                                   translated ("Default Image Resolution and Resolution Unit"));
  GtkWidget *entry = all_of (frame, VESK_TYPE_SIZE_ENTRY)[0];
  // Only the first field is set; the second changes because the two are chained. The pixel size
  // follows from the old values: 288 / 72 = 4 inches, and 4 * 100 = 400.
  vesk_size_entry_set_value (VESK_SIZE_ENTRY (entry), 0, 100.0);
  widget_test::process_events ();

  EXPECT_EQ (vesk_size_entry_get_value (VESK_SIZE_ENTRY (entry), 1), 100.0);
  EXPECT_EQ (default_xresolution, 100.0);
  EXPECT_EQ (default_yresolution, 100.0);
  // 4 x 2 inches stay 4 x 2 inches at the new resolution.
  EXPECT_EQ (default_width, 400);
  EXPECT_EQ (default_height, 200);
}

TEST_F (PreferencesDialog, TheMonitorSourceSwitchesBetweenLabelAndEntry)
{
  monitor_res_from_xserver = TRUE;
  monitor_xres = 75.0;
  monitor_yres = 80.0;
  open ();
  GtkWidget *frame = frame_titled (page (7), translated ("Get Monitor Resolution"));
  GtkWidget *from_x = widget_test::find_button (frame, translated ("From X Server"));
  GtkWidget *manual = widget_test::find_button (frame, translated ("Manually:"));
  ASSERT_TRUE (from_x && manual);
  // The dialog attaches the label and the entry to this button, so the test can reach the very
  // widgets the button switches.
  auto *label = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (from_x),
                                                             "resolution_xserver_label"));
  auto *entry = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (from_x),
                                                             "monitor_resolution_sizeentry"));
  EXPECT_TRUE (gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (from_x)));
  EXPECT_FALSE (gtk_widget_get_sensitive (entry));

  double xres = 0.0, yres = 0.0;
  // Asks the display as the test runs, so the expected text isn't tied to one screen.
  ASSERT_TRUE (vdisplay_xserver_resolution (&xres, &yres));
  char text[80];
  // Adding 0.5 before the cast rounds to the nearest whole number, as the label must: 75.6 gives
  // 76, where a plain cast would give 75.
  g_snprintf (text, sizeof text, translated ("(Currently %d x %d dpi)").c_str (),
              int (xres + 0.5), int (yres + 0.5));
  EXPECT_STREQ (gtk_label_get_text (GTK_LABEL (label)), text);

  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (manual), TRUE);
  EXPECT_FALSE (gtk_widget_get_sensitive (label));
  EXPECT_TRUE (gtk_widget_get_sensitive (entry));
  EXPECT_FALSE (monitor_res_from_xserver);
  // Switching to manual takes the entry's values, which still hold the resolution set before the
  // dialog opened.
  EXPECT_EQ (monitor_xres, 75.0);
  EXPECT_EQ (monitor_yres, 80.0);

  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (from_x), TRUE);
  EXPECT_TRUE (monitor_res_from_xserver);
  // Going back replaces the manual value with the one the server reported.
  EXPECT_EQ (monitor_xres, xres);
}

TEST_F (PreferencesDialog, EightBitFrameIsInsensitiveOnADeeperVisual)
{
  open ();
  GtkWidget *frame = frame_titled (page (5), translated ("8-Bit Displays"));
  ASSERT_NE (frame, nullptr);
  // Compares with the depth of the visual in use, so the test holds on 8-bit and deeper displays
  // alike.
  EXPECT_EQ (bool (gtk_widget_get_sensitive (frame)), gdk_rgb_get_visual ()->depth == 8);
}

TEST_F (PreferencesDialog, ClosingTheWindowActsAsCancel)
{
  show_rulers = 1;
  transparency_type = 1;
  open ();
  GtkWidget *rulers = widget_test::find_button (page (3), translated ("Show Rulers"));
  ASSERT_NE (rulers, nullptr);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (rulers), FALSE);
  // The setting changes as soon as the button is toggled, before OK, so Cancel really has
  // something to undo.
  EXPECT_EQ (show_rulers, 0);
  GtkWidget *frame = frame_titled (page (1), translated ("Transparency"));
  // The frame's menu with six items is the one for the type; its last item, index 5, stores 5.
  choose_item (option_menu_of (frame, 6), 5);
  EXPECT_EQ (transparency_type, 5);

  // A delete event needs the window's GDK window, which exists once the widget is realized.
  gtk_widget_realize (prefs_dialog);
  EXPECT_TRUE (widget_test::send_delete (prefs_dialog));
  widget_test::process_events ();
  EXPECT_EQ (prefs_dialog, nullptr);
  EXPECT_EQ (show_rulers, 1);
  EXPECT_EQ (transparency_type, 1);
}

TEST_F (PreferencesDialog, OkClosesOnceEveryCheckPasses)
{
  open ();
  GtkWidget *frame = frame_titled (page (3), translated ("Appearance"));
  GtkWidget *combo = all_of (frame, GTK_TYPE_COMBO_BOX)[0];
  // Picking an entry of the combo box writes its format string straight into the setting.
  gtk_combo_box_set_active (GTK_COMBO_BOX (combo), 2);
  EXPECT_STREQ (image_title_format, "%f-%p.%i (%t) %z%%");

  // Set behind the dialog's back so that the check on OK fails. The first click restores the 5
  // from when the dialog opened and keeps the window; the second finds nothing wrong and closes
  // it.
  levels_of_undo = -1;
  GtkWidget *ok = widget_test::find_button (prefs_dialog, translated ("OK"));
  gtk_button_clicked (GTK_BUTTON (ok));
  // Fatal, because the OK button used again below belongs to this window.
  ASSERT_NE (prefs_dialog, nullptr);
  EXPECT_EQ (levels_of_undo, 5);
  gtk_button_clicked (GTK_BUTTON (ok));
  EXPECT_EQ (prefs_dialog, nullptr);
  EXPECT_STREQ (image_title_format, "%f-%p.%i (%t) %z%%");
}

TEST (DialogBuilders, DialogsNeedATitleAndAClassName)
{
  // Catches the two expected warnings, so that their number and text can be checked.
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_dialog_new (nullptr, "c", GTK_WIN_POS_NONE, FALSE, FALSE, FALSE, nullptr),
             nullptr);
  EXPECT_EQ (vesk_dialog_new ("t", nullptr, GTK_WIN_POS_NONE, FALSE, FALSE, FALSE, nullptr),
             nullptr);
  // Must hold before the messages are indexed, or the lines below could read past the end.
  ASSERT_EQ (log.messages ().size (), 2u);
  EXPECT_NE (log.messages ()[0].find ("assertion `title != NULL' failed."), std::string::npos);
  EXPECT_NE (log.messages ()[1].find ("assertion `wmclass_name != NULL' failed."),
             std::string::npos);
}

TEST (DialogBuilders, TheWindowManagerCloseRunsTheFirstCancelButtonOnly)
{
  // Static, because the callback has to be a plain function pointer and a lambda that captured
  // locals couldn't become one.
  static int calls;
  static gpointer seen_data;
  calls = 0;
  const VeskDialogCallback count = [] (GtkWidget *, gpointer data) {
    calls++;
    seen_data = data;
  };
  int marker = 0;
  // Each button takes five arguments: label, callback, data and two flags. A null label ends the
  // list. Both buttons have the last flag set, yet the close may run just one callback.
  GtkWidget *dialog = vesk_dialog_new ("t", "c", GTK_WIN_POS_NONE, FALSE, FALSE, FALSE,
                                       "A", count, &marker, FALSE, TRUE,
                                       "B", count, nullptr, TRUE, TRUE, nullptr);
  gtk_widget_realize (dialog);
  EXPECT_TRUE (widget_test::send_delete (dialog));
  EXPECT_EQ (calls, 1);
  // Closing passes the window itself and not the &marker that button A was given, which a real
  // click on A does receive further down.
  EXPECT_EQ (seen_data, dialog);
  // A button without data passes its window.
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (dialog, "B")));
  EXPECT_EQ (seen_data, dialog);
  gtk_button_clicked (GTK_BUTTON (widget_test::find_button (dialog, "A")));
  EXPECT_EQ (seen_data, &marker);
  // The handled delete event kept the window alive, so the test has to destroy it.
  gtk_widget_destroy (dialog);

  // Without a cancel button the window still refuses to be closed.
  dialog = vesk_dialog_new ("t", "c", GTK_WIN_POS_NONE, FALSE, FALSE, FALSE, nullptr);
  gtk_widget_realize (dialog);
  EXPECT_TRUE (widget_test::send_delete (dialog));
  gtk_widget_destroy (dialog);
}

TEST (DialogBuilders, OptionMenusShowTheItemOfTheInitialValueOrTheFirst)
{
  // Two items have the value 7 and the first of them, b, is shown. No item has the value 9, so the
  // menu falls back to its first item, a.
  for (const auto &[initial, shown] : { std::pair<int, const char *> { 7, "b" }, { 9, "a" } })
    {
      widget_test::Owned menu (vesk_option_menu_new (nullptr, initial, "a", nullptr, 3,
                                                     "b", nullptr, 7, "c", nullptr, 7, nullptr));
      EXPECT_EQ (shown_item (GTK_OPTION_MENU (menu.get ())), shown) << initial;
    }
}
