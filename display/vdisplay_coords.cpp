// Image and canvas coordinates of a display, guides, the selection seen
// from the canvas, the cross cursor, the cursor label and the image menu.

#include "display/vdisplay_coords.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/veskunit.h"
#include "display/image_render.h"
#include "display/menu_hooks.h"
#include "display/scale.h"
#include "display/selection.h"
#include "display/vdisplay.h"
#include "model/guides.h"
#include "model/image_enums.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "procedures/plug_in.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Guides are found and snapped to within this many canvas pixels.
static constexpr int GUIDE_SNAP = 5;
// Size in bytes, terminator included, of the stack buffers the label text is built in; g_snprintf
// cuts longer text to fit.
static constexpr int LABEL_SIZE = 256;
// Decimals of the unit label; unit records come from files and plug-ins.
static constexpr int MAX_LABEL_DIGITS = 6;

// The first byte alone is the 8 x 1 stipple of horizontal guides; make_guide_gcs takes the low bit
// of each byte to build the 1 x 8 stipple of vertical ones.
static const guchar guide_stipple[8] = { 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78 };

// Horizontal normal and active, vertical normal and active.
static GdkGC *guide_gc[4] = {};

// ---------------------------------------------------------------------------
// Helpers.

// Truncation toward zero that stays defined for any double.
static int trunc_to_int (double v)
{
  // Only NaN compares unequal to itself. Casting it to int is undefined in C++, so it becomes 0.
  if (!(v == v))
    return 0;
  // Casting a double outside the range of int is undefined too, so both ends are clamped before
  // the cast below.
  if (v >= 2147483647.0)
    return G_MAXINT;
  if (v <= -2147483648.0)
    return G_MININT;
  return int (v);
}

// Leaves 0, 0 when use_offsets is off or the image has no active drawable, so callers can add or
// subtract the result without a check.
static void drawable_offsets (VDisplay *display, int use_offsets, int *ox, int *oy)
{
  *ox = *oy = 0;
  if (!use_offsets)
    return;
  if (VeskDrawable *drawable = vesk_image_active_drawable (display->image))
    vesk_drawable_offsets (drawable, ox, oy);
}

// Canvas row used for hit testing and snapping. It truncates after canvas_yoffset has been added,
// while vdisplay_transform_coords, used for drawing, adds it after truncating. At zoom 0.5,
// position 5, offset_y 4 and canvas_yoffset 10, this gives trunc (8.5) = 8, the other trunc (-1.5)
// + 10 = 9.
static int guide_canvas_row (VDisplay *display, int position)
{
  return trunc_to_int (vdisplay_zoom_factor_y (display) * position
                       - (display->offset_y - display->canvas_yoffset));
}

// The column counterpart of guide_canvas_row, with the same order of truncation.
static int guide_canvas_column (VDisplay *display, int position)
{
  return trunc_to_int (vdisplay_zoom_factor_x (display) * position
                       - (display->offset_x - display->canvas_xoffset));
}

// Builds the four contexts when the first guide is drawn and keeps them for the life of the
// program, shared by the displays. A GC works only on drawables of the depth it was made for, so
// later canvases have to match the first window.
static void make_guide_gcs (GdkWindow *window)
{
  // The four slots are filled together, so testing the first is enough.
  if (guide_gc[0])
    return;
  // The pixel globals read below hold usable values only once the standard colours have been
  // allocated.
  if (!standard_colors_allocated)
    get_standard_colors ();
  GdkColor black = {}, normal = {}, active = {};
  black.pixel = g_black_pixel;
  normal.pixel = g_normal_guide_pixel;
  active.pixel = g_active_guide_pixel;
  // 8 x 1 rows for horizontal guides, 1 x 8 columns for vertical ones.
  guchar column[8];
  // In a bitmap one pixel wide each row still takes a whole byte, of which only the low bit is
  // drawn.
  for (int r = 0; r < 8; r++)
    column[r] = guchar (guide_stipple[r] & 1);
  GdkPixmap *hstipple
      = gdk_bitmap_create_from_data (window, reinterpret_cast<const char *> (guide_stipple), 8, 1);
  GdkPixmap *vstipple
      = gdk_bitmap_create_from_data (window, reinterpret_cast<const char *> (column), 1, 8);
  for (int i = 0; i < 4; i++)
    {
      GdkGC *gc = gdk_gc_new (window);
      // An opaque stipple paints its clear bits in the background colour instead of skipping them,
      // so a guide is a solid line of black and guide-coloured dashes with no image showing
      // through.
      gdk_gc_set_fill (gc, GDK_OPAQUE_STIPPLED);
      gdk_gc_set_stipple (gc, i < 2 ? hstipple : vstipple);
      gdk_gc_set_foreground (gc, &black);
      gdk_gc_set_background (gc, (i & 1) ? &active : &normal);
      guide_gc[i] = gc;
    }
  // The contexts hold on to the stipples they use, so the local references can be dropped once all
  // four are set up.
  g_object_unref (hstipple);
  g_object_unref (vstipple);
}

// Converts a pixel distance to the image's unit, or returns it unchanged in dot-for-dot mode. 300
// pixels at resolution 150 with a unit factor of 2.54 give 300 * 2.54 / 150 = 5.08.
static double unit_length (VDisplay *display, double pixels, double resolution)
{
  if (display->dot_for_dot)
    return pixels;
  // The negated comparison also catches NaN. Zero, negative, NaN and infinite resolutions fall
  // back to 72, which keeps the division meaningful.
  if (!(resolution > 0.0) || !std::isfinite (resolution))
    resolution = 72.0;
  return pixels * vesk_unit_get_factor (display->image->unit) / resolution;
}

// ---------------------------------------------------------------------------
// Coordinate conversions.

void vdisplay_transform_coords (VDisplay *display, int x, int y, int *nx, int *ny,
                                int use_offsets)
{
  vesk_return_if_fail (display != nullptr && nx != nullptr && ny != nullptr);
  int ox, oy;
  // Drawable offsets are in image pixels, so they are added before zooming. With zoom 2, x = 10,
  // ox = 3, offset_x = 5 and canvas_xoffset = 4 the result is 26 - 5 + 4 = 25.
  drawable_offsets (display, use_offsets, &ox, &oy);
  *nx = trunc_to_int (vdisplay_zoom_factor_x (display) * (x + ox) - display->offset_x)
        + display->canvas_xoffset;
  *ny = trunc_to_int (vdisplay_zoom_factor_y (display) * (y + oy) - display->offset_y)
        + display->canvas_yoffset;
}

void vdisplay_untransform_coords (VDisplay *display, int x, int y, int *nx, int *ny, int round,
                                  int use_offsets)
{
  vesk_return_if_fail (display != nullptr && nx != nullptr && ny != nullptr);
  int ox, oy;
  drawable_offsets (display, use_offsets, &ox, &oy);
  // The steps of vdisplay_transform_coords in reverse, with the drawable offset removed last,
  // after the division. For x = 25, zoom 2, canvas_xoffset 4, offset_x 5 and ox 3 this is 26 / 2 -
  // 3 = 10. If vx were 12.5, the result would be 12 without round and 13 with it.
  const double vx
      = double (x - display->canvas_xoffset + display->offset_x) / vdisplay_zoom_factor_x (display)
        - ox;
  const double vy
      = double (y - display->canvas_yoffset + display->offset_y) / vdisplay_zoom_factor_y (display)
        - oy;
  *nx = trunc_to_int (round ? vx + 0.5 : vx);
  *ny = trunc_to_int (round ? vy + 0.5 : vy);
}

// Same mapping as the integer version but without truncation, so fractional canvas positions
// survive and large values are not clamped to the range of int.
void vdisplay_transform_coords_f (VDisplay *display, double x, double y, double *nx, double *ny,
                                  int use_offsets)
{
  vesk_return_if_fail (display != nullptr && nx != nullptr && ny != nullptr);
  int ox, oy;
  drawable_offsets (display, use_offsets, &ox, &oy);
  *nx = (x + ox) * vdisplay_zoom_factor_x (display) - display->offset_x + display->canvas_xoffset;
  *ny = (y + oy) * vdisplay_zoom_factor_y (display) - display->offset_y + display->canvas_yoffset;
}

// Inverse of vdisplay_transform_coords_f for the same display state and use_offsets; the two must
// change together.
void vdisplay_untransform_coords_f (VDisplay *display, double x, double y, double *nx,
                                    double *ny, int use_offsets)
{
  vesk_return_if_fail (display != nullptr && nx != nullptr && ny != nullptr);
  int ox, oy;
  drawable_offsets (display, use_offsets, &ox, &oy);
  *nx = (x - display->canvas_xoffset + display->offset_x) / vdisplay_zoom_factor_x (display) - ox;
  *ny = (y - display->canvas_yoffset + display->offset_y) / vdisplay_zoom_factor_y (display) - oy;
}

// ---------------------------------------------------------------------------
// Guides.

void vdisplay_draw_guides (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  if (!display->draw_guides)
    return;
  // Guides are drawn here in the normal colours; vdisplay_draw_guide itself skips those with a
  // negative position.
  for (GList *l = display->image->guides; l; l = l->next)
    vdisplay_draw_guide (display, static_cast<Guide *> (l->data), FALSE);
}

void vdisplay_draw_guide (VDisplay *display, Guide *guide, int active)
{
  vesk_return_if_fail (display != nullptr && guide != nullptr);
  // A negative position marks a guide that has no place on the image, so nothing is drawn for it.
  if (guide->position < 0 || !display->canvas)
    return;
  GdkWindow *window = gtk_widget_get_window (display->canvas);
  // A widget has no GdkWindow until it is realized, and both the contexts and the lines need one.
  if (!window)
    return;
  make_guide_gcs (window);

  int x1, y1, x2, y2, w, h;
  // Maps the two image corners to the canvas and clips them to the window below, so a guide spans
  // just the visible part of the image.
  vdisplay_transform_coords (display, 0, 0, &x1, &y1, FALSE);
  vdisplay_transform_coords (display, display->image->width, display->image->height, &x2, &y2,
                             FALSE);
  gdk_drawable_get_size (window, &w, &h);
  x1 = std::max (x1, 0);
  y1 = std::max (y1, 0);
  x2 = std::min (x2, w);
  y2 = std::min (y2, h);

  int x, y;
  if (guide->orientation == GUIDE_HORIZONTAL)
    {
      // Only y is of use for a horizontal guide; its ends come from the clipped corners x1 and x2.
      // The vertical case does the reverse.
      vdisplay_transform_coords (display, 0, guide->position, &x, &y, FALSE);
      gdk_draw_line (window, guide_gc[active ? 1 : 0], x1, y, x2, y);
    }
  else if (guide->orientation == GUIDE_VERTICAL)
    {
      vdisplay_transform_coords (display, guide->position, 0, &x, &y, FALSE);
      gdk_draw_line (window, guide_gc[active ? 3 : 2], x, y1, x, y2);
    }
}

void vdisplay_expose_guide (VDisplay *display, Guide *guide)
{
  vesk_return_if_fail (display != nullptr && guide != nullptr);
  if (guide->position < 0)
    return;
  int x, y;
  // The position is passed for both axes so that one call serves either orientation, and the
  // branch below picks the coordinate that applies. Using the same conversion as
  // vdisplay_draw_guide puts the exposed strip exactly on the drawn line.
  vdisplay_transform_coords (display, guide->position, guide->position, &x, &y, FALSE);
  if (guide->orientation == GUIDE_HORIZONTAL)
    vdisplay_expose_area (display, 0, y, display->canvas_width, 1);
  else if (guide->orientation == GUIDE_VERTICAL)
    vdisplay_expose_area (display, x, 0, 1, display->canvas_height);
}

// Walks the guides in list order and returns the first one in reach, not the closest. Hidden
// guides cannot be hit.
Guide *vdisplay_find_guide (VDisplay *display, int x, int y)
{
  vesk_return_val_if_fail (display != nullptr && display->image != nullptr, nullptr);
  if (!display->draw_guides)
    return nullptr;
  for (GList *l = display->image->guides; l; l = l->next)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      if (guide->position == -1)
        continue;
      if (guide->orientation == GUIDE_HORIZONTAL)
        {
          const int row = guide_canvas_row (display, guide->position);
          // Both bounds are exclusive: with y = 100, rows 96 to 104 match, while 95 and 105 do
          // not.
          if (y - GUIDE_SNAP < row && row < y + GUIDE_SNAP)
            return guide;
        }
      else if (guide->orientation == GUIDE_VERTICAL)
        {
          const int column = guide_canvas_column (display, guide->position);
          if (x - GUIDE_SNAP < column && column < x + GUIDE_SNAP)
            return guide;
        }
    }
  return nullptr;
}

void vdisplay_snap_point (VDisplay *display, double x, double y, double *tx, double *ty)
{
  vesk_return_if_fail (display != nullptr && tx != nullptr && ty != nullptr);
  *tx = x;
  *ty = y;
  // The outputs already hold the input point, so callers get a usable position on this early
  // return and on any axis that has no guide in reach.
  if (!display->draw_guides || !display->snap_to_guides || !display->image->guides)
    return;

  // Each axis keeps its own best distance, so a point can snap to one horizontal and one vertical
  // guide at once. Starting at G_MAXINT lets the first guide in reach win.
  int min_x = G_MAXINT, min_y = G_MAXINT;
  for (GList *l = display->image->guides; l; l = l->next)
    {
      Guide *guide = static_cast<Guide *> (l->data);
      if (guide->position < 0)
        continue;
      if (guide->orientation == GUIDE_HORIZONTAL)
        {
          const int row = guide_canvas_row (display, guide->position);
          // Distances are compared as whole pixels. With y = 100.4, rows 103 and 98 are 2.6 and
          // 2.4 away and both count as 2; the strict comparison below then keeps whichever comes
          // first in the list.
          const int dist = std::abs (trunc_to_int (row - y));
          if (y - GUIDE_SNAP < row && row < y + GUIDE_SNAP && dist < min_y)
            {
              min_y = dist;
              *ty = row;
            }
        }
      else if (guide->orientation == GUIDE_VERTICAL)
        {
          const int column = guide_canvas_column (display, guide->position);
          const int dist = std::abs (trunc_to_int (column - x));
          if (x - GUIDE_SNAP < column && column < x + GUIDE_SNAP && dist < min_x)
            {
              min_x = dist;
              *tx = column;
            }
        }
    }
}

void vdisplay_snap_rectangle (VDisplay *display, int x1, int y1, int x2, int y2, int *tx1,
                              int *ty1)
{
  vesk_return_if_fail (display != nullptr && tx1 != nullptr && ty1 != nullptr);
  *tx1 = x1;
  *ty1 = y1;
  if (!display->draw_guides || !display->snap_to_guides || !display->image->guides)
    return;

  double nx1, ny1, nx2, ny2;
  // Opposite corners are snapped separately, so guides near any of the four edges can take effect.
  vdisplay_snap_point (display, x1, y1, &nx1, &ny1);
  vdisplay_snap_point (display, x2, y2, &nx2, &ny2);
  // The first corner has priority. Otherwise the shift of the second is applied to the first,
  // which keeps the size: x1 = 100, x2 = 200 and a guide at column 203 give 203 - 200 + 100 = 103.
  // A guide exactly on x1 also leaves nx1 equal to x1, so the second corner decides then too.
  if (nx1 != x1)
    *tx1 = trunc_to_int (nx1);
  else if (nx2 != x2)
    *tx1 = trunc_to_int (nx2 - x2 + x1);
  if (ny1 != y1)
    *ty1 = trunc_to_int (ny1);
  else if (ny2 != y2)
    *ty1 = trunc_to_int (ny2 - y2 + y1);
}

// ---------------------------------------------------------------------------
// Selection seen from the canvas.

int vdisplay_mask_value (VDisplay *display, int x, int y)
{
  vesk_return_val_if_fail (display != nullptr && display->image != nullptr, 0);
  int ix, iy;
  // Truncating makes each canvas pixel read the image pixel that covers it. At zoom 4 with no
  // offsets, canvas x 4 to 7 all give image x 1; rounding would already turn 6 into 2.
  vdisplay_untransform_coords (display, x, y, &ix, &iy, FALSE, FALSE);
  return vimage_mask_value (display->image, ix, iy);
}

gboolean vdisplay_mask_bounds (VDisplay *display, int *x1, int *y1, int *x2, int *y2)
{
  vesk_return_val_if_fail (display != nullptr && display->image != nullptr, FALSE);
  VeskImage *image = display->image;
  int bx1, by1, bx2, by2;
  const gboolean selected = vimage_mask_bounds (image, &bx1, &by1, &bx2, &by2);

  // A floating selection counts as selected even when the mask is empty, so its extent is either
  // joined to the mask's bounds or used alone.
  if (VeskLayer *layer = vesk_image_floating_sel (image))
    {
      VeskDrawable *drawable = VESK_DRAWABLE (layer);
      int fx, fy;
      vesk_drawable_offsets (drawable, &fx, &fy);
      // Offset plus size, so the right and bottom edges lie one past the last pixel.
      const int fx2 = fx + vesk_drawable_width (drawable);
      const int fy2 = fy + vesk_drawable_height (drawable);
      // Without a selection in the mask its bounds are replaced rather than merged, so they cannot
      // stretch the result.
      if (!selected)
        {
          bx1 = fx, by1 = fy, bx2 = fx2, by2 = fy2;
        }
      else
        {
          bx1 = std::min (bx1, fx), by1 = std::min (by1, fy);
          bx2 = std::max (bx2, fx2), by2 = std::max (by2, fy2);
        }
    }
  else if (!selected)
    return FALSE;

  // The caller's outputs are first written here; when FALSE is returned they are left as they
  // were.
  vdisplay_transform_coords (display, bx1, by1, x1, y1, FALSE);
  vdisplay_transform_coords (display, bx2, by2, x2, y2, FALSE);
  *x1 = std::clamp (*x1, 0, display->canvas_width);
  *y1 = std::clamp (*y1, 0, display->canvas_height);
  *x2 = std::clamp (*x2, 0, display->canvas_width);
  *y2 = std::clamp (*y2, 0, display->canvas_height);
  // TRUE does not promise a visible area: a selection wholly beyond one edge of the canvas is
  // clamped to zero width or height there.
  return TRUE;
}

// ---------------------------------------------------------------------------
// Cursor and label.

void vdisplay_draw_cursor (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr);
  if (!display->canvas || !gtk_widget_get_window (display->canvas))
    return;
  GdkWindow *window = gtk_widget_get_window (display->canvas);
  GtkStyle *style = gtk_widget_get_style (display->canvas);
  // The stored position is already in canvas pixels, so it needs no conversion.
  // vdisplay_update_cursor must set it before the cross is painted.
  const int x = display->cursor_x, y = display->cursor_y;
  // Each black line runs between two white ones so that the cross shows on dark and light images
  // alike. The arms reach 7 pixels from the centre; vdisplay_update_cursor exposes exactly that
  // box, so the two sizes must change together.
  gdk_draw_line (window, style->white_gc, x - 7, y - 1, x + 7, y - 1);
  gdk_draw_line (window, style->black_gc, x - 7, y, x + 7, y);
  gdk_draw_line (window, style->white_gc, x - 7, y + 1, x + 7, y + 1);
  gdk_draw_line (window, style->white_gc, x - 1, y - 7, x - 1, y + 7);
  gdk_draw_line (window, style->black_gc, x, y - 7, x, y + 7);
  gdk_draw_line (window, style->white_gc, x + 1, y - 7, x + 1, y + 7);
}

void vdisplay_format_cursor_label (VDisplay *display, char *buffer, int size, double x,
                                   double y)
{
  // cursor_label_format must have been built by vdisplay_resize_cursor_label for the current
  // dot_for_dot value. The two branches pass int and double arguments, and a format made for the
  // other mode would read them with the wrong type, which is undefined.
  vesk_return_if_fail (display != nullptr && buffer != nullptr && size > 0);
  // The format holds conversions only; the unit's symbol is an argument,
  // never part of the format.
  if (display->dot_for_dot)
    g_snprintf (buffer, gulong (size), display->cursor_label_format, "", trunc_to_int (x), ", ",
                trunc_to_int (y));
  else
    {
      // A unit without a symbol gives an empty string, since a null argument for %s is not
      // portable.
      const char *symbol = vesk_unit_get_symbol (display->image->unit);
      g_snprintf (buffer, gulong (size), display->cursor_label_format, "", x, ", ", y,
                  symbol ? symbol : "");
    }
}

void vdisplay_update_cursor (VDisplay *display, int x, int y)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  const gboolean shown = display->draw_cursor && display->proximity;

  // The old cross is exposed while cursor_x and cursor_y still hold its place. The box is 7 + 1 +
  // 7 = 15 pixels a side, and a cross that stays shown without moving is left alone.
  if (display->have_cursor && (!shown || x != display->cursor_x || y != display->cursor_y))
    {
      vdisplay_expose_area (display, display->cursor_x - 7, display->cursor_y - 7, 15, 15);
      if (!shown)
        {
          // Cleared ahead of the flush, so whatever the flush runs already sees the cursor as
          // gone.
          display->have_cursor = FALSE;
          vdisplay_flush (display);
        }
    }

  int ix, iy;
  vdisplay_untransform_coords (display, x, y, &ix, &iy, FALSE, FALSE);
  if (VeskDrawable *drawable = vesk_image_active_drawable (display->image))
    {
      // The drawable's own rectangle, at its offsets.
      int ox, oy;
      vesk_drawable_offsets (drawable, &ox, &oy);
      // Pointer and rectangle are both compared in image coordinates, with the far edges
      // exclusive: a drawable at offset 10 and 5 wide covers 10 to 14.
      const gboolean inside = ix >= ox && iy >= oy && ix < ox + vesk_drawable_width (drawable)
                              && iy < oy + vesk_drawable_height (drawable);
      char text[LABEL_SIZE];
      if (!inside)
        {
          // Outside the active drawable the label goes blank and the info window gets -1, -1 in
          // place of a position.
          text[0] = '\0';
          if (display->info_window && vdisplay_dialog_hooks.info_window_update_rgb)
            vdisplay_dialog_hooks.info_window_update_rgb (display->info_window, display, -1, -1);
        }
      else
        {
          // The label shows the position within the image, not within the drawable; the offsets
          // serve only for the inside test.
          vdisplay_format_cursor_label (display, text, LABEL_SIZE,
                                        unit_length (display, ix, display->image->xresolution),
                                        unit_length (display, iy, display->image->yresolution));
          if (display->info_window && vdisplay_dialog_hooks.info_window_update_rgb)
            vdisplay_dialog_hooks.info_window_update_rgb (display->info_window, display, ix, iy);
        }
      if (display->cursor_label)
        gtk_label_set_text (GTK_LABEL (display->cursor_label), text);
    }

  // The new position is stored before the final flush because vdisplay_draw_cursor reads it from
  // these fields.
  display->have_cursor = shown;
  display->cursor_x = x;
  display->cursor_y = y;
  if (shown)
    vdisplay_flush (display);
}

void vdisplay_resize_cursor_label (VDisplay *display)
{
  vesk_return_if_fail (display != nullptr && display->image != nullptr);
  VeskImage *image = display->image;
  char widest[LABEL_SIZE];

  if (display->dot_for_dot)
    {
      // Doubled percent signs come out single, so the stored format is %s%d%s%d, matching the
      // integer arguments of vdisplay_format_cursor_label.
      g_snprintf (display->cursor_label_format, sizeof display->cursor_label_format,
                  "%%s%%d%%s%%d");
    }
  else
    {
      // The clamp keeps an odd unit record from producing a negative or very long precision. With
      // 2 digits the stored format becomes %s%.2f%s%.2f %s.
      const int digits = std::clamp (vesk_unit_get_digits (image->unit), 0, MAX_LABEL_DIGITS);
      g_snprintf (display->cursor_label_format, sizeof display->cursor_label_format,
                  "%%s%%.%df%%s%%.%df %%s", digits, digits);
    }
  // The image's full width and height stand in for the longest position the label has to show, so
  // the label need not change size as the pointer moves.
  vdisplay_format_cursor_label (display, widest, LABEL_SIZE,
                                unit_length (display, image->width, image->xresolution),
                                unit_length (display, image->height, image->yresolution));

  if (GtkWidget *label = display->cursor_label)
    {
      // Measures the text with the label's own font and style, without putting it in the label.
      PangoLayout *layout = gtk_widget_create_pango_layout (label, widest);
      int text_width, text_height;
      pango_layout_get_pixel_size (layout, &text_width, &text_height);
      g_object_unref (layout);

      GtkWidget *frame = gtk_widget_get_parent (label);
      GtkAllocation frame_alloc, label_alloc;
      gtk_widget_get_allocation (label, &label_alloc);
      int difference = 0;
      if (frame)
        {
          gtk_widget_get_allocation (frame, &frame_alloc);
          // The space the frame takes around the label, kept so that the frame can grow or shrink
          // by the same amount as the text.
          difference = frame_alloc.width - label_alloc.width;
        }
      int req_height;
      // Only the width is to change, so the current height request is read and passed back.
      gtk_widget_get_size_request (label, nullptr, &req_height);
      gtk_widget_set_size_request (label, text_width, req_height);
      if (frame && difference != 0)
        {
          gtk_widget_get_size_request (frame, nullptr, &req_height);
          gtk_widget_set_size_request (frame, text_width + difference, req_height);
        }
    }

  // Runs the update at the last known position so the label's text appears in the new format at
  // once, not at the next pointer move.
  vdisplay_update_cursor (display, display->cursor_x, display->cursor_y);
}

void vdisplay_set_dot_for_dot (VDisplay *display, int value)
{
  vesk_return_if_fail (display != nullptr);
  // Compares truth values, so any non-zero value counts as already set when the mode is on.
  if ((value != 0) == (display->dot_for_dot != 0))
    return;
  display->dot_for_dot = value ? TRUE : FALSE;
  // The flag has to be stored first, because the label's format and its unit conversion both read
  // it.
  vdisplay_resize_cursor_label (display);
  vdisplay_resize (display, allow_resize_windows, TRUE);
}

// ---------------------------------------------------------------------------
// Menus.

void vdisplay_set_menu_sensitivity (VDisplay *display)
{
  // These defaults describe having no image: nothing present, and -1 for type and layer figures.
  // They are used as they stand when display or its image is null.
  gboolean fs = FALSE, aux = FALSE, lm = FALSE, lp = FALSE, alpha = FALSE;
  int base = -1, type = -1, lind = -1, lnum = -1;
  VeskImage *image = display ? display->image : nullptr;
  const gboolean d = image != nullptr;

  if (image)
    {
      fs = vesk_image_floating_sel (image) != nullptr;
      aux = vesk_image_get_active_channel (image) != nullptr;
      VeskLayer *layer = vesk_image_get_active_layer (image);
      lm = layer && layer->mask;
      base = vesk_image_base_type (image);
      lp = !vesk_image_is_empty (image);
      alpha = layer && vesk_drawable_has_alpha (VESK_DRAWABLE (layer));
      // The drawable type and layer position are looked up only for a non-empty image; otherwise
      // they stay at -1.
      if (lp)
        {
          VeskDrawable *drawable = vesk_image_active_drawable (image);
          type = drawable ? vesk_drawable_type (drawable) : -1;
          lind = layer ? vesk_image_get_layer_index (image, layer) : -1;
          lnum = int (g_slist_length (image->layers));
        }
    }

  vdisplay_menu_set_sensitive ("/File/Save", d);
  vdisplay_menu_set_sensitive ("/File/Save as", d);
  vdisplay_menu_set_sensitive ("/File/Revert", d);
  vdisplay_menu_set_sensitive ("/File/Close", d);
  vdisplay_menu_set_sensitive ("/Edit", d);
  if (d)
    {
      for (const char *path : { "/Edit/Cut", "/Edit/Copy", "/Edit/Paste", "/Edit/Paste Into",
                                "/Edit/Paste As New", "/Edit/Clear", "/Edit/Fill",
                                "/Edit/Stroke" })
        vdisplay_menu_set_sensitive (path, lp);
      // A null name means there is no step to undo or redo.
      vdisplay_menu_set_sensitive ("/Edit/Undo", undo_get_undo_name (image) != nullptr);
      vdisplay_menu_set_sensitive ("/Edit/Redo", undo_get_redo_name (image) != nullptr);
      for (const char *path : { "/Edit/Cut Named", "/Edit/Copy Named", "/Edit/Paste Named" })
        vdisplay_menu_set_sensitive (path, lp);
    }
  vdisplay_menu_set_sensitive ("/Select", d && lp);
  vdisplay_menu_set_sensitive ("/Select/Save To Channel", !fs);
  vdisplay_menu_set_sensitive ("/View", d);

  // d is true only when display is non-null, so its fields may be read in here. The check marks
  // are left alone when there is no image.
  if (d)
    {
      if (display->select)
        vdisplay_menu_set_state ("/View/Toggle Selection", !display->select->hidden);
      vdisplay_menu_set_state ("/View/Toggle Rulers",
                 display->origin && gtk_widget_get_visible (display->origin));
      vdisplay_menu_set_state ("/View/Toggle Guides", display->draw_guides);
      vdisplay_menu_set_state ("/View/Snap To Guides", display->snap_to_guides);
      vdisplay_menu_set_state ("/View/Toggle Statusbar",
                 display->status_area && gtk_widget_get_visible (display->status_area));
      vdisplay_menu_set_state ("/View/Dot for dot", display->dot_for_dot);
    }

  for (const char *path : { "/Image", "/Image/Colors", "/Image/Channel Ops", "/Image/Alpha" })
    vdisplay_menu_set_sensitive (path, d);
  if (d)
    {
      // Converting to the type the image already has is disabled.
      vdisplay_menu_set_sensitive ("/Image/RGB", base != RGB);
      vdisplay_menu_set_sensitive ("/Image/Grayscale", base != GRAY);
      vdisplay_menu_set_sensitive ("/Image/Indexed", base != INDEXED);
      vdisplay_menu_set_sensitive ("/Image/Histogram", lp);
      vdisplay_menu_set_sensitive ("/Image/Colors", lp);
      for (const char *path :
           { "/Image/Colors/Threshold", "/Image/Colors/Posterize", "/Image/Colors/Equalize",
             "/Image/Colors/Invert", "/Image/Colors/Brightness-Contrast",
             "/Image/Colors/Curves", "/Image/Colors/Levels" })
        vdisplay_menu_set_sensitive (path, base != INDEXED);
      // These need colour channels to work on, so grayscale images are excluded as well as indexed
      // ones.
      for (const char *path : { "/Image/Colors/Color Balance", "/Image/Colors/Hue-Saturation",
                                "/Image/Colors/Desaturate" })
        vdisplay_menu_set_sensitive (path, base == RGB);
      vdisplay_menu_set_sensitive ("/Image/Alpha/Add Alpha Channel",
                                   !fs && !aux && lp && !lm && !alpha);
      vdisplay_menu_set_sensitive ("/Image/Channel Ops/Offset", lp);
    }

  vdisplay_menu_set_sensitive ("/Layers/Stack", d);
  if (d)
    {
      // Moving through or reordering the stack is off while a floating selection or an active
      // channel is in the way.
      const gboolean stack = !fs && !aux && lp;
      // Index 0 is the top of the stack. With three layers and the last one active, lind is 2 and
      // lnum - 1 is 2, so the previous and raising items can be on while the next and lowering
      // ones are off.
      vdisplay_menu_set_sensitive ("/Layers/Stack/Previous Layer", stack && lind > 0);
      vdisplay_menu_set_sensitive ("/Layers/Stack/Next Layer", stack && lind < lnum - 1);
      vdisplay_menu_set_sensitive ("/Layers/Stack/Raise Layer", stack && alpha && lind > 0);
      vdisplay_menu_set_sensitive ("/Layers/Stack/Layer to Top", stack && alpha && lind > 0);
      vdisplay_menu_set_sensitive ("/Layers/Stack/Lower Layer", stack && alpha && lind < lnum - 1);
      vdisplay_menu_set_sensitive ("/Layers/Stack/Layer to Bottom",
                                   stack && alpha && lind < lnum - 1);
    }
  // The one layer item here that requires a floating selection; the merging and flattening items
  // below require that there is none.
  vdisplay_menu_set_sensitive ("/Layers/Anchor Layer", d && fs && !aux && lp);
  vdisplay_menu_set_sensitive ("/Layers/Merge Visible Layers", d && !fs && !aux && lp);
  vdisplay_menu_set_sensitive ("/Layers/Flatten Image", d && !fs && !aux && lp);
  vdisplay_menu_set_sensitive ("/Layers/Alpha To Selection", d && !aux && lp && alpha);
  vdisplay_menu_set_sensitive ("/Layers/Mask To Selection", d && !aux && lm && lp);
  vdisplay_menu_set_sensitive ("/Layers/Add Alpha Channel",
                               d && !fs && !aux && lp && !lm && !alpha);
  vdisplay_menu_set_sensitive ("/Filters", d && lp);
  vdisplay_menu_set_sensitive ("/Pellix", d && lp);

  // Called without an image too, with type still -1, so the plug-in items are updated in that case
  // as well.
  plug_in_set_menu_sensitivity (type);
}
