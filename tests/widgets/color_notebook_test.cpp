// The colour notebook: its pages against the colour-selector registry, the
// reports of its buttons and pages, and the deferred death of selectors.

#include "dialogs/color_notebook.h"
#include "widget_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using vesk_test::LogCapture;
using widget_test::find_button;
using widget_test::process_events;
using widget_test::translated;

namespace {

// Defaulted equality lets the tests compare whole vectors of reports, so one EXPECT_EQ checks
// their number, order, colours and states together.
struct Report
{
  int r, g, b;
  ColorResultState state;
  bool operator== (const Report &) const = default;
};

std::ostream &operator<< (std::ostream &os, const Report &rep)
{
  return os << "(" << rep.r << " " << rep.g << " " << rep.b << " state " << rep.state << ")";
}

// A selector that records what the notebook asks of it.
struct FakePage
{
  std::string name;
  SelectorUpdateFunc update = nullptr;
  gpointer update_data = nullptr;
  std::vector<std::array<int, 4>> setcolors;  // r, g, b, set_current
  // Counted rather than acted on: fake_free leaves the record alive, so a test can still read it
  // after its notebook is gone, and TearDown does the deleting.
  int freed = 0;
};

// Holds the fake pages in the order the notebooks create them, which is newest registration first.
// Records of a freed notebook stay in it until TearDown, so a second notebook in the same test
// starts at a later index.
std::vector<FakePage *> pages;

GtkWidget *fake_new (int, int, int, SelectorUpdateFunc update, gpointer update_data,
                     gpointer *selector_data)
{
  auto *page = new FakePage;
  page->update = update;
  page->update_data = update_data;
  pages.push_back (page);
  *selector_data = page;
  return gtk_label_new ("page");
}

void fake_free (gpointer data)
{
  static_cast<FakePage *> (data)->freed++;
}

void fake_setcolor (gpointer data, int r, int g, int b, gboolean set_current)
{
  static_cast<FakePage *> (data)->setcolors.push_back ({ r, g, b, set_current });
}

// Static storage keeps this table valid for as long as any test has it registered.
const SelectorMethodTable fake_methods = { fake_new, fake_free, fake_setcolor };

void record (int r, int g, int b, ColorResultState state, gpointer data)
{
  static_cast<std::vector<Report> *> (data)->push_back ({ r, g, b, state });
}

void count_death (gpointer data)
{
  ++*static_cast<int *> (data);
}

class ColorNotebookTest : public testing::Test
{
protected:
  // The order matters. Freeing the notebook calls fake_free on its pages, so the FakePage records
  // must still exist then; they are deleted last. A test that frees the notebook itself sets cnp_
  // to null so that it is not freed again here.
  void TearDown () override
  {
    if (cnp_)
      color_notebook_free (cnp_);
    // Registrations outlive a fixture, and AnEmptyRegistryMakesNoNotebook needs a registry without
    // selectors, so each test withdraws what it added.
    for (ColorSelectorId id : ids_)
      vesk_color_selector_unregister (id, nullptr, nullptr);
    for (FakePage *page : pages)
      delete page;
    pages.clear ();
  }

  // Use this for selectors that live to the end of the test. One that the test unregisters itself
  // must be registered directly, or TearDown would withdraw the same id twice.
  ColorSelectorId add (const char *name)
  {
    ColorSelectorId id = vesk_color_selector_register (name, &fake_methods);
    ids_.push_back (id);
    return id;
  }

  ColorNotebook *open (int r, int g, int b, gboolean wants_updates)
  {
    cnp_ = color_notebook_new (r, g, b, record, &reports_, wants_updates);
    process_events ();
    return cnp_;
  }

  void click (const char *label)
  {
    // A failed assertion returns from this helper only; the calling test goes on.
    GtkWidget *button = find_button (cnp_->shell, translated (label));
    ASSERT_NE (button, nullptr) << label;
    gtk_button_clicked (GTK_BUTTON (button));
  }

  ColorNotebook *cnp_ = nullptr;
  std::vector<ColorSelectorId> ids_;
  std::vector<Report> reports_;
};

TEST_F (ColorNotebookTest, AnEmptyRegistryMakesNoNotebook)
{
  LogCapture log;
  EXPECT_EQ (color_notebook_new (1, 2, 3, record, &reports_, FALSE), nullptr);
  EXPECT_TRUE (log.contains ("selector_info != NULL"));
  // Cleared so that the texts checked below can only come from the three calls with null.
  log.clear ();
  color_notebook_set_color (nullptr, 1, 2, 3, TRUE);
  color_notebook_show (nullptr);
  color_notebook_update_callback (nullptr, 1, 2, 3);
  EXPECT_TRUE (log.contains ("cnp != NULL"));
  EXPECT_TRUE (log.contains ("data != NULL"));
}

TEST_F (ColorNotebookTest, OneSelectorIsPackedWithoutTabs)
{
  add ("only");
  open (300, 2, 3, FALSE);
  ASSERT_NE (cnp_, nullptr);
  EXPECT_EQ (cnp_->notebook, nullptr);
  EXPECT_STREQ (gtk_window_get_title (GTK_WINDOW (cnp_->shell)),
                translated ("Color Selection").c_str ());
  // Channels are stored as their low byte, not limited to 255: 300 & 255 is 44.
  EXPECT_EQ ((std::array<int, 3>{ cnp_->values[0], cnp_->values[1], cnp_->values[2] }),
             (std::array<int, 3>{ 300 & 255, 2, 3 }));
  ASSERT_NE (cnp_->cur_page, nullptr);
  EXPECT_EQ (g_object_get_data (G_OBJECT (cnp_->cur_page->frame), "vesk_color_notebook"),
             cnp_->cur_page);
}

// Pages run newest registration first; the first is the current page, and
// only it hears of colours the client sets.
TEST_F (ColorNotebookTest, SetColorTellsTheShownPageAndKeepsTheCurrentColour)
{
  add ("older");
  add ("newer");
  open (10, 20, 30, FALSE);
  ASSERT_NE (cnp_->notebook, nullptr);
  GtkNotebook *nb = GTK_NOTEBOOK (cnp_->notebook);
  ASSERT_EQ (gtk_notebook_get_n_pages (nb), 2);
  EXPECT_STREQ (gtk_notebook_get_tab_label_text (nb, gtk_notebook_get_nth_page (nb, 0)), "newer");
  ASSERT_EQ (pages.size (), 2u);
  // "newer" was created first, so it is pages[0] as well as tab 0.
  EXPECT_EQ (cnp_->cur_page->selector_data, pages[0]);

  // With set_current FALSE the new colour replaces only the one to go back to. OK therefore still
  // reports 10 20 30, while Cancel reports 40 50 60.
  color_notebook_set_color (cnp_, 40, 50, 60, FALSE);
  EXPECT_EQ (pages[0]->setcolors, (std::vector<std::array<int, 4>>{ { 40, 50, 60, FALSE } }));
  EXPECT_TRUE (pages[1]->setcolors.empty ());
  click ("OK");
  click ("Cancel");
  EXPECT_EQ (reports_, (std::vector<Report>{ { 10, 20, 30, COLOR_RESULT_OK },
                                             { 40, 50, 60, COLOR_RESULT_CANCEL } }));
  EXPECT_TRUE (gtk_widget_get_visible (cnp_->shell)) << "the client hides the notebook";

  // Switching pages hands the current colour to the new page.
  gtk_notebook_set_current_page (nb, 1);
  EXPECT_EQ (cnp_->cur_page->selector_data, pages[1]);
  // The single entry shows that the page was not told of 40 50 60 while hidden, nor afterwards; it
  // gets the current colour when it is shown.
  EXPECT_EQ (pages[1]->setcolors, (std::vector<std::array<int, 4>>{ { 10, 20, 30, TRUE } }));
}

TEST_F (ColorNotebookTest, UpdatesAreReportedOnlyWhenAskedFor)
{
  add ("a");
  add ("b");
  open (1, 2, 3, FALSE);
  // A page that is not shown still records its colour.
  pages[1]->update (pages[1]->update_data, 7, 8, 9);
  // The colour was stored without a report, because this notebook was opened with wants_updates
  // FALSE; the OK below brings it out.
  EXPECT_TRUE (reports_.empty ());
  click ("OK");
  EXPECT_EQ (reports_, (std::vector<Report>{ { 7, 8, 9, COLOR_RESULT_OK } }));
  color_notebook_free (cnp_);
  cnp_ = nullptr;
  EXPECT_EQ (pages[0]->freed + pages[1]->freed, 2);

  reports_.clear ();
  open (1, 2, 3, TRUE);
  EXPECT_EQ (find_button (cnp_->shell, translated ("OK")), nullptr);
  // The first notebook used pages[0] and pages[1], so pages[2] is the first page of this one.
  pages[2]->update (pages[2]->update_data, 4, 5, 6);
  click ("Close");
  click ("Revert to Old Color");
  // With updates wanted the buttons have other labels but report the same states: Close gives the
  // current colour as OK, Revert the opening colour as CANCEL.
  EXPECT_EQ (reports_, (std::vector<Report>{ { 4, 5, 6, COLOR_RESULT_UPDATE },
                                             { 4, 5, 6, COLOR_RESULT_OK },
                                             { 1, 2, 3, COLOR_RESULT_CANCEL } }));

  // The window manager's close button cancels and leaves the window.
  reports_.clear ();
  // TRUE means the delete event was handled, which keeps GTK from destroying the window by
  // default.
  EXPECT_TRUE (widget_test::send_delete (cnp_->shell));
  EXPECT_EQ (reports_, (std::vector<Report>{ { 1, 2, 3, COLOR_RESULT_CANCEL } }));
  EXPECT_TRUE (GTK_IS_WIDGET (cnp_->shell));
}

TEST_F (ColorNotebookTest, AnUnregisteredSelectorDiesWithItsLastNotebook)
{
  ColorSelectorId keep = add ("keep");
  // Not added through add(), since this test withdraws the selector itself.
  ColorSelectorId gone = vesk_color_selector_register ("gone", &fake_methods);
  open (1, 2, 3, FALSE);

  int deaths = 0;
  // Unregistering succeeds at once, but the callback waits for the page in cnp_. Its data pointer
  // must stay valid until then, which is why deaths is declared before the call and read after the
  // notebook is freed.
  EXPECT_TRUE (vesk_color_selector_unregister (gone, count_death, &deaths));
  EXPECT_EQ (deaths, 0) << "its page is still open";

  // The registry still holds two records, so the next notebook has tabs,
  // with the one active page.
  ColorNotebook *second = color_notebook_new (1, 2, 3, nullptr, nullptr, FALSE);
  ASSERT_NE (second->notebook, nullptr);
  EXPECT_EQ (gtk_notebook_get_n_pages (GTK_NOTEBOOK (second->notebook)), 1);
  color_notebook_free (second);

  color_notebook_free (cnp_);
  cnp_ = nullptr;
  // Freeing the first notebook releases the last page of "gone" and runs the callback once. The
  // second notebook had no page of it and so did not delay this.
  EXPECT_EQ (deaths, 1);
  {
    LogCapture log;
    EXPECT_FALSE (vesk_color_selector_unregister (gone, count_death, &deaths));
    EXPECT_TRUE (log.contains ("unknown color selector id"));
  }
  // A failed unregister must not call the callback it was given.
  EXPECT_EQ (deaths, 1);
  (void) keep;
}

} // namespace
