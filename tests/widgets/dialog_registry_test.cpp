// Dialog registry: the three-step cycle that hides and brings back the
// dialogs and the toolbox, what the user does in between, re-entry, and the
// busy cursor.

#include "widgets/dialog_handler.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using widget_test::process_events;

namespace {

GtkWidget *
shown_window ()
{
  GtkWidget *window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size (GTK_WINDOW (window), 50, 50);
  gtk_widget_show (window);
  return window;
}

// The registry is process-wide: every test leaves it as it found it, with
// its cycle back at the first step and its windows gone.
class DialogRegistry : public testing::Test
{
protected:
  // Finishes an open cycle first: after 4 toggles, 4 % 3 is 1, and two more bring the registry
  // back to its first step. The toolbox is cleared before the windows go, since it may be one of
  // them. Every window is removed, registered or not, which relies on removal of an unknown widget
  // doing nothing.
  void TearDown () override
  {
    while (toggles_ % 3)
      toggle ();
    dialog_registry_set_toolbox (nullptr);
    for (GtkWidget *w : windows_)
      {
        dialog_registry_remove (w);
        gtk_widget_destroy (w);
      }
    process_events ();
  }

  // A hidden window is shown first and then hidden, so it has a GdkWindow like the others. The
  // busy cursor test does the same by hand. TearDown destroys what is made here.
  GtkWidget *window (bool visible = true)
  {
    GtkWidget *w = shown_window ();
    if (!visible)
      gtk_widget_hide (w);
    windows_.push_back (w);
    return w;
  }

  // Steps that should count must go through here, or TearDown cannot tell where the cycle stands.
  // The direct calls in PressesDuringAStepAreIgnored stay uncounted because they must have no
  // effect.
  void toggle ()
  {
    dialog_registry_toggle ();
    toggles_++;
  }

  static bool visible (GtkWidget *w) { return gtk_widget_get_visible (w); }

  int toggles_ = 0;
  std::vector<GtkWidget *> windows_;
};

TEST_F (DialogRegistry, CycleHidesThenShowsToolboxThenDialogs)
{
  GtkWidget *toolbox = window ();
  GtkWidget *shown = window ();
  GtkWidget *hidden = window (false);
  dialog_registry_set_toolbox (toolbox);
  dialog_registry_add (shown);
  dialog_registry_add (hidden);

  toggle ();
  EXPECT_FALSE (visible (toolbox));
  EXPECT_FALSE (visible (shown));
  EXPECT_FALSE (visible (hidden));
  EXPECT_FALSE (gtk_widget_get_mapped (shown));

  toggle ();
  EXPECT_TRUE (visible (toolbox));
  EXPECT_TRUE (gtk_widget_get_mapped (toolbox)) << "events ran before the step ended";
  EXPECT_FALSE (visible (shown));

  toggle ();
  EXPECT_TRUE (visible (toolbox));
  EXPECT_TRUE (visible (shown));
  EXPECT_FALSE (visible (hidden)) << "a dialog that was hidden stays hidden";

  // The next cycle starts again.
  toggle ();
  EXPECT_FALSE (visible (toolbox));
  EXPECT_FALSE (visible (shown));
}

TEST_F (DialogRegistry, WhatTheUserDoesBetweenTheSteps)
{
  GtkWidget *closed = window ();
  GtkWidget *opened = window (false);
  // Made without the fixture's helper, because the test destroys it itself and TearDown would
  // otherwise destroy it again.
  GtkWidget *destroyed = gtk_window_new (GTK_WINDOW_TOPLEVEL);
  gtk_widget_show (destroyed);
  dialog_registry_add (closed);
  dialog_registry_add (opened);
  dialog_registry_add (destroyed);

  toggle ();
  // The user opens one dialog, opens and closes another, and one goes away.
  gtk_widget_show (opened);
  gtk_widget_show (closed);
  // The dialog was visible when the cycle began, so the third step would bring it back if the
  // registry did not notice this later hide.
  gtk_widget_hide (closed);
  gtk_widget_destroy (destroyed);
  toggle ();
  // A dialog registered now takes no part in this cycle.
  GtkWidget *late = window (false);
  dialog_registry_add (late);
  toggle ();

  EXPECT_FALSE (visible (closed)) << "closed by the user between the steps: stays closed";
  EXPECT_TRUE (visible (opened)) << "opened after the first step: not hidden by the later ones";
  EXPECT_FALSE (visible (late));

  // The fourth toggle is the first step of a new cycle. The opened dialog is visible at that
  // point, so it is hidden now and returns with the sixth.
  toggle ();
  EXPECT_FALSE (visible (opened)) << "the new cycle hides it";
  toggle ();
  toggle ();
  EXPECT_TRUE (visible (opened));
}

TEST_F (DialogRegistry, WithoutToolboxTheSecondStepDoesNothing)
{
  GtkWidget *dialog = window ();
  GtkWidget *twice = window ();
  dialog_registry_add (dialog);
  dialog_registry_add (twice);
  dialog_registry_add (twice);
  // Takes out one of the two entries; the other still has to hide and show the window.
  dialog_registry_remove (twice);
  widget_test::Owned stranger (gtk_label_new ("never registered"));
  dialog_registry_remove (stranger.get ());

  toggle ();
  EXPECT_FALSE (visible (dialog));
  EXPECT_FALSE (visible (twice)) << "one entry of it is left";
  toggle ();
  EXPECT_FALSE (visible (dialog));
  toggle ();
  EXPECT_TRUE (visible (dialog));
  EXPECT_TRUE (visible (twice));

  // Three toggles have completed a cycle, so the removal falls between cycles and the next step
  // must leave this window alone.
  dialog_registry_remove (twice);
  toggle ();
  EXPECT_FALSE (visible (dialog));
  EXPECT_TRUE (visible (twice)) << "no longer registered";
}

// A key pressed again while a step still lets the events run has no effect.
TEST_F (DialogRegistry, PressesDuringAStepAreIgnored)
{
  GtkWidget *toolbox = window ();
  dialog_registry_set_toolbox (toolbox);
  int presses = 0;
  // The idle source runs when the first step lets events be handled, so both calls arrive nested
  // inside that step. Returning FALSE removes the source after one run. The plus sign turns the
  // lambda into the plain function pointer that the toolkit expects.
  g_idle_add (+[] (gpointer data) -> gboolean {
                ++*static_cast<int *> (data);
                dialog_registry_toggle ();
                dialog_registry_toggle ();
                return FALSE;
              },
              &presses);
  toggle ();
  // Shows that the callback really ran during the step; without that, the next check would prove
  // nothing.
  EXPECT_EQ (presses, 1);
  EXPECT_FALSE (visible (toolbox)) << "the second step did not run inside the first";
  toggle ();
  EXPECT_TRUE (visible (toolbox));
}

TEST_F (DialogRegistry, BusyCursorOnVisibleWindows)
{
  GtkWidget *toolbox = window ();
  GtkWidget *dialog = window ();
  GtkWidget *hidden = window ();
  dialog_registry_set_toolbox (toolbox);
  dialog_registry_add (dialog);
  dialog_registry_add (hidden);
  gtk_widget_hide (hidden);
  process_events ();

  // Gives -1 for a window that has no cursor of its own. It needs w->window, so the hidden window
  // had to be shown once before.
  auto cursor_type = [] (GtkWidget *w) {
    GdkCursor *cursor = gdk_window_get_cursor (w->window);
    return cursor ? int (gdk_cursor_get_cursor_type (cursor)) : -1;
  };
  dialog_registry_set_busy ();
  EXPECT_EQ (cursor_type (toolbox), GDK_WATCH);
  // 150 is the value of GDK_WATCH, so the dialog has the same cursor as the toolbox.
  EXPECT_EQ (cursor_type (dialog), 150);
  EXPECT_EQ (cursor_type (hidden), -1);

  dialog_registry_unset_busy ();
  EXPECT_EQ (cursor_type (toolbox), -1);
  EXPECT_EQ (cursor_type (dialog), -1);
}

} // namespace
