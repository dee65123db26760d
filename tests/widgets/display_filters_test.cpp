// The colour display filters dialog: its list of available filters, its
// arranging buttons that do nothing yet, and its lifetime.

#include "dialogs/display_filters.h"
#include "widget_test_support.h"

#include "display/color_display.h"
#include "display/gamma_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using widget_test::find_button;
using widget_test::translated;

namespace {

// Reads the first column in the order shown. A cell without text gives an empty string, so the
// result has one entry for each row.
std::vector<std::string> rows_of (GtkWidget *list)
{
  std::vector<std::string> out;
  for (int row = 0; row < GTK_CLIST (list)->rows; row++)
    {
      char *text = nullptr;
      gtk_clist_get_text (GTK_CLIST (list), row, 0, &text);
      out.push_back (text ? text : "");
    }
  return out;
}

// Leaves the pixels alone: the filter only has to appear in the list.
void noop_convert (gpointer, guchar *, int, int, int) {}

TEST (DisplayFiltersDialog, ListsTheRegisteredFiltersOnce)
{
  gamma_display_register ();
  ColorDisplayMethods methods = {};
  methods.convert = noop_convert;
  // Registered after the gamma filter but expected in row 0, so the order below must come from
  // sorting and not from registration.
  ASSERT_TRUE (vesk_color_display_register ("Aardvark", &methods));

  display_filters_dialog_show (nullptr);
  // A second call that filled the list again would give four rows; the test asks for two.
  display_filters_dialog_show (nullptr);
  ASSERT_NE (display_filters_dialog, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (display_filters_dialog)),
                translated ("Color Display Filters").c_str ());
  const std::vector<std::string> available = rows_of (available_list);
  ASSERT_EQ (available.size (), 2u);
  EXPECT_EQ (available[0], "Aardvark") << "the list sorts its rows";
  EXPECT_TRUE (rows_of (active_list).empty ());
  EXPECT_EQ (widget_test::cut_content (display_filters_dialog), "")
    << "both lists show their titles and names in full";

  for (const char *label : { "Add", "Remove", "Up", "Down", "Configure" })
    {
      GtkWidget *button = find_button (display_filters_dialog, translated (label));
      ASSERT_NE (button, nullptr) << label;
      gtk_button_clicked (GTK_BUTTON (button));
    }
  // The rows were copied before the five clicks, so this compares the list's contents and not just
  // its length.
  EXPECT_EQ (rows_of (available_list), available);
  EXPECT_TRUE (rows_of (active_list).empty ());

  // Closing only hides; the next showing finds the same dialog.
  GtkWidget *dialog = display_filters_dialog;
  // The pointer is kept from before the close, so a dialog that was destroyed and built anew would
  // fail the comparison below.
  EXPECT_TRUE (widget_test::send_delete (dialog));
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
  display_filters_dialog_show (nullptr);
  gtk_button_clicked (GTK_BUTTON (find_button (dialog, translated ("OK"))));
  EXPECT_FALSE (gtk_widget_get_visible (dialog));
  EXPECT_EQ (display_filters_dialog, dialog);
  // Takes the test's own filter out of the registry, so that it does not outlast the test.
  vesk_color_display_unregister ("Aardvark");
}

} // namespace
