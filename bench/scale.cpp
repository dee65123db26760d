// Region scaling of RGBA planes beside libvips' vips_resize on one thread:
// 4096² to 1024² and back up, with linear and cubic interpolation; and the
// nearest-pixel scaler and preview subsampling on their own.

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

#include <vector>

namespace {

// Smooth colour with alpha from 64 to 255, so that premultiplying has work
// to do and no pixel is transparent.
guchar pixel_byte (int x, int y, int b)
{
  switch (b)
    {
    case 0: return guchar (x * 3 + y);
    case 1: return guchar (y * 5 - x);
    case 2: return guchar ((x ^ y) + 17);
    default: return guchar (64 + (x + 2 * y) % 192);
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
// One vips_resize into memory; answers the seconds it took.
double vips_scale (std::vector<guchar> &src, int from, int to, VipsKernel kernel)
{
  Clock::time_point start = Clock::now ();
  VipsImage *in = vips_image_new_from_memory (src.data (), src.size (), from, from, 4,
                                              VIPS_FORMAT_UCHAR);
  VipsImage *out = nullptr;
  if (vips_resize (in, &out, double (to) / from, "kernel", kernel, nullptr))
    std::abort ();
  size_t size = 0;
  void *mem = vips_image_write_to_memory (out, &size);
  benchmark::DoNotOptimize (mem);
  const double t = seconds_since (start);
  if (size != size_t (to) * to * 4)
    std::abort ();
  g_free (mem);
  g_object_unref (out);
  g_object_unref (in);
  return t;
}
#endif

void BM_ScaleRegionVsVips (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int from = int (state.range (0));
  const int to = int (state.range (1));
  const bool cubic = state.range (2) != 0;
  std::vector<guchar> src_bytes = image_bytes (from);
  TileManager *src_tm = plane_from (src_bytes, from);
  TileManager *dst_tm = tile_manager_new (to, to, 4);
  const int saved = interpolation_type;
  interpolation_type = cubic ? CUBIC_INTERPOLATION : LINEAR_INTERPOLATION;
#ifdef VESK_HAVE_VIPS
  const bool with_vips = bench_vips_ready ("bench_scale");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion src, dst;
      pixel_region_init (&src, src_tm, 0, 0, from, from, FALSE);
      pixel_region_init (&dst, dst_tm, 0, 0, to, to, TRUE);
      scale_region (&src, &dst);
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_VIPS
      if (with_vips)
        reference += vips_scale (src_bytes, from, to, cubic ? VIPS_KERNEL_CUBIC : VIPS_KERNEL_LINEAR);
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
BENCHMARK (BM_ScaleRegionVsVips)->ArgNames ({ "from", "to", "cubic" })
  ->Args ({ 4096, 1024, 0 })->Args ({ 4096, 1024, 1 })
  ->Args ({ 1024, 4096, 0 })->Args ({ 1024, 4096, 1 })
  ->UseManualTime ()->Unit (benchmark::kMillisecond);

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
