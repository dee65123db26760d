// The transform resampler rotating an RGBA layer by 30° beside pixman's
// transformed composite with the same filter, on one thread: nearest,
// linear, and cubic (pixman's separable cubic convolution), at cache-,
// tile- and screen-sized layers.  Speed only: the two differ in their
// pixel-centre conventions and pixman works on premultiplied pixels.

#include "bench/bench_support.h"
#include "config/settings.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_matrix.h"
#include "tools/transform_core.h"

#include <benchmark/benchmark.h>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cmath>
#include <vector>

namespace {

std::vector<guchar> image_bytes (int side)
{
  std::vector<guchar> bytes (size_t (side) * side * 4);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      {
        guchar *p = &bytes[(size_t (y) * side + x) * 4];
        p[0] = guchar (x * 3 + y);
        p[1] = guchar (y * 5 - x);
        p[2] = guchar ((x ^ y) + 17);
        p[3] = guchar (64 + (x + 2 * y) % 192);
      }
  return bytes;
}

TileManager *plane_from (const std::vector<guchar> &bytes, int side)
{
  TileManager *tm = tile_manager_new (side, side, 4);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, side, side, TRUE);
  for (int y = 0; y < side; y++)
    pixel_region_set_row (&pr, 0, y, side, bytes.data () + size_t (y) * side * 4);
  return tm;
}

VeskMatrix3 rotation (int side)
{
  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  vesk_matrix3_translate (&m, -side / 2.0, -side / 2.0);
  vesk_matrix3_rotate (&m, 30.0 * G_PI / 180.0);
  vesk_matrix3_translate (&m, side / 2.0, side / 2.0);
  return m;
}

#ifdef VESK_HAVE_PIXMAN
// One transformed composite of the whole rotated extent; answers seconds.
double pixman_rotate (std::vector<guchar> &src, int side, const VeskMatrix3 &m, int method,
                      int out_x, int out_y, int out_w, int out_h, std::vector<guchar> &dst)
{
  Clock::time_point start = Clock::now ();
  pixman_image_t *in = pixman_image_create_bits (PIXMAN_a8r8g8b8, side, side,
                                                 reinterpret_cast<uint32_t *> (src.data ()),
                                                 side * 4);
  pixman_image_t *out = pixman_image_create_bits (PIXMAN_a8r8g8b8, out_w, out_h,
                                                  reinterpret_cast<uint32_t *> (dst.data ()),
                                                  out_w * 4);
  // Destination pixel → source pixel: the inverse, with the result's
  // origin folded in.
  VeskMatrix3 back;
  vesk_matrix3_invert (&m, &back);
  VeskMatrix3 shift;
  vesk_matrix3_identity (&shift);
  vesk_matrix3_translate (&shift, out_x, out_y);
  vesk_matrix3_mult (&back, &shift);
  pixman_transform_t t;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      t.matrix[r][c] = pixman_double_to_fixed (shift.m[r][c]);
  pixman_image_set_transform (in, &t);
  if (method == 2)
    {
      int n = 0;
      pixman_fixed_t *params = pixman_filter_create_separable_convolution (
        &n, pixman_int_to_fixed (1), pixman_int_to_fixed (1), PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_CUBIC, 0, 0);
      pixman_image_set_filter (in, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
      free (params);
    }
  else
    pixman_image_set_filter (in, method ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                             nullptr, 0);
  pixman_image_composite32 (PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, out_w, out_h);
  benchmark::DoNotOptimize (dst.data ());
  const double t_s = seconds_since (start);
  pixman_image_unref (out);
  pixman_image_unref (in);
  return t_s;
}
#endif

void BM_RotateVsPixman (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int side = int (state.range (0));
  const int method = int (state.range (1));   // 0 nearest, 1 linear, 2 cubic
  std::vector<guchar> src_bytes = image_bytes (side);
  TileManager *src_tm = plane_from (src_bytes, side);
  const VeskMatrix3 m = rotation (side);
  const int saved = interpolation_type;
  interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;

  double ours = 0, reference = 0, pixels = 0;
  std::vector<guchar> pixman_dst;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      TileManager *result = transform_core_do_plain (nullptr, nullptr, src_tm, method != 0, &m,
                                                     nullptr, nullptr);
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
      pixels += double (result->width) * result->height;
#ifdef VESK_HAVE_PIXMAN
      pixman_dst.resize (size_t (result->width) * result->height * 4);
      reference += pixman_rotate (src_bytes, side, m, method, result->x, result->y,
                                  result->width, result->height, pixman_dst);
#endif
      tile_manager_destroy (result);
    }
  interpolation_type = saved;
  state.counters["Mpix_per_s"] = pixels / ours / 1e6;
  if (reference > 0)
    {
      state.counters["pixman_Mpix_per_s"] = pixels / reference / 1e6;
      state.counters["ratio"] = reference / ours;   // above 1: faster than pixman
    }
  tile_manager_destroy (src_tm);
}
BENCHMARK (BM_RotateVsPixman)->ArgNames ({ "side", "method" })
  ->ArgsProduct ({ { 256, 1024, 2048 }, { 0, 1, 2 } })
  ->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace
