// Mask blur, growing, shrinking, border rings and the shapeburst distance
// map.

#include "pixels/mask_region.h"

#include "config/vesk_check.h"
#include "pixels/fast_paths.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Moving masks between regions and packed buffers.

// The last byte of every pixel of the block (x, y, w, h) of the region
// (coordinates relative to the region's origin) to or from buf, one byte
// per pixel, rows `stride` apart.
void region_block (PixelRegion *PR, int x, int y, int w, int h, guchar *buf, int stride,
                   bool store)
{
  if (w <= 0 || h <= 0)
    return;
  PixelRegion sub;
  if (PR->tiles)
    pixel_region_init (&sub, PR->tiles, PR->x + x, PR->y + y, w, h, store);
  else
    {
      sub = *PR;
      pixel_region_resize (&sub, PR->x + x, PR->y + y, w, h);
    }
  const int bytes = PR->bytes;
  const int x0 = PR->x + x, y0 = PR->y + y;
  for (PixelRegionIterator *pr = pixel_regions_register (1, &sub); pr;
       pr = pixel_regions_process (pr))
    for (int j = 0; j < sub.h; j++)
      {
        guchar *r = sub.data + j * sub.rowstride + bytes - 1;
        guchar *b = buf + std::size_t (sub.y - y0 + j) * stride + (sub.x - x0);
        if (bytes == 1)
          {
            if (store)
              std::memcpy (r, b, std::size_t (sub.w));
            else
              std::memcpy (b, r, std::size_t (sub.w));
          }
        else if (store)
          for (int i = 0; i < sub.w; i++)
            r[i * bytes] = b[i];
        else
          for (int i = 0; i < sub.w; i++)
            b[i] = r[i * bytes];
      }
}

void read_row (PixelRegion *PR, int y, guchar *row)
{
  region_block (PR, 0, y, PR->w, 1, row, PR->w, false);
}

void write_row (PixelRegion *PR, int y, const guchar *row)
{
  region_block (PR, 0, y, PR->w, 1, const_cast<guchar *> (row), PR->w, true);
}

// ---------------------------------------------------------------------------
// The blur.

// The weights of one pass and their prefix sums: prefix[k + L] holds the
// weights of the offsets −L .. k − 1, for k = −L .. L + 1, so every offset
// of the window counts, the last one too.
struct BlurCurve
{
  int length;
  std::vector<int> curve;
  std::vector<gint64> prefix;
  gint64 total;
  double inverse;
  bool fits_32;              // every weighted sum fits 32 bits
  std::vector<guint16> weight_lanes;      // each weight eight times over

  explicit BlurCurve (double radius)
  {
    const double sigma = std::sqrt (-(radius * radius) / (2.0 * std::log (1.0 / 255.0)));
    curve = make_curve (sigma, &length);
    prefix.assign (std::size_t (2 * length + 2), 0);
    for (int k = 1; k <= 2 * length + 1; k++)
      prefix[k] = prefix[k - 1] + curve[k - 1];
    total = prefix[2 * length + 1];
    inverse = 1.0 / double (total);
    fits_32 = total * 255 < (gint64 (1) << 31);
    for (int w : curve)
      weight_lanes.insert (weight_lanes.end (), 8, guint16 (w));
  }

  // The weights of the offsets a .. b.
  gint64 weights (int a, int b) const { return prefix[b + 1 + length] - prefix[a + length]; }

  // ⌊sum/total⌋ by the reciprocal, corrected where it rounds the wrong way.
  guchar divide (gint64 sum) const
  {
    gint64 q = gint64 (double (sum) * inverse);
    if (q * total > sum)
      q--;
    else if ((q + 1) * total <= sum)
      q++;
    return guchar (q);
  }
};

// Set bits of a 16-bit mask, without the processor's own instruction,
// which the baseline lacks.
inline int bits_set (unsigned v)
{
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0f0fu;
  return int ((v + (v >> 8)) & 0x1fu);
}

// The runs of a contiguous line.
long count_runs (const guchar *line, int n)
{
  long runs = 1;
  int i = 1;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16)
    {
      const __m128i here = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (line + i));
      const __m128i before = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (line + i - 1));
      runs += 16 - bits_set (unsigned (_mm_movemask_epi8 (_mm_cmpeq_epi8 (here, before))));
    }
#endif
  for (; i < n; i++)
    runs += line[i] != line[i - 1];
  return runs;
}

// The runs of the `width` columns of a strip of h rows, `stride` apart:
// one per column and one more wherever a column changes from a row to the
// next.
long count_column_runs (const guchar *strip, int stride, int width, int h)
{
  long runs = width;
  for (int y = 1; y < h; y++)
    {
      const guchar *here = strip + std::size_t (y) * stride, *above = here - stride;
      int x = 0;
#ifdef __SSE2__
      for (; x + 16 <= width; x += 16)
        {
          const __m128i a = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (here + x));
          const __m128i b = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (above + x));
          runs += 16 - bits_set (unsigned (_mm_movemask_epi8 (_mm_cmpeq_epi8 (a, b))));
        }
#endif
      for (; x < width; x++)
        runs += here[x] != above[x];
    }
  return runs;
}

// Fast path "blur_direct": whether weighing every offset costs less than
// going by the runs, for lines of n pixels with `runs` runs.  Both give
// the same sums.
bool blur_direct (const BlurCurve &c, long n, long runs)
{
  static const bool enabled = fast_path_enabled ("blur_direct");
  if (!enabled || !c.fits_32)
    return false;
  const long by_runs = n + 2L * c.length * runs;
  const long direct = n * (2L * c.length + 1) / 8;
  return direct < by_runs;
}

// One line through its runs of equal values: each run inside a pixel's
// window counts by the sum of the weights it covers, the offsets before the
// line's start by the first value and those after its end by the last.
// A pixel whose whole window lies in one run takes that run's value (its
// sum is the value times the total), so the inside of a long run costs a
// fill.  dest may be src.  `scratch` has room for 2·(n + 1) ints.
void blur_line_runs (const BlurCurve &c, const guchar *src, int step, int n, guchar *dest,
                     int dest_step, int *scratch)
{
  const int L = c.length;
  // The runs: run r covers start[r] .. start[r + 1] − 1 with value[r].
  int *start = scratch;
  int *value = scratch + n + 1;
  int runs = 0;
  start[runs] = 0;
  value[runs] = src[0];
  runs++;
  int i = 1;
#ifdef __SSE2__
  if (step == 1)
    // Sixteen bytes at a time against the bytes before them; most of a
    // mask's lines change seldom.
    for (; i + 16 <= n; i += 16)
      {
        const __m128i here = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + i));
        const __m128i before = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + i - 1));
        unsigned changes = ~unsigned (_mm_movemask_epi8 (_mm_cmpeq_epi8 (here, before))) & 0xffffu;
        while (changes)
          {
            const int k = __builtin_ctz (changes);
            start[runs] = i + k;
            value[runs] = src[i + k];
            runs++;
            changes &= changes - 1;
          }
      }
#endif
  for (; i < n; i++)
    if (src[i * step] != src[(i - 1) * step])
      {
        start[runs] = i;
        value[runs] = src[i * step];
        runs++;
      }
  start[runs] = n;
  const int first = value[0], last = value[runs - 1];

  auto window_sum = [&] (int p, int r) {
    const int lo = std::max (-L, -p), hi = std::min (L, n - p - 1);
    gint64 sum = 0;
    if (lo > -L)
      sum += first * c.weights (-L, lo - 1);
    // The run holding the window's first pixel, then on along the window.
    while (start[r] > p + lo)
      r--;
    for (int i = lo; i <= hi; r++)
      {
        const int j = std::min (start[r + 1] - 1 - p, hi);
        sum += value[r] * c.weights (i, j);
        i = j + 1;
      }
    if (hi < L)
      sum += last * c.weights (hi + 1, L);
    return c.divide (sum);
  };

  for (int r = 0; r < runs; r++)
    {
      const int a = start[r], b = start[r + 1] - 1;
      // The pixels whose windows stay inside the run; at the line's ends
      // the window's overhang has the run's value too.
      const int lo = a == 0 ? a : a + L;
      const int hi = b == n - 1 ? b : b - L;
      for (int p = a; p <= b; p++)
        {
          if (p >= lo && p <= hi)
            {
              if (dest_step == 1)
                {
                  std::memset (dest + p, value[r], std::size_t (hi - p + 1));
                  p = hi;
                }
              else
                dest[p * dest_step] = guchar (value[r]);
              continue;
            }
          dest[p * dest_step] = window_sum (p, r);
        }
    }
}

// The weighted sums of eight pixels: for every offset k of the window,
// weight k times the eight bytes at src + k·step, added up in 32 bits.
// src points at the window's first row or byte for the first pixel; the
// eight pixels are eight consecutive bytes.
inline void weigh_eight (const BlurCurve &c, const guchar *src, std::ptrdiff_t step,
                         gint32 *sums)
{
  const int taps = 2 * c.length + 1;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128 ();
  __m128i lo = zero, hi = zero;
  for (int k = 0; k < taps; k++, src += step)
    {
      // Bytes times weights below 256 fit 16 bits.
      const __m128i bytes = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i *> (src)), zero);
      const __m128i weight = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (&c.weight_lanes[8 * std::size_t (k)]));
      const __m128i product = _mm_mullo_epi16 (bytes, weight);
      lo = _mm_add_epi32 (lo, _mm_unpacklo_epi16 (product, zero));
      hi = _mm_add_epi32 (hi, _mm_unpackhi_epi16 (product, zero));
    }
  _mm_storeu_si128 (reinterpret_cast<__m128i *> (sums), lo);
  _mm_storeu_si128 (reinterpret_cast<__m128i *> (sums + 4), hi);
#else
  for (int i = 0; i < 8; i++)
    sums[i] = 0;
  for (int k = 0; k < taps; k++, src += step)
    for (int i = 0; i < 8; i++)
      sums[i] += c.curve[k] * src[i];
#endif
}

// ⌊sums/total⌋ of eight sums into eight bytes (or the first `count`): a
// single-precision estimate, off by at most one, corrected by the exact
// remainder.
inline void divide_eight (const BlurCurve &c, const gint32 *sums, guchar *out, int count)
{
#ifdef __SSE2__
  const __m128 inverse = _mm_set1_ps (float (c.inverse));
  const __m128i total = _mm_set1_epi32 (gint32 (c.total));
  const __m128i total_less_one = _mm_set1_epi32 (gint32 (c.total - 1));
  const __m128i zero = _mm_setzero_si128 ();
  __m128i q[2];
  for (int half = 0; half < 2; half++)
    {
      const __m128i sum = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (sums + 4 * half));
      __m128i quotient = _mm_cvttps_epi32 (_mm_mul_ps (_mm_cvtepi32_ps (sum), inverse));
      // quotient·total in four lanes from two 32×32 multiplies (the
      // products fit 32 bits).
      const __m128i even = _mm_mul_epu32 (quotient, total);
      const __m128i odd = _mm_mul_epu32 (_mm_srli_epi64 (quotient, 32), total);
      const __m128i product = _mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)),
                                                  _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0)));
      const __m128i remainder = _mm_sub_epi32 (sum, product);
      // One too few where the remainder reaches total, one too many where
      // it is negative (the masks are −1).
      quotient = _mm_sub_epi32 (quotient, _mm_cmpgt_epi32 (remainder, total_less_one));
      quotient = _mm_add_epi32 (quotient, _mm_cmplt_epi32 (remainder, zero));
      q[half] = quotient;
    }
  const __m128i bytes = _mm_packus_epi16 (_mm_packs_epi32 (q[0], q[1]), zero);
  if (count == 8)
    _mm_storel_epi64 (reinterpret_cast<__m128i *> (out), bytes);
  else
    {
      guchar all[16];
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (all), bytes);
      std::memcpy (out, all, std::size_t (count));
    }
#else
  for (int i = 0; i < count; i++)
    out[i] = c.divide (sums[i]);
#endif
}

// One contiguous line, every offset weighed: the line is extended by the
// window's length with its end values, eight pixels at a time.
void blur_line_direct (const BlurCurve &c, guchar *line, int n, guchar *ext)
{
  const int L = c.length;
  std::memset (ext, line[0], std::size_t (L));
  std::memcpy (ext + L, line, std::size_t (n));
  // The padding after the line lets the last group read eight bytes.
  std::memset (ext + L + n, line[n - 1], std::size_t (L) + 8);
  gint32 sums[8];
  for (int p = 0; p < n; p += 8)
    {
      weigh_eight (c, ext + p, 1, sums);
      divide_eight (c, sums, line + p, std::min (8, n - p));
    }
}

// The vertical pass over one strip of columns (h rows of `width` bytes,
// rows `width` apart, padded to a multiple of eight), every offset
// weighed, eight columns at a time.  The rows beyond the strip's ends are
// its end rows.
void blur_strip_direct (const BlurCurve &c, const guchar *strip, guchar *out, int width, int h,
                        guchar *window)
{
  const int L = c.length;
  const int taps = 2 * L + 1;
  gint32 sums[8];
  for (int y = 0; y < h; y++)
    {
      // Near the ends the window repeats the end rows: gather them.
      const bool inside = y - L >= 0 && y + L < h;
      for (int x = 0; x < width; x += 8)
        {
          const guchar *src;
          std::ptrdiff_t step = width;
          if (inside)
            src = strip + std::size_t (y - L) * width + x;
          else
            {
              for (int k = 0; k < taps; k++)
                std::memcpy (window + std::size_t (k) * 8,
                             strip + std::size_t (std::clamp (y - L + k, 0, h - 1)) * width + x, 8);
              src = window;
              step = 8;
            }
          weigh_eight (c, src, step, sums);
          divide_eight (c, sums, out + std::size_t (y) * width + x, std::min (8, width - x));
        }
    }
}

constexpr int BLUR_STRIP = 64;

// dest (cols × rows, rows `dest_stride` apart) = the transpose of src
// (rows × cols, rows `src_stride` apart).
void transpose_bytes (const guchar *src, int src_stride, guchar *dest, int dest_stride, int rows,
                      int cols)
{
  int y = 0;
#ifdef __SSE2__
  // Blocks of 16 × 16 in four rounds of interleaving.
  for (; y + 16 <= rows; y += 16)
    {
      int x = 0;
      for (; x + 16 <= cols; x += 16)
        {
          __m128i r[16];
          for (int k = 0; k < 16; k++)
            r[k] = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (src + std::size_t (y + k) * src_stride + x));
          __m128i t[16];
          for (int k = 0; k < 8; k++)
            {
              t[2 * k] = _mm_unpacklo_epi8 (r[2 * k], r[2 * k + 1]);
              t[2 * k + 1] = _mm_unpackhi_epi8 (r[2 * k], r[2 * k + 1]);
            }
          for (int k = 0; k < 4; k++)
            for (int j = 0; j < 2; j++)
              {
                r[4 * k + 2 * j] = _mm_unpacklo_epi16 (t[4 * k + j], t[4 * k + j + 2]);
                r[4 * k + 2 * j + 1] = _mm_unpackhi_epi16 (t[4 * k + j], t[4 * k + j + 2]);
              }
          for (int k = 0; k < 2; k++)
            for (int j = 0; j < 4; j++)
              {
                t[8 * k + 2 * j] = _mm_unpacklo_epi32 (r[8 * k + j], r[8 * k + j + 4]);
                t[8 * k + 2 * j + 1] = _mm_unpackhi_epi32 (r[8 * k + j], r[8 * k + j + 4]);
              }
          for (int j = 0; j < 8; j++)
            {
              r[2 * j] = _mm_unpacklo_epi64 (t[j], t[j + 8]);
              r[2 * j + 1] = _mm_unpackhi_epi64 (t[j], t[j + 8]);
            }
          for (int k = 0; k < 16; k++)
            _mm_storeu_si128 (reinterpret_cast<__m128i *> (dest + std::size_t (x + k) * dest_stride + y), r[k]);
        }
      for (; x < cols; x++)
        for (int k = 0; k < 16; k++)
          dest[std::size_t (x) * dest_stride + y + k] = src[std::size_t (y + k) * src_stride + x];
    }
#endif
  for (; y < rows; y++)
    for (int x = 0; x < cols; x++)
      dest[std::size_t (x) * dest_stride + y] = src[std::size_t (y) * src_stride + x];
}

void blur_vertical (PixelRegion *PR, double radius)
{
  const BlurCurve c (radius);
  const int w = PR->w, h = PR->h;
  // Rows of the strip are padded to a multiple of eight bytes for the
  // eight-column sums; the padding is never stored.
  std::vector<guchar> strip (std::size_t (h) * BLUR_STRIP + 8), out;
  std::vector<guchar> window, lines;
  std::vector<int> runs (std::size_t (h + 1) * 2);

  for (int x = 0; x < w; x += BLUR_STRIP)
    {
      const int sw = std::min (BLUR_STRIP, w - x);
      const int padded = (sw + 7) & ~7;
      region_block (PR, x, 0, sw, h, strip.data (), padded, false);
      if (blur_direct (c, long (h) * sw, count_column_runs (strip.data (), padded, sw, h)))
        {
          out.resize (strip.size ());
          window.resize (std::size_t (2 * c.length + 1) * 8);
          blur_strip_direct (c, strip.data (), out.data (), padded, h, window.data ());
          region_block (PR, x, 0, sw, h, out.data (), padded, true);
        }
      else
        {
          // Columns as contiguous lines, so their runs are found and filled
          // a vector at a time.
          lines.resize (std::size_t (h) * sw);
          transpose_bytes (strip.data (), padded, lines.data (), h, h, sw);
          for (int i = 0; i < sw; i++)
            blur_line_runs (c, lines.data () + std::size_t (i) * h, 1, h,
                            lines.data () + std::size_t (i) * h, 1, runs.data ());
          transpose_bytes (lines.data (), h, strip.data (), padded, sw, h);
          region_block (PR, x, 0, sw, h, strip.data (), padded, true);
        }
    }
}

void blur_horizontal (PixelRegion *PR, double radius)
{
  const BlurCurve c (radius);
  const int w = PR->w, h = PR->h;
  const int band = BLUR_STRIP;
  std::vector<guchar> rows (std::size_t (w) * band);
  std::vector<guchar> ext (std::size_t (w) + 2 * std::size_t (c.length) + 8);
  std::vector<int> runs (std::size_t (w + 1) * 2);

  for (int y = 0; y < h; y += band)
    {
      const int bh = std::min (band, h - y);
      region_block (PR, 0, y, w, bh, rows.data (), w, false);
      for (int j = 0; j < bh; j++)
        {
          guchar *line = rows.data () + std::size_t (j) * w;
          if (blur_direct (c, w, count_runs (line, w)))
            blur_line_direct (c, line, w, ext.data ());
          else
            blur_line_runs (c, line, 1, w, line, 1, runs.data ());
        }
      region_block (PR, 0, y, w, bh, rows.data (), w, true);
    }
}

// ---------------------------------------------------------------------------
// Growing and shrinking.

// Half the height of the ellipse of the radii at column offset k from its
// centre.
int ellipse_extent (int k, int radius_x, int radius_y)
{
  const double d = k == 0 ? 0.0 : std::abs (double (k)) - 0.5;
  return int (std::rint (double (radius_y) / radius_x
                         * std::sqrt (double (radius_x) * radius_x - d * d)));
}

// Each pixel the largest (grow) or smallest value within the ellipse of the
// radii.  Rows are kept in a ring of 2·ry + 1; each output row is written
// back once every row it needs has been read.
void morph_region (PixelRegion *PR, int radius_x, int radius_y, bool grow, bool edge_lock)
{
  const int w = PR->w, h = PR->h;
  // A row or column as far as the region's size lies outside it for every
  // pixel, and counts as any farther one would: the ellipse is needed no
  // farther, though with the full radii's shape.
  const int xr = std::min (radius_x, w), yr = std::min (radius_y, h);
  std::vector<int> border (std::size_t (2 * xr + 1));
  for (int k = -xr; k <= xr; k++)
    border[std::size_t (k + xr)] = std::min (ellipse_extent (k, radius_x, radius_y), yr);

  const int ring_rows = 2 * yr + 1;
  std::vector<guchar> ring (std::size_t (ring_rows) * w);
  std::vector<guchar> zero_row (std::size_t (w), 0);
  // Per column, the extreme over the rows y − k .. y + k, for k = 0 .. yr.
  std::vector<guchar> column (std::size_t (yr + 1) * w);
  std::vector<guchar> out (static_cast<std::size_t> (w));
  int next_to_read = 0;

  auto row_at = [&] (int r) -> const guchar * {
    if (r < 0 || r >= h)
      {
        if (grow || !edge_lock)
          return zero_row.data ();
        r = std::clamp (r, 0, h - 1);
      }
    return ring.data () + std::size_t (r % ring_rows) * w;
  };
  auto take = [grow] (guchar a, guchar b) { return grow ? std::max (a, b) : std::min (a, b); };

  for (int y = 0; y < h; y++)
    {
      for (; next_to_read < h && next_to_read <= y + yr; next_to_read++)
        read_row (PR, next_to_read,
                  ring.data () + std::size_t (next_to_read % ring_rows) * w);

      std::memcpy (column.data (), row_at (y), std::size_t (w));
      for (int k = 1; k <= yr; k++)
        {
          const guchar *up = row_at (y - k), *down = row_at (y + k);
          const guchar *prev = column.data () + std::size_t (k - 1) * w;
          guchar *cur = column.data () + std::size_t (k) * w;
          for (int x = 0; x < w; x++)
            cur[x] = take (prev[x], take (up[x], down[x]));
        }

      std::memcpy (out.data (), column.data () + std::size_t (border[xr]) * w, std::size_t (w));
      for (int k = -xr; k <= xr; k++)
        {
          if (k == 0)
            continue;
          const guchar *col = column.data () + std::size_t (border[xr + k]) * w;
          // out[x] takes col[x + k] where x + k lies in the region.
          const int lo = std::clamp (-k, 0, w), hi = std::clamp (w - k, 0, w);
          for (int x = lo; x < hi; x++)
            out[x] = take (out[x], col[x + k]);
          // Beyond the region: 0, which lowers a minimum but never raises a
          // maximum; with the edge locked it does not count.
          if (!grow && !edge_lock)
            {
              for (int x = 0; x < lo; x++)
                out[x] = 0;
              for (int x = hi; x < w; x++)
                out[x] = 0;
            }
        }
      write_row (PR, y, out.data ());
    }
}

} // namespace

// ---------------------------------------------------------------------------

void gaussian_blur_region (PixelRegion *region, double radius_x, double radius_y)
{
  vesk_return_if_fail (region != nullptr);
  if (region->w <= 0 || region->h <= 0 || !std::isfinite (radius_x) || !std::isfinite (radius_y))
    return;
  // Past a million pixels the curve is flat over any region, and its square
  // would overflow the arithmetic of its length.
  constexpr double max_radius = 1 << 20;
  if (radius_y != 0)
    blur_vertical (region, std::min (std::fabs (radius_y), max_radius));
  if (radius_x != 0)
    blur_horizontal (region, std::min (std::fabs (radius_x), max_radius));
}

std::vector<int> make_curve (double sigma, int *length)
{
  const double sigma2 = 2.0 * sigma * sigma;
  const double l = std::sqrt (-sigma2 * std::log (1.0 / 255.0));
  const int n = int (std::ceil (l));
  *length = n;
  std::vector<int> curve (std::size_t (2 * n + 1));
  curve[n] = 255;
  for (int i = 1; i <= n; i++)
    {
      const int weight = int (std::exp (-(double (i) * i) / sigma2) * 255.0);
      curve[n - i] = weight;
      curve[n + i] = weight;
    }
  return curve;
}

void run_length_encode (const guchar *src, int *dest, int count, int step)
{
  if (count <= 0)
    return;
  int run = 0;
  for (int i = count - 1; i >= 0; i--)
    {
      const guchar value = src[i * step];
      run = i < count - 1 && value == src[(i + 1) * step] ? run + 1 : 1;
      dest[2 * i] = run;
      dest[2 * i + 1] = value;
    }
}

void fatten_region (PixelRegion *region, int radius_x, int radius_y)
{
  vesk_return_if_fail (region != nullptr && region->bytes == 1);
  if (radius_x <= 0 || radius_y <= 0 || region->w <= 0 || region->h <= 0)
    return;
  morph_region (region, radius_x, radius_y, true, false);
}

void thin_region (PixelRegion *region, int radius_x, int radius_y, gboolean edge_lock)
{
  vesk_return_if_fail (region != nullptr && region->bytes == 1);
  if (radius_x <= 0 || radius_y <= 0 || region->w <= 0 || region->h <= 0)
    return;
  morph_region (region, radius_x, radius_y, false, edge_lock);
}

void compute_border (int *table, int radius_x, int radius_y)
{
  for (int i = 0; i <= 2 * radius_x; i++)
    table[i] = ellipse_extent (i - radius_x, radius_x, radius_y);
}

void compute_transition (guchar *out, const guchar *const rows[3], int width)
{
  const guchar *above = rows[0], *here = rows[1], *below = rows[2];
  if (width == 1)
    {
      out[0] = here[0] >= 128 && (above[0] < 128 || below[0] < 128) ? 255 : 0;
      return;
    }
  for (int x = 0; x < width; x++)
    {
      out[x] = 0;
      if (here[x] < 128)
        continue;
      const int lo = std::max (x - 1, 0), hi = std::min (x + 1, width - 1);
      for (int i = lo; i <= hi; i++)
        if (above[i] < 128 || below[i] < 128 || here[i] < 128)
          {
            out[x] = 255;
            break;
          }
    }
}

void border_region (PixelRegion *region, int radius_x, int radius_y)
{
  vesk_return_if_fail (region != nullptr && region->bytes == 1);
  if (radius_x < 0 || radius_y < 0)
    {
      g_warning ("border_region: negative radius specified.");
      return;
    }
  if (radius_x == 0 || radius_y == 0)
    {
      const guchar zero[4] = { 0, 0, 0, 0 };
      color_region (region, zero);
      return;
    }
  const int w = region->w, h = region->h;
  if (w <= 0 || h <= 0)
    return;

  // Source rows are read one ahead of the transitions that need them; the
  // transitions of the rows within reach are kept in a ring.
  std::vector<guchar> source (std::size_t (3) * w);
  auto source_row = [&] (int r) { return source.data () + std::size_t (r % 3) * w; };
  int sources_read = 0;
  auto need_source = [&] (int r) {
    for (; sources_read < h && sources_read <= r; sources_read++)
      read_row (region, sources_read, source_row (sources_read));
  };
  auto transition = [&] (int r, guchar *out) {
    need_source (std::min (r + 1, h - 1));
    const guchar *rows[3] = { source_row (std::max (r - 1, 0)), source_row (r),
                              source_row (std::min (r + 1, h - 1)) };
    compute_transition (out, rows, w);
  };

  std::vector<guchar> out (static_cast<std::size_t> (w));
  if (radius_x == 1 && radius_y == 1)
    {
      for (int y = 0; y < h; y++)
        {
          transition (y, out.data ());
          write_row (region, y, out.data ());
        }
      return;
    }

  // No pixel lies farther than the region's size from another, so the
  // fall-off is only needed that far; it keeps the full radius's shape.
  const int reach_x = std::min (radius_x, w - 1), reach_y = std::min (radius_y, h - 1);
  const std::size_t columns = std::size_t (reach_y) + 1;
  std::vector<guchar> density ((std::size_t (reach_x) + 1) * columns);
  for (int i = 0; i <= reach_x; i++)
    for (int j = 0; j <= reach_y; j++)
      {
        const double di = i > 0 ? i - 0.5 : 0.0, dj = j > 0 ? j - 0.5 : 0.0;
        const double d = di * di / (double (radius_x) * radius_x)
                         + dj * dj / (double (radius_y) * radius_y);
        density[std::size_t (i) * columns + std::size_t (j)]
            = d < 1.0 ? guchar (int (255.0 * (1.0 - std::sqrt (d)))) : 0;
      }

  const int ring_rows = 2 * reach_y + 1;
  std::vector<guchar> edges (std::size_t (ring_rows) * w);
  auto edge_row = [&] (int r) { return edges.data () + std::size_t (r % ring_rows) * w; };
  int transitions_made = 0;

  for (int y = 0; y < h; y++)
    {
      for (; transitions_made < h && transitions_made <= y + reach_y; transitions_made++)
        transition (transitions_made, edge_row (transitions_made));

      std::fill (out.begin (), out.end (), 0);
      for (int dy = -reach_y; dy <= reach_y; dy++)
        {
          const int r = y + dy;
          if (r < 0 || r >= h)
            continue;
          const guchar *e = edge_row (r);
          const std::size_t j = std::size_t (std::abs (dy));
          for (int x = 0; x < w; x++)
            {
              if (!e[x])
                continue;
              const int lo = std::max (0, x - reach_x), hi = std::min (w - 1, x + reach_x);
              for (int i = lo; i <= hi; i++)
                out[i] = std::max (out[i], density[std::size_t (std::abs (i - x)) * columns + j]);
            }
        }
      write_row (region, y, out.data ());
    }
}

double shapeburst_region (PixelRegion *mask, PixelRegion *dest)
{
  vesk_return_val_if_fail (mask != nullptr && dest != nullptr, 0.0);
  vesk_return_val_if_fail (dest->bytes == int (sizeof (float)), 0.0);
  const int w = mask->w, h = mask->h;
  if (w <= 0 || h <= 0)
    return 0.0;

  std::vector<guchar> src (std::size_t (w) * h);
  region_block (mask, 0, 0, w, h, src.data (), w, false);
  auto at = [&] (int x, int y) { return src[std::size_t (y) * w + x]; };

  // The previous and the current distance rows, each with a 0 before its
  // first column.
  std::vector<float> rows (2 * (std::size_t (w) + 1), 0.0f);
  float *prev = rows.data () + 1;
  float *cur = rows.data () + w + 2;
  std::fill (prev, prev + w, 0.0f);
  float max_distance = 0.0f;

  for (int y = 0; y < h; y++)
    {
      std::fill (cur, cur + w, 0.0f);
      for (int x = 0; x < w; x++)
        {
          const float m = std::min (cur[x - 1], prev[x]);
          const int e = std::min (w - x - 1, h - y - 1);
          int k = int (std::min (float (e), m));
          int fraction = 255;
          int last = 0;
          bool zero_found = false;
          for (int l = k > 0 ? k - 1 : 0; l <= k && !zero_found; l++)
            // The anti-diagonal from (x, y + l) up and to the right to (x + l, y).
            for (int t = 0; t <= l; t++)
              {
                last = at (x + t, y + l - t);
                if (last == 0)
                  {
                    k = l;
                    zero_found = true;
                    break;
                  }
                fraction = std::min (fraction, last);
              }
          if (last != 0)
            {
              if (e != k)
                {
                  int previous = int (255.0f * (m - float (k)));
                  if (previous == 255)
                    previous = 0;
                  fraction = std::min (fraction, previous);
                }
              k++;
            }
          const float distance = float (k + fraction / 256.0);
          cur[x] = distance;
          max_distance = std::max (max_distance, distance);
        }

      // The finished row into dest.
      if (dest->tiles)
        {
          PixelRegion row;
          pixel_region_init (&row, dest->tiles, dest->x, dest->y + y, w, 1, TRUE);
          pixel_region_set_row (&row, dest->x, dest->y + y, w, reinterpret_cast<guchar *> (cur));
        }
      else
        std::memcpy (dest->data + std::size_t (y) * dest->rowstride, cur, std::size_t (w) * 4);
      std::swap (prev, cur);
    }
  return max_distance;
}
