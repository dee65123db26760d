// Region scaling of RGBA planes beside libvips' vips_resize on one thread:
// 4096² to 1024² and back up, with linear and cubic interpolation; and the
// nearest-pixel scaler and preview subsampling on their own (no reference:
// shown as what they are).
//
// Like for like: ours works on premultiplied pixels, so vips premultiplies
// before its resize and divides by alpha after it, into bytes.  Once per
// run the two results are compared: they must agree to within the
// tolerance given with each case (the two resamplers place and weigh their
// samples differently: ours averages areas when it shrinks and samples at
// ratio·(x − 0.5) when it enlarges, vips shrinks by whole factors in boxes
// and reduces the rest with its kernel).

#include "bench/bench_support.h"
#include "config/settings.h"
#include "pixels/pixel_region.h"
#include "pixels/scale_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#ifdef VESK_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <cmath>
#include <vector>

namespace {

// Smooth colour with alpha from 64 to 255, so that premultiplying has work
// to do and no pixel is transparent; smooth, so that two resamplers that
// place their samples a little differently still agree closely.
guchar pixel_byte (int x, int y, int b)
{
  const double u = x / 97.0, v = y / 131.0;
  switch (b)
    {
    case 0: return guchar (128 + 100 * std::sin (u) * std::cos (v));
    case 1: return guchar (128 + 100 * std::cos (u + 0.5 * v));
    case 2: return guchar (128 + 100 * std::sin (0.7 * u - v));
    default: return guchar (160 + 95 * std::sin (0.3 * u + 0.2 * v));
    }
}

std::vector<guchar> image_bytes (int side)
{
  std::vector<guchar> bytes (size_t (side) * side * 4);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      for (int b = 0; b < 4; b++)
        bytes[(size_t (y) * side + x) * 4 + b] = pixel_byte (x, y, b);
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

#ifdef VESK_HAVE_VIPS
// One premultiplied vips_resize into memory: the seconds it took; out gets
// the pixels.
double vips_scale (const std::vector<guchar> &src, int from, int to, VipsKernel kernel,
                   std::vector<guchar> &out)
{
  Clock::time_point start = Clock::now ();
  VipsImage *in = bench_vips_image (src.data (), src.size (), from, from, 4);
  VipsImage *pre = nullptr, *scaled = nullptr, *un = nullptr, *bytes = nullptr;
  if (vips_premultiply (in, &pre, nullptr)
      || vips_resize (pre, &scaled, double (to) / from, "kernel", kernel, nullptr)
      || vips_unpremultiply (scaled, &un, nullptr)
      || vips_cast_uchar (un, &bytes, nullptr))
    bench_expect (false, std::string ("vips_resize failed: ") + vips_error_buffer ());
  size_t size = 0;
  void *mem = vips_image_write_to_memory (bytes, &size);
  const double t = seconds_since (start);
  bench_expect (size == size_t (to) * to * 4, "vips_resize gave another size");
  out.assign (static_cast<guchar *> (mem), static_cast<guchar *> (mem) + size);
  g_free (mem);
  for (VipsImage *image : { bytes, un, scaled, pre, in })
    g_object_unref (image);
  return t;
}
#endif

void BM_ScaleRegionVsVips (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int from = int (state.range (0));
  const int to = int (state.range (1));
  const bool cubic = state.range (2) != 0;
  const int tolerance = int (state.range (3));
  std::vector<guchar> src_bytes = image_bytes (from);
  TileManager *src_tm = plane_from (src_bytes, from);
  TileManager *dst_tm = tile_manager_new (to, to, 4);
  const int saved = interpolation_type;
  interpolation_type = cubic ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
  auto scale = [&] {
    PixelRegion src, dst;
    pixel_region_init (&src, src_tm, 0, 0, from, from, FALSE);
    pixel_region_init (&dst, dst_tm, 0, 0, to, to, TRUE);
    scale_region (&src, &dst);
  };
#ifdef VESK_HAVE_VIPS
  const bool with_vips = bench_vips_ready ("bench_scale");
  if (!with_vips)
    bench_reference_missing (state, "libvips (it does not start)");
  const VipsKernel kernel = cubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LINEAR;
  std::vector<guchar> theirs;
  if (with_vips)
    {
      scale ();
      vips_scale (src_bytes, from, to, kernel, theirs);
      const std::vector<guchar> ours = bench_plane_bytes (dst_tm);
      bench_expect_bytes (ours.data (), theirs.data (), ours.size (), tolerance,
                          "scaling " + std::to_string (from) + " to " + std::to_string (to));
    }
#else
  bench_reference_missing (state, "libvips");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      scale ();
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_VIPS
      if (with_vips)
        reference += vips_scale (src_bytes, from, to, kernel, theirs);
#endif
    }
  interpolation_type = saved;
  const double pixels = double (std::max (from, to)) * std::max (from, to) * double (state.iterations ());
  state.counters["Mpix_per_s"] = pixels / ours / 1e6;
  if (reference > 0)
    {
      state.counters["vips_Mpix_per_s"] = pixels / reference / 1e6;
      state.counters["ratio"] = reference / ours;
    }
  tile_manager_destroy (src_tm);
  tile_manager_destroy (dst_tm);
}
// The last argument is the tolerance of the check, in levels of a byte.
BENCHMARK (BM_ScaleRegionVsVips)->ArgNames ({ "from", "to", "cubic", "tolerance" })
  ->Args ({ 4096, 1024, 0, 1 })->Args ({ 4096, 1024, 1, 1 })
  ->Args ({ 1024, 4096, 0, 2 })->Args ({ 1024, 4096, 1, 2 })
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

void BM_ScaleNoResample (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int from = int (state.range (0));
  const int to = int (state.range (1));
  TileManager *src_tm = plane_from (image_bytes (from), from);
  TileManager *dst_tm = tile_manager_new (to, to, 4);
  for (auto _ : state)
    {
      PixelRegion src, dst;
      pixel_region_init (&src, src_tm, 0, 0, from, from, FALSE);
      pixel_region_init (&dst, dst_tm, 0, 0, to, to, TRUE);
      scale_region_no_resample (&src, &dst);
    }
  state.counters["Mpix_per_s"] = benchmark::Counter (double (to) * to * double (state.iterations ()) / 1e6,
                                                      benchmark::Counter::kIsRate);
  tile_manager_destroy (src_tm);
  tile_manager_destroy (dst_tm);
}
BENCHMARK (BM_ScaleNoResample)->ArgNames ({ "from", "to" })
  ->Args ({ 4096, 1024 })->Args ({ 1024, 4096 })->Unit (benchmark::kMillisecond);

// A 4096² plane down to a preview in a buffer, every second pixel.
void BM_SubsampleForPreview (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int to = int (state.range (0));
  TileManager *src_tm = plane_from (image_bytes (4096), 4096);
  std::vector<guchar> preview (size_t (to) * to * 4);
  for (auto _ : state)
    {
      PixelRegion src, dst;
      pixel_region_init (&src, src_tm, 0, 0, 4096, 4096, FALSE);
      pixel_region_init_data (&dst, preview.data (), 4, to * 4, 0, 0, to, to);
      subsample_region (&src, &dst, 2);
      benchmark::DoNotOptimize (preview.data ());
    }
  state.counters["source_Mpix_per_s"] = benchmark::Counter (
    2048.0 * 2048.0 * double (state.iterations ()) / 1e6, benchmark::Counter::kIsRate);
  tile_manager_destroy (src_tm);
}
BENCHMARK (BM_SubsampleForPreview)->ArgName ("to")->Arg (64)->Arg (128)->Arg (512)
  ->Unit (benchmark::kMillisecond);

} // namespace
