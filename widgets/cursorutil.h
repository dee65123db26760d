#pragma once

// Window cursors of the image display and the dialogs.  Types below 154 are
// the window system's standard cursors (GDK_WATCH is 150); 155 to 167 are
// the editor's own bitmap cursors, made on first use and then shared.

#include <gtk/gtk.h>

// The editor's bitmap cursors.
enum
{
  VESK_MOUSE_CURSOR = 155,
  VESK_MOUSE_ADD_CURSOR,
  VESK_MOUSE_SUBTRACT_CURSOR,
  VESK_MOUSE_INTERSECT_CURSOR,
  VESK_RING_CURSOR,
  VESK_PENCIL_CURSOR,
  VESK_MOUSE_POINT_CURSOR,
  VESK_MOUSE_RECTANGLE_CURSOR,
  VESK_MOUSE_SOLID_CURSOR,
  VESK_SELECTION_ADD_CURSOR,
  VESK_SELECTION_SUBTRACT_CURSOR,
  VESK_SELECTION_CURSOR,
  VESK_BAD_CURSOR,
  VESK_LAST_CURSOR_ENTRY     // 168, the bound after the last
};
// No cursor: between the standard glyphs and the bitmap cursors.
inline constexpr int VESK_NO_CURSOR = 154;

// One bitmap cursor: one bit per pixel, rows padded to whole bytes, least
// significant bit first.
struct BitmapCursor
{
  const guchar *bits;
  const guchar *mask_bits;
  int width, height;
  int x_hot, y_hot;
  GdkCursor *cursor;         // none until first use
};

// Sets the window's cursor: a standard glyph, or a bitmap cursor.
void change_win_cursor (GdkWindow *win, int cursortype);
// Removes the window's own cursor, so that it shows its parent's.
void unset_win_cursor (GdkWindow *win);
// Sets one of the bitmap cursors (155..167); another type is reported and
// changes nothing.
void vesk_change_win_cursor (GdkWindow *win, int curtype);
// Makes the row's cursor, black on white; reports a failure and leaves the
// row without one.
void create_cursor (BitmapCursor *bmcursor);
// The row of a bitmap cursor type, or none.
BitmapCursor *vesk_bitmap_cursor (int curtype);
