// Path editor: splitting and joining the path, and editing it with the
// buttons, the list and the folder entry as a user would.

#include "widgets/vesk_file_selection.h"
#include "widgets/vesk_path_editor.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the labels from the list widget itself, in the order shown, so the tests can compare what
// the user sees with what vesk_path_editor_get_path returns. Each list item must have a label as
// its child.
std::vector<std::string>
item_labels (VeskPathEditor *gpe)
{
  std::vector<std::string> labels;
  for (GList *l = GTK_LIST (gpe->dir_list)->children; l; l = l->next)
    labels.push_back (gtk_label_get_text (GTK_LABEL (gtk_bin_get_child (GTK_BIN (l->data)))));
  return labels;
}

// Copies the path and frees the original. Null and "" both come back as "", so pass none where the
// difference matters: null means no folders, "" one folder with an empty name.
std::string
path_of (VeskPathEditor *gpe, bool *none = nullptr)
{
  gchar *path = vesk_path_editor_get_path (gpe);
  if (none)
    *none = path == nullptr;
  std::string result = path ? path : "";
  g_free (path);
  return result;
}

TEST (PathEditor, SplitsAndJoinsThePath)
{
  struct Case { const char *path; std::vector<std::string> items; const char *joined; };
  // A separator at the end adds no item, but one at the start or a doubled one gives an empty
  // item: "/a;;/b" has three. A lone ";" is one empty item, which joins to "" and so does not
  // return the input.
  const Case cases[] = {
    { "/a;/b;/c", { "/a", "/b", "/c" }, "/a;/b;/c" },
    { "/a;/b;/c;", { "/a", "/b", "/c" }, "/a;/b;/c" },
    { "/a;;/b", { "/a", "", "/b" }, "/a;;/b" },
    { ";/a", { "", "/a" }, ";/a" },
    { ";", { "" }, "" },
    { "/only", { "/only" }, "/only" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.path);
      widget_test::Owned editor (vesk_path_editor_new ("Folder", c.path));
      auto *gpe = VESK_PATH_EDITOR (editor.get ());
      EXPECT_EQ (item_labels (gpe), c.items);
      EXPECT_EQ (gpe->number_of_items, gint (c.items.size ()));
      EXPECT_EQ (GTK_LIST (gpe->dir_list)->selection, nullptr);
      // Starts as the opposite of the expected value, so the check cannot pass unless path_of has
      // written it.
      bool none = true;
      EXPECT_EQ (path_of (gpe, &none), c.joined);
      EXPECT_FALSE (none);
    }

  // Unlike ";", an empty string gives no items at all, and the path is null.
  widget_test::Owned empty (vesk_path_editor_new ("Folder", ""));
  bool none = false;
  path_of (VESK_PATH_EDITOR (empty.get ()), &none);
  EXPECT_TRUE (none);
  EXPECT_TRUE (item_labels (VESK_PATH_EDITOR (empty.get ())).empty ());
}

// A missing argument is logged and makes the constructor return null.
TEST (PathEditor, RefusesMissingArguments)
{
  vesk_test::LogCapture log;
  EXPECT_EQ (vesk_path_editor_new (nullptr, "/a"), nullptr);
  EXPECT_TRUE (log.contains ("assertion `(filesel_title != NULL)' failed."));
  EXPECT_EQ (vesk_path_editor_new ("Folder", nullptr), nullptr);
  EXPECT_TRUE (log.contains ("assertion `(path != NULL)' failed."));
  // Without an editor the result is an empty string, not the null of an editor without folders,
  // and the caller frees it like any other.
  gchar *path = vesk_path_editor_get_path (nullptr);
  EXPECT_STREQ (path, "");
  g_free (path);
}

// An editor in a shown window, with helpers that act as the user does. The signal handler holds
// the address of changes, so an Editor must not be copied or moved.
struct Editor
{
  widget_test::Toplevel top;
  VeskPathEditor *gpe;
  int changes = 0;

  explicit Editor (const char *path)
  {
    GtkWidget *widget = vesk_path_editor_new ("Folder", path);
    gpe = VESK_PATH_EDITOR (widget);
    // Connected after construction, so filling in the first path is not counted. The plus sign
    // turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect (widget, "path_changed",
                      G_CALLBACK (+[] (GtkWidget *, gpointer data) { ++*static_cast<int *> (data); }),
                      &changes);
    gtk_container_add (GTK_CONTAINER (top.widget ()), widget);
    gtk_window_set_default_size (top.window (), 300, 300);
    top.show_and_wait ();
  }

  GtkWidget *entry () const { return VESK_FILE_SELECTION (gpe->file_selection)->entry; }
  std::string entry_text () const { return gtk_entry_get_text (GTK_ENTRY (entry ())); }
  // Activating the entry stands for pressing Enter, the step at which the editor accepts the text
  // as a folder name.
  void type (const char *text) const
  {
    gtk_entry_set_text (GTK_ENTRY (entry ()), text);
    gtk_widget_activate (entry ());
  }
  void select (int index) const { gtk_list_select_item (GTK_LIST (gpe->dir_list), index); }
  // Gives a position only if exactly one item is selected in the list and the editor's own
  // selected_item is that item. Otherwise it is -1, so a check on the position also checks that
  // the two agree.
  gint selected_position () const
  {
    GList *selection = GTK_LIST (gpe->dir_list)->selection;
    if (!selection || selection->next || selection->data != gpe->selected_item)
      return -1;
    return gtk_list_child_position (GTK_LIST (gpe->dir_list), gpe->selected_item);
  }
  // Sensitivity of up, down, delete and the entry, as a string "udxe".
  std::string sensitivity () const
  {
    std::string s;
    s += gtk_widget_get_sensitive (gpe->up_button) ? 'u' : '-';
    s += gtk_widget_get_sensitive (gpe->down_button) ? 'd' : '-';
    s += gtk_widget_get_sensitive (gpe->delete_button) ? 'x' : '-';
    // The entry sits inside the file selection and can be disabled through it, so this call also
    // takes the parents into account. The buttons are asked for their own flag.
    s += gtk_widget_is_sensitive (entry ()) ? 'e' : '-';
    return s;
  }
};

TEST (PathEditor, SelectingMovingAndRenaming)
{
  Editor e ("/a;/b;/c");
  EXPECT_EQ (e.sensitivity (), "----");
  ASSERT_NE (gtk_bin_get_child (GTK_BIN (e.gpe->new_button)), nullptr)
    << "the pictures come at realisation";

  e.select (0);
  EXPECT_EQ (e.entry_text (), "/a");
  EXPECT_EQ (e.sensitivity (), "-dxe");
  EXPECT_EQ (e.changes, 0) << "selecting changes no path";

  // Moving the first of three down swaps the first two folders.
  gtk_button_clicked (GTK_BUTTON (e.gpe->down_button));
  EXPECT_EQ (path_of (e.gpe), "/b;/a;/c");
  EXPECT_EQ (e.selected_position (), 1);
  EXPECT_EQ (e.sensitivity (), "udxe");
  gtk_button_clicked (GTK_BUTTON (e.gpe->down_button));
  EXPECT_EQ (path_of (e.gpe), "/b;/c;/a");
  EXPECT_EQ (e.sensitivity (), "u-xe");
  // Two moves down have brought "/a" to the end, and one up puts it back in the middle. That makes
  // three moves with one signal each.
  gtk_button_clicked (GTK_BUTTON (e.gpe->up_button));
  EXPECT_EQ (path_of (e.gpe), "/b;/a;/c");
  EXPECT_EQ (e.changes, 3);

  // A name accepted in the entry renames the selected folder.
  e.type ("/renamed/");
  // The slash at the end of the typed name is dropped.
  EXPECT_EQ (item_labels (e.gpe), (std::vector<std::string> { "/b", "/renamed", "/c" }));
  EXPECT_EQ (path_of (e.gpe), "/b;/renamed;/c");
  EXPECT_EQ (e.changes, 4);
  e.type ("");
  EXPECT_EQ (e.changes, 4) << "an empty name does nothing";
  EXPECT_EQ (path_of (e.gpe), "/b;/renamed;/c");

  // Clicking the selected item does not lose the selection.
  e.select (2);
  GtkWidget *item = e.gpe->selected_item;
  // The click is sent to the item's own window, which exists only once the item is realised.
  ASSERT_NE (item->window, nullptr);
  widget_test::put_click (item->window, 2, 2);
  EXPECT_EQ (e.selected_position (), 2);
  EXPECT_EQ (e.gpe->selected_item, item);
  // Clicking another one selects it.
  GtkWidget *first = GTK_WIDGET (GTK_LIST (e.gpe->dir_list)->children->data);
  widget_test::put_click (first->window, 2, 2);
  EXPECT_EQ (e.selected_position (), 0);
  EXPECT_EQ (e.entry_text (), "/b");
}

TEST (PathEditor, NewAndDelete)
{
  Editor e ("/a;/b;/c");
  e.select (1);

  // After "new" the next accepted name is appended and selected.
  gtk_button_clicked (GTK_BUTTON (e.gpe->new_button));
  EXPECT_EQ (e.gpe->selected_item, nullptr);
  EXPECT_EQ (GTK_LIST (e.gpe->dir_list)->selection, nullptr);
  // With nothing selected there is nothing to move or delete, but the entry is open for the new
  // name.
  EXPECT_EQ (e.sensitivity (), "---e");
  EXPECT_TRUE (gtk_widget_is_focus (e.entry ()));
  EXPECT_EQ (e.entry_text (), "/b") << "the entry keeps its text";
  e.type ("/d");
  EXPECT_EQ (path_of (e.gpe), "/a;/b;/c;/d");
  EXPECT_EQ (e.selected_position (), 3);
  EXPECT_EQ (e.sensitivity (), "u-xe");
  // Pressing "new" sends no signal; the path changes when the name is accepted.
  EXPECT_EQ (e.changes, 1);

  // Deleting the last selects the new last, deleting inside the one after.
  gtk_button_clicked (GTK_BUTTON (e.gpe->delete_button));
  EXPECT_EQ (path_of (e.gpe), "/a;/b;/c");
  EXPECT_EQ (e.selected_position (), 2);
  EXPECT_EQ (e.entry_text (), "/c");
  // Deleting "/a" at position 0 moves "/b" up into its place, so the selected position stays 0
  // while the text changes.
  e.select (0);
  gtk_button_clicked (GTK_BUTTON (e.gpe->delete_button));
  EXPECT_EQ (path_of (e.gpe), "/b;/c");
  EXPECT_EQ (e.selected_position (), 0);
  EXPECT_EQ (e.entry_text (), "/b");
  EXPECT_EQ (e.sensitivity (), "-dxe");
  gtk_button_clicked (GTK_BUTTON (e.gpe->delete_button));
  // One appended folder and three deletions.
  EXPECT_EQ (e.changes, 4);

  // Deleting the only folder empties and disables the entry, still
  // announcing the change.
  ASSERT_EQ (item_labels (e.gpe), std::vector<std::string> { "/c" });
  gtk_button_clicked (GTK_BUTTON (e.gpe->delete_button));
  EXPECT_EQ (e.changes, 5);
  bool none = false;
  path_of (e.gpe, &none);
  EXPECT_TRUE (none);
  EXPECT_EQ (e.gpe->number_of_items, 0);
  EXPECT_EQ (e.entry_text (), "");
  EXPECT_EQ (e.sensitivity (), "----");
  EXPECT_FALSE (gtk_widget_is_sensitive (VESK_FILE_SELECTION (e.gpe->file_selection)->browse_button));

  // "new" opens the way again.
  gtk_button_clicked (GTK_BUTTON (e.gpe->new_button));
  EXPECT_EQ (e.sensitivity (), "---e");
  e.type ("/e");
  EXPECT_EQ (path_of (e.gpe), "/e");
  // Again just the accepted name counts, not the press on "new".
  EXPECT_EQ (e.changes, 6);
}

} // namespace
