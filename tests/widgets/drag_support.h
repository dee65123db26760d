#pragma once

// Drags between widgets of the test programme over the toolkit's own drag
// protocol: the drag starts as a press on the source would start it, the
// pointer moves over the target and the button is released there.  The
// pointer positions are given to the drag's grab in events, so the shared
// server's real pointer stays where it is.

#include <gtk/gtk.h>

namespace widget_test {

struct DragResult
{
  bool started = false;      // the toolkit began the drag
  bool over_target = false;  // the target's window accepted the drag before the release
  bool ended = false;        // the source saw the drag end
};

// Drags from the middle of source to the middle of target with button 1.
// Both must be shown, in one toplevel, which the drag moves to a free place
// of the screen for its duration.  Called in
// the middle, during_drag runs while the drag is under way (after the
// source's "drag_begin").
DragResult drag_between (GtkWidget *source, GtkWidget *target, const GtkTargetEntry *targets,
                         gint n_targets, GdkDragAction actions,
                         void (*during_drag) (GdkDragContext *context, gpointer data) = nullptr,
                         gpointer data = nullptr);

} // namespace widget_test
