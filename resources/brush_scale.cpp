// Area-averaging reduction of brush masks and pixmaps.

#include "resources/brush_scale.h"

#include "config/vesk_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// One source row or column and the part of it (in 1/256) that falls into
// one destination pixel.
struct Tap
{
  int index;
  int64_t weight;
};

// The taps of every destination pixel along one axis: the walk consumes
// `factor` 1/256 units per destination pixel, carrying a partly consumed
// source pixel over to the next one.  first[i] .. first[i + 1] are the
// taps of destination pixel i.
struct AxisTaps
{
  std::vector<Tap> taps;
  std::vector<size_t> first;
};

AxisTaps axis_taps (int source_size, int dest_size, int64_t factor)
{
  AxisTaps axis;
  axis.first.reserve (size_t (dest_size) + 1);
  const int last = source_size - 1;
  auto tap = [&] (int index, int64_t weight) {
    axis.taps.push_back ({ std::min (index, last), weight });
  };
  int x0 = 0;
  int64_t dx0 = 0;
  for (int i = 0; i < dest_size; i++)
    {
      axis.first.push_back (axis.taps.size ());
      int64_t k = factor;
      int x = x0;
      int64_t dx = dx0;
      if (dx > 0)
        {
          tap (x, dx);
          x++;
          k -= dx;
          dx = 0;
        }
      while (k >= 256)
        {
          tap (x, 256);
          x++;
          k -= 256;
        }
      if (k > 0)
        {
          tap (x, k);
          dx = 256 - k;
        }
      x0 = x;
      dx0 = dx;
    }
  axis.first.push_back (axis.taps.size ());
  return axis;
}

// Shrinks `channels` interleaved channels of src (row stride src_width ×
// bytes per pixel `src_bytes`) into dest.
void scale_box (const guchar *src, int src_width, int src_height, int src_bytes, guchar *dest,
                int dest_width, int dest_height, int channels)
{
  const int64_t fx = int64_t (256.0 * src_width / dest_width);
  const int64_t fy = int64_t (256.0 * src_height / dest_height);
  const int64_t area = fx * fy;
  const AxisTaps columns = axis_taps (src_width, dest_width, fx);
  const AxisTaps rows = axis_taps (src_height, dest_height, fy);
  const size_t src_stride = size_t (src_width) * size_t (src_bytes);

  for (int j = 0; j < dest_height; j++)
    for (int i = 0; i < dest_width; i++)
      for (int ch = 0; ch < channels; ch++)
        {
          int64_t value = 0;
          for (size_t r = rows.first[j]; r < rows.first[j + 1]; r++)
            {
              const guchar *line = src + size_t (rows.taps[r].index) * src_stride + ch;
              int64_t row_sum = 0;
              for (size_t c = columns.first[i]; c < columns.first[i + 1]; c++)
                row_sum += columns.taps[c].weight
                           * line[size_t (columns.taps[c].index) * size_t (src_bytes)];
              value += rows.taps[r].weight * row_sum;
            }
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
