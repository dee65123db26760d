// Shrinking brush masks and pixmaps for previews: block averages, weights
// that sum to the full area, the fixed-point walk carried across pixels,
// and the refusals.

#include "resource_test_support.h"

#include "resources/brush_scale.h"

#include <cstdint>

namespace {

// A buffer of the given size whose byte i of pixel (x, y) is value (x, y, i).
template <typename F> TempBuf *make (int width, int height, int bytes, F value)
{
  // The caller owns the returned buffer and frees it with temp_buf_free.
  TempBuf *buf = temp_buf_new (width, height, bytes, 0, 0, nullptr);
  // One pointer runs through the whole buffer, so the loops must go row, pixel, channel in that
  // order; at () relies on the same layout.
  guchar *p = temp_buf_data (buf);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int i = 0; i < bytes; i++)
        *p++ = guchar (value (x, y, i));
  return buf;
}

// Nothing checks the range, so x, y and i must lie inside the buffer. The size_t conversion comes
// before the multiplication, which keeps the offset out of int arithmetic.
guchar at (TempBuf *buf, int x, int y, int i = 0)
{
  return temp_buf_data (buf)[(size_t (y) * buf->width + x) * buf->bytes + i];
}

} // namespace

TEST (BrushScale, HalvingAveragesBlocksRoundedDown)
{
  // The pattern differs along x and y, so swapped axes or a shifted block would show. The first
  // block holds 0, 7, 13 and 20, which sum to 40 and average to 10.
  TempBuf *mask = make (48, 48, 1, [] (int x, int y, int) { return (x * 7 + y * 13) % 256; });
  MaskBuf *half = brush_scale_mask (mask, 24, 24);
  ASSERT_NE (half, nullptr);
  EXPECT_EQ (half->bytes, 1);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++)
      {
        // The guchar values are promoted to int, so four of them add up to at most 1020 without
        // wrapping.
        int sum = at (mask, 2 * x, 2 * y) + at (mask, 2 * x + 1, 2 * y)
                  + at (mask, 2 * x, 2 * y + 1) + at (mask, 2 * x + 1, 2 * y + 1);
        ASSERT_EQ (at (half, x, y), sum / 4) << x << "," << y;
      }
  temp_buf_free (half);
  temp_buf_free (mask);
}

TEST (BrushScale, TruncatedFactorsStillWeighToTheWholeArea)
{
  // 256 * 10 / 3 is 853.33, cut to 853. The weights of one pixel therefore sum to 853 * 853 =
  // 727609, and that sum has to be the divisor: dividing by the exact area of about 728178 would
  // turn 255 into 254.
  TempBuf *full = make (10, 10, 1, [] (int, int, int) { return 255; });
  MaskBuf *small = brush_scale_mask (full, 3, 3);
  for (int i = 0; i < 9; i++)
    EXPECT_EQ (temp_buf_data (small)[i], 255);
  temp_buf_free (small);
  temp_buf_free (full);
}

TEST (BrushScale, TheWalkCarriesPartsOfPixelsOver)
{
  // 100 × 10 to 24 × 2: fx = 1066, fy = 1280.  Column x holds x, so the
  // first pixel takes columns 0..3 whole and 42/256 of column 4, the second
  // the other 214/256 of column 4, 5..7 whole and 84/256 of column 8.
  TempBuf *ramp = make (100, 10, 1, [] (int x, int, int) { return x; });
  MaskBuf *small = brush_scale_mask (ramp, 24, 2);
  // The weight of one destination pixel is fx * fy, and every expected value below is a weighted
  // sum divided by it.
  const int64_t area = 1066 * 1280;
  // The sums come to 1704 and 6136 per unit of fy. Divided by 1066 and rounded down they give 1
  // and 5.
  const int64_t first = 1280 * (256 * (0 + 1 + 2 + 3) + 42 * 4);
  const int64_t second = 1280 * (214 * 4 + 256 * (5 + 6 + 7) + 84 * 8);
  EXPECT_EQ (at (small, 0, 0), first / area);
  EXPECT_EQ (at (small, 1, 0), second / area);
  EXPECT_EQ (at (small, 1, 1), second / area) << "every row alike";
  // The last: 58/256 of column 95, 96..98 whole and 240/256 of column 99.
  EXPECT_EQ (at (small, 23, 1), 1280 * (58 * 95 + 256 * (96 + 97 + 98) + 240 * 99) / area);
  temp_buf_free (small);
  temp_buf_free (ramp);
}

TEST (BrushScale, PixmapsScaleEachChannelWithTheSameWeights)
{
  // Each channel follows its own rule: red grows with x, green with y and blue is constant, so
  // mixed-up channels or axes give wrong numbers.
  TempBuf *pixmap = make (6, 4, 3, [] (int x, int y, int i) { return i == 0 ? x * 40 : i == 1 ? y * 60 : 200; });
  TempBuf *small = brush_scale_pixmap (pixmap, 3, 2);
  ASSERT_NE (small, nullptr);
  EXPECT_EQ (small->bytes, 3);
  EXPECT_EQ (small->x, 0);
  EXPECT_EQ (small->y, 0);
  // Halving both sides makes pixel (1, 1) cover columns 2 and 3 of rows 2 and 3: red 80 and 120,
  // green 120 and 180.
  EXPECT_EQ (at (small, 1, 1, 0), (80 + 120) / 2);
  EXPECT_EQ (at (small, 1, 1, 1), (120 + 180) / 2);
  EXPECT_EQ (at (small, 1, 1, 2), 200);
  temp_buf_free (small);
  temp_buf_free (pixmap);
}

TEST (BrushScale, Refusals)
{
  vesk_test::LogCapture log;
  TempBuf *grey = make (4, 4, 1, [] (int, int, int) { return 1; });
  EXPECT_EQ (brush_scale_pixmap (grey, 2, 2), nullptr);
  EXPECT_TRUE (log.contains ("assertion `pixmap->bytes == 3' failed."));
  EXPECT_EQ (brush_scale_mask (grey, 0, 2), nullptr);
  EXPECT_EQ (brush_scale_mask (nullptr, 2, 2), nullptr);
  EXPECT_TRUE (log.contains ("assertion `brush_mask != NULL' failed."));
  // 256 * 4 / 2000 is 0.512, which truncates to a factor of 0 and would leave a weight of 0 to
  // divide by.
  EXPECT_EQ (brush_scale_mask (grey, 2000, 2), nullptr) << "no factor of 0";
  // One message for each of the four refused calls.
  EXPECT_EQ (log.messages ().size (), 4u);
  temp_buf_free (grey);
}

namespace {

// The box filter step by step as it is specified: a walk over the source
// in 1/256 units, one destination pixel after the other.
std::vector<guchar> walked (const std::vector<guchar> &src, int sw, int sh, int bytes, int dw, int dh)
{
  // Truncated like the factors in the tests above. Both are at least 256 as long as the
  // destination is no larger than the source.
  const int64_t fx = int64_t (256.0 * sw / dw), fy = int64_t (256.0 * sh / dh);
  std::vector<guchar> out;
  // y0 is the source row the next destination row starts in, and dy0 the part of it still unused,
  // in 1/256; 0 means that the row is untouched.
  int y0 = 0;
  int64_t dy0 = 0;
  for (int j = 0; j < dh; j++)
    {
      int x0 = 0;
      int64_t dx0 = 0;
      int y_end = y0;
      int64_t dy_end = dy0;
      for (int i = 0; i < dw; i++)
        {
          int x_end = x0;
          int64_t dx_end = dx0;
          for (int ch = 0; ch < bytes; ch++)
            {
              int64_t value = 0;
              // Adds one source row, weighted by g, to the current channel. It works on copies of
              // the column state, so every row of the block starts at the same column.
              auto pass = [&] (int r, int64_t g) {
                int64_t k = fx, dx = dx0;
                int x = x0;
                auto at = [&] (int c) { return int64_t (src[(size_t (r) * sw + c) * bytes + ch]); };
                // What the previous pixel left of this column comes first. It is less than 256 and
                // so never more than k.
                if (dx > 0) { value += dx * g * at (x); x++; k -= dx; dx = 0; }
                while (k >= 256) { value += 256 * g * at (x); x++; k -= 256; }
                // The column is used in part only, so x stays on it and dx keeps the rest for the
                // next pixel.
                if (k > 0) { value += k * g * at (x); dx = 256 - k; }
                x_end = x, dx_end = dx;
              };
              int64_t h = fy, dy = dy0;
              int y = y0;
              // Rows are consumed the way pass () consumes columns: the leftover, then whole rows,
              // then a part.
              if (dy > 0) { pass (y, dy); y++; h -= dy; dy = 0; }
              while (h >= 256) { pass (y, 256); y++; h -= 256; }
              if (h > 0) { pass (y, h); dy = 256 - h; }
              y_end = y, dy_end = dy;
              out.push_back (guchar (std::min<int64_t> (value / (fx * fy), 255)));
            }
          // Moved on only after the last channel, since all channels of a pixel must cover the
          // same columns.
          x0 = x_end, dx0 = dx_end;
        }
      y0 = y_end, dy0 = dy_end;
    }
  return out;
}

} // namespace

TEST (BrushScale, AnyShrinkGivesTheWalksBytes)
{
  GRand *rand = g_rand_new_with_seed (9);
  for (int round = 0; round < 300; round++)
    {
      const int bytes = round % 2 ? 3 : 1;
      const int sw = g_rand_int_range (rand, 1, 90), sh = g_rand_int_range (rand, 1, 90);
      // The upper bound is exclusive, so a side may keep its size but never grows.
      const int dw = g_rand_int_range (rand, 1, sw + 1), dh = g_rand_int_range (rand, 1, sh + 1);
      std::vector<guchar> src (size_t (sw) * sh * bytes);
      for (guchar &b : src)
        b = guchar (g_rand_int (rand));
      TempBuf *buf = temp_buf_new (sw, sh, bytes, 0, 0, src.data ());
      // Makes the buffer hold exactly the bytes that walked () gets.
      std::copy (src.begin (), src.end (), temp_buf_data (buf));
      TempBuf *small = bytes == 1 ? brush_scale_mask (buf, dw, dh) : brush_scale_pixmap (buf, dw, dh);
      ASSERT_NE (small, nullptr);
      const guchar *got = temp_buf_data (small);
      ASSERT_EQ (std::vector<guchar> (got, got + size_t (dw) * dh * bytes),
                 walked (src, sw, sh, bytes, dw, dh))
        << sw << "x" << sh << " to " << dw << "x" << dh << ", " << bytes << " bytes";
      temp_buf_free (small);
      temp_buf_free (buf);
    }
  g_rand_free (rand);
}
