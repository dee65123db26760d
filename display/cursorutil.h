#pragma once

// Window cursors of the image display and the dialogs.

#include <gtk/gtk.h>

// Sets the window's cursor.  Types below 154 are the window system's
// standard cursors (GDK_WATCH is 150); the editor's own bitmap cursors
// above them come with the display's cursor table.
void change_win_cursor (GdkWindow *win, GdkCursorType cursortype);

// Removes the window's own cursor, so that it shows its parent's.
void unset_win_cursor (GdkWindow *win);
