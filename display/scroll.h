#pragma once

// Scrolling a display: by offsets, from the scrollbars, by dragging with
// the middle button and while a tool drags past the canvas edge.

#include <gtk/gtk.h>

struct VDisplay;

// Scrolls by (dx, dy) canvas pixels within the image; TRUE when the view
// moved.  The still-visible part is copied, only the uncovered strips are
// repainted.
gboolean vdisplay_scroll (VDisplay *display, int dx, int dy);
// "value_changed" of the scrollbars' adjustments.
gint vdisplay_hscrollbar_update (GtkAdjustment *adjustment, gpointer data);
gint vdisplay_vscrollbar_update (GtkAdjustment *adjustment, gpointer data);

void vdisplay_start_grab_and_scroll (VDisplay *display, GdkEventButton *event);
void vdisplay_grab_and_scroll (VDisplay *display, GdkEventMotion *event);
void vdisplay_end_grab_and_scroll (VDisplay *display, GdkEventButton *event);

// Scrolls towards a pointer outside the canvas, and keeps scrolling while
// it rests there.
void vdisplay_scroll_to_pointer (VDisplay *display, GdkEventMotion *event);
