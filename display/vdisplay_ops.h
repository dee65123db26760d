#pragma once

// Small operations on a display: named pixels, the window system's
// resolution, new views, closing with a confirmation, and the tool,
// override and busy cursors.

#include <glib.h>
#include <gtk/gtk.h>

struct VDisplay;

// Pixel values for drawing on the canvas; the display is not used.
gulong vdisplay_white (VDisplay *display);
gulong vdisplay_gray (VDisplay *display);
gulong vdisplay_black (VDisplay *display);
gulong vdisplay_yellow (VDisplay *display);

// Dots per inch of a screen side of that many pixels and millimetres;
// 72 for a side that reports no size.
double vdisplay_resolution_of (int pixels, int millimetres);

// A new view of the display's image at its zoom and scroll position; none
// without an interface.
VDisplay *vdisplay_new_view (VDisplay *display);
// Closes the display's window.  Without kill_it, closing the only view of
// a dirty image asks first (with "confirm-on-close").
void vdisplay_close_window (VDisplay *display, gboolean kill_it);
// The "Close anyway?" dialog for the image named name (raised when it is
// open already); it remembers the display by ID.
void vdisplay_close_warning_dialog (const char *name, VDisplay *display);
// The open close dialog, or none.
GtkWidget *vdisplay_close_dialog ();

// Cursors of the display's canvas.  The tool cursor shows unless an
// override (the busy watch) is on.
void vdisplay_install_tool_cursor (VDisplay *display, int cursor_type);
void vdisplay_remove_tool_cursor (VDisplay *display);
void vdisplay_install_override_cursor (VDisplay *display, int cursor_type);
void vdisplay_remove_override_cursor (VDisplay *display);
