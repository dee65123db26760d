// The transform resampler rotating an RGBA layer by 30° beside pixman's
// transformed composite with the same filter, on one thread: nearest,
// linear, and cubic (pixman's separable cubic convolution), at cache-,
// tile- and screen-sized layers.  Pixman differs in its pixel-centre
// conventions, its fixed-point weights and its premultiplied pixels, so it
// is set beside ours for speed only; our result is checked once per run
// against the plain kernels' (this program run again with every fast path
// off).  The resampler makes a new result; "ratio" sets it beside pixman
// compositing into a buffer allocated for it the same way, and
// "ratio_reused" beside pixman compositing into one buffer kept from
// iteration to iteration.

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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
// One transformed composite of the whole rotated extent into dst, or, with
// dst none, into a buffer allocated for it; answers seconds.
double pixman_rotate (std::vector<guchar> &src, int side, const VeskMatrix3 &m, int method,
                      int out_x, int out_y, int out_w, int out_h, guchar *dst)
{
  Clock::time_point start = Clock::now ();
  guchar *into = dst ? dst : static_cast<guchar *> (std::malloc (size_t (out_w) * out_h * 4));
  pixman_image_t *in = pixman_image_create_bits (PIXMAN_a8r8g8b8, side, side,
                                                 reinterpret_cast<uint32_t *> (src.data ()),
                                                 side * 4);
  pixman_image_t *out = pixman_image_create_bits (PIXMAN_a8r8g8b8, out_w, out_h,
                                                  reinterpret_cast<uint32_t *> (into), out_w * 4);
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
  benchmark::DoNotOptimize (into);
  const double t_s = seconds_since (start);
  pixman_image_unref (out);
  pixman_image_unref (in);
  if (!dst)
    std::free (into);
  return t_s;
}
#endif

// FNV-1a over the result's position, size and rows.
std::uint64_t result_checksum (TileManager *tm)
{
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&h] (const guchar *p, size_t n) {
    for (size_t i = 0; i < n; i++)
      h = (h ^ p[i]) * 1099511628211ull;
  };
  const int head[4] = { tm->x, tm->y, tm->width, tm->height };
  add (reinterpret_cast<const guchar *> (head), sizeof head);
  std::vector<guchar> row (size_t (tm->width) * 4);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  for (int y = 0; y < tm->height; y++)
    {
      pixel_region_get_row (&pr, 0, y, tm->width, row.data (), 1);
      add (row.data (), row.size ());
    }
  return h;
}

// Our rotation of the test layer of `side` by `method`, as its checksum.
std::uint64_t rotated_checksum (int side, int method)
{
  tile_cache_set_size (std::size_t (1) << 30);
  std::vector<guchar> src_bytes = image_bytes (side);
  TileManager *src_tm = plane_from (src_bytes, side);
  const VeskMatrix3 m = rotation (side);
  const int saved = interpolation_type;
  interpolation_type = method == 2 ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
  TileManager *result = transform_core_do_plain (nullptr, nullptr, src_tm, method != 0, &m,
                                                 nullptr, nullptr);
  interpolation_type = saved;
  const std::uint64_t sum = result ? result_checksum (result) : 0;
  if (result)
    tile_manager_destroy (result);
  tile_manager_destroy (src_tm);
  return sum;
}

// The same checksum from the plain kernels: this program again, with every
// fast path off; 0 when it cannot be run.
std::uint64_t plain_checksum (int side, int method)
{
  const std::string side_arg = std::to_string (side), method_arg = std::to_string (method);
  gchar *argv[] = { const_cast<gchar *> ("/proc/self/exe"), const_cast<gchar *> ("--plain-checksum"),
                    const_cast<gchar *> (side_arg.c_str ()),
                    const_cast<gchar *> (method_arg.c_str ()), nullptr };
  gchar **envp = g_environ_setenv (g_get_environ (), "VESK_DISABLE_FAST_PATHS", "all", TRUE);
  gchar *out = nullptr;
  gint status = 0;
  std::uint64_t sum = 0;
  if (g_spawn_sync (nullptr, argv, envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                    nullptr, &status, nullptr)
      && g_spawn_check_wait_status (status, nullptr) && out)
    sum = std::strtoull (out, nullptr, 16);
  g_free (out);
  g_strfreev (envp);
  return sum;
}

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

  double ours = 0, reference = 0, reused = 0, pixels = 0;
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
                                  result->width, result->height, nullptr);
      reused += pixman_rotate (src_bytes, side, m, method, result->x, result->y, result->width,
                               result->height, pixman_dst.data ());
#endif
      tile_manager_destroy (result);
    }
  interpolation_type = saved;
  tile_manager_destroy (src_tm);
  const std::uint64_t plain = plain_checksum (side, method);
  if (plain == 0 || plain != rotated_checksum (side, method))
    {
      state.SkipWithError (plain == 0 ? "the plain kernels could not be run for the check"
                                      : "the result differs from the plain kernels'");
      return;
    }
  state.counters["Mpix_per_s"] = pixels / ours / 1e6;
#ifdef VESK_HAVE_PIXMAN
  state.SetLabel ("pixman for speed only: other pixel centres and weights");
  state.counters["pixman_Mpix_per_s"] = pixels / reference / 1e6;
  state.counters["ratio"] = reference / ours;   // above 1: faster than pixman
  state.counters["ratio_reused"] = reused / ours;
#else
  state.SetLabel ("pixman is not installed: no reference");
#endif
}
BENCHMARK (BM_RotateVsPixman)->ArgNames ({ "side", "method" })
  ->ArgsProduct ({ { 256, 1024, 2048 }, { 0, 1, 2 } })
  ->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace

// With "--plain-checksum side method", prints our rotation's checksum in
// hexadecimal (for the check above, run with the fast paths off); else
// runs the benchmarks.
int main (int argc, char **argv)
{
  if (argc == 4 && std::strcmp (argv[1], "--plain-checksum") == 0)
    {
      std::printf ("%llx\n", static_cast<unsigned long long> (
                                rotated_checksum (std::atoi (argv[2]), std::atoi (argv[3]))));
      return 0;
    }
  benchmark::Initialize (&argc, argv);
  if (benchmark::ReportUnrecognizedArguments (argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks ();
  benchmark::Shutdown ();
  return 0;
}
