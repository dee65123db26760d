// Area-averaging reduction of brush masks and pixmaps.

#include "resources/brush_scale.h"

#include "config/vesk_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// What one destination pixel takes of the source along one axis: a part
// of a first source pixel, whole pixels, and a part of a last one, in
// 1/256 of a pixel.  The walk consumes `factor` units per destination
// pixel and carries a partly consumed source pixel over to the next one.
struct Span
{
  int head;              // the first, partly taken source pixel
  int64_t head_weight;   // 0 when there is none
  int body;              // the first whole one
  int body_count;
  int tail;              // the last, partly taken one
  int64_t tail_weight;   // 0 when there is none
};

std::vector<Span> axis_spans (int source_size, int dest_size, int64_t factor)
{
  std::vector<Span> spans (static_cast<size_t> (dest_size));
  const int last = source_size - 1;
  int x = 0;
  int64_t dx = 0;
  for (Span &span : spans)
    {
      int64_t k = factor;
      span.head = std::min (x, last);
      span.head_weight = 0;
      if (dx > 0)
        {
          span.head_weight = dx;
          x++;
          k -= dx;
          dx = 0;
        }
      span.body = x;
      span.body_count = 0;
      while (k >= 256)
        {
          span.body_count++;
          x++;
          k -= 256;
        }
      // Only a destination larger than the source could walk off its end.
      span.body_count = std::max (0, std::min (span.body_count, source_size - span.body));
      span.tail = std::min (x, last);
      span.tail_weight = 0;
      if (k > 0)
        {
          span.tail_weight = k;
          dx = 256 - k;
        }
    }
  return spans;
}

// The row pass: the weighted sum of one source row over a span.
inline int64_t row_pass (const guchar *row, size_t step, const Span &c)
{
  int64_t body = 0;
  const guchar *p = row + size_t (c.body) * step;
  for (int i = 0; i < c.body_count; i++, p += step)
    body += *p;
  return c.head_weight * row[size_t (c.head) * step] + 256 * body
         + c.tail_weight * row[size_t (c.tail) * step];
}

// Shrinks `channels` interleaved channels of src (src_bytes bytes per
// pixel) into dest.
void scale_box (const guchar *src, int src_width, int src_height, int src_bytes, guchar *dest,
                int dest_width, int dest_height, int channels)
{
  const int64_t fx = int64_t (256.0 * src_width / dest_width);
  const int64_t fy = int64_t (256.0 * src_height / dest_height);
  const int64_t area = fx * fy;
  const std::vector<Span> columns = axis_spans (src_width, dest_width, fx);
  const std::vector<Span> rows = axis_spans (src_height, dest_height, fy);
  const size_t stride = size_t (src_width) * size_t (src_bytes);
  const size_t step = size_t (src_bytes);

  for (const Span &r : rows)
    for (const Span &c : columns)
      for (int ch = 0; ch < channels; ch++)
        {
          const guchar *base = src + ch;
          int64_t body = 0;
          for (int i = 0; i < r.body_count; i++)
            body += row_pass (base + size_t (r.body + i) * stride, step, c);
          const int64_t value = r.head_weight * row_pass (base + size_t (r.head) * stride, step, c)
                                + 256 * body
                                + r.tail_weight * row_pass (base + size_t (r.tail) * stride, step, c);
          *dest++ = guchar (std::min<int64_t> (value / area, 255));
        }
}

bool factors_fit (const TempBuf *src, int dest_width, int dest_height)
{
  return int64_t (256.0 * src->width / dest_width) > 0
         && int64_t (256.0 * src->height / dest_height) > 0;
}

} // namespace

MaskBuf *brush_scale_mask (TempBuf *brush_mask, int dest_width, int dest_height)
{
  vesk_return_val_if_fail (brush_mask != NULL, nullptr);
  vesk_return_val_if_fail (dest_width > 0 && dest_height > 0, nullptr);
  vesk_return_val_if_fail (factors_fit (brush_mask, dest_width, dest_height), nullptr);

  MaskBuf *scaled = mask_buf_new (dest_width, dest_height);
  // The mask is one byte per pixel, whatever the buffer was sized for.
  scale_box (temp_buf_data (brush_mask), brush_mask->width, brush_mask->height, 1,
             mask_buf_data (scaled), dest_width, dest_height, 1);
  return scaled;
}

TempBuf *brush_scale_pixmap (TempBuf *pixmap, int dest_width, int dest_height)
{
  vesk_return_val_if_fail (pixmap != NULL, nullptr);
  vesk_return_val_if_fail (pixmap->bytes == 3, nullptr);
  vesk_return_val_if_fail (dest_width > 0 && dest_height > 0, nullptr);
  vesk_return_val_if_fail (factors_fit (pixmap, dest_width, dest_height), nullptr);

  TempBuf *scaled = temp_buf_new (dest_width, dest_height, 3, 0, 0, nullptr);
  scale_box (temp_buf_data (pixmap), pixmap->width, pixmap->height, 3, temp_buf_data (scaled),
             dest_width, dest_height, 3);
  return scaled;
}
