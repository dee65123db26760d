// Hot paths of the image window: the gamma filter over a rendered RGB chunk
// beside libvips mapping the same bytes through the same table
// (vips_maplut, one thread), checked once to give the same bytes; and
// bucketing the marching ants' points along the outline of a canvas-sized
// rectangle, shown as what it is (no outside library does it).

#include "bench/bench_support.h"
#include "display/gamma_display.h"
#include "display/selection.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstring>
#include <vector>

namespace {

void BM_GammaConvert (benchmark::State &state)
{
  const int side = int (state.range (0));
  auto *gamma = static_cast<GammaDisplay *> (gamma_new (0));
  gamma->gamma = 2.2;
  gamma_create_lut (gamma);
  std::vector<guchar> buf (size_t (side) * side * 3);
  for (size_t i = 0; i < buf.size (); i++)
    buf[i] = guchar (i * 7);
  const std::vector<guchar> original = buf;
#ifdef VESK_HAVE_VIPS
  const bool with_vips = bench_vips_ready ("bench_display_window");
  if (!with_vips)
    bench_reference_missing (state, "libvips (it does not start)");
  // The table as a 256 × 1 one-band image, which maps every band alike.
  VipsImage *lut = with_vips ? vips_image_new_from_memory (gamma->lookup, 256, 256, 1, 1,
                                                           VIPS_FORMAT_UCHAR)
                             : nullptr;
  std::vector<guchar> theirs (buf.size ());
  auto vips_map = [&] (bool keep) {
    VipsImage *in = bench_vips_image (original.data (), original.size (), side, side, 3);
    VipsImage *out = nullptr;
    bench_expect (vips_maplut (in, &out, lut, nullptr) == 0, "vips_maplut failed");
    size_t size = 0;
    void *pixels = vips_image_write_to_memory (out, &size);
    bench_expect (pixels && size == theirs.size (), "vips_maplut gave no pixels");
    if (keep)
      std::memcpy (theirs.data (), pixels, size);
    g_free (pixels);
    g_object_unref (out);
    g_object_unref (in);
  };
  if (with_vips)
    {
      gamma_convert (gamma, buf.data (), side, side, 3);
      vips_map (true);
      bench_expect (buf == theirs, "the gamma filter and vips_maplut give other bytes");
    }
#else
  bench_reference_missing (state, "libvips");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      gamma_convert (gamma, buf.data (), side, side, 3);
      benchmark::DoNotOptimize (buf.data ());
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_VIPS
      if (with_vips)
        {
          start = Clock::now ();
          vips_map (false);
          reference += seconds_since (start);
        }
#endif
    }
  const double total = double (buf.size ()) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  if (reference > 0)
    {
      state.counters["vips_MiBps"] = total / reference / double (1 << 20);
      state.counters["ratio"] = reference / ours;
    }
#ifdef VESK_HAVE_VIPS
  if (lut)
    g_object_unref (lut);
#endif
  gamma_destroy (gamma);
}
BENCHMARK (BM_GammaConvert)->Arg (64)->Arg (256)->Arg (1024)->UseManualTime ()
  ->Apply (bench_min_max);

void BM_AntsBucketing (benchmark::State &state)
{
  const int side = int (state.range (0));
  for (auto _ : state)
    {
      Selection select = {};
      selection_render_segment_points (&select, 0, 0, side, 0);
      selection_render_segment_points (&select, side, 0, side, side);
      selection_render_segment_points (&select, side, side, 0, side);
      selection_render_segment_points (&select, 0, side, 0, 0);
      benchmark::DoNotOptimize (select.num_points_in[0]);
      for (GdkPoint *p : select.points_in)
        g_free (p);
    }
  state.SetItemsProcessed (int64_t (state.iterations ()) * 4 * side);
}
BENCHMARK (BM_AntsBucketing)->Arg (256)->Arg (1024)->Arg (16384)->Apply (bench_min_max);

} // namespace
