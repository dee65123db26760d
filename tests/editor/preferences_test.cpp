// Preferences changed and saved in a personal folder made by the
// installation, the editor quit and started again on that folder: the
// values hold, and the editor shows them.

#include "editor/editor_host.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "display/vdisplay.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace editor_test;

// The categories of the dialog, as rows of its tree.
constexpr const char *INTERFACE_PAGE = "2";
// The path counts from zero, so this is the first child of the row above, out of sight until its
// parent is expanded.
constexpr const char *IMAGE_WINDOWS_PAGE = "2:0";

// The field is found by the value it still shows, so the page must be on screen first and the
// value not yet changed. Requiring a mapped widget leaves out spin buttons on hidden pages that
// happen to show the same text.
GtkWidget *spin_showing (GtkWidget *dialog, const char *shown)
{
  return vesk_test::first_widget (dialog, [shown] (GtkWidget *w) {
    return GTK_IS_SPIN_BUTTON (w) && gtk_widget_get_mapped (w)
           && std::string (gtk_entry_get_text (GTK_ENTRY (w))) == shown;
  });
}

void show_page (Session &s, GtkWidget *dialog, const char *row)
{
  GtkWidget *tree = nth_widget (dialog, GTK_TYPE_TREE_VIEW, 0);
  // Child rows such as "2:0" have no place on screen until expanded, and settling lets the tree
  // lay them out before one is looked up and clicked.
  gtk_tree_view_expand_all (GTK_TREE_VIEW (tree));
  s.settle ();
  s.click (s.tree_row (tree, row));
}

TEST (Preferences, SavedValuesHoldAfterARestart)
{
  vesk_test::TempDir root;
  const std::string personal = root.file ("personal");

  RunOptions first;
  // Both runs share this folder, but only the first installs it; the second has to live on what
  // the first left there.
  first.personal = personal;
  first.install = true;
  RunResult result = run_editor (first, [] (Session &s) {
    s.toolbox_menu ("/File/Preferences...");
    GtkWidget *dialog = s.window_titled ("Preferences");
    s.fill_entry (size_entry_field (dialog, 0, 0), "300");
    s.fill_entry (size_entry_field (dialog, 0, 1), "200");
    show_page (s, dialog, INTERFACE_PAGE);
    s.fill_entry (spin_showing (dialog, "2"), "7");
    show_page (s, dialog, IMAGE_WINDOWS_PAGE);
    s.fill_entry (spin_showing (dialog, "150"), "300");
    s.click_widget (find_labelled (dialog, GTK_TYPE_CHECK_BUTTON, "Show Rulers"));
    s.press_button (dialog, "Save");
    // This reads the running editor's own variables, so a dialog that fails to set them is told
    // apart from a file that fails to keep them.
    s.check (default_width == 300 && default_height == 200 && levels_of_undo == 7
               && marching_speed == 300 && !show_rulers,
             "the dialog set " + std::to_string (default_width) + "x" + std::to_string (default_height)
               + ", undo " + std::to_string (levels_of_undo) + ", ants " + std::to_string (marching_speed)
               + ", rulers " + std::to_string (show_rulers));
    s.toolbox_menu ("/File/Quit");
    s.check (app_is_exiting (), "the editor goes on");
  });
  // The second run means nothing without a good first one, hence the asserts that stop here.
  ASSERT_EQ (run_failures (result), "");
  ASSERT_TRUE (std::filesystem::exists (personal + "/veskrc"));
  EXPECT_NE (vesk_test::read_file (personal + "/veskrc").find ("(default-image-size 300 200)"),
             std::string::npos);

  RunOptions again;
  again.personal = personal;
  result = run_editor (again, [] (Session &s) {
    s.check (default_width == 300 && default_height == 200, "the default size is lost");
    s.check (levels_of_undo == 7, "the undo levels are lost");
    s.check (marching_speed == 300, "the marching speed is lost");
    s.check (!show_rulers, "the rulers setting is lost");
    // The window is opened after the restart, so its ruler reflects the setting that was read
    // back.
    VDisplay *display = s.open_display (make_pattern (Kind::RGB));
    s.check (!gtk_widget_get_visible (display->hruler), "a new window shows rulers");
    s.toolbox_menu ("/File/Preferences...");
    GtkWidget *dialog = s.window_titled ("Preferences");
    GtkWidget *width = size_entry_field (dialog, 0, 0);
    s.check (width && std::string (gtk_entry_get_text (GTK_ENTRY (width))) == "300",
             "the dialog does not show the saved width");
    s.press_button (dialog, "Cancel");
  });
  EXPECT_EQ (run_failures (result), "");
}

} // namespace
