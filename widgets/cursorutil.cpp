// Window cursors: the window system's glyphs and the editor's own bitmap
// cursors, whose pictures are drawn into bit planes on first use.

#include "widgets/cursorutil.h"

#include "config/vesk_check.h"

#include <cmath>
#include <cstdlib>

namespace {

// Draws the bitmap cursors in code, packs each into a picture plane and a mask plane, and makes a
// GdkCursor from them when one is first wanted. change_win_cursor passes 0 to 153 to GDK's own
// glyphs and the rest to vesk_change_win_cursor, which finds the row through vesk_bitmap_cursor
// and calls create_cursor if the row has no cursor yet. The enum, the shapes and the static arrays
// share one index, the type minus VESK_MOUSE_CURSOR, so their order must agree.
constexpr int N_BITMAP_CURSORS = VESK_LAST_CURSOR_ENTRY - VESK_MOUSE_CURSOR;
constexpr int MAX_SIDE = 50;
// A row of 50 pixels takes (50 + 7) / 8 = 7 bytes, so the largest plane takes 350.
constexpr int MAX_BYTES = (MAX_SIDE + 7) / 8 * MAX_SIDE;

// A picture being drawn: one byte per pixel, packed into bits at the end.
struct Picture
{
  // Neither may exceed MAX_SIDE: set checks points against these two, not against the array.
  int width, height;
  guchar pixel[MAX_SIDE][MAX_SIDE] = {};

  void set (int x, int y)
  {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixel[y][x] = 1;
  }
  void hline (int x1, int x2, int y)
  {
    for (int x = x1; x <= x2; x++)
      set (x, y);
  }
  void vline (int x, int y1, int y2)
  {
    for (int y = y1; y <= y2; y++)
      set (x, y);
  }
};

// The pointer every "mouse" cursor shares; solid or as an outline.
void draw_arrow (Picture &p, bool solid)
{
  // Row r of the head runs from x = 1 to x = r. The outline keeps the left edge, the diagonal and
  // the closing row 10; row 5 sets just x = 1 and x = 5.
  for (int r = 1; r <= 10; r++)
    for (int x = 1; x <= r; x++)
      if (solid || x == 1 || x == r || r == 10)
        p.set (x, r);
  // The stem is two pixels wide and moves right by one each row, from x = 4 and 5 in row 11 to x =
  // 8 and 9 in row 15.
  for (int r = 11; r <= 15; r++)
    {
      const int x = 3 + (r - 10);
      p.set (x, r);
      p.set (x + 1, r);
    }
}

void draw_plus (Picture &p, int cx, int cy)
{
  p.hline (cx - 2, cx + 2, cy);
  p.vline (cx, cy - 2, cy + 2);
}

void draw_minus (Picture &p, int cx, int cy)
{
  p.hline (cx - 2, cx + 2, cy);
}

// An arch open at the bottom, four pixels wide and five high: around (10, 13) it covers x 8 to 11
// and y 11 to 15.
void draw_intersect (Picture &p, int cx, int cy)
{
  p.hline (cx - 2, cx + 1, cy - 2);
  p.vline (cx - 2, cy - 2, cy + 2);
  p.vline (cx + 1, cy - 2, cy + 2);
}

void draw_dashed_rect (Picture &p)
{
  // Halving i gives dashes two pixels long: 1, 4, 5, 8 and 9 are set, while 2, 3, 6 and 7 stay
  // clear.
  for (int i = 1; i <= 9; i++)
    if ((i / 2) % 2 == 0)
      {
        p.set (i, 1);
        p.set (i, 9);
        p.set (1, i);
        p.set (9, i);
      }
}

// Both limits are inclusive, and an inner radius of 0 fills the disc, as the point cursor uses it.
void draw_ring (Picture &p, double cx, double cy, double inner, double outer)
{
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      {
        const double d = std::hypot (x - cx, y - cy);
        if (d >= inner && d <= outer)
          p.set (x, y);
      }
}

void draw_cursor_picture (int type, Picture &p)
{
  switch (type)
    {
    case VESK_MOUSE_CURSOR:
      draw_arrow (p, false);
      break;
    case VESK_MOUSE_ADD_CURSOR:
      draw_arrow (p, false);
      draw_plus (p, 11, 13);
      break;
    case VESK_MOUSE_SUBTRACT_CURSOR:
      draw_arrow (p, false);
      draw_minus (p, 11, 13);
      break;
    case VESK_MOUSE_INTERSECT_CURSOR:
      draw_arrow (p, false);
      draw_intersect (p, 10, 13);
      break;
    case VESK_RING_CURSOR:
      draw_ring (p, 24.0, 24.0, 19.0, 22.0);
      break;
    case VESK_PENCIL_CURSOR:
      // A pointed tool, tip at the lower left, widening up to the right.
      for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
          {
            // The axes are turned by 45 degrees around the tip at (2, 20), which is also the hot
            // spot. For (12, 10), along is about 14.1 and across is 0, within the half width of
            // 0.5 + 1.7 = 2.2, so the pixel is set.
            const double along = ((x - 2) - (y - 20)) / std::sqrt (2.0);
            const double across = std::fabs ((x - 2) + (y - 20)) / std::sqrt (2.0);
            if (along >= 0 && along <= 25 && across <= 0.5 + along * 0.12)
              p.set (x, y);
          }
      break;
    case VESK_MOUSE_POINT_CURSOR:
      draw_arrow (p, false);
      draw_ring (p, 11.0, 13.0, 0.0, 2.2);
      break;
    case VESK_MOUSE_RECTANGLE_CURSOR:
      draw_arrow (p, false);
      p.hline (9, 13, 11);
      p.hline (9, 13, 15);
      p.vline (9, 11, 15);
      p.vline (13, 11, 15);
      break;
    case VESK_MOUSE_SOLID_CURSOR:
      draw_arrow (p, true);
      break;
    case VESK_SELECTION_ADD_CURSOR:
      draw_dashed_rect (p);
      draw_plus (p, 11, 13);
      break;
    case VESK_SELECTION_SUBTRACT_CURSOR:
      draw_dashed_rect (p);
      draw_minus (p, 11, 13);
      break;
    case VESK_SELECTION_CURSOR:
      draw_dashed_rect (p);
      break;
    case VESK_BAD_CURSOR:
      draw_ring (p, 7.5, 7.5, 5.5, 7.5);
      for (int i = 3; i <= 12; i++)
        {
          p.set (i, i);
          p.set (i + 1, i);
        }
      break;
    }
}

struct CursorShape
{
  int width, height, x_hot, y_hot;
};

// Rows follow the enum: row 4 is the ring, row 5 the pencil and row 12 the bad cursor.
constexpr CursorShape shapes[N_BITMAP_CURSORS] = {
  { 14, 17, 1, 1 }, { 14, 17, 1, 1 }, { 14, 17, 1, 1 }, { 13, 17, 1, 1 },
  { 50, 50, 23, 25 }, { 22, 22, 2, 20 }, { 14, 17, 1, 1 }, { 14, 17, 1, 1 },
  { 14, 17, 1, 1 }, { 14, 17, 1, 1 }, { 14, 17, 1, 1 }, { 14, 17, 1, 1 },
  { 16, 16, 7, 7 },
};

// pack only ever sets bits, so it relies on these static planes starting at zero and being filled
// once. The rows of bitmap_cursors point into them.
guchar cursor_bits[N_BITMAP_CURSORS][MAX_BYTES];
guchar cursor_mask_bits[N_BITMAP_CURSORS][MAX_BYTES];
BitmapCursor bitmap_cursors[N_BITMAP_CURSORS];
bool bitmap_cursors_drawn = false;

// Packs a plane LSB first, rows padded to whole bytes.
void pack (const Picture &p, bool dilate, guchar *out)
{
  const int stride = (p.width + 7) / 8;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      {
        bool on = p.pixel[y][x];
        // The mask is the picture grown by one pixel: a white rim keeps the
        // black shape visible on dark and light ground.
        for (int dy = -1; dilate && !on && dy <= 1; dy++)
          for (int dx = -1; !on && dx <= 1; dx++)
            {
              // Neighbours outside the picture count as clear, and the rim cannot grow past the
              // edge. The arrow starts at (1, 1), which leaves row 0 and column 0 for its rim.
              const int nx = x + dx, ny = y + dy;
              on = nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && p.pixel[ny][nx];
            }
        // With a width of 14 the stride is 2, so pixel (10, 3) goes to byte 3 * 2 + 1 = 7, bit 2.
        if (on)
          out[y * stride + x / 8] |= guchar (1 << (x % 8));
      }
}

void draw_bitmap_cursors ()
{
  // Besides saving work, this keeps cursors already made: a second pass would reset each row's
  // cursor to null.
  if (bitmap_cursors_drawn)
    return;
  for (int i = 0; i < N_BITMAP_CURSORS; i++)
    {
      Picture p;
      p.width = shapes[i].width;
      p.height = shapes[i].height;
      draw_cursor_picture (VESK_MOUSE_CURSOR + i, p);
      pack (p, false, cursor_bits[i]);
      pack (p, true, cursor_mask_bits[i]);
      bitmap_cursors[i] = { cursor_bits[i], cursor_mask_bits[i], shapes[i].width,
                            shapes[i].height, shapes[i].x_hot, shapes[i].y_hot, nullptr };
    }
  bitmap_cursors_drawn = true;
}

}  // namespace

// The result points into the shared table, and its cursor may still be null.
BitmapCursor *vesk_bitmap_cursor (int curtype)
{
  if (curtype < VESK_MOUSE_CURSOR || curtype >= VESK_LAST_CURSOR_ENTRY)
    return nullptr;
  draw_bitmap_cursors ();
  return &bitmap_cursors[curtype - VESK_MOUSE_CURSOR];
}

// Meant for a row without a cursor, since the field is overwritten.
void create_cursor (BitmapCursor *bmcursor)
{
  vesk_return_if_fail (bmcursor != nullptr);
  GdkWindow *root = gdk_get_default_root_window ();
  GdkPixmap *pixmap = root ? gdk_bitmap_create_from_data (
                                 root, reinterpret_cast<const char *> (bmcursor->bits),
                                 bmcursor->width, bmcursor->height)
                           : nullptr;
  vesk_return_if_fail (pixmap != NULL);
  GdkPixmap *pixmapmsk = gdk_bitmap_create_from_data (
      root, reinterpret_cast<const char *> (bmcursor->mask_bits), bmcursor->width,
      bmcursor->height);
  // The picture is released before the check below, which leaves the function when the mask is
  // missing.
  if (!pixmapmsk)
    g_object_unref (pixmap);
  vesk_return_if_fail (pixmapmsk != NULL);

  GdkColor fg, bg;
  // Parsing fills in the RGB values without allocating a pixel, which is enough for a cursor.
  gdk_color_parse ("#000000", &fg);
  gdk_color_parse ("#FFFFFF", &bg);
  bmcursor->cursor = gdk_cursor_new_from_pixmap (pixmap, pixmapmsk, &fg, &bg, bmcursor->x_hot,
                                                 bmcursor->y_hot);
  g_object_unref (pixmap);
  g_object_unref (pixmapmsk);
  vesk_return_if_fail (bmcursor->cursor != NULL);
}

void change_win_cursor (GdkWindow *win, int cursortype)
{
  if (!win)
    return;
  if (cursortype >= 0 && cursortype < VESK_NO_CURSOR)
    {
      // The window keeps its own reference.
      GdkCursor *cursor = gdk_cursor_new (GdkCursorType (cursortype));
      gdk_window_set_cursor (win, cursor);
      gdk_cursor_unref (cursor);
      return;
    }
  // VESK_NO_CURSOR and negative numbers also end up here and are reported as bad types.
  vesk_change_win_cursor (win, cursortype);
}

void unset_win_cursor (GdkWindow *win)
{
  if (win)
    gdk_window_set_cursor (win, nullptr);
}

void vesk_change_win_cursor (GdkWindow *win, int curtype)
{
  BitmapCursor *bmcursor = vesk_bitmap_cursor (curtype);
  if (!bmcursor)
    {
      vesk_check_failed (__FILE__, __LINE__, __func__, "curtype < VESK_LAST_CURSOR_ENTRY");
      return;
    }
  // A failed attempt leaves the field null, so the next call tries again. The cursor is made even
  // when win is null.
  if (!bmcursor->cursor)
    create_cursor (bmcursor);
  if (bmcursor->cursor && win)
    gdk_window_set_cursor (win, bmcursor->cursor);
}
