// Region scaling: resampling on premultiplied doubles through a ring of
// four scaled rows, nearest-pixel scaling, and area-averaged subsampling.

#include "pixels/scale_region.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr double SUBSAMPLE_EPSILON = 0.0001;

// Calls f with the byte count as a constant, so that the per-pixel loops
// are unrolled over the bytes.
template <typename F>
void with_bytes (int bytes, F &&f)
{
  switch (bytes)
    {
    case 1: f (std::integral_constant<int, 1> ()); break;
    case 2: f (std::integral_constant<int, 2> ()); break;
    case 3: f (std::integral_constant<int, 3> ()); break;
    case 4: f (std::integral_constant<int, 4> ()); break;
    }
}

// Row access for either kind of region, in the region's own coordinates.
// Reading takes every subsample-th pixel of the w from x.
void read_row (PixelRegion *PR, int x, int y, int w, guchar *buf, int subsample)
{
  if (PR->tiles)
    {
      pixel_region_get_row (PR, x, y, w, buf, subsample);
      return;
    }
  const int bytes = PR->bytes;
  const guchar *src = PR->data + ptrdiff_t (y - PR->y) * PR->rowstride
                      + ptrdiff_t (x - PR->x) * bytes;
  if (subsample == 1)
    std::memcpy (buf, src, size_t (w) * bytes);
  else
    for (int i = 0; i < w; i += subsample, buf += bytes)
      std::memcpy (buf, src + ptrdiff_t (i) * bytes, size_t (bytes));
}

void write_row (PixelRegion *PR, int x, int y, int w, const guchar *buf)
{
  if (PR->tiles)
    {
      pixel_region_set_row (PR, x, y, w, buf);
      return;
    }
  std::memcpy (PR->data + ptrdiff_t (y - PR->y) * PR->rowstride + ptrdiff_t (x - PR->x) * PR->bytes,
               buf, size_t (w) * PR->bytes);
}

inline double cubic_value (double dx, double jm1, double j, double jp1, double jp2)
{
  return ((((-jm1 + 3 * j - 3 * jp1 + jp2) * dx + (2 * jm1 - 5 * j + 4 * jp1 - jp2)) * dx
           + (jp1 - jm1)) * dx + (j + j)) * 0.5;
}

// rint in the default rounding mode, clamped to a byte.  Adding and taking
// away 2^52 rounds to the nearest integer, ties to even, for the values
// between 0 and 255 that remain.
inline guchar to_byte (double v)
{
  if (!(v > 0.0))
    return 0;
  if (v >= 255.0)
    return 255;
  constexpr double round = 4503599627370496.0;
  return guchar ((v + round) - round);
}

template <int BYTES>
void premultiply (const guchar *src, double *row, int w)
{
  if constexpr (BYTES == 2 || BYTES == 4)
    {
      constexpr int A = BYTES - 1;
      for (int x = 0; x < w; x++, src += BYTES, row += BYTES)
        {
          const double mod_alpha = src[A] / 255.0;
          for (int b = 0; b < A; b++)
            row[b] = mod_alpha * src[b];
          row[A] = src[A];
        }
    }
  else
    for (int i = 0; i < w * BYTES; i++)
      row[i] = src[i];
}

// The two pixels on each side copy the first and the last.
void pad_row (double *row, int w, int bytes)
{
  for (int b = 0; b < 2 * bytes; b++)
    row[-2 * bytes + b] = row[b % bytes];
  for (int b = 0; b < 2 * bytes; b++)
    row[w * bytes + b] = row[(w - 1) * bytes + b % bytes];
}

// Where destination pixel x of an enlarged row samples the source: at
// s = ratio·(x − 0.5), from pixel i = floor (s) at f = s − i.
struct Tap
{
  int i;
  double f;
};

std::vector<Tap> expand_taps (int old_width, int width)
{
  const double ratio = old_width / double (width);
  std::vector<Tap> taps (static_cast<size_t> (width));
  for (int x = 0; x < width; x++)
    {
      const double s = ratio * (x - 0.5);
      const int i = int (s + 2.0) - 2;
      taps[size_t (x)] = Tap{ i, s - i };
    }
  return taps;
}

template <int BYTES, bool CUBIC>
void expand_kernel (double *dest, const double *src, const Tap *taps, int width)
{
  for (int x = 0; x < width; x++, dest += BYTES)
    {
      const double *s = src + ptrdiff_t (taps[x].i) * BYTES;
      const double f = taps[x].f;
      for (int b = 0; b < BYTES; b++)
        {
          if constexpr (CUBIC)
            dest[b] = cubic_value (f, s[b - BYTES], s[b], s[b + BYTES], s[b + 2 * BYTES]);
          else
            dest[b] = s[b] + f * (s[b + BYTES] - s[b]);
        }
    }
}

void expand_with_taps (double *dest, const double *src, int bytes, const Tap *taps, int width,
                       bool cubic)
{
  with_bytes (bytes, [&] (auto B) {
    if (cubic)
      expand_kernel<B, true> (dest, src, taps, width);
    else
      expand_kernel<B, false> (dest, src, taps, width);
  });
}

// Area averaging: each destination pixel covers `step` source pixels from
// where the last one ended; the whole source pixels inside are added, the
// pixel at the far end contributes the part covered, and its rest is
// carried into the next destination pixel.
template <int BYTES>
void shrink_kernel (double *dest, const double *src, int old_width, int width)
{
  const double step = old_width / double (width);
  const double inv_step = 1.0 / step;
  double position = -1.0;
  double mant[BYTES];
  for (int b = 0; b < BYTES; b++)
    mant[b] = src[b];
  const double *s = src;
  for (int x = 0; x < width; x++, dest += BYTES)
    {
      s += BYTES;
      double accum[BYTES] = {};
      for (int whole = int (position + step) - int (position) - 1; whole > 0; whole--, s += BYTES)
        for (int b = 0; b < BYTES; b++)
          accum[b] += s[b];
      const double frac = (position + step) - int (position + step);
      for (int b = 0; b < BYTES; b++)
        {
          double tmp = accum[b] + mant[b];
          const double part = frac * s[b];
          tmp += part;
          tmp *= inv_step;
          mant[b] = s[b] - part;
          dest[b] = tmp;
        }
      position += step;
    }
}

// Premultiplied doubles back to bytes; where alpha is 0 or below (cubic
// overshoot) the colour is 0.
template <int BYTES>
void unpremultiply (const double *p, guchar *d, int w)
{
  if constexpr (BYTES == 2 || BYTES == 4)
    {
      constexpr int A = BYTES - 1;
      for (int x = 0; x < w; x++, p += BYTES, d += BYTES)
        {
          const double alpha = p[A];
          if (alpha > 0.0)
            {
              const double inv_alpha = 255.0 / alpha;
              for (int b = 0; b < A; b++)
                d[b] = to_byte (inv_alpha * p[b]);
            }
          else
            for (int b = 0; b < A; b++)
              d[b] = 0;
          d[A] = to_byte (alpha);
        }
    }
  else
    for (int i = 0; i < w * BYTES; i++)
      d[i] = to_byte (p[i]);
}

// The working rows of one scale_region call: the ring of four source rows
// already scaled to the destination width (newest last), the padded source
// row and its bytes, and the enlarging taps worked out once.
struct ScaleRows
{
  PixelRegion *src;
  int w0, h0, width, bytes;
  bool cubic;
  std::vector<double> ring_rows, padded;
  double *ring[4];
  double *row;
  std::vector<guchar> src_tmp;
  std::vector<Tap> taps;

  ScaleRows (PixelRegion *src_, int width_, int interpolation)
    : src (src_), w0 (src_->w), h0 (src_->h), width (width_), bytes (src_->bytes),
      cubic (interpolation == CUBIC_INTERPOLATION),
      ring_rows (4 * size_t (width_) * size_t (bytes)),
      padded ((size_t (w0) + 4) * size_t (bytes)),
      src_tmp (size_t (w0) * size_t (bytes))
  {
    for (int i = 0; i < 4; i++)
      ring[i] = ring_rows.data () + size_t (i) * size_t (width) * size_t (bytes);
    row = padded.data () + 2 * bytes;
    if (width > w0)
      taps = expand_taps (w0, width);
  }

  void next (int y)
  {
    rotate_pointers (reinterpret_cast<void **> (ring), 4);
    if (y < 0)
      y = 0;
    if (y >= h0)
      {
        std::memcpy (ring[3], ring[2], sizeof (double) * size_t (width) * size_t (bytes));
        return;
      }
    get_premultiplied_double_row (src, src->x, src->y + y, w0, row, src_tmp.data (), 1);
    if (width > w0)
      expand_with_taps (ring[3], row, bytes, taps.data (), width, cubic);
    else if (width < w0)
      shrink_line (ring[3], row, bytes, w0, width);
    else
      std::memcpy (ring[3], row, sizeof (double) * size_t (width) * size_t (bytes));
  }
};

} // namespace

void scale_region (PixelRegion *srcPR, PixelRegion *destPR)
{
  vesk_return_if_fail (srcPR != nullptr && destPR != nullptr);
  if (interpolation_type == NEAREST_NEIGHBOR_INTERPOLATION)
    {
      scale_region_no_resample (srcPR, destPR);
      return;
    }
  vesk_return_if_fail (srcPR->bytes == destPR->bytes);
  vesk_return_if_fail (srcPR->bytes >= 1 && srcPR->bytes <= MAX_CHANNELS);

  const int orig_height = srcPR->h;
  const int width = destPR->w;
  const int height = destPR->h;
  const int bytes = destPR->bytes;
  if (srcPR->w <= 0 || orig_height <= 0 || width <= 0 || height <= 0)
    return;

  ScaleRows rows (srcPR, width, interpolation_type);
  const size_t n = size_t (width) * size_t (bytes);
  std::vector<double> accum (n);
  std::vector<guchar> dest (n);
  const double y_rat = double (orig_height) / double (height);
  const double inv_ratio = 1.0 / y_rat;
  int old_y = -4;   // the ring has rows up to this one

  for (int y = 0; y < height; y++)
    {
      const double *result = accum.data ();
      if (height < orig_height)
        {
          // Source rows t = int (r·y) (its part below r·y), then whole rows,
          // then the part of the last one above r·(y + 1); the sum over r.
          if (y == 0)
            rows.next (0);
          int new_y = int (y * y_rat);
          const double frac = 1.0 - (y * y_rat - new_y);
          const double *newest = rows.ring[3];
          for (size_t x = 0; x < n; x++)
            accum[x] = newest[x] * frac;
          int whole = int ((y + 1) * y_rat) - new_y - 1;
          rows.next (++new_y);
          for (; whole > 0; whole--)
            {
              newest = rows.ring[3];
              for (size_t x = 0; x < n; x++)
                accum[x] += newest[x];
              rows.next (++new_y);
            }
          const double last = (y + 1) * y_rat - int ((y + 1) * y_rat);
          newest = rows.ring[3];
          for (size_t x = 0; x < n; x++)
            {
              accum[x] += last * newest[x];
              accum[x] *= inv_ratio;
            }
        }
      else if (height > orig_height)
        {
          // The ring holds source rows t − 1 .. t + 2 around r·(y − 0.5).
          const double sy = (y - 0.5) * y_rat;
          const int new_y = int (std::floor (sy));
          while (old_y < new_y + 2)
            rows.next (++old_y);
          const double dy = sy - new_y;
          const double *r0 = rows.ring[0], *r1 = rows.ring[1];
          const double *r2 = rows.ring[2], *r3 = rows.ring[3];
          if (rows.cubic)
            {
              const double p0 = cubic_value (dy, 1, 0, 0, 0);
              const double p1 = cubic_value (dy, 0, 1, 0, 0);
              const double p2 = cubic_value (dy, 0, 0, 1, 0);
              const double p3 = cubic_value (dy, 0, 0, 0, 1);
              for (size_t x = 0; x < n; x++)
                accum[x] = p0 * r0[x] + p1 * r1[x] + p2 * r2[x] + p3 * r3[x];
            }
          else
            {
              const double idy = 1.0 - dy;
              for (size_t x = 0; x < n; x++)
                accum[x] = dy * r2[x] + idy * r1[x];
            }
        }
      else
        {
          rows.next (y);
          result = rows.ring[3];
        }

      with_bytes (bytes, [&] (auto B) { unpremultiply<B> (result, dest.data (), width); });
      write_row (destPR, destPR->x, destPR->y + y, width, dest.data ());
    }
}

void scale_region_no_resample (PixelRegion *srcPR, PixelRegion *destPR)
{
  vesk_return_if_fail (srcPR != nullptr && destPR != nullptr);
  vesk_return_if_fail (srcPR->bytes == destPR->bytes);
  vesk_return_if_fail (srcPR->bytes >= 1 && srcPR->bytes <= MAX_CHANNELS);

  const int orig_width = srcPR->w;
  const int orig_height = srcPR->h;
  const int width = destPR->w;
  const int height = destPR->h;
  const int bytes = srcPR->bytes;
  if (orig_width <= 0 || orig_height <= 0 || width <= 0 || height <= 0)
    return;

  // Both offset tables at once; the products are taken in 64 bits.
  std::vector<int> x_src (static_cast<size_t> (width)), y_src (static_cast<size_t> (height));
  for (int x = 0; x < width; x++)
    x_src[size_t (x)] = int ((std::int64_t (x) * orig_width + orig_width / 2) / width);
  for (int y = 0; y < height; y++)
    y_src[size_t (y)] = int ((std::int64_t (y) * orig_height + orig_height / 2) / height);

  std::vector<guchar> src (size_t (orig_width) * size_t (bytes));
  std::vector<guchar> dest (size_t (width) * size_t (bytes));
  int last_src_y = -1;
  for (int y = 0; y < height; y++)
    {
      // A destination row from the same source row as the last is the
      // same row.
      if (y_src[size_t (y)] != last_src_y)
        {
          last_src_y = y_src[size_t (y)];
          read_row (srcPR, srcPR->x, srcPR->y + last_src_y, orig_width, src.data (), 1);
          with_bytes (bytes, [&] (auto B) {
            constexpr int BYTES = B;
            guchar *d = dest.data ();
            for (int x = 0; x < width; x++, d += BYTES)
              std::memcpy (d, src.data () + size_t (x_src[size_t (x)]) * BYTES, BYTES);
          });
        }
      write_row (destPR, destPR->x, destPR->y + y, width, dest.data ());
    }
}

void subsample_region (PixelRegion *srcPR, PixelRegion *destPR, int subsample)
{
  vesk_return_if_fail (srcPR != nullptr && destPR != nullptr && subsample >= 1);
  vesk_return_if_fail (srcPR->bytes == destPR->bytes);

  const int orig_width = srcPR->w / subsample;
  const int orig_height = srcPR->h / subsample;
  const int width = destPR->w;
  const int height = destPR->h;
  const int bytes = destPR->bytes;
  if (orig_width <= 0 || orig_height <= 0 || width <= 0 || height <= 0)
    return;

  const double x_rat = double (orig_width) / double (width);
  const double y_rat = double (orig_height) / double (height);
  const double area = x_rat * y_rat;

  // The pieces of a row, cut at source and destination pixel boundaries:
  // a piece ends at the next source boundary when that lies more than
  // epsilon before the next destination boundary, else at the destination
  // boundary.  Rows are cut the same way as they go.
  struct Piece
  {
    double frac;
    bool ends_dest;
  };
  std::vector<Piece> pieces;
  pieces.reserve (size_t (width) + size_t (orig_width) + 1);
  {
    int src_col = 0, dest_col = 0;
    double x_cum = 0.0, x_last = 0.0;
    while (dest_col < width)
      {
        Piece piece;
        if (x_cum + x_rat <= src_col + 1 + SUBSAMPLE_EPSILON || src_col >= orig_width)
          {
            x_cum += x_rat;
            piece = { x_cum - x_last, true };
            dest_col++;
          }
        else
          {
            src_col++;
            piece = { src_col - x_last, false };
          }
        x_last += piece.frac;
        pieces.push_back (piece);
      }
  }

  std::vector<guchar> src (size_t (orig_width) * size_t (bytes));
  std::vector<guchar> dest (size_t (width) * size_t (bytes));
  std::vector<double> row (size_t (width) * size_t (bytes), 0.0);

  int src_row = 0, dest_row = 0;
  double y_cum = 0.0, y_last = 0.0;
  read_row (srcPR, srcPR->x, srcPR->y, orig_width * subsample, src.data (), subsample);
  while (dest_row < height)
    {
      double y_frac;
      bool row_done;
      if (y_cum + y_rat <= src_row + 1 + SUBSAMPLE_EPSILON || src_row >= orig_height - 1)
        {
          y_cum += y_rat;
          y_frac = y_cum - y_last;
          row_done = true;
        }
      else
        {
          src_row++;
          y_frac = src_row - y_last;
          row_done = false;
        }
      y_last += y_frac;

      // This band of the current source row into the destination row.
      const guchar *s = src.data ();
      const guchar *s_end = src.data () + src.size () - bytes;
      double *r = row.data ();
      for (const Piece &piece : pieces)
        {
          const double tot_frac = piece.frac * y_frac;
          for (int b = 0; b < bytes; b++)
            r[b] += s[b] * tot_frac;
          if (piece.ends_dest)
            r += bytes;
          else if (s < s_end)
            s += bytes;
        }

      if (row_done)
        {
          for (size_t i = 0; i < dest.size (); i++)
            {
              const double v = row[i] / area + 0.5;
              dest[i] = v >= 255.0 ? 255 : v <= 0.0 ? 0 : guchar (v);
              row[i] = 0.0;
            }
          write_row (destPR, destPR->x, destPR->y + dest_row, width, dest.data ());
          dest_row++;
        }
      else
        read_row (srcPR, srcPR->x, srcPR->y + src_row * subsample, orig_width * subsample,
                  src.data (), subsample);
    }
}

void get_premultiplied_double_row (PixelRegion *srcPR, int x, int y, int w, double *row,
                                   guchar *tmp_src, int n)
{
  vesk_return_if_fail (srcPR != nullptr && row != nullptr && tmp_src != nullptr && n >= 1);
  if (w <= 0)
    return;
  read_row (srcPR, x, y, w, tmp_src, n);
  const int count = (w + n - 1) / n;
  with_bytes (srcPR->bytes, [&] (auto B) { premultiply<B> (tmp_src, row, count); });
  pad_row (row, count, srcPR->bytes);
}

void expand_line (double *dest, const double *src, int bytes, int old_width, int width,
                  int interpolation)
{
  if (interpolation == NEAREST_NEIGHBOR_INTERPOLATION)
    g_error ("sampling_type can't be NEAREST_NEIGHBOR_INTERPOLATION");
  vesk_return_if_fail (bytes >= 1 && bytes <= MAX_CHANNELS);
  if (old_width <= 0 || width <= 0)
    return;
  const std::vector<Tap> taps = expand_taps (old_width, width);
  expand_with_taps (dest, src, bytes, taps.data (), width,
                    interpolation == CUBIC_INTERPOLATION);
}

void shrink_line (double *dest, const double *src, int bytes, int old_width, int width)
{
  vesk_return_if_fail (bytes >= 1 && bytes <= MAX_CHANNELS);
  if (old_width <= 0 || width <= 0)
    return;
  with_bytes (bytes, [&] (auto B) { shrink_kernel<B> (dest, src, old_width, width); });
}

void get_scaled_row (double **src, int y, int new_width, PixelRegion *srcPR, double *row,
                     guchar *src_tmp)
{
  vesk_return_if_fail (src != nullptr && srcPR != nullptr && row != nullptr && src_tmp != nullptr);
  rotate_pointers (reinterpret_cast<void **> (src), 4);
  if (y < 0)
    y = 0;
  const size_t n = size_t (new_width) * size_t (srcPR->bytes);
  if (y >= srcPR->h)
    {
      std::memcpy (src[3], src[2], sizeof (double) * n);
      return;
    }
  get_premultiplied_double_row (srcPR, srcPR->x, srcPR->y + y, srcPR->w, row, src_tmp, 1);
  if (new_width > srcPR->w)
    expand_line (src[3], row, srcPR->bytes, srcPR->w, new_width, interpolation_type);
  else if (new_width < srcPR->w)
    shrink_line (src[3], row, srcPR->bytes, srcPR->w, new_width);
  else
    std::memcpy (src[3], row, sizeof (double) * n);
}

double cubic (double dx, double jm1, double j, double jp1, double jp2)
{
  return cubic_value (dx, jm1, j, jp1, jp2);
}

void rotate_pointers (void **p, int n)
{
  if (n <= 1)
    return;
  void *first = p[0];
  for (int i = 0; i < n - 1; i++)
    p[i] = p[i + 1];
  p[n - 1] = first;
}
