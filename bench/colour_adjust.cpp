// The colour tools' per-pixel work on large RGBA planes, walked tile by
// tile as the procedures and the image map walk them: levels (one table per
// channel) beside libvips mapping the same bytes through the same tables
// (vips_maplut, one thread), checked once to give the same bytes; and
// hue-saturation (two colour-model conversions and three table look-ups
// per pixel), shown beside vips' HSV round trip with a hue shift and a
// saturation scale without a ratio: vips has neither our HLS model nor
// adjustments per hue sector, so neither the work nor the pixels are the
// same.

#include "bench/bench_support.h"
#include "colour/hue_saturation.h"
#include "colour/levels.h"
#include "pixels/lut_funcs.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_lut.h"

#include <benchmark/benchmark.h>

#ifdef VESK_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <string>
#include <vector>

namespace {

guchar sample (std::size_t i)
{
  return guchar ((i * 2654435761u) >> 13);
}

TileManager *filled_plane (int side)
{
  TileManager *tm = tile_manager_new (side, side, 4);
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  for (int n = 0; n < ntiles; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      for (int i = 0; i < tile_size (tile); i++)
        tile->data[i] = sample (std::size_t (i) + std::size_t (n) * 977);
      tile_release (tile, TRUE);
    }
  return tm;
}

struct Planes
{
  int side;
  TileManager *src, *dst;
  std::vector<guchar> buffer;   // the same pixels for the reference
  explicit Planes (int s);
  ~Planes ()
  {
    tile_manager_destroy (src);
    tile_manager_destroy (dst);
  }
};

Planes::Planes (int s) : side (s), src (filled_plane (s)), dst (filled_plane (s)),
                         buffer (bench_plane_bytes (src))
{
}

void report (benchmark::State &state, double bytes, double ours, double reference, bool ratio)
{
  const double total = bytes * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["ours_MiBps"] = total / ours / double (1 << 20);
  if (reference > 0)
    {
      state.counters["vips_MiBps"] = total / reference / double (1 << 20);
      if (ratio)
        state.counters["ratio"] = reference / ours;   // above 1: we are faster
    }
}

#ifdef VESK_HAVE_VIPS
// Runs the pipeline that `build` makes from the input into memory; the
// seconds it took.  keep, when given, gets the pixels.
template <typename Build>
double vips_run (Planes &p, Build build, std::vector<guchar> *keep = nullptr)
{
  if (!bench_vips_ready ("bench_colour_adjust"))
    return 0;
  const Clock::time_point start = Clock::now ();
  VipsImage *in = bench_vips_image (p.buffer.data (), p.buffer.size (), p.side, p.side, 4);
  in->Type = VIPS_INTERPRETATION_sRGB;
  VipsImage *out = build (in);
  bench_expect (out != nullptr, std::string ("libvips failed: ") + vips_error_buffer ());
  std::size_t size = 0;
  void *pixels = vips_image_write_to_memory (out, &size);
  const double t = seconds_since (start);
  if (keep)
    keep->assign (static_cast<guchar *> (pixels), static_cast<guchar *> (pixels) + size);
  g_free (pixels);
  g_object_unref (out);
  g_object_unref (in);
  return t;
}
#endif

void BM_HueSaturation (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 31);
  Planes p (int (state.range (0)));
  auto *hs = new HueSaturationDialog;
  hs->hue[0] = 20;
  hs->saturation[0] = 30;
  hs->lightness[BLUE_HUES] = -15;
  hue_saturation_calculate_transfers (hs);

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion src, dst;
      pixel_region_init (&src, p.src, 0, 0, p.side, p.side, FALSE);
      pixel_region_init (&dst, p.dst, 0, 0, p.side, p.side, TRUE);
      for (PixelRegionIterator *pr = pixel_regions_register (2, &src, &dst); pr;
           pr = pixel_regions_process (pr))
        hue_saturation (&src, &dst, hs);
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_VIPS
      // To HSV, a shift of hue and a scale of saturation, and back.
      reference += vips_run (p, [] (VipsImage *in) -> VipsImage * {
        VipsImage *hsv = nullptr, *moved = nullptr, *back = nullptr;
        double a[4] = { 1.0, 1.3, 1.0, 1.0 }, b[4] = { 14.0, 0, 0, 0 };
        if (vips_sRGB2HSV (in, &hsv, nullptr))
          return nullptr;
        if (vips_linear (hsv, &moved, a, b, 4, "uchar", TRUE, nullptr))
          moved = nullptr;
        g_object_unref (hsv);
        if (moved && vips_HSV2sRGB (moved, &back, nullptr))
          back = nullptr;
        if (moved)
          g_object_unref (moved);
        return back;
      });
#endif
    }
  report (state, double (p.side) * p.side * 4, ours, reference, false);
  delete hs;
}
BENCHMARK (BM_HueSaturation)->ArgName ("side")->Arg (256)->Arg (1024)->Arg (4096)
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

void BM_Levels (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 31);
  Planes p (int (state.range (0)));
  LevelsDialog ld;
  ld.low_input[0] = 12;
  ld.high_input[0] = 240;
  ld.gamma[0] = 1.3;
  ld.gamma[1] = 0.8;
  ld.high_output[3] = 230;
  ld.lut = levels_lut_new (ld.gamma, ld.low_input, ld.high_input, ld.low_output,
                           ld.high_output, 4);
#ifdef VESK_HAVE_VIPS
  // The same tables as a 256 × 1 four-band look-up image.
  std::vector<guchar> table (256 * 4);
  for (int v = 0; v < 256; v++)
    for (int c = 0; c < 4; c++)
      table[std::size_t (v) * 4 + c] = ld.lut->luts[c][v];
#endif

  auto levels = [&] {
    PixelRegion src, dst;
    pixel_region_init (&src, p.src, 0, 0, p.side, p.side, FALSE);
    pixel_region_init (&dst, p.dst, 0, 0, p.side, p.side, TRUE);
    pixel_regions_process_parallel (vesk_lut_process, ld.lut, 2, &src, &dst);
  };
#ifdef VESK_HAVE_VIPS
  auto maplut = [&table] (VipsImage *in) -> VipsImage * {
    VipsImage *lut = vips_image_new_from_memory (table.data (), table.size (), 256, 1, 4,
                                                 VIPS_FORMAT_UCHAR);
    VipsImage *out = nullptr;
    if (vips_maplut (in, &out, lut, nullptr))
      out = nullptr;
    g_object_unref (lut);
    return out;
  };
  // Once: the same bytes.
  if (bench_vips_ready ("bench_colour_adjust"))
    {
      std::vector<guchar> theirs;
      levels ();
      vips_run (p, maplut, &theirs);
      bench_expect (bench_plane_bytes (p.dst) == theirs, "levels and vips_maplut give other bytes");
    }
  else
    bench_reference_missing (state, "libvips (it does not start)");
#else
  bench_reference_missing (state, "libvips");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      levels ();
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_VIPS
      reference += vips_run (p, maplut);
#endif
    }
  report (state, double (p.side) * p.side * 4, ours, reference, true);
  vesk_lut_free (ld.lut);
}
BENCHMARK (BM_Levels)->ArgName ("side")->Arg (256)->Arg (1024)->Arg (4096)
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
