// The document index: the file "ideas" (its tolerant reader and what is
// written), the entries kept without the window, the window's moves and
// removals, and the names taken from a dropped uri list.  The index keeps
// its entries and place for the whole process, so the tests of them run
// alone.

#include "dialogs/docindex.h"
#include "widget_test_support.h"

#include "config/vesk_dirs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using widget_test::process_events;
using widget_test::translated;
using Names = std::vector<std::string>;

namespace {

// Feeds hand-written index files to the reader and the window, then compares the entries, status
// texts and rewritten file that result. The path, write and read helpers serve both the plain
// reader tests and the window tests. The window helpers go through the global document_index, so
// document_index_cmd_callback must have opened a window before one of them is called. Tests that
// change the entries leave at once when rerun_alone returns true, because entries from one test
// would otherwise appear in the next.
std::string ideas_path ()
{
  char *path = vesk_personal_rc_file ("ideas");
  std::string out = path;
  g_free (path);
  return out;
}

// Replaces the whole file. The length -1 makes GLib measure the text up to its first NUL. A failed
// assertion returns from this helper only, so the calling test still runs on.
void write_ideas (const std::string &text)
{
  ASSERT_TRUE (g_file_set_contents (ideas_path ().c_str (), text.c_str (), -1, nullptr));
}

// Opens the file for its four geometry numbers, then takes names until the reader returns null. A
// file that cannot be opened and one without entries both give an empty list; geometry is filled
// in only after a successful open.
Names read_ideas (std::array<int, 4> *geometry = nullptr)
{
  // No tested file holds -7, so a number the reader failed to set would show in the comparison.
  int g[4] = { -7, -7, -7, -7 };
  FILE *fp = document_index_file_open (&g[0], &g[1], &g[2], &g[3]);
  Names out;
  if (!fp)
    return out;
  while (char *name = document_index_file_read_name (fp))
    {
      out.emplace_back (name);
      g_free (name);
    }
  std::fclose (fp);
  if (geometry)
    *geometry = { g[0], g[1], g[2], g[3] };
  return out;
}

TEST (DocumentIndexFile, TheReaderIsTolerantAndBounded)
{
  std::array<int, 4> g{};
  // The geometry may be spread over lines and tabs, and a sign may stand apart from its digits: "-
  // 20" is read as -20. The 10 before /tmp/c.kel is its length in bytes, and 3 still finds abc
  // behind two blanks.
  write_ideas ("  10 - 20\n300\t400\n10 /tmp/c.kel\n 3  abc\n7  spaced\n");
  // The blank after a length belongs to the length: " spaced" comes back
  // without its blank and with the line's end.
  EXPECT_EQ (read_ideas (&g), (Names{ "/tmp/c.kel", "abc", "spaced\n" }));
  EXPECT_EQ (g, (std::array<int, 4>{ 10, -20, 300, 400 }));

  // Lengths that are not 1..4096 end the list; a short last entry is kept.
  const struct { const char *text; Names names; } cases[] = {
    { "0 0 0 0\n3 abc\n-4 abcd\n3 def\n", { "abc" } },
    { "0 0 0 0\n3 abc x 3 def\n", { "abc" } },
    { "0 0 0 0\n99999999999999999999 x\n", {} },
    { "0 0 0 0\n4097 x\n", {} },
    { "0 0 0 0\n0 x\n", {} },
    { "0 0 0 0\n10 short", { "short" } },
    { "", {} },
  };
  // In the first case -4 ends the list, so the valid "3 def" after it is not reached; in the
  // second, x stands where a length is due. 4097 is one past the limit, and "10 short" runs out
  // after 5 of its 10 bytes.
  for (const auto &c : cases)
    {
      write_ideas (c.text);
      EXPECT_EQ (read_ideas (), c.names) << c.text;
    }

  unlink (ideas_path ().c_str ());
  // One variable stands for all four outputs, so a write to any of them would disturb the 5.
  int x = 5;
  EXPECT_EQ (document_index_file_open (&x, &x, &x, &x), nullptr);
  EXPECT_EQ (x, 5) << "the outputs are left alone";
}

TEST (DocumentIndexFile, EntriesWithoutTheWindowKeepTheirPlace)
{
  if (vesk_test::rerun_alone ())
    return;
  write_ideas ("1 2 3 4\n6 /old.a\n");
  for (const char *name : { "/a", "/b", "/c", "/a", "/old.a" })
    document_index_add (name);
  // New names go in front: adding /a, /b and /c gives /c, /b, /a, ahead of the file's /old.a.
  // Adding /a and /old.a again makes no second copy and does not move the first.
  EXPECT_EQ (document_index_entries (), (Names{ "/c", "/b", "/a", "/old.a" }));

  // Exit writes the list even though no window was opened, and the geometry 1 2 3 4 read from the
  // file must survive unchanged.
  document_index_exit ();
  std::string text;
  text = vesk_test::read_file (ideas_path ());
  EXPECT_EQ (text, "1 2 3 4\n2 /c\n2 /b\n2 /a\n6 /old.a\n");
}

class DocumentIndexWindow : public testing::Test
{
protected:
  // The pointer is null once a test has closed its window. The closing test ends with its second
  // window open, and a failed assertion can leave one too; both are freed here.
  void TearDown () override
  {
    if (document_index)
      document_index_free (document_index);
  }

  // Relies on the toolbar being the first child of the window's box. Freeing the list leaves the
  // widgets alone, as the container owns them. Null means that neither search found the label.
  static GtkWidget *tool_button (const std::string &label)
  {
    GtkWidget *vbox = gtk_bin_get_child (GTK_BIN (document_index->window));
    GList *children = gtk_container_get_children (GTK_CONTAINER (vbox));
    GtkWidget *toolbar = GTK_WIDGET (children->data);
    g_list_free (children);
    return widget_test::find_button (toolbar, label) ? widget_test::find_button (toolbar, label)
                                                     : find_labelled (toolbar, label);
  }

  // Walks down the containers to the first button that holds the label and returns that button,
  // not the label. Inside a button the stack searches at any depth; a button without a match gives
  // null, and the walk goes on with its siblings.
  static GtkWidget *find_labelled (GtkWidget *root, const std::string &label)
  {
    if (GTK_IS_BUTTON (root))
      {
        GtkWidget *found = nullptr;
        std::vector<GtkWidget *> stack{ root };
        while (!stack.empty () && !found)
          {
            GtkWidget *w = stack.back ();
            stack.pop_back ();
            // The std::string operand makes this a comparison of contents, not of pointers.
            if (GTK_IS_LABEL (w) && gtk_label_get_text (GTK_LABEL (w)) == label)
              found = root;
            else if (GTK_IS_CONTAINER (w))
              {
                GList *kids = gtk_container_get_children (GTK_CONTAINER (w));
                for (GList *l = kids; l; l = l->next)
                  stack.push_back (GTK_WIDGET (l->data));
                g_list_free (kids);
              }
          }
        return found;
      }
    if (!GTK_IS_CONTAINER (root))
      return nullptr;
    GtkWidget *found = nullptr;
    GList *kids = gtk_container_get_children (GTK_CONTAINER (root));
    for (GList *l = kids; l && !found; l = l->next)
      found = find_labelled (GTK_WIDGET (l->data), label);
    g_list_free (kids);
    return found;
  }

  // Takes the untranslated label. The signal handlers have run when gtk_button_clicked returns, so
  // callers can check the result without processing events.
  static void click (const char *label)
  {
    GtkWidget *button = tool_button (translated (label));
    ASSERT_NE (button, nullptr) << label;
    gtk_button_clicked (GTK_BUTTON (button));
  }

  static std::string status ()
  {
    return gtk_label_get_text (GTK_LABEL (GTK_STATUSBAR (document_index->status_bar)->label));
  }

  // An empty string means that no row is selected. The model hands out a copy of the text in
  // column 0, which has to be freed.
  static std::string selected ()
  {
    GtkTreeModel *model;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected (
          gtk_tree_view_get_selection (GTK_TREE_VIEW (document_index->entry_tree)), &model,
          &iter))
      return "";
    char *text = nullptr;
    gtk_tree_model_get (model, &iter, 0, &text, -1);
    std::string out = text ? text : "";
    g_free (text);
    return out;
  }
};

TEST_F (DocumentIndexWindow, MovesAndRemovalsReportWhatTheyCannotDo)
{
  if (vesk_test::rerun_alone ())
    return;
  // The file must be in place before the command runs, because the window's first entries come
  // from it.
  write_ideas ("10 20 300 200\n2 /a\n2 /b\n2 /c\n");
  document_index_cmd_callback (nullptr, nullptr);
  ASSERT_NE (document_index, nullptr);
  process_events ();
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (document_index->window)),
                translated ("Document Index").c_str ());
  EXPECT_EQ (status (), translated ("GTK successfully started"));
  EXPECT_EQ (document_index_entries (), (Names{ "/a", "/b", "/c" }));
  EXPECT_EQ (selected (), "/c") << "loading selects every entry it adds";

  document_index_add ("/new");
  document_index_add ("/b");
  // /new goes to the front and is selected. The repeated /b keeps its place and does not take the
  // selection from /new.
  EXPECT_EQ (document_index_entries (), (Names{ "/new", "/a", "/b", "/c" }));
  EXPECT_EQ (selected (), "/new");
  click ("Up");
  EXPECT_EQ (status (), translated ("This file cannot be moved up."));
  // The selection travels with the moved entry, so three clicks carry /new from first place to
  // last and the fourth has nowhere to go.
  click ("Down");
  EXPECT_EQ (document_index_entries (), (Names{ "/a", "/new", "/b", "/c" }));
  EXPECT_EQ (selected (), "/new");
  click ("Down");
  click ("Down");
  EXPECT_EQ (document_index_entries (), (Names{ "/a", "/b", "/c", "/new" }));
  click ("Down");
  EXPECT_EQ (status (), translated ("This file cannot be moved down."));

  // Removing the last entry selects the new last one.
  click ("Remove");
  EXPECT_EQ (selected (), "/c");
  for (int i = 0; i < 3; i++)
    click ("Remove");
  EXPECT_TRUE (document_index_entries ().empty ());
  click ("Remove");
  EXPECT_EQ (status (), translated ("There's no selection to remove."));
  // With the list empty the message is about the missing selection, not about an entry already at
  // the top.
  click ("Up");
  EXPECT_EQ (status (), translated ("There's no selection to move up."));

  // Closing writes the geometry alone; exit then leaves the file empty.
  click ("Close");
  EXPECT_EQ (document_index, nullptr);
  std::string text;
  text = vesk_test::read_file (ideas_path ());
  EXPECT_NE (text, "");
  // Every name in this test starts with a slash, so a file without one holds no entry.
  EXPECT_EQ (text.find ('/'), std::string::npos) << text;
  document_index_exit ();
  text = vesk_test::read_file (ideas_path ());
  EXPECT_EQ (text, "");
}

TEST_F (DocumentIndexWindow, ClosingKeepsTheEntriesForTheNextWindow)
{
  if (vesk_test::rerun_alone ())
    return;
  unlink (ideas_path ().c_str ());
  document_index_cmd_callback (nullptr, nullptr);
  ASSERT_NE (document_index, nullptr);
  document_index_add ("/tmp/c.kel");
  EXPECT_TRUE (widget_test::send_delete (document_index->window) == FALSE);
  process_events ();
  EXPECT_EQ (document_index, nullptr);
  // Here the list was not empty at closing, so the entry is written as well, behind the geometry.
  EXPECT_EQ (read_ideas (), (Names{ "/tmp/c.kel" }));
  std::string text;
  text = vesk_test::read_file (ideas_path ());
  EXPECT_NE (text.find ("\n10 /tmp/c.kel\n"), std::string::npos) << text;

  document_index_add ("/d");
  document_index_cmd_callback (nullptr, nullptr);
  // /tmp/c.kel is now both in memory and in the file, yet the new window must list it once, behind
  // the /d that was added while no window was open.
  EXPECT_EQ (document_index_entries (), (Names{ "/d", "/tmp/c.kel" }));
}

} // namespace
