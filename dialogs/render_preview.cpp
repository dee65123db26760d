// Layer, mask and channel pictures over the checkerboard.

#include "dialogs/render_preview.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/image_render.h"
#include "pixels/temp_buf.h"

#include <algorithm>

// Composes a small picture row by row into a shared scratch buffer and hands each finished row to
// a GtkPreview; a second, independent routine draws a two-sheet icon into a pixmap. The first
// routine clips the buffer's rectangle to the preview, fills what lies outside it from a prepared
// background row, and blends pixels with alpha through lookup tables. The scratch row, background
// rows and tables are globals that must exist before the call, and each call overwrites the
// scratch row.
void render_preview (TempBuf *preview_buf, GtkWidget *preview_widget, int width, int height,
                     int channel)
{
  vesk_return_if_fail (preview_buf != nullptr);
  vesk_return_if_fail (GTK_IS_PREVIEW (preview_widget));
  vesk_return_if_fail (width >= 0 && height >= 0 && width <= preview_size + 4);
  vesk_return_if_fail (render_check_buf && render_empty_buf && render_temp_buf);
  vesk_return_if_fail (blend_dark_check && blend_light_check);

  const int bytes = preview_buf->bytes;
  vesk_return_if_fail (bytes >= 1 && bytes <= 4);
  const gboolean color_buf = bytes == 3 || bytes == 4;
  const gboolean has_alpha = bytes == 2 || bytes == 4;
  const gboolean color = GTK_PREVIEW (preview_widget)->type == GTK_PREVIEW_COLOR;
  // Must be read before the next step turns -1 into 0, or a request for the whole picture would
  // look like one for channel 0.
  const gboolean whole = channel == -1;
  if (channel == -1)
    channel = 0;
  vesk_return_if_fail (channel >= 0 && channel < bytes);
  const int alpha = (color_buf && whole) ? 3 : whole ? 1 : bytes - 1;

  // Clamping gives the visible span. With x = -3, a buffer width of 10 and a preview width of 8,
  // x1 is 0 and x2 is 7. An entirely hidden buffer gives an empty span.
  const int x1 = std::clamp (preview_buf->x, 0, width);
  const int x2 = std::clamp (preview_buf->x + preview_buf->width, 0, width);
  const int y1 = std::clamp (preview_buf->y, 0, height);
  const int y2 = std::clamp (preview_buf->y + preview_buf->height, 0, height);

  const guchar *margin = has_alpha ? render_check_buf : render_empty_buf;
  guchar *out = render_temp_buf;
  const guchar *src = temp_buf_data (preview_buf);
  const int rowstride = preview_buf->width * bytes;
  // A buffer hanging off the top-left starts at its first visible pixel.
  if (y2 > y1 && x2 > x1)
    src += (y1 - preview_buf->y) * rowstride + (x1 - preview_buf->x) * bytes;

  auto fill_margin = [&] (int from, int to, int phase) {
    if (color)
      std::copy (margin + (from + phase) * 3, margin + (to + phase) * 3, out + from * 3);
    else
      for (int j = from; j < to; j++)
        out[j] = margin[(j + phase) * 3];
  };

  for (int i = 0; i < height; i++)
    {
      // Shifting by 4 pixels every 4 rows swaps light and dark squares. The blend loops add the
      // same phase, so at j = 2 row 1 takes the light table and row 5 the dark one, in step with
      // the margins.
      const int phase = (i & 4) ? 4 : 0;
      if (i < y1 || i >= y2 || x1 >= x2)
        fill_margin (0, width, phase);
      else
        {
          fill_margin (0, x1, phase);
          fill_margin (x2, width, phase);
          const guchar *s = src;
          if (color_buf && whole)
            {
              guchar *d = out + x1 * 3;
              if (has_alpha)
                for (int j = x1; j < x2; j++, s += bytes, d += 3)
                  {
                    const guchar *table = ((j + phase) & 4) ? blend_dark_check : blend_light_check;
                    // The tables are indexed by alpha * 256 + value: alpha 128 and value 200 read
                    // entry 32968.
                    const int a = s[alpha] << 8;
                    d[0] = table[a + s[0]];
                    d[1] = table[a + s[1]];
                    d[2] = table[a + s[2]];
                  }
              else
                for (int j = x1; j < x2; j++, s += bytes, d += 3)
                  {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                  }
            }
          else
            {
              const int k = color ? 0 : channel;
              for (int j = x1; j < x2; j++, s += bytes)
                {
                  guchar v = s[k];
                  if (has_alpha)
                    {
                      const guchar *table = ((j + phase) & 4) ? blend_dark_check : blend_light_check;
                      v = table[(s[alpha] << 8) + v];
                    }
                  if (color)
                    out[j * 3] = out[j * 3 + 1] = out[j * 3 + 2] = v;
                  else
                    out[j] = v;
                }
            }
          // Advances only on rows that showed buffer pixels, and by the full buffer width, so
          // clipped columns are skipped too.
          src += rowstride;
        }
      gtk_preview_draw_row (GTK_PREVIEW (preview_widget), out, 0, i, width);
    }
}

void render_fs_preview (GtkWidget *widget, GdkPixmap *pixmap)
{
  vesk_return_if_fail (GTK_IS_WIDGET (widget) && pixmap != nullptr);
  int w = 0, h = 0;
  gdk_drawable_get_size (pixmap, &w, &h);
  GtkStyle *style = gtk_widget_get_style (widget);

  // Painting order matters: the background erases old content, then the rear sheet's outline goes
  // down so that the white page can cover part of it.
  gdk_draw_rectangle (pixmap, style->bg_gc[GTK_STATE_NORMAL], TRUE, 0, 0, w, h);
  gdk_draw_rectangle (pixmap, style->black_gc, FALSE, 2, h / 8 + 2, w - w / 8 - 4,
                      h - 2 - (h / 8 + 2));

  const int x0 = w / 8 + 2, fold = w / 4, bottom = h - h / 8 - 2;
  GdkPoint page[] = {{x0 + fold, 2}, {x0 + fold, h / 4 + 2}, {x0, h / 4 + 2},
                     {x0, bottom},   {w - 2, bottom},        {w - 2, 2}};
  gdk_draw_polygon (pixmap, style->white_gc, TRUE, page, 6);

  gdk_draw_line (pixmap, style->black_gc, x0, h / 4 + 2, x0, bottom);
  gdk_draw_line (pixmap, style->black_gc, x0, bottom, w - 2, bottom);
  gdk_draw_line (pixmap, style->black_gc, w - 2, bottom, w - 2, 2);
  gdk_draw_line (pixmap, style->black_gc, x0 + fold, 2, w - 2, 2);

  for (int i = 0; i < fold; i++)
    {
      // Columns rise from the fold's base to the top edge, making a black triangle. For w = h =
      // 64, top runs from 18 down to 2 over 16 columns. A one-column fold is handled apart because
      // fold - 1 would divide by zero.
      const int top = fold == 1 ? 2 : h / 4 - (i * (h / 4)) / (fold - 1) + 2;
      gdk_draw_line (pixmap, style->black_gc, x0 + i, h / 4 + 2, x0 + i, top);
    }
}
