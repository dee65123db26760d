// Adaptive supersampling with samples shared between pixels and rows.

#include "pixels/supersample.h"

#include "config/vesk_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows lie sub + 1 samples apart because both edges of the pixel are kept: with sub 4, row 2,
// column 3 is sample 13. Nothing is range-checked, so row and column must lie in 0..sub.
SupersampleSample &block_at (SupersampleSample *block, int sub, int row, int column)
{
  return block[size_t (row) * size_t (sub + 1) + size_t (column)];
}

} // namespace

// Keeps the samples of one pixel in a block that render_sub_pixel fills on demand, and passes them
// on through the block's left column, top_row and bottom_row. A shared sample that is not ready is
// one no pixel has needed so far; a later neighbour renders it if its own splitting reaches it.
gulong adaptive_supersample_area (int x1, int y1, int x2, int y2, int max_depth,
                                  double threshold,
                                  SupersampleRenderFunc render_func, gpointer render_data,
                                  SupersamplePutPixelFunc put_pixel_func,
                                  gpointer put_pixel_data,
                                  SupersampleProgressFunc progress_func,
                                  gpointer progress_data)
{
  vesk_return_val_if_fail (render_func != nullptr, 0);
  vesk_return_val_if_fail (max_depth >= 0 && max_depth <= SUPERSAMPLE_MAX_DEPTH, 0);
  if (x2 < x1 || y2 < y1)
    return 0;

  const int sub = 1 << max_depth;
  const size_t width = size_t (x2) - size_t (x1) + 1;
  // Adjacent pixels have one edge sample in common, so 3 pixels at sub 4 need 13 samples, not 15.
  const size_t row_length = size_t (sub) * width + 1;

  // The top edge of the current row of pixels and the edge below it; the
  // block of one pixel's samples.
  std::vector<SupersampleSample> top_row (row_length);
  std::vector<SupersampleSample> bottom_row (row_length);
  std::vector<SupersampleSample> block (size_t (sub + 1) * size_t (sub + 1));
  SupersampleSample *b = block.data ();

  gulong num_samples = 0;
  for (int y = y1; y <= y2; y++)
    {
      for (SupersampleSample &sample : bottom_row)
        sample.ready = false;
      // The left column still holds the right edge of the last pixel of the row above, which has
      // no neighbour here.
      for (int i = 0; i <= sub; i++)
        block_at (b, sub, i, 0).ready = false;

      for (int x = x1; x <= x2; x++)
        {
          size_t xt = size_t (x - x1) * size_t (sub);

          // Column 0 is left out, as it holds the right edge of the pixel before.
          for (int i = 0; i <= sub; i++)
            for (int j = 1; j <= sub; j++)
              block_at (b, sub, i, j).ready = false;
          // Has to follow the clearing, which also wipes row 0 of the block.
          for (int j = 0; j <= sub; j++)
            block_at (b, sub, 0, j) = top_row[xt + size_t (j)];

          SupersampleColor color;
          num_samples += render_sub_pixel (max_depth, 1, b, x, y, 0, 0, sub, sub, threshold,
                                           sub, render_func, &color, render_data);
          if (put_pixel_func)
            put_pixel_func (x, y, &color, put_pixel_data);

          // Hand the shared edges on: the top right corner to the next
          // pixel's top edge, the bottom row to the row below, the right
          // column to the next pixel's left.
          top_row[xt + size_t (sub)] = block_at (b, sub, 0, sub);
          for (int j = 0; j <= sub; j++)
            bottom_row[xt + size_t (j)] = block_at (b, sub, sub, j);
          // The clearing for the next pixel starts at column 1, so what is stored here survives
          // it.
          for (int i = 0; i <= sub; i++)
            block_at (b, sub, i, 0) = block_at (b, sub, i, sub);
        }

      std::swap (top_row, bottom_row);

      // Goes by y itself, not by rows done: for rows 3..40 it reports after 16 and 32.
      if (progress_func && y % 16 == 0)
        progress_func (y1, y2, y, progress_data);
    }
  return num_samples;
}

// Averages the four corners, or, where they differ enough, the colours of four quarters found by
// calling itself. Neighbouring quarters share corners through the block, so a corner is rendered
// by whichever gets there first.
gulong render_sub_pixel (int max_depth, int depth, SupersampleSample *block, int x, int y,
                         int x1, int y1, int x3, int y3, double threshold, int sub,
                         SupersampleRenderFunc render_func, SupersampleColor *color,
                         gpointer render_data)
{
  gulong num_samples = 0;

  // Sub-sample offsets from the pixel's position.
  double dx1 = double (x1 - sub / 2) / sub;
  // With sub 4, columns 0 and 4 become -0.5 and 0.5, so the right edge of pixel x falls on the
  // left edge of pixel x + 1.
  double dx3 = double (x3 - sub / 2) / sub;
  double dy1 = double (y1 - sub / 2) / sub;
  double dy3 = double (y3 - sub / 2) / sub;

  struct Corner
  {
    int column, row;
    double dx, dy;
  };
  const Corner corners[4] = { { x1, y1, dx1, dy1 }, { x3, y1, dx3, dy1 },
                              { x1, y3, dx1, dy3 }, { x3, y3, dx3, dy3 } };
  SupersampleColor c[4];
  for (int k = 0; k < 4; k++)
    {
      SupersampleSample &sample = block_at (block, sub, corners[k].row, corners[k].column);
      if (!sample.ready)
        {
          sample.ready = true;
          render_func (x + corners[k].dx, y + corners[k].dy, &sample.color, render_data);
          num_samples++;
        }
      c[k] = sample.color;
    }

  // With the first call at depth 1, a square at depth max_depth is 2 units wide and its quarters
  // are 1 wide, where splitting ends; the midpoints are therefore whole numbers. A threshold of 0
  // splits even equal corners, all the way down.
  if (depth <= max_depth
      && (calc_color_distance (&c[0], &c[1]) >= threshold
          || calc_color_distance (&c[0], &c[2]) >= threshold
          || calc_color_distance (&c[0], &c[3]) >= threshold
          || calc_color_distance (&c[1], &c[2]) >= threshold
          || calc_color_distance (&c[1], &c[3]) >= threshold
          || calc_color_distance (&c[2], &c[3]) >= threshold))
    {
      int x2 = (x1 + x3) / 2;
      int y2 = (y1 + y3) / 2;
      // The corner colours in c are no longer needed once compared, so each quarter's average
      // replaces one of them.
      num_samples += render_sub_pixel (max_depth, depth + 1, block, x, y, x1, y1, x2, y2,
                                       threshold, sub, render_func, &c[0], render_data);
      num_samples += render_sub_pixel (max_depth, depth + 1, block, x, y, x2, y1, x3, y2,
                                       threshold, sub, render_func, &c[1], render_data);
      num_samples += render_sub_pixel (max_depth, depth + 1, block, x, y, x1, y2, x2, y3,
                                       threshold, sub, render_func, &c[2], render_data);
      num_samples += render_sub_pixel (max_depth, depth + 1, block, x, y, x2, y2, x3, y3,
                                       threshold, sub, render_func, &c[3], render_data);
    }

  color->r = 0.25 * (c[0].r + c[1].r + c[2].r + c[3].r);
  color->g = 0.25 * (c[0].g + c[1].g + c[2].g + c[3].g);
  color->b = 0.25 * (c[0].b + c[1].b + c[2].b + c[3].b);
  color->a = 0.25 * (c[0].a + c[1].a + c[2].a + c[3].a);
  return num_samples;
}

double calc_color_distance (const SupersampleColor *c1, const SupersampleColor *c2)
{
  return std::fabs (c1->r - c2->r) + std::fabs (c1->g - c2->g) + std::fabs (c1->b - c2->b)
         + std::fabs (c1->a - c2->a);
}
