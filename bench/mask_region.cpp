// The mask blur on a 4096×4096 mask beside libvips' vips_gaussblur on the
// same bytes, one thread each, in one run.  Radius r is the blur's own
// (weights fall to 1/255 there); vips gets the same Gaussian, sigma =
// r / √(2·ln 255), cut at the same amplitude (min_ampl 1/255), integer
// precision.  Masks: "shapes" is a selection of filled discs and
// rectangles with hard edges, what feathering usually gets; "noise" has a
// new value in every pixel, the worst case for the run-length blur.

#include "bench/bench_support.h"
#include "pixels/mask_region.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#ifdef VESK_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int SIDE = 4096;

enum MaskKind { SHAPES, NOISE };

std::vector<guchar> make_mask (MaskKind kind)
{
  std::vector<guchar> m (std::size_t (SIDE) * SIDE, 0);
  if (kind == NOISE)
    {
      std::mt19937 random (17);
      for (guchar &v : m)
        v = guchar (random ());
      return m;
    }
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
        const int cx = x % 700 - 350, cy = y % 600 - 300;
        const bool disc = cx * cx + cy * cy < 250 * 250;
        const bool box = (x / 300) % 3 == 1 && (y / 400) % 2 == 1;
        m[std::size_t (y) * SIDE + x] = disc || box ? 255 : 0;
      }
  return m;
}

void load_plane (TileManager *tm, const std::vector<guchar> &m)
{
  for (int ty = 0; ty < SIDE; ty += TILE_HEIGHT)
    for (int tx = 0; tx < SIDE; tx += TILE_WIDTH)
      {
        Tile *tile = tile_manager_get_tile (tm, tx, ty, TRUE, TRUE);
        for (int y = 0; y < tile->eheight; y++)
          std::memcpy (tile_data_pointer (tile, 0, y),
                       m.data () + std::size_t (ty + y) * SIDE + tx, std::size_t (tile->ewidth));
        tile_release (tile, TRUE);
      }
}

void BM_MaskBlurVsVips (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const double radius = double (state.range (0));
  const std::vector<guchar> mask = make_mask (MaskKind (state.range (1)));
  TileManager *tm = tile_manager_new (SIDE, SIDE, 1);

#ifdef VESK_HAVE_VIPS
  static const bool started = VIPS_INIT ("bench_mask_region") == 0;
  if (!started)
    {
      state.SkipWithError ("libvips does not start");
      return;
    }
  vips_concurrency_set (1);
  vips_cache_set_max (0);
  VipsImage *in = vips_image_new_from_memory (mask.data (), mask.size (), SIDE, SIDE, 1,
                                              VIPS_FORMAT_UCHAR);
  const double sigma = radius / std::sqrt (2.0 * std::log (255.0));
#endif

  double ours = 0;
#ifdef VESK_HAVE_VIPS
  double reference = 0;
#endif
  for (auto _ : state)
    {
      load_plane (tm, mask);
      Clock::time_point start = Clock::now ();
      PixelRegion PR;
      pixel_region_init (&PR, tm, 0, 0, SIDE, SIDE, TRUE);
      gaussian_blur_region (&PR, radius, radius);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

#ifdef VESK_HAVE_VIPS
      start = Clock::now ();
      VipsImage *out = nullptr;
      if (vips_gaussblur (in, &out, sigma, "min_ampl", 1.0 / 255.0, "precision",
                          VIPS_PRECISION_INTEGER, nullptr))
        state.SkipWithError (vips_error_buffer ());
      else
        {
          std::size_t size = 0;
          void *pixels = vips_image_write_to_memory (out, &size);
          benchmark::DoNotOptimize (pixels);
          g_free (pixels);
          g_object_unref (out);
        }
      reference += seconds_since (start);
#endif
    }
  const double pixels = double (SIDE) * SIDE * double (state.iterations ());
  state.counters["ours_Mpx_s"] = pixels / ours / 1e6;
#ifdef VESK_HAVE_VIPS
  state.counters["vips_Mpx_s"] = pixels / reference / 1e6;
  state.counters["ratio"] = reference / ours;
  g_object_unref (in);
#endif
  tile_manager_destroy (tm);
}
BENCHMARK (BM_MaskBlurVsVips)
  ->ArgNames ({ "radius", "noise" })
  ->ArgsProduct ({ { 5, 50 }, { SHAPES, NOISE } })
  ->UseManualTime ()
  ->Unit (benchmark::kMillisecond);

} // namespace
