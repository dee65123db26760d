// Window cursors.

#include "display/cursorutil.h"

void
change_win_cursor (GdkWindow *win, GdkCursorType cursortype)
{
  if (!win || int (cursortype) >= 154)
    return;
  // The window keeps its own reference.
  GdkCursor *cursor = gdk_cursor_new (cursortype);
  gdk_window_set_cursor (win, cursor);
  gdk_cursor_unref (cursor);
}

void
unset_win_cursor (GdkWindow *win)
{
  if (win)
    gdk_window_set_cursor (win, nullptr);
}
