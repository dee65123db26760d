// The transform core: cut, resample through a 3×3 matrix, paste back, and
// the canvas interaction of the transform tools.

#include "tools/transform_core.h"

#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "display/veskprogress.h"
#include "model/dialog_hooks.h"
#include "model/floating_sel.h"
#include "model/image_enums.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/fast_paths.h"
#include "pixels/pixel_neighbourhood.h"
#include "pixels/pixel_region.h"
#include "pixels/row_steps.h"
#include "pixels/stream_copy.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "tools/transform_tool.h"
#include "widgets/button_row.h"
#include "widgets/info_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Results beyond this many pixels are refused: a near-singular perspective
// would otherwise ask for gigabytes.
constexpr std::int64_t MAX_RESULT_PIXELS = std::int64_t (1) << 28;

// Halves to even, as every rounding of the resampler, for |v| < 2^51 (all
// coordinates and channel values here): adding and taking away 2^52 + 2^51
// leaves the nearest integer under the default rounding mode, without the
// library call that std::nearbyint is on processors before SSE4.1.
constexpr double ROUND_MAGIC = 6755399441055744.0;
inline double nearest_even (double v)
{
  // Without reassociation (no fast-math) the compiler keeps both steps.
  return (v + ROUND_MAGIC) - ROUND_MAGIC;
}
inline int round_even (double v) { return int (nearest_even (v)); }

// floor, with anything beyond ±2^30 (far outside every plane) and NaN
// held at the limits.
inline int floor_int (double v)
{
  constexpr double LIMIT = 1073741824.0;
  if (!(v > -LIMIT))
    v = -LIMIT;
  else if (v > LIMIT)
    v = LIMIT;
  const int i = int (v);
  return v < i ? i - 1 : i;
}

// A colour channel's value rounded to a byte: halves to even, then held
// to 0..255 (NaN to 0) before any conversion to an integer, so that values
// beyond the range of int saturate.
inline guchar channel_byte (double v)
{
  const double r = nearest_even (v);
  return r > 0 ? (r < 255 ? guchar (r) : 255) : 0;
}

// The nearest integer, halves to even, held like floor_int.
inline int nearest_int (double v) { return floor_int (nearest_even (v)); }

bool matrix_finite (const VeskMatrix3 &m)
{
  for (const auto &row : m.m)
    for (double v : row)
      if (!std::isfinite (v))
        return false;
  return true;
}

// Blocks of the input for the resampler: straight from the tile held from
// the previous pixel when the block lies in it (neighbouring pixels almost
// always read the same tile), else through the neighbourhood, which
// locks a tile per block or copies across tile borders.
//
// Fast path "transform_tile_slots": the tiles of the last few rows stay
// locked, a few dozen slots by tile number, so that the row after reads
// them without locking them again; a block across tile borders is put
// together from them, the background outside the input, as the
// neighbourhood puts it together.
struct BlockReader
{
  static constexpr int SLOTS = 128;
  struct Slot
  {
    int num = -1;
    Tile *tile = nullptr;
  };

  PixelNeighbourhood pn;
  TileManager *tm;
  Tile *held = nullptr;
  int held_x0 = 0, held_y0 = 0, held_w = 0, held_h = 0;
  int bpp;
  int w, h;
  const guchar *bg;
  bool keep_tiles;
  bool slots_on;
  const guchar *from_pn = nullptr;
  Slot slots[SLOTS];
  guchar block[4 * 4 * 4];   // a block put together from the slots' tiles

  BlockReader (TileManager *tiles, int bw, int bh, const guchar *background)
    : tm (tiles), bpp (tile_manager_bpp (tiles)), w (bw), h (bh), bg (background),
      keep_tiles (fast_path_enabled ("transform_keep_tile")),
      slots_on (keep_tiles && fast_path_enabled ("transform_tile_slots"))
  {
    pixel_neighbourhood_init (&pn, tiles, bw, bh, background);
  }
  ~BlockReader ()
  {
    drop ();
    for (Slot &slot : slots)
      if (slot.tile)
        tile_release (slot.tile, FALSE);
    pixel_neighbourhood_clear (&pn);
  }
  BlockReader (const BlockReader &) = delete;
  BlockReader &operator= (const BlockReader &) = delete;

  // Gives back the held tile, unless a slot keeps it.
  void drop ()
  {
    if (held && !slots_on)
      tile_release (held, FALSE);
    held = nullptr;
  }

  // The tile of input pixel (x, y), inside the input, locked: from its
  // slot, or locked into it.
  Tile *slot_tile (int x, int y)
  {
    const int num = tile_manager_get_tile_num (tm, x, y);
    if (num < 0)
      return nullptr;
    Slot &slot = slots[num % SLOTS];
    if (slot.num != num)
      {
        if (slot.tile == held)
          held = nullptr;
        if (slot.tile)
          tile_release (slot.tile, FALSE);
        slot.tile = tile_manager_get (tm, num, TRUE, FALSE);
        slot.num = slot.tile ? num : -1;
      }
    return slot.tile;
  }

  bool take (int x, int y)
  {
    drop ();
    Tile *tile = slots_on ? slot_tile (x, y) : tile_manager_get_tile (tm, x, y, TRUE, FALSE);
    if (!tile)
      return false;
    held = tile;
    held_x0 = x - x % TILE_WIDTH;
    held_y0 = y - y % TILE_HEIGHT;
    held_w = tile->ewidth;
    held_h = tile->eheight;
    return true;
  }

  // Holds the tile of input pixel (x, y), inside the input; FALSE when
  // there is none.
  bool hold (int x, int y)
  {
    if (held && x >= held_x0 && y >= held_y0 && x < held_x0 + held_w && y < held_y0 + held_h)
      return true;
    return take (x, y);
  }

  // The block's first pixel; *stride bytes from row to row.
  inline const guchar *lock (int x, int y, int *stride)
  {
    if (held && x >= held_x0 && y >= held_y0 && x + w <= held_x0 + held_w
        && y + h <= held_y0 + held_h)
      {
        *stride = held_w * bpp;
        return held->data + ((y - held_y0) * held_w + (x - held_x0)) * bpp;
      }
    return lock_slow (x, y, stride);
  }

  __attribute__ ((noinline)) const guchar *lock_slow (int x, int y, int *stride)
  {
    if (keep_tiles && x >= 0 && y >= 0 && x < tm->width && y < tm->height && take (x, y)
        && x + w <= held_x0 + held_w && y + h <= held_y0 + held_h)
      {
        *stride = held_w * bpp;
        return tile_data_pointer (held, x - held_x0, y - held_y0);
      }
    if (slots_on)
      {
        put_together (x, y);
        *stride = w * bpp;
        return block;
      }
    from_pn = pixel_neighbourhood_lock (&pn, x, y);
    *stride = pixel_neighbourhood_rowstride (&pn);
    return from_pn;
  }

  // The block at (x, y) into `block`, row by row, each row's pixels from
  // the tiles they lie in, the background outside the input.
  void put_together (int x, int y)
  {
    if (bpp == 4 && w <= 2)
      {
        // Two by two for linear: pixel by pixel, each four bytes copied
        // as such, the tile found from its slot.
        for (int j = 0; j < h; j++)
          {
            const int yy = y + j;
            for (int i = 0; i < w; i++)
              {
                const int xx = x + i;
                const guchar *src = bg;
                if (yy >= 0 && yy < tm->height && xx >= 0 && xx < tm->width)
                  {
                    const unsigned ux = unsigned (xx), uy = unsigned (yy);
                    const int num = int (ux / TILE_WIDTH + (uy / TILE_HEIGHT) * unsigned (tm->ntile_cols));
                    Slot &slot = slots[unsigned (num) % SLOTS];
                    Tile *tile = slot.num == num ? slot.tile : slot_tile (xx, yy);
                    src = tile->data + ((uy % TILE_HEIGHT) * unsigned (tile->ewidth) + ux % TILE_WIDTH) * 4;
                  }
                std::memcpy (block + (j * w + i) * 4, src, 4);
              }
          }
        return;
      }
    for (int j = 0; j < h; j++)
      {
        guchar *row = block + j * w * bpp;
        const int yy = y + j;
        for (int i = 0; i < w; )
          {
            const int xx = x + i;
            if (yy < 0 || yy >= tm->height || xx < 0 || xx >= tm->width)
              {
                std::memcpy (row + i * bpp, bg, bpp);
                i++;
                continue;
              }
            Tile *tile = slot_tile (xx, yy);
            const int tx = xx % TILE_WIDTH;
            const int n = std::min (w - i, tile->ewidth - tx);
            std::memcpy (row + i * bpp, tile_data_pointer (tile, tx, yy % TILE_HEIGHT), n * bpp);
            i += n;
          }
      }
  }

  // Gives back what the neighbourhood holds for a block read through it.
  inline void unlock ()
  {
    if (from_pn)
      {
        pixel_neighbourhood_release (&pn);
        from_pn = nullptr;
      }
  }
};

// The blocks' origins (and, for linear and cubic, the points' places in
// their pixels) of a few rows together, where w is 1 on every row: the
// rows' source points are stepped in the lanes of one vector, each lane by
// the plain kernel's own additions, so that the chains of additions of
// several rows overlap.
struct RowBatch
{
  static constexpr int ROWS = 4;
  bool valid = false;
  int y0 = 0;             // the batch's first row
  int from = 0, to = 0;   // the pixels stepped on every row of it
  int lo[ROWS] = {}, hi[ROWS] = {};   // each row's pixels near the input
  std::size_t stride = 0;   // from one row's values to the next's
  std::vector<int> bx, by;
  std::vector<double> px, py;
};

// One result row of the resampler: what each row needs to know.
struct RowJob
{
  BlockReader *reader;
  const VeskMatrix3 *backward;
  const guchar *bg;
  int X1, Y1, X2, Y2;       // the input's area
  int tx1, width;           // the result row
  bool zero_reported;       // "homogeneous coordinate = 0" shown already
  double sx, sy;            // the source point of the previous pixel
  bool track_last;          // a later row may need sx, sy (its w may be 0)
  // Rows by spans: each pixel's source point, and the top-left of its
  // block relative to the input.
  std::vector<double> *px, *py;
  std::vector<int> *bx, *by;
  RowBatch *batch;          // none unless w is 1 on every row
};

using RowKernel = void (*) (RowJob &job, int y, guchar *dest);

// One result pixel by nearest (M 0), linear (M 1) or cubic (M 2) from the
// source point (sx, sy), B-byte pixels with alpha last.
template <int M, int B>
inline void sample_pixel (RowJob &job, double sx, double sy, guchar *d)
{
  constexpr int alpha = B - 1;
  const int X1 = job.X1, Y1 = job.Y1, X2 = job.X2, Y2 = job.Y2;
  BlockReader &reader = *job.reader;
  if constexpr (M == 0)
    {
      const double rx = nearest_even (sx), ry = nearest_even (sy);
      if (rx >= X1 && rx < X2 && ry >= Y1 && ry < Y2)
        {
          int stride;
          std::memcpy (d, reader.lock (int (rx) - X1, int (ry) - Y1, &stride), B);
          reader.unlock ();
        }
      else
        std::memcpy (d, job.bg, B);
    }
  else if constexpr (M == 1)
    {
      const int ix = floor_int (sx), iy = floor_int (sy);
      if (ix + 1 < X1 || ix >= X2 || iy + 1 < Y1 || iy >= Y2)
        {
          std::memcpy (d, job.bg, B);
          return;
        }
      const double dx = sx - ix, dy = sy - iy;
      int stride;
      const guchar *p00 = reader.lock (ix - X1, iy - Y1, &stride);
      const guchar *p10 = p00 + B;
      const guchar *p01 = p00 + stride;
      const guchar *p11 = p01 + B;
      const double a00 = p00[alpha], a10 = p10[alpha];
      const double a01 = p01[alpha], a11 = p11[alpha];
      const double a = (1 - dy) * (a00 + dx * (a10 - a00)) + dy * (a01 + dx * (a11 - a01));
      if (a <= 0)
        std::memset (d, 0, B);
      else
        {
          d[alpha] = a >= 255 ? 255 : guchar (round_even (a));
          const double inv = 1.0 / a;
          for (int c = 0; c < alpha; c++)
            {
              const double c00 = p00[c] * a00, c10 = p10[c] * a10;
              const double c01 = p01[c] * a01, c11 = p11[c] * a11;
              const double v = (1 - dy) * (c00 + dx * (c10 - c00))
                               + dy * (c01 + dx * (c11 - c01));
              d[c] = channel_byte (v * inv);
            }
        }
      reader.unlock ();
    }
  else
    {
      const int ix = floor_int (sx), iy = floor_int (sy);
      if (ix + 2 < X1 || ix - 1 >= X2 || iy + 2 < Y1 || iy - 1 >= Y2)
        {
          std::memcpy (d, job.bg, B);
          return;
        }
      const double dx = sx - ix, dy = sy - iy;
      int stride;
      const guchar *p = reader.lock (ix - 1 - X1, iy - 1 - Y1, &stride);
      int av[4][4];
      int rows[4];
      for (int j = 0; j < 4; j++)
        {
          const guchar *r = p + j * stride;
          for (int k = 0; k < 4; k++)
            av[j][k] = r[k * B + alpha];
          rows[j] = int (transform_cubic (dx, av[j][0], av[j][1], av[j][2], av[j][3]));
        }
      const double a = transform_cubic (dy, rows[0], rows[1], rows[2], rows[3]);
      if (a <= 0)
        std::memset (d, 0, B);
      else
        {
          d[alpha] = a > 255 ? 255 : guchar (round_even (a));
          const double inv = 1.0 / a;
          for (int c = 0; c < alpha; c++)
            {
              int cr[4];
              for (int j = 0; j < 4; j++)
                {
                  const guchar *r = p + j * stride + c;
                  cr[j] = int (transform_cubic (dx, r[0] * av[j][0], r[B] * av[j][1],
                                                r[2 * B] * av[j][2], r[3 * B] * av[j][3]));
                }
              const double v = transform_cubic (dy, cr[0], cr[1], cr[2], cr[3]);
              d[c] = channel_byte (v * inv);
            }
        }
      reader.unlock ();
    }
}

// Rows of the plain kernel.  The source point advances by three additions
// per pixel and is divided only where the homogeneous coordinate is not 1.
template <int M, int B>
void resample_row (RowJob &job, int y, guchar *d)
{
  const VeskMatrix3 &b = *job.backward;
  const double b00 = b.m[0][0], b10 = b.m[1][0], b20 = b.m[2][0];
  double xx = b00 * job.tx1 + b.m[0][1] * y + b.m[0][2];
  double yy = b10 * job.tx1 + b.m[1][1] * y + b.m[1][2];
  double ww = b20 * job.tx1 + b.m[2][1] * y + b.m[2][2];
  double sx = job.sx, sy = job.sy;

  for (int i = 0; i < job.width; i++, d += B, xx += b00, yy += b10, ww += b20)
    {
      if (ww == 1.0)
        sx = xx, sy = yy;
      else if (ww != 0.0)
        sx = xx / ww, sy = yy / ww;
      else
        {
          // Reported once per call; the pixel keeps the previous source.
          if (!job.zero_reported)
            g_message ("%s", _("homogeneous coordinate = 0...\n"));
          job.zero_reported = true;
        }
      sample_pixel<M, B> (job, sx, sy, d);
    }
  job.sx = sx;
  job.sy = sy;
}

// Fast path "transform_row_spans", for RGBA rows along which the
// homogeneous coordinate stays the same: the source point then moves along
// a line, each of its coordinates only rising or only falling, so the
// pixels whose block lies outside the input, or inside one tile, come in
// runs.  A run's ends are solved from the line and settled against the
// pixels beside them; inside a run no pixel is tested, and the four
// channels are worked at once in vector lanes by the plain kernel's
// operations in the plain kernel's order.  Pixels whose block crosses a
// tile border or the input's edge take the plain kernel's way.

// Built for AVX2, where four doubles are one register: on the baseline
// they are two, and GCC moves them through memory.  The helpers taking and
// giving them live inside those functions, so the calling convention GCC
// warns about never applies.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_ROW_SPANS 1
#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif
typedef double double4 __attribute__ ((vector_size (32)));
typedef int int4 __attribute__ ((vector_size (16)));

// The result pixel from the interpolated lanes: (channel × alpha) in lanes
// 0-2, alpha in lane 3.
inline void finish_lanes (double4 v, guchar *d)
{
  const double a = v[3];
  if (a <= 0)
    {
      std::memset (d, 0, 4);
      return;
    }
  d[3] = a >= 255 ? 255 : guchar (round_even (a));
  const double inv = 1.0 / a;
  for (int c = 0; c < 3; c++)
    d[c] = channel_byte (v[c] * inv);
}

// finish_lanes for four pixels at once, one division for the four alphas:
// each channel times its pixel's 1 / alpha, halved to even and held to
// 0..255 as channel_byte does it; alpha rounded and held the same way,
// which for alpha above 0 is what finish_lanes gives; pixels of alpha 0
// or less all zero.
inline void finish_four (const double4 *v, guchar *d)
{
  const __m256d v0 = __m256d (v[0]), v1 = __m256d (v[1]), v2 = __m256d (v[2]), v3 = __m256d (v[3]);
  const __m256d a = _mm256_permute2f128_pd (_mm256_unpackhi_pd (v0, v1), _mm256_unpackhi_pd (v2, v3),
                                            0x31);
  const __m256d inv = _mm256_div_pd (_mm256_set1_pd (1.0), a);
  const __m256d magic = _mm256_set1_pd (ROUND_MAGIC), zero = _mm256_setzero_pd ();
  const __m256d top = _mm256_set1_pd (255.0);
  auto bytes_of = [&] (__m256d lanes, __m256d inv_q) {
    __m256d w = _mm256_blend_pd (_mm256_mul_pd (lanes, inv_q), lanes, 0x8);
    w = _mm256_sub_pd (_mm256_add_pd (w, magic), magic);
    return _mm256_cvttpd_epi32 (_mm256_min_pd (_mm256_max_pd (w, zero), top));
  };
  const __m128i q0 = bytes_of (v0, _mm256_permute4x64_pd (inv, 0x00));
  const __m128i q1 = bytes_of (v1, _mm256_permute4x64_pd (inv, 0x55));
  const __m128i q2 = bytes_of (v2, _mm256_permute4x64_pd (inv, 0xaa));
  const __m128i q3 = bytes_of (v3, _mm256_permute4x64_pd (inv, 0xff));
  const __m128i packed = _mm_packus_epi16 (_mm_packs_epi32 (q0, q1), _mm_packs_epi32 (q2, q3));
  // One 32-bit mask per pixel from the four 64-bit compares.
  const __m256d empty = _mm256_cmp_pd (a, zero, _CMP_LE_OQ);
  const __m128i mask = _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (_mm256_castpd256_pd128 (empty)),
                                                         _mm_castpd_ps (_mm256_extractf128_pd (empty, 1)),
                                                         0x88));
  _mm_storeu_si128 (reinterpret_cast<__m128i *> (d), _mm_andnot_si128 (mask, packed));
}

// Two neighbouring pixels as 32-bit lanes, each channel times the pixel's
// alpha and the alpha times 1: (c × a) in lanes 0-2 and 4-6, a in 3 and 7.
inline __m256i weighted_pair (const guchar *p)
{
  const __m256i v = _mm256_cvtepu8_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i *> (p)));
  const __m256i alpha = _mm256_blend_epi32 (_mm256_shuffle_epi32 (v, 0xff), _mm256_set1_epi32 (1), 0x88);
  return _mm256_mullo_epi32 (v, alpha);
}

inline double4 low_pixel (__m256i pair) { return double4 (_mm256_cvtepi32_pd (_mm256_castsi256_si128 (pair))); }
inline int4 low_ints (__m256i pair) { return int4 (_mm256_castsi256_si128 (pair)); }
inline int4 high_ints (__m256i pair) { return int4 (_mm256_extracti128_si256 (pair, 1)); }

// The differences c10 − c00 and c11 − c01 of the plain kernel's doubles are
// those of whole numbers, exact: taken here before the conversion, off the
// chain of dependent operations.
inline double4 linear_lanes (const guchar *p00, int stride, double dx, double dy)
{
  const __m256i top = weighted_pair (p00), bottom = weighted_pair (p00 + stride);
  const double4 c00 = low_pixel (top), c01 = low_pixel (bottom);
  auto across = [] (__m256i pair) {
    return double4 (_mm256_cvtepi32_pd (_mm_sub_epi32 (_mm256_extracti128_si256 (pair, 1),
                                                       _mm256_castsi256_si128 (pair))));
  };
  return (1 - dy) * (c00 + dx * across (top)) + dy * (c01 + dx * across (bottom));
}

// transform_cubic in every lane.
inline double4 cubic_lanes (double d, int4 s0, int4 s1, int4 s2, int4 s3)
{
  auto f = [] (int4 v) { return __builtin_convertvector (v, double4); };
  return 0.5 * ((((f (-s0 + 3 * s1 - 3 * s2 + s3)) * d + f (2 * s0 - 5 * s1 + 4 * s2 - s3)) * d
                 + f (s2 - s0)) * d + f (2 * s1));
}

inline double4 cubic_pixel_lanes (const guchar *p, int stride, double dx, double dy)
{
  int4 rows[4];
  for (int j = 0; j < 4; j++)
    {
      const guchar *r = p + j * stride;
      const __m256i left = weighted_pair (r), right = weighted_pair (r + 8);
      rows[j] = __builtin_convertvector (cubic_lanes (dx, low_ints (left), high_ints (left),
                                                      low_ints (right), high_ints (right)),
                                         int4);
    }
  return cubic_lanes (dy, rows[0], rows[1], rows[2], rows[3]);
}

// Linear (M 1) or cubic (M 2) lanes of the block at p.
template <int M>
inline double4 block_lanes (const guchar *p, int stride, double dx, double dy)
{
  if constexpr (M == 1)
    return linear_lanes (p, stride, dx, dy);
  else
    return cubic_pixel_lanes (p, stride, dx, dy);
}

// origin[i] = floor_int (v[i]) − shift, or nearest_int with Nearest, four
// at a time: held to ±2^30 (NaN to the lower end) as those hold it, and
// then, being whole or held, the same integer.
template <bool Nearest>
inline void block_origins (const double *v, int n, int shift, int *origin)
{
  const __m256d limit = _mm256_set1_pd (1073741824.0), low = _mm256_set1_pd (-1073741824.0);
  const __m256d magic = _mm256_set1_pd (ROUND_MAGIC);
  const __m128i by = _mm_set1_epi32 (shift);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    {
      __m256d x = _mm256_loadu_pd (v + i);
      if (Nearest)
        x = _mm256_sub_pd (_mm256_add_pd (x, magic), magic);
      // maxpd answers its second operand for a NaN.
      x = _mm256_min_pd (_mm256_max_pd (x, low), limit);
      x = _mm256_round_pd (x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (origin + i),
                        _mm_sub_epi32 (_mm256_cvttpd_epi32 (x), by));
    }
  for (; i < n; i++)
    origin[i] = (Nearest ? nearest_int (v[i]) : floor_int (v[i])) - shift;
}

// The first k in [from, n) for which pred holds, pred being false and then
// true along k (n when it never holds): from the guess, in steps doubling
// away from it until the edge is passed, then halving.  (A guess is only
// as good as the mean slope it comes from; along a row almost parallel to
// an axis it may be far off.)
template <typename Pred>
inline int first_where (int from, int n, double guess, Pred pred)
{
  const int k = !(guess > from) ? from : guess >= n ? n : int (guess);
  // The answer lies in lo..hi; pred (hi) holds, or hi is n.
  int lo, hi;
  if (k < n && !pred (k))
    {
      lo = k + 1;
      hi = k + 1;
      for (int step = 1; hi < n && !pred (hi); step *= 2)
        {
          lo = hi + 1;
          hi = step > n - k ? n : std::min (n, k + 2 * step);
        }
    }
  else
    {
      hi = k;
      lo = k - 1;
      for (int step = 1; lo >= from && pred (lo); step *= 2)
        {
          hi = lo;
          lo = step > k - from ? from - 1 : k - 2 * step;
        }
      lo = std::max (lo + 1, from);
    }
  while (lo < hi)
    {
      const int mid = lo + (hi - lo) / 2;
      if (pred (mid))
        hi = mid;
      else
        lo = mid + 1;
    }
  return lo;
}

// The pixels first..last from `from` on whose value v lies in lo..hi,
// first > last for none, where v only rises (slope ≥ 0) or only falls
// along the row; slope is its mean step, for the guesses.
struct Run
{
  int first, last;
};

inline Run run_within (const int *v, int from, int n, int lo, int hi, double slope)
{
  const double at = v[from];
  if (slope >= 0)
    {
      const int a = first_where (from, n, from + (lo - at) / slope,
                                 [&] (int k) { return v[k] >= lo; });
      const int b = first_where (a, n, from + (hi + 1 - at) / slope,
                                 [&] (int k) { return v[k] > hi; });
      return { a, b - 1 };
    }
  const int a = first_where (from, n, from + (hi - at) / slope, [&] (int k) { return v[k] <= hi; });
  const int b = first_where (a, n, from + (lo - 1 - at) / slope, [&] (int k) { return v[k] < lo; });
  return { a, b - 1 };
}

// n copies of the four bytes of a pixel.
inline void fill_pixels (guchar *d, const guchar *pixel, int n)
{
  std::uint32_t value;
  std::memcpy (&value, pixel, 4);
  const __m256i v = _mm256_set1_epi32 (int (value));
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256 (reinterpret_cast<__m256i *> (d + 4 * i), v);
  for (; i < n; i++)
    std::memcpy (d + 4 * i, &value, 4);
}

// Narrows lo..hi − 1 to the pixels i whose point start + i·step, by the
// line alone, lies within low..high (a guess: the points are stepped by
// additions, which stray from the line by far less than a pixel).
inline void near_input (double start, double step, double low, double high, int *lo, int *hi)
{
  if (step == 0)
    {
      if (!(start >= low && start <= high))
        *hi = *lo;
      return;
    }
  const double a = (low - start) / step, b = (high - start) / step;
  const double first = std::floor (std::min (a, b)), last = std::floor (std::max (a, b));
  constexpr double LIMIT = 1073741824.0;
  if (first > *lo)
    *lo = first < LIMIT ? int (first) : int (LIMIT);
  if (last + 1 < *hi)
    *hi = last + 1 > -LIMIT ? int (last + 1) : int (-LIMIT);
}

// The pixels lo..hi − 1 of a row starting at (x_start, y_start) whose
// point the row's line brings near the input, blocks of `size`, with one
// pixel more at each end; lo ≥ hi when the line passes it by.
inline void near_row (const RowJob &job, int size, double x_start, double y_start, int *lo,
                      int *hi)
{
  const VeskMatrix3 &b = *job.backward;
  *lo = 0;
  *hi = job.width;
  near_input (x_start, b.m[0][0], job.X1 - size - 1, job.X2 + size, lo, hi);
  near_input (y_start, b.m[1][0], job.Y1 - size - 1, job.Y2 + size, lo, hi);
  *lo = std::max (0, *lo - 1);
  *hi = std::min (job.width, *hi + 1);
}

// Four 32-bit lanes each of a, b, c, d: lane k of the answers is the k-th
// of each.
inline void transpose_ints (__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
  const __m128i ab_lo = _mm_unpacklo_epi32 (a, b), ab_hi = _mm_unpackhi_epi32 (a, b);
  const __m128i cd_lo = _mm_unpacklo_epi32 (c, d), cd_hi = _mm_unpackhi_epi32 (c, d);
  a = _mm_unpacklo_epi64 (ab_lo, cd_lo);
  b = _mm_unpackhi_epi64 (ab_lo, cd_lo);
  c = _mm_unpacklo_epi64 (ab_hi, cd_hi);
  d = _mm_unpackhi_epi64 (ab_hi, cd_hi);
}

inline void transpose_doubles (__m256d &a, __m256d &b, __m256d &c, __m256d &d)
{
  const __m256d ab_lo = _mm256_unpacklo_pd (a, b), ab_hi = _mm256_unpackhi_pd (a, b);
  const __m256d cd_lo = _mm256_unpacklo_pd (c, d), cd_hi = _mm256_unpackhi_pd (c, d);
  a = _mm256_permute2f128_pd (ab_lo, cd_lo, 0x20);
  b = _mm256_permute2f128_pd (ab_hi, cd_hi, 0x20);
  c = _mm256_permute2f128_pd (ab_lo, cd_lo, 0x31);
  d = _mm256_permute2f128_pd (ab_hi, cd_hi, 0x31);
}

// One coordinate of four pixels of the batch's rows (v[k] holding pixel
// k's in the rows' lanes) as the rows' origins and, unless Nearest, their
// places in their pixels, at i of each row.  As ToOrigins and ToSplit take
// them: rounded (Nearest) or floored, held to ±2^30, less shift.
template <bool Nearest>
inline void batch_store (__m256d *v, __m128i shift, int *origin, double *fraction,
                         std::size_t stride)
{
  const __m256d limit = _mm256_set1_pd (1073741824.0), low = _mm256_set1_pd (-1073741824.0);
  __m128i o[4];
  for (int k = 0; k < 4; k++)
    {
      __m256d whole;
      if constexpr (Nearest)
        {
          const __m256d magic = _mm256_set1_pd (ROUND_MAGIC);
          whole = _mm256_sub_pd (_mm256_add_pd (v[k], magic), magic);
        }
      else
        {
          whole = _mm256_round_pd (v[k], _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
          v[k] = _mm256_sub_pd (v[k], whole);
        }
      // maxpd answers its second operand for a NaN.
      o[k] = _mm_sub_epi32 (_mm256_cvttpd_epi32 (_mm256_min_pd (_mm256_max_pd (whole, low), limit)),
                            shift);
    }
  transpose_ints (o[0], o[1], o[2], o[3]);
  for (int r = 0; r < 4; r++)
    _mm_storeu_si128 (reinterpret_cast<__m128i *> (origin + r * stride), o[r]);
  if constexpr (!Nearest)
    {
      transpose_doubles (v[0], v[1], v[2], v[3]);
      for (int r = 0; r < 4; r++)
        _mm256_storeu_pd (fraction + r * stride, v[r]);
    }
}

// The batch of rows y.. for Nearest (M 0), linear (1) or cubic (2): each
// row's pixels near the input, and the origins (and places) of the pixels
// near the input on any of them, or of the whole rows when some row's line
// passes the input by.
template <int M>
void fill_batch (RowJob &job, int y)
{
  static_assert (RowBatch::ROWS == 4, "a row a lane");
  constexpr int size = M == 0 ? 1 : M == 1 ? 2 : 4;
  constexpr int before = M == 2 ? 1 : 0;
  RowBatch &bt = *job.batch;
  const VeskMatrix3 &b = *job.backward;
  const int n = job.width;
  alignas (32) double xs[4], ys[4];
  int from = n, to = 0;
  for (int r = 0; r < 4; r++)
    {
      xs[r] = b.m[0][0] * job.tx1 + b.m[0][1] * (y + r) + b.m[0][2];
      ys[r] = b.m[1][0] * job.tx1 + b.m[1][1] * (y + r) + b.m[1][2];
      near_row (job, size, xs[r], ys[r], &bt.lo[r], &bt.hi[r]);
      const bool passes = bt.lo[r] >= bt.hi[r];
      from = std::min (from, passes ? 0 : bt.lo[r]);
      to = std::max (to, passes ? n : bt.hi[r]);
    }
  bt.valid = true;
  bt.y0 = y;
  bt.from = from;
  bt.to = to;
  __m256d x = _mm256_load_pd (xs), yv = _mm256_load_pd (ys);
  const __m256d x_step = _mm256_set1_pd (b.m[0][0]), y_step = _mm256_set1_pd (b.m[1][0]);
  const __m128i x_shift = _mm_set1_epi32 (before + job.X1), y_shift = _mm_set1_epi32 (before + job.Y1);
  int i = 0;
  for (const int start = from & ~3; i < start; i++)
    {
      x = _mm256_add_pd (x, x_step);
      yv = _mm256_add_pd (yv, y_step);
    }
  for (; i < to; i += 4)
    {
      __m256d xv[4], yvs[4];
      for (int k = 0; k < 4; k++)
        {
          xv[k] = x;
          yvs[k] = yv;
          x = _mm256_add_pd (x, x_step);
          yv = _mm256_add_pd (yv, y_step);
        }
      batch_store<M == 0> (xv, x_shift, bt.bx.data () + i, M == 0 ? nullptr : bt.px.data () + i,
                           bt.stride);
      batch_store<M == 0> (yvs, y_shift, bt.by.data () + i, M == 0 ? nullptr : bt.py.data () + i,
                           bt.stride);
    }
}

// Nearest (M 0), linear (1) or cubic (2), RGBA.
template <int M>
void resample_spans (RowJob &job, int y, guchar *d)
{
  const VeskMatrix3 &b = *job.backward;
  const double ww = b.m[2][0] * job.tx1 + b.m[2][1] * y + b.m[2][2];
  if (b.m[2][0] != 0.0 || ww == 0.0)
    {
      resample_row<M, 4> (job, y, d);
      return;
    }
  constexpr int size = M == 0 ? 1 : M == 1 ? 2 : 4;   // the block's side
  constexpr int before = M == 2 ? 1 : 0;              // its columns before the source pixel
  const int n = job.width;
  double *px = job.px->data (), *py = job.py->data ();
  int *bx = job.bx->data (), *by = job.by->data ();

  // The source points, as the plain kernel steps them, and the blocks'
  // origins relative to the input.  Nearest neighbour needs only the
  // origins where the points need no division.
  const int X1 = job.X1, Y1 = job.Y1, W = job.X2 - X1, H = job.Y2 - Y1;
  const double x_start = b.m[0][0] * job.tx1 + b.m[0][1] * y + b.m[0][2];
  const double y_start = b.m[1][0] * job.tx1 + b.m[1][1] * y + b.m[1][2];
  // Linear and cubic keep each point's place inside its pixel (px, py
  // hold x − floor (x) and y − floor (y), which is dx and dy).  Where the
  // points need no division, only the pixels lo..hi − 1 are stepped to
  // whose point the row's line brings near the input; the two at the
  // ends must be found outside it, else the whole row is stepped.
  int lo = 0, hi = n;
  auto meets = [&] (int i) {
    return bx[i] >= 1 - size && bx[i] <= W - 1 && by[i] >= 1 - size && by[i] <= H - 1;
  };
  if (ww == 1.0)
    {
      auto step_range = [&] (int from, int to) {
        if constexpr (M == 0)
          {
            row_steps_origins (x_start, b.m[0][0], from, to, true, X1, bx);
            row_steps_origins (y_start, b.m[1][0], from, to, true, Y1, by);
          }
        else
          {
            row_steps_split (x_start, b.m[0][0], from, to, before + X1, bx, px);
            row_steps_split (y_start, b.m[1][0], from, to, before + Y1, by, py);
          }
      };
      RowBatch *bt = job.batch;
      if (bt)
        {
          if (!bt->valid || y < bt->y0 || y >= bt->y0 + RowBatch::ROWS)
            fill_batch<M> (job, y);
          const int r = y - bt->y0;
          lo = bt->lo[r];
          hi = bt->hi[r];
          bx = bt->bx.data () + r * bt->stride;
          by = bt->by.data () + r * bt->stride;
          if constexpr (M != 0)
            {
              px = bt->px.data () + r * bt->stride;
              py = bt->py.data () + r * bt->stride;
            }
        }
      else
        {
          near_row (job, size, x_start, y_start, &lo, &hi);
          if (lo < hi)
            step_range (lo, hi);
        }
      bool whole = lo >= hi;
      if (!whole)
        {
          whole = (lo > 0 && meets (lo)) || (hi < n && meets (hi - 1));
          if (!whole)
            {
              bool any = false;
              for (int i = lo; i < hi && !any; i++)
                any = meets (i);
              whole = !any;
            }
        }
      if (whole)
        {
          lo = 0;
          hi = n;
          if (!bt || bt->from > 0 || bt->to < n)
            {
              px = job.px->data ();
              py = job.py->data ();
              bx = job.bx->data ();
              by = job.by->data ();
              step_range (0, n);
            }
        }
      if (job.track_last)
        {
          job.sx = row_steps_at (x_start, b.m[0][0], n - 1);
          job.sy = row_steps_at (y_start, b.m[1][0], n - 1);
        }
    }
  else
    {
      row_steps (x_start, b.m[0][0], n, px);
      row_steps (y_start, b.m[1][0], n, py);
      const __m256d w = _mm256_set1_pd (ww);
      int i = 0;
      for (; i + 4 <= n; i += 4)
        {
          _mm256_storeu_pd (px + i, _mm256_div_pd (_mm256_loadu_pd (px + i), w));
          _mm256_storeu_pd (py + i, _mm256_div_pd (_mm256_loadu_pd (py + i), w));
        }
      for (; i < n; i++)
        px[i] /= ww, py[i] /= ww;
      job.sx = px[n - 1];
      job.sy = py[n - 1];
      block_origins<M == 0> (px, n, before + X1, bx);
      block_origins<M == 0> (py, n, before + Y1, by);
      if constexpr (M != 0)
        for (int k = 0; k < n; k++)
          px[k] -= std::floor (px[k]), py[k] -= std::floor (py[k]);
    }
  const double steps = hi - lo > 1 ? hi - lo - 1 : 1;
  const double x_slope = (bx[hi - 1] - bx[lo]) / steps, y_slope = (by[hi - 1] - by[lo]) / steps;

  // The pixels whose block meets the input; all others are background.
  const Run in_x = run_within (bx, lo, hi, 1 - size, W - 1, x_slope);
  const Run in_y = run_within (by, lo, hi, 1 - size, H - 1, y_slope);
  const int first = std::max (in_x.first, in_y.first);
  const int last = std::min (in_x.last, in_y.last);
  if (first > last)
    {
      fill_pixels (d, job.bg, n);
      return;
    }
  fill_pixels (d, job.bg, first);
  fill_pixels (d + 4 * (last + 1), job.bg, n - 1 - last);

  BlockReader &reader = *job.reader;
  // Linear and cubic: the lanes of pixels taken one by one (across tile
  // borders, at the ends of runs) wait until four are there, to be
  // finished together with one division.  The pixels come in order, so
  // those waiting are consecutive, from pending_at on.
  double4 pending[4];
  int pending_at = 0, pending_n = 0;
  auto push = [&] (int i, double4 v) {
    if (pending_n == 0)
      pending_at = i;
    pending[pending_n++] = v;
    if (pending_n == 4)
      {
        finish_four (pending, d + 4 * pending_at);
        pending_n = 0;
      }
  };
  for (int i = first; i <= last; )
    {
      const int x = bx[i], y0 = by[i];
      if (!(x >= 0 && y0 >= 0 && reader.hold (x, y0) && x + size <= reader.held_x0 + reader.held_w
            && y0 + size <= reader.held_y0 + reader.held_h))
        {
          // A block across a tile border or the input's edge: through the
          // neighbourhood, which puts it together.
          if constexpr (M == 0)
            {
              if (x >= 0 && y0 >= 0 && x < W && y0 < H)
                {
                  int stride;
                  std::memcpy (d + 4 * i, reader.lock (x, y0, &stride), 4);
                  reader.unlock ();
                }
              else
                std::memcpy (d + 4 * i, job.bg, 4);
            }
          else if (reader.slots_on)
            {
              // What lock would answer, without first taking the tile of
              // its top-left pixel.
              reader.put_together (x, y0);
              push (i, block_lanes<M> (reader.block, size * 4, px[i], py[i]));
            }
          else
            {
              int stride;
              const guchar *p = reader.lock (x, y0, &stride);
              push (i, block_lanes<M> (p, stride, px[i], py[i]));
              reader.unlock ();
            }
          i++;
          continue;
        }
      // The blocks from i on inside the held tile, a chunk at a time: each
      // chunk's blocks are tested together, and a chunk that leaves the
      // tile ends the run after its blocks still inside.
      const int tw = reader.held_w, tx0 = reader.held_x0, ty0 = reader.held_y0;
      const int stride = tw * 4;
      // Where the input is far larger than the second-level cache, each
      // chunk fetches the line two rows of the tile ahead, toward where the
      // next rows of the result read: their reads wander across rows of
      // the input, which the processor does not foresee.
      const std::uintptr_t ahead_bytes =
        std::size_t (W) * std::size_t (H) * 4 > (std::size_t (1) << 20)
          ? std::uintptr_t (std::intptr_t (b.m[1][1] >= 0 ? 2 : -2) * stride)
          : 0;
      const guchar *data = reader.held->data;
      // Origins inside: x0 − 1 < x < x0 + w − size + 1, likewise y.
      const __m256i x_low = _mm256_set1_epi32 (tx0 - 1), x_high = _mm256_set1_epi32 (tx0 + tw - size + 1);
      const __m256i y_low = _mm256_set1_epi32 (ty0 - 1);
      const __m256i y_high = _mm256_set1_epi32 (ty0 + reader.held_h - size + 1);
      auto inside = [&] (__m256i xs, __m256i ys) {
        const __m256i in = _mm256_and_si256 (
          _mm256_and_si256 (_mm256_cmpgt_epi32 (xs, x_low), _mm256_cmpgt_epi32 (x_high, xs)),
          _mm256_and_si256 (_mm256_cmpgt_epi32 (ys, y_low), _mm256_cmpgt_epi32 (y_high, ys)));
        return unsigned (_mm256_movemask_ps (_mm256_castsi256_ps (in)));
      };
      auto inside_one = [&] (int k) {
        return bx[k] >= tx0 && bx[k] <= tx0 + tw - size && by[k] >= ty0
               && by[k] <= ty0 + reader.held_h - size;
      };
      int k = i;
      if constexpr (M == 0)
        {
          // Eight whole pixels a step: their offsets in the tile taken
          // together, each pixel then loaded on its own (which the
          // processor does faster than a gather).
          const __m256i x0 = _mm256_set1_epi32 (tx0), y0v = _mm256_set1_epi32 (ty0);
          const __m256i w = _mm256_set1_epi32 (tw);
          const std::uint32_t *base = reinterpret_cast<const std::uint32_t *> (data);
          for (; k + 8 <= last + 1; )
            {
              const __m256i xs = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (bx + k));
              const __m256i ys = _mm256_loadu_si256 (reinterpret_cast<const __m256i *> (by + k));
              const unsigned in = inside (xs, ys);
              const __m256i at = _mm256_add_epi32 (_mm256_mullo_epi32 (_mm256_sub_epi32 (ys, y0v), w),
                                                   _mm256_sub_epi32 (xs, x0));
              guchar *out = d + 4 * k;
              if (in == 0xff)
                {
                  // The offsets taken out of the register two at a time
                  // (they are not negative), not reloaded from a store.
                  const __m128i low = _mm256_castsi256_si128 (at), high = _mm256_extracti128_si256 (at, 1);
                  const std::uint64_t pairs[4] = {
                    std::uint64_t (_mm_cvtsi128_si64 (low)), std::uint64_t (_mm_extract_epi64 (low, 1)),
                    std::uint64_t (_mm_cvtsi128_si64 (high)), std::uint64_t (_mm_extract_epi64 (high, 1)),
                  };
                  // The lines the rows two ahead will read first.
                  const std::uintptr_t at0 = reinterpret_cast<std::uintptr_t> (base + std::uint32_t (pairs[0]));
                  _mm_prefetch (reinterpret_cast<const char *> (at0 + ahead_bytes), _MM_HINT_T0);
                  for (int q = 0; q < 4; q++)
                    {
                      std::memcpy (out + 8 * q, base + std::uint32_t (pairs[q]), 4);
                      std::memcpy (out + 8 * q + 4, base + (pairs[q] >> 32), 4);
                    }
                  k += 8;
                  continue;
                }
              // The blocks still inside are a leading part of the chunk.
              alignas (32) int offsets[8];
              _mm256_store_si256 (reinterpret_cast<__m256i *> (offsets), at);
              const int ahead = std::countr_one (in);
              for (int q = 0; q < ahead; q++)
                std::memcpy (out + 4 * q, base + offsets[q], 4);
              k += ahead;
              break;
            }
          if (k + 8 > last + 1)
            for (; k <= last && inside_one (k); k++)
              std::memcpy (d + 4 * k, data + ((by[k] - ty0) * tw + (bx[k] - tx0)) * 4, 4);
        }
      else
        {
          auto lanes_at = [&] (int q) {
            const guchar *p = data + ((by[q] - ty0) * tw + (bx[q] - tx0)) * 4;
            return block_lanes<M> (p, stride, px[q], py[q]);
          };
          const __m128i x_origin = _mm_set1_epi32 (tx0), y_origin = _mm_set1_epi32 (ty0);
          const __m128i tile_w = _mm_set1_epi32 (tw);
          for (; pending_n != 0 && k <= last && inside_one (k); k++)
            push (k, lanes_at (k));
          for (; pending_n == 0 && k + 4 <= last + 1; k += 4)
            {
              const __m256i xs = _mm256_castsi128_si256 (
                _mm_loadu_si128 (reinterpret_cast<const __m128i *> (bx + k)));
              const __m256i ys = _mm256_castsi128_si256 (
                _mm_loadu_si128 (reinterpret_cast<const __m128i *> (by + k)));
              if ((inside (xs, ys) & 0xf) != 0xf)
                break;
              // The blocks' byte offsets in the tile, out of the register
              // two at a time (they are not negative).
              const __m128i at = _mm_slli_epi32 (
                _mm_add_epi32 (_mm_mullo_epi32 (_mm_sub_epi32 (_mm256_castsi256_si128 (ys), y_origin),
                                                tile_w),
                               _mm_sub_epi32 (_mm256_castsi256_si128 (xs), x_origin)),
                2);
              const std::uint64_t low = std::uint64_t (_mm_cvtsi128_si64 (at));
              const std::uint64_t high = std::uint64_t (_mm_extract_epi64 (at, 1));
              _mm_prefetch (reinterpret_cast<const char *> (
                              reinterpret_cast<std::uintptr_t> (data + std::uint32_t (low)) + ahead_bytes),
                            _MM_HINT_T0);
              const double4 v[4] = {
                block_lanes<M> (data + std::uint32_t (low), stride, px[k], py[k]),
                block_lanes<M> (data + (low >> 32), stride, px[k + 1], py[k + 1]),
                block_lanes<M> (data + std::uint32_t (high), stride, px[k + 2], py[k + 2]),
                block_lanes<M> (data + (high >> 32), stride, px[k + 3], py[k + 3]),
              };
              finish_four (v, d + 4 * k);
            }
          for (; k <= last && inside_one (k); k++)
            push (k, lanes_at (k));
        }
      i = k;
    }
  for (int q = 0; q < pending_n; q++)
    finish_lanes (pending[q], d + 4 * (pending_at + q));
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

RowKernel row_kernel (int method, int bytes)
{
  static constexpr RowKernel kernels[3][2] = {
    { resample_row<0, 2>, resample_row<0, 4> },
    { resample_row<1, 2>, resample_row<1, 4> },
    { resample_row<2, 2>, resample_row<2, 4> },
  };
#ifdef VESK_ROW_SPANS
  static constexpr RowKernel span_kernels[3] = {
    resample_spans<0>, resample_spans<1>, resample_spans<2>,
  };
  static const bool spans = vesk_cpu_features ().avx2 && fast_path_enabled ("transform_row_spans");
  if (spans && bytes == 4)
    return span_kernels[method];
#endif
  return kernels[method][bytes == 4];
}

TileManager *transform_resample (VeskImage *image, VeskDrawable *drawable,
                                 TileManager *float_tiles, gboolean interpolation,
                                 const VeskMatrix3 *matrix, bool honour_options,
                                 TransformProgressFunc progress_callback, void *progress_data)
{
  vesk_return_val_if_fail (float_tiles != nullptr && matrix != nullptr, nullptr);
  const int bytes = tile_manager_bpp (float_tiles);
  vesk_return_val_if_fail (bytes == 2 || bytes == 4, nullptr);

  const int X1 = float_tiles->x;
  const int Y1 = float_tiles->y;
  const int X2 = X1 + tile_manager_width (float_tiles);
  const int Y2 = Y1 + tile_manager_height (float_tiles);

  if (vesk_matrix3_is_simple (matrix) || interpolation_type == NEAREST_NEIGHBOR_INTERPOLATION)
    interpolation = FALSE;

  guchar bg[4] = { 0, 0, 0, 0 };
  if (image && drawable)
    {
      vesk_image_get_background (image, drawable, bg);
      const int type = vesk_drawable_type (drawable);
      bg[(type == RGB_IMAGE || type == RGBA_IMAGE) ? 3 : 1] = 0;
      if (vesk_drawable_indexed (drawable))
        interpolation = FALSE;
    }
  // The alpha byte of the input's format is transparent in every case.
  bg[bytes - 1] = 0;

  // A matrix without a finite inverse has no backward mapping.
  if (!matrix_finite (*matrix) || vesk_matrix3_determinant (matrix) == 0.0)
    {
      g_message ("%s", _("The transformation cannot be applied: it has no inverse."));
      return nullptr;
    }
  VeskMatrix3 inverse;
  vesk_matrix3_invert (matrix, &inverse);
  if (!matrix_finite (inverse))
    {
      g_message ("%s", _("The transformation cannot be applied: it has no inverse."));
      return nullptr;
    }

  const bool corrective = honour_options && transform_tool_direction () == 1;
  const VeskMatrix3 &forward = corrective ? inverse : *matrix;
  const VeskMatrix3 &backward = corrective ? *matrix : inverse;

  double TX1, TY1, TX2, TY2;
  if (honour_options && active_tool && transform_tool_clip ())
    {
      TX1 = X1;
      TY1 = Y1;
      TX2 = X2;
      TY2 = Y2;
    }
  else
    {
      double cx[4], cy[4];
      vesk_matrix3_transform_point (&forward, X1, Y1, &cx[0], &cy[0]);
      vesk_matrix3_transform_point (&forward, X2, Y1, &cx[1], &cy[1]);
      vesk_matrix3_transform_point (&forward, X1, Y2, &cx[2], &cy[2]);
      vesk_matrix3_transform_point (&forward, X2, Y2, &cx[3], &cy[3]);
      for (int i = 0; i < 4; i++)
        if (!(std::fabs (cx[i]) < VESK_MAX_OFFSET && std::fabs (cy[i]) < VESK_MAX_OFFSET))
          {
            g_message ("%s", _("The transformation cannot be applied: the result is too large."));
            return nullptr;
          }
      // Each pairwise extreme is truncated before the next comparison, so a
      // bound a rounding error below an integer loses that pixel.
      TX1 = cx[0], TY1 = cy[0], TX2 = cx[0], TY2 = cy[0];
      for (int i = 1; i < 4; i++)
        {
          TX1 = int (std::min (TX1, cx[i]));
          TY1 = int (std::min (TY1, cy[i]));
          TX2 = int (std::max (TX2, cx[i]));
          TY2 = int (std::max (TY2, cy[i]));
        }
    }

  const int tx1 = int (TX1), ty1 = int (TY1), tx2 = int (TX2), ty2 = int (TY2);
  const int width = tx2 - tx1, height = ty2 - ty1;
  if (!vesk_size_is_valid (width, height) || std::int64_t (width) * height > MAX_RESULT_PIXELS)
    {
      if (width > 0 && height > 0)
        g_message ("%s", _("The transformation cannot be applied: the result is too large."));
      return nullptr;
    }

  if (tool_path_hooks.transform_locked)
    tool_path_hooks.transform_locked (image, &forward, FALSE);

  TileManager *result = tile_manager_new (width, height, bytes);
  result->x = tx1;
  result->y = ty1;

  const int method = !interpolation ? 0 : interpolation_type == CUBIC_INTERPOLATION ? 2 : 1;
  const int block = method == 0 ? 1 : method == 1 ? 2 : 4;
  BlockReader reader (float_tiles, block, block, bg);
  std::vector<guchar> row (size_t (width) * bytes);


  std::vector<double> px (static_cast<size_t> (width)), py (static_cast<size_t> (width));
  std::vector<int> bx (static_cast<size_t> (width)), by (static_cast<size_t> (width));
  // Where w is the same non-zero number on every row, no row falls back
  // on the previous row's last point.
  const bool same_w = backward.m[2][0] == 0.0 && backward.m[2][1] == 0.0 && backward.m[2][2] != 0.0;
  // Where w is 1 on every row, the rows' points are stepped a batch of
  // rows at a time, while a batch stays small beside the first-level
  // cache; along longer rows the steps of each row are passed over
  // exactly a stretch at a time, which costs little beside the row.
  RowBatch batch;
  const std::size_t batch_bytes = std::size_t (width) * RowBatch::ROWS
                                  * (method == 0 ? 2 * sizeof (int) : 2 * (sizeof (int) + sizeof (double)));
  if (same_w && backward.m[2][2] == 1.0 && batch_bytes <= 48 * 1024)
    {
      batch.stride = (std::size_t (width) + 3) & ~std::size_t (3);
      batch.bx.resize (RowBatch::ROWS * batch.stride);
      batch.by.resize (RowBatch::ROWS * batch.stride);
      if (method != 0)
        {
          batch.px.resize (RowBatch::ROWS * batch.stride);
          batch.py.resize (RowBatch::ROWS * batch.stride);
        }
    }
  RowJob job { &reader, &backward, bg, X1, Y1, X2, Y2, tx1, width, false, 0.0, 0.0, !same_w,
               &px, &py, &bx, &by, batch.stride ? &batch : nullptr };
  const RowKernel kernel = row_kernel (method, bytes);

  // The result tiles of a band of rows stay locked while its rows are
  // written into them; past the cache when the result is far larger.
  const bool stream = stream_copy_wanted (std::size_t (width) * std::size_t (height) * bytes);
  std::vector<Tile *> band (static_cast<size_t> (result->ntile_cols));
  for (int y = ty1; y < ty2; y++)
    {
      if (progress_callback && !(y & 0xf))
        progress_callback (ty1, ty2, y, progress_data);
      const int r = y - ty1;
      if (r % TILE_HEIGHT == 0)
        for (int c = 0; c < result->ntile_cols; c++)
          band[c] = tile_manager_get_tile (result, c * TILE_WIDTH, r, TRUE, TRUE);
      kernel (job, y, row.data ());
      for (int c = 0; c < result->ntile_cols; c++)
        stream_copy_bytes (tile_data_pointer (band[c], 0, r % TILE_HEIGHT),
                           row.data () + size_t (c) * TILE_WIDTH * bytes,
                           size_t (band[c]->ewidth) * bytes, stream);
      if (r % TILE_HEIGHT == TILE_HEIGHT - 1 || y == ty2 - 1)
        for (Tile *tile : band)
          tile_release (tile, TRUE);
    }
  if (stream)
    stream_copy_fence ();

  return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Options, with their fallbacks while the options record does not exist.

gboolean transform_tool_smoothing ()
{
  return transform_options ? transform_options->smoothing : TRUE;
}

gboolean transform_tool_show_path ()
{
  return transform_options ? transform_options->show_path : TRUE;
}

gboolean transform_tool_clip ()
{
  return transform_options ? transform_options->clip : FALSE;
}

int transform_tool_direction ()
{
  return transform_options ? transform_options->direction : 0;
}

int transform_tool_grid_size ()
{
  return transform_options ? transform_options->grid_size : 32;
}

gboolean transform_tool_show_grid ()
{
  return transform_options ? transform_options->show_grid : TRUE;
}

// ---------------------------------------------------------------------------
// Non-interactive entries.

double transform_cubic (double d, int s0, int s1, int s2, int s3)
{
  return 0.5 * ((((-s0 + 3 * s1 - 3 * s2 + s3) * d + (2 * s0 - 5 * s1 + 4 * s2 - s3)) * d
                 + (s2 - s0)) * d + 2 * s1);
}

TileManager *transform_core_cut (VeskImage *image, VeskDrawable *drawable, gboolean *new_layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);
  vesk_return_val_if_fail (new_layer != nullptr, nullptr);

  if (!vimage_mask_is_empty (image))
    {
      *new_layer = TRUE;
      return vimage_mask_extract (image, drawable, TRUE, TRUE);
    }
  *new_layer = FALSE;
  return vimage_mask_extract (image, drawable, FALSE, TRUE);
}

VeskLayer *transform_core_paste (VeskImage *image, VeskDrawable *drawable, TileManager *tiles,
                                 gboolean new_layer)
{
  if (!tiles)
    return nullptr;
  if (!VESK_IS_IMAGE (image) || !VESK_IS_DRAWABLE (drawable))
    {
      tile_manager_destroy (tiles);
      vesk_return_val_if_fail (VESK_IS_IMAGE (image) && VESK_IS_DRAWABLE (drawable), nullptr);
    }

  if (new_layer)
    {
      VeskLayer *layer = layer_from_tiles (image, drawable, tiles, _("Transformation"), 255,
                                           NORMAL_MODE);
      if (!layer)
        {
          tile_manager_destroy (tiles);
          return nullptr;
        }
      layer->drawable.offset_x = tiles->x;
      layer->drawable.offset_y = tiles->y;

      undo_push_group_start (image, EDIT_PASTE_UNDO);
      floating_sel_attach (layer, drawable);
      undo_push_group_end (image);

      tile_manager_destroy (tiles);
      return layer;
    }

  // In place: only a layer can take pixels of another size.  A layer with
  // a mask is refused too, since the mask would keep the old size.
  if (!VESK_IS_LAYER (drawable) || VESK_LAYER (drawable)->mask)
    {
      tile_manager_destroy (tiles);
      return nullptr;
    }

  VeskLayer *layer = VESK_LAYER (drawable);
  VeskDrawable *d = &layer->drawable;
  layer_add_alpha (layer);
  if (d->bytes != tiles->bpp)
    {
      tile_manager_destroy (tiles);
      return nullptr;
    }

  VeskLayer *floating_layer = vesk_image_floating_sel (image);
  if (floating_layer)
    floating_sel_relax (floating_layer, TRUE);

  vdisplays_update_area (image, d->offset_x, d->offset_y, d->width, d->height);

  undo_push_layer_mod (image, layer);
  // The undo record took the old pixels over (or freed them with undo off).
  d->tiles = tiles;
  d->width = tile_manager_width (tiles);
  d->height = tile_manager_height (tiles);
  d->bytes = tile_manager_bpp (tiles);
  d->offset_x = tiles->x;
  d->offset_y = tiles->y;

  if (floating_layer)
    floating_sel_rigor (floating_layer, TRUE);

  drawable_update (d, 0, 0, d->width, d->height);
  if (layer_is_floating_sel (layer))
    floating_sel_invalidate (layer);
  return layer;
}

gboolean transform_core_matrix_ok (const VeskMatrix3 *matrix, int x1, int y1, int x2, int y2)
{
  vesk_return_val_if_fail (matrix != nullptr, FALSE);
  if (!matrix_finite (*matrix) || vesk_matrix3_determinant (matrix) == 0.0)
    return FALSE;
  VeskMatrix3 inverse;
  vesk_matrix3_invert (matrix, &inverse);
  if (!matrix_finite (inverse))
    return FALSE;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  const double xs[2] = { double (x1), double (x2) }, ys[2] = { double (y1), double (y2) };
  for (int i = 0; i < 4; i++)
    {
      double x, y;
      vesk_matrix3_transform_point (matrix, xs[i & 1], ys[i >> 1], &x, &y);
      if (!(std::fabs (x) < VESK_MAX_OFFSET && std::fabs (y) < VESK_MAX_OFFSET))
        return FALSE;
      minx = i ? std::min (minx, x) : x;
      maxx = i ? std::max (maxx, x) : x;
      miny = i ? std::min (miny, y) : y;
      maxy = i ? std::max (maxy, y) : y;
    }
  const double w = maxx - minx, h = maxy - miny;
  return w <= VESK_MAX_IMAGE_SIZE && h <= VESK_MAX_IMAGE_SIZE && w * h <= double (MAX_RESULT_PIXELS);
}

TileManager *transform_core_do (VeskImage *image, VeskDrawable *drawable,
                                TileManager *float_tiles, gboolean interpolation,
                                const VeskMatrix3 *matrix,
                                TransformProgressFunc progress_callback, void *progress_data)
{
  return transform_resample (image, drawable, float_tiles, interpolation, matrix, true,
                             progress_callback, progress_data);
}

TileManager *transform_core_do_plain (VeskImage *image, VeskDrawable *drawable,
                                      TileManager *float_tiles, gboolean interpolation,
                                      const VeskMatrix3 *matrix,
                                      TransformProgressFunc progress_callback,
                                      void *progress_data)
{
  return transform_resample (image, drawable, float_tiles, interpolation, matrix, false,
                             progress_callback, progress_data);
}

TileManager *transform_core_do_with_progress (VeskImage *image, VeskDrawable *drawable,
                                              VDisplay *display, const char *message,
                                              TileManager *float_tiles, gboolean interpolation,
                                              const VeskMatrix3 *matrix)
{
  // Nothing was cut (an empty selected area): nothing to resample.
  if (!float_tiles)
    return nullptr;
  if (!display)
    return transform_core_do_plain (image, drawable, float_tiles, interpolation, matrix, nullptr,
                                    nullptr);
  Progress *progress = progress_start (display, message, FALSE, nullptr, nullptr);
  TileManager *result = transform_core_do (image, drawable, float_tiles, interpolation, matrix,
                                           progress ? progress_update_and_flush : nullptr,
                                           progress);
  if (progress)
    progress_end (progress);
  return result;
}

// ---------------------------------------------------------------------------
// The tool.

InfoDialog *transform_info = nullptr;
gboolean transform_info_inited = FALSE;
double initial_transform_values[TRAN_INFO_SIZE];

namespace {

constexpr int HANDLE_SIZE = 10;

// Set while transform_core_doit runs: the progress report runs pending
// events inside the resampling, and a press or a halt arriving then must
// not start another interaction or free the pixels being read.
bool transform_busy = false;

// Cursor-font shapes.
constexpr int CURSOR_EXCHANGE = 50;
constexpr int CURSOR_SIZING = 120;
constexpr int CURSOR_TCROSS = 130;
constexpr int CURSOR_TOP_LEFT_ARROW = 132;

const char *const action_labels[] = { N_("Rotate"), N_("Scale"), N_("Shear"), N_("Transform") };

TransformCore *core_of (Tool *tool) { return static_cast<TransformCore *> (tool->private_data); }

// The active tool when it is a transform tool that has picked a handle
// (its outline is up), else none.
Tool *active_transform_with_handle ()
{
  Tool *tool = active_tool;
  if (!tool || tool->type < ROTATE || tool->type > FLIP || !tool->private_data)
    return nullptr;
  return core_of (tool)->handle == HANDLE_NONE ? nullptr : tool;
}

void transform_ok_callback (GtkWidget *, gpointer data)
{
  auto *tool = static_cast<Tool *> (data);
  transform_core_doit (tool, tool->display);
}

void transform_reset_callback (GtkWidget *, gpointer data)
{
  auto *tool = static_cast<Tool *> (data);
  TransformCore *tc = core_of (tool);
  draw_core_pause (tc->core, tool);
  std::memcpy (tc->transform_values, initial_transform_values, sizeof initial_transform_values);
  transform_core_recalc (tool, tool->display);
  draw_core_resume (tc->core, tool);
}

ButtonRowItem action_items[] = {
  { nullptr, transform_ok_callback, nullptr, nullptr },
  { N_("Reset"), transform_reset_callback, nullptr, nullptr },
};

// The image point under the event lies in the active layer and, with a
// selection, on a selected pixel.
bool over_transformable_pixel (VDisplay *display, int x, int y)
{
  VeskImage *image = display->image;
  VeskLayer *layer = vesk_image_get_active_layer (image);
  if (!layer)
    return false;
  const VeskDrawable *d = &layer->drawable;
  if (x < d->offset_x || y < d->offset_y || x >= d->offset_x + d->width
      || y >= d->offset_y + d->height)
    return false;
  return vimage_mask_is_empty (image) || vimage_mask_value (image, x, y) != 0;
}

void transform_core_setup_grid (Tool *tool)
{
  TransformCore *tc = core_of (tool);
  const int size = std::max (1, transform_tool_grid_size ());

  tc->grid_columns = (tc->x2 - tc->x1) / size;
  if (tc->grid_columns > 0)
    tc->grid_columns--;
  tc->grid_rows = (tc->y2 - tc->y1) / size;
  if (tc->grid_rows > 0)
    tc->grid_rows--;

  const int lines = tc->grid_columns + tc->grid_rows;
  tc->grid_points = g_new0 (double, size_t (lines) * 4 + 1);
  tc->transformed_grid_points = g_new0 (double, size_t (lines) * 4 + 1);

  double *p = tc->grid_points;
  for (int i = 1; i <= tc->grid_columns; i++, p += 4)
    {
      const double x = (double (i) / (tc->grid_columns + 1)) * (tc->x2 - tc->x1) + tc->x1;
      p[0] = x, p[1] = tc->y1, p[2] = x, p[3] = tc->y2;
    }
  for (int j = 1; j <= tc->grid_rows; j++, p += 4)
    {
      const double y = (double (j) / (tc->grid_rows + 1)) * (tc->y2 - tc->y1) + tc->y1;
      p[0] = tc->x1, p[1] = y, p[2] = tc->x2, p[3] = y;
    }
}

void free_grid (TransformCore *tc)
{
  g_free (tc->grid_points);
  g_free (tc->transformed_grid_points);
  tc->grid_points = nullptr;
  tc->transformed_grid_points = nullptr;
}

} // namespace

void transform_core_grid_recalc (TransformCore *tc)
{
  free_grid (tc);
  if (transform_tool_show_grid () && active_tool && active_tool->private_data == tc)
    transform_core_setup_grid (active_tool);
}

Tool *transform_core_new (int tool_type, gboolean interactive)
{
  Tool *tool = tools_new_tool (tool_type);
  auto *tc = g_new0 (TransformCore, 1);
  tc->interactive = interactive;
  tc->core = draw_core_new (interactive ? transform_core_draw : [] (Tool *) {});
  vesk_matrix3_identity (&tc->transform);

  tool->private_data = tc;
  tool->scroll_lock = TRUE;
  tool->preserve = FALSE;
  tool->button_press_func = transform_core_button_press;
  tool->button_release_func = transform_core_button_release;
  tool->motion_func = transform_core_motion;
  tool->cursor_update_func = transform_core_cursor_update;
  tool->control_func = transform_core_control;
  return tool;
}

Tool *transform_core_new_tool (int tool_type, TransformFunc trans_func)
{
  Tool *tool = transform_core_new (tool_type, TRUE);
  core_of (tool)->trans_func = trans_func;
  return tool;
}

void transform_core_free (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  TransformCore *tc = core_of (tool);
  if (!tc)
    return;
  if (tool->state == ACTIVE)
    draw_core_stop (tc->core, tool);
  draw_core_free (tc->core);
  if (tc->cut_tiles)
    tile_manager_destroy (tc->cut_tiles);
  if (transform_info)
    {
      info_dialog_free (transform_info);
      transform_info = nullptr;
      transform_info_inited = FALSE;
    }
  free_grid (tc);
  g_free (tc);
  tool->private_data = nullptr;
}

void transform_core_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  if (transform_busy)
    return;
  TransformCore *tc = core_of (tool);
  tc->button_pressed = TRUE;
  VeskImage *image = display->image;

  if (tc->handle == HANDLE_NONE && tool->state == ACTIVE)
    std::memcpy (initial_transform_values, tc->transform_values,
                 sizeof initial_transform_values);

  // A press on the display of the interaction picks a handle.
  if (tool->state == ACTIVE && display == tool->display && tc->interactive)
    {
      draw_core_start (tc->core, vdisplay_canvas_window (display), tool);

      const int x = int (bevent->x), y = int (bevent->y);
      const int hx[4] = { tc->sx1, tc->sx2, tc->sx3, tc->sx4 };
      const int hy[4] = { tc->sy1, tc->sy2, tc->sy3, tc->sy4 };
      tc->handle = HANDLE_TOP_LEFT;
      int closest = (x - hx[0]) * (x - hx[0]) + (y - hy[0]) * (y - hy[0]);
      for (int i = 1; i < 4; i++)
        {
          const int dist = (x - hx[i]) * (x - hx[i]) + (y - hy[i]) * (y - hy[i]);
          if (dist < closest)
            {
              closest = dist;
              tc->handle = HANDLE_TOP_LEFT + i;
            }
        }
      if (tool->type == ROTATE
          && (x - tc->scx) * (x - tc->scx) + (y - tc->scy) * (y - tc->scy) < 101)
        tc->handle = HANDLE_CENTER;

      vdisplay_untransform_coords (display, x, y, &tc->startx, &tc->starty, TRUE, FALSE);
      tc->lastx = tc->startx;
      tc->lasty = tc->starty;
      tools_grab_pointer (display, bevent->time);
      tool->state = ACTIVE;
      return;
    }

  int x, y;
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &x, &y, FALSE, FALSE);
  if (!over_transformable_pixel (display, x, y))
    return;

  VeskLayer *layer = vesk_image_get_active_layer (image);
  if (layer_get_mask (layer))
    {
      g_message ("%s", _("Transformations do not work on\nlayers that contain layer masks."));
      tool->state = INACTIVE;
      return;
    }

  if (tool->state == ACTIVE)
    transform_core_reset (tool, display);

  tool->display = display;
  tool->drawable = vesk_image_active_drawable (image);
  tool->state = ACTIVE;
  if (!tc->interactive)
    tools_grab_pointer (display, bevent->time);

  transform_core_bounds (tool, display);
  tc->trans_func (tool, display, TRANSFORM_INIT);

  if (transform_info && !transform_info_inited)
    {
      const int kind = std::clamp (tool->type - ROTATE, 0, 3);
      action_items[0].label = action_labels[kind];
      action_items[0].user_data = tool;
      action_items[1].user_data = tool;
      make_button_row (transform_info->shell, action_items, G_N_ELEMENTS (action_items), 0);
      transform_info_inited = TRUE;
    }

  transform_core_recalc (tool, display);

  if (tc->interactive)
    transform_core_button_press (tool, bevent, display);
}

void transform_core_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  TransformCore *tc = core_of (tool);
  tc->button_pressed = FALSE;
  if (tc->handle == HANDLE_NONE && tc->interactive)
    return;

  tools_ungrab_pointer (bevent->time);

  if (bevent->state & GDK_BUTTON3_MASK)
    {
      // Button 3 cancels the drag.
      draw_core_pause (tc->core, tool);
      std::memcpy (tc->transform_values, initial_transform_values,
                   sizeof initial_transform_values);
      transform_core_recalc (tool, display);
      draw_core_resume (tc->core, tool);
      if (tool_path_hooks.transform_locked)
        tool_path_hooks.transform_locked (display->image, &tc->transform, TRUE);
    }
  else if ((bevent->state & GDK_SHIFT_MASK) || tool->type == FLIP)
    transform_core_doit (tool, display);
  else if (tool_path_hooks.transform_locked)
    tool_path_hooks.transform_locked (display->image, &tc->transform, TRUE);

  if (!tc->interactive)
    tool->state = INACTIVE;
}

void transform_core_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  TransformCore *tc = core_of (tool);
  if (!tc->button_pressed || tc->handle == HANDLE_NONE || !tc->interactive)
    return;

  draw_core_pause (tc->core, tool);
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &tc->curx, &tc->cury,
                               TRUE, FALSE);
  tc->state = mevent->state;
  tc->trans_func (tool, display, TRANSFORM_MOTION);
  tc->lastx = tc->curx;
  tc->lasty = tc->cury;
  draw_core_resume (tc->core, tool);
}

void transform_core_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, FALSE, FALSE);

  int cursor = CURSOR_TOP_LEFT_ARROW;
  if (over_transformable_pixel (display, x, y))
    switch (tool->type)
      {
      case ROTATE: cursor = CURSOR_EXCHANGE; break;
      case SCALE: cursor = CURSOR_SIZING; break;
      case SHEAR:
      case PERSPECTIVE: cursor = CURSOR_TCROSS; break;
      default: break;
      }
  vdisplay_install_tool_cursor (display, cursor);
}

void transform_core_control (Tool *tool, int action, VDisplay *display)
{
  TransformCore *tc = core_of (tool);
  switch (action)
    {
    case PAUSE:
      draw_core_pause (tc->core, tool);
      break;
    case RESUME:
      if (transform_core_recalc (tool, display))
        draw_core_resume (tc->core, tool);
      else
        {
          if (transform_info)
            info_dialog_popdown (transform_info);
          tool->state = INACTIVE;
        }
      break;
    case HALT:
      transform_core_reset (tool, display);
      break;
    default:
      break;
    }
}

void transform_core_draw (Tool *tool)
{
  TransformCore *tc = core_of (tool);
  VDisplay *display = tool->display;
  DrawCore *core = tc->core;
  if (!display || !core || !core->gc || !core->win)
    return;

  vdisplay_transform_coords (display, int (tc->tx1), int (tc->ty1), &tc->sx1, &tc->sy1, FALSE);
  vdisplay_transform_coords (display, int (tc->tx2), int (tc->ty2), &tc->sx2, &tc->sy2, FALSE);
  vdisplay_transform_coords (display, int (tc->tx3), int (tc->ty3), &tc->sx3, &tc->sy3, FALSE);
  vdisplay_transform_coords (display, int (tc->tx4), int (tc->ty4), &tc->sx4, &tc->sy4, FALSE);

  GdkWindow *win = core->win;
  GdkGC *gc = core->gc;
  gdk_draw_line (win, gc, tc->sx1, tc->sy1, tc->sx2, tc->sy2);
  gdk_draw_line (win, gc, tc->sx2, tc->sy2, tc->sx4, tc->sy4);
  gdk_draw_line (win, gc, tc->sx3, tc->sy3, tc->sx4, tc->sy4);
  gdk_draw_line (win, gc, tc->sx3, tc->sy3, tc->sx1, tc->sy1);

  // The perspective grid is hidden while the area is flipped.
  if (tc->grid_points && tc->transformed_grid_points
      && (tool->type != PERSPECTIVE
          || (tc->transform.m[0][0] >= 0.0 && tc->transform.m[1][1] >= 0.0)))
    {
      const double *p = tc->transformed_grid_points;
      for (int i = 0; i < tc->grid_columns + tc->grid_rows; i++, p += 4)
        {
          int ax, ay, bx, by;
          vdisplay_transform_coords (display, int (p[0]), int (p[1]), &ax, &ay, FALSE);
          vdisplay_transform_coords (display, int (p[2]), int (p[3]), &bx, &by, FALSE);
          gdk_draw_line (win, gc, ax, ay, bx, by);
        }
    }

  const int hx[4] = { tc->sx1, tc->sx2, tc->sx3, tc->sx4 };
  const int hy[4] = { tc->sy1, tc->sy2, tc->sy3, tc->sy4 };
  for (int i = 0; i < 4; i++)
    gdk_draw_rectangle (win, gc, FALSE, hx[i] - HANDLE_SIZE / 2, hy[i] - HANDLE_SIZE / 2,
                        HANDLE_SIZE, HANDLE_SIZE);

  if (tool->type == ROTATE)
    {
      vdisplay_transform_coords (display, int (tc->tcx), int (tc->tcy), &tc->scx, &tc->scy,
                                 FALSE);
      gdk_draw_arc (win, gc, TRUE, tc->scx - HANDLE_SIZE / 2, tc->scy - HANDLE_SIZE / 2,
                    HANDLE_SIZE, HANDLE_SIZE, 0, 23040);
    }

  if (transform_tool_show_path () && tool_path_hooks.transform_draw_current)
    {
      VeskMatrix3 matrix = tc->transform;
      if (transform_tool_direction () == 1)
        vesk_matrix3_invert (&tc->transform, &matrix);
      tool_path_hooks.transform_draw_current (display, core, &matrix);
    }
}

void transform_core_doit (Tool *tool, VDisplay *display)
{
  TransformCore *tc = core_of (tool);
  if (transform_busy || !display || !display->image)
    return;
  VeskImage *image = display->image;
  // The image may have changed under an interaction started earlier.
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable)
    {
      transform_core_reset (tool, display);
      return;
    }

  // A degenerate matrix is refused before anything is cut, so nothing of
  // the image changes.
  VeskMatrix3 forward = tc->transform;
  if (transform_tool_direction () == 1)
    vesk_matrix3_invert (&tc->transform, &forward);
  if (!transform_core_matrix_ok (&forward, tc->x1, tc->y1, tc->x2, tc->y2))
    {
      g_message ("%s", _("The transformation cannot be applied: it has no inverse."));
      return;
    }

  vesk_assert_or_return (tc->cut_tiles == nullptr);

  vesk_add_busy_cursors ();
  draw_core_pause (tc->core, tool);
  // Keeps the image's "dirty" signal from re-making the tool meanwhile.
  tool->preserve = TRUE;

  undo_push_group_start (image, TRANSFORM_CORE_UNDO);
  transform_busy = true;

  gboolean new_layer = FALSE;
  tc->cut_tiles = transform_core_cut (image, drawable, &new_layer);
  gpointer path_undo = tool_path_hooks.transform_start ? tool_path_hooks.transform_start (image)
                                                       : nullptr;

  auto *new_tiles = static_cast<TileManager *> (tc->trans_func (tool, display, TRANSFORM_FINISH));
  tc->trans_func (tool, display, TRANSFORM_INIT);
  transform_core_recalc (tool, display);

  if (new_tiles)
    {
      transform_core_paste (image, drawable, new_tiles, new_layer);

      auto *record = g_new0 (TransformUndo, 1);
      record->tool_ID = tool->ID;
      record->tool_type = tool->type;
      std::memcpy (record->trans_info, initial_transform_values, sizeof record->trans_info);
      record->original = nullptr;
      record->path_undo = path_undo;
      tool->drawable = vesk_image_active_drawable (image);
      undo_push_transform (image, record);
    }
  else if (dialog_hooks.paths_transform_free)
    dialog_hooks.paths_transform_free (path_undo);

  undo_push_group_end (image);
  tool->preserve = FALSE;
  transform_busy = false;

  if (display->canvas_yoffset || display->canvas_xoffset)
    {
      int dw = display->canvas_width, dh = display->canvas_height;
      if (display->canvas)
        {
          GtkAllocation alloc;
          gtk_widget_get_allocation (display->canvas, &alloc);
          dw = alloc.width;
          dh = alloc.height;
        }
      if (display->canvas_yoffset)
        {
          vdisplay_expose_area (display, 0, 0, dw, display->canvas_yoffset);
          vdisplay_expose_area (display, 0, display->canvas_yoffset + display->canvas_height, dw,
                                dh);
        }
      if (display->canvas_xoffset)
        {
          vdisplay_expose_area (display, 0, 0, display->canvas_xoffset, dh);
          vdisplay_expose_area (display, display->canvas_xoffset + display->canvas_width, 0, dw,
                                dh);
        }
    }

  vesk_remove_busy_cursors ();
  vdisplays_flush ();
  transform_core_reset (tool, display);
}

void transform_core_reset (Tool *tool, VDisplay *)
{
  TransformCore *tc = core_of (tool);
  // The running transform resets the tool when it ends.
  if (transform_busy)
    return;
  if (tc->cut_tiles)
    tile_manager_destroy (tc->cut_tiles);
  tc->cut_tiles = nullptr;
  tc->handle = HANDLE_NONE;
  draw_core_stop (tc->core, tool);
  if (transform_info)
    info_dialog_popdown (transform_info);
  tool->state = INACTIVE;
  tool->display = nullptr;
  tool->drawable = nullptr;
}

gboolean transform_core_recalc (Tool *tool, VDisplay *display)
{
  transform_core_bounds (tool, display);
  return GPOINTER_TO_INT (core_of (tool)->trans_func (tool, display, TRANSFORM_RECALC));
}

gboolean transform_core_bounds (Tool *tool, VDisplay *display)
{
  TransformCore *tc = core_of (tool);
  VeskDrawable *drawable = display && display->image
                             ? vesk_image_active_drawable (display->image) : nullptr;
  int offx = 0, offy = 0;
  if (drawable)
    vesk_drawable_offsets (drawable, &offx, &offy);

  if (tc->cut_tiles)
    {
      tc->x1 = tc->cut_tiles->x;
      tc->y1 = tc->cut_tiles->y;
      tc->x2 = tc->x1 + tile_manager_width (tc->cut_tiles);
      tc->y2 = tc->y1 + tile_manager_height (tc->cut_tiles);
    }
  else if (drawable)
    {
      vesk_drawable_mask_bounds (drawable, &tc->x1, &tc->y1, &tc->x2, &tc->y2);
      tc->x1 += offx;
      tc->y1 += offy;
      tc->x2 += offx;
      tc->y2 += offy;
    }
  tc->cx = (tc->x1 + tc->x2) / 2;
  tc->cy = (tc->y1 + tc->y2) / 2;

  transform_core_grid_recalc (tc);
  return TRUE;
}

void transform_core_transform_bounding_box (Tool *tool)
{
  TransformCore *tc = core_of (tool);
  const VeskMatrix3 *m = &tc->transform;
  vesk_matrix3_transform_point (m, tc->x1, tc->y1, &tc->tx1, &tc->ty1);
  vesk_matrix3_transform_point (m, tc->x2, tc->y1, &tc->tx2, &tc->ty2);
  vesk_matrix3_transform_point (m, tc->x1, tc->y2, &tc->tx3, &tc->ty3);
  vesk_matrix3_transform_point (m, tc->x2, tc->y2, &tc->tx4, &tc->ty4);
  if (tool->type == ROTATE)
    vesk_matrix3_transform_point (m, tc->cx, tc->cy, &tc->tcx, &tc->tcy);

  if (tc->grid_points && tc->transformed_grid_points)
    {
      const int points = 2 * (tc->grid_columns + tc->grid_rows);
      for (int i = 0; i < points; i++)
        vesk_matrix3_transform_point (m, tc->grid_points[2 * i], tc->grid_points[2 * i + 1],
                                      &tc->transformed_grid_points[2 * i],
                                      &tc->transformed_grid_points[2 * i + 1]);
    }
}

void transform_core_grid_density_changed ()
{
  Tool *tool = active_transform_with_handle ();
  if (!tool)
    return;
  TransformCore *tc = core_of (tool);
  draw_core_pause (tc->core, tool);
  transform_core_grid_recalc (tc);
  transform_core_transform_bounding_box (tool);
  draw_core_resume (tc->core, tool);
}

void transform_core_showpath_changed (gboolean pause)
{
  Tool *tool = active_transform_with_handle ();
  if (!tool)
    return;
  TransformCore *tc = core_of (tool);
  if (pause)
    draw_core_pause (tc->core, tool);
  else
    draw_core_resume (tc->core, tool);
}

void transform_core_info_update ()
{
  if (transform_info)
    {
      info_dialog_update (transform_info);
      info_dialog_popup (transform_info);
    }
}

void transform_core_info_sensitive (gboolean sensitive)
{
  if (transform_info)
    gtk_widget_set_sensitive (transform_info->shell, sensitive);
}
