// The mask blur on a 4096×4096 mask beside libvips' vips_gaussblur on the
// same bytes, one thread each, in one run.  Radius r is the blur's own
// (weights fall to 1/255 there); vips gets the same Gaussian, sigma =
// r / √(2·ln 255), cut at the same amplitude (min_ampl 1/255), integer
// precision; once per run the two blurred masks must agree to within the
// tolerance given with each case.  Masks: "shapes" is a selection of filled discs and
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
#include <string>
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
  const int tolerance = int (state.range (2));
  TileManager *tm = tile_manager_new (SIDE, SIDE, 1);

#ifdef VESK_HAVE_VIPS
  if (!bench_vips_ready ("bench_mask_region"))
    {
      state.SkipWithError ("libvips does not start");
      return;
    }
  VipsImage *in = bench_vips_image (mask.data (), mask.size (), SIDE, SIDE, 1);
  const double sigma = radius / std::sqrt (2.0 * std::log (255.0));
  auto vips_blur = [&] (std::vector<guchar> *keep) {
    VipsImage *out = nullptr;
    bench_expect (vips_gaussblur (in, &out, sigma, "min_ampl", 1.0 / 255.0, "precision",
                                  VIPS_PRECISION_INTEGER, nullptr) == 0,
                  std::string ("vips_gaussblur failed: ") + vips_error_buffer ());
    std::size_t size = 0;
    void *pixels = vips_image_write_to_memory (out, &size);
    benchmark::DoNotOptimize (pixels);
    if (keep)
      keep->assign (static_cast<guchar *> (pixels), static_cast<guchar *> (pixels) + size);
    g_free (pixels);
    g_object_unref (out);
  };
  // Once: the two blurs agree to within the tolerance.
  {
    load_plane (tm, mask);
    PixelRegion PR;
    pixel_region_init (&PR, tm, 0, 0, SIDE, SIDE, TRUE);
    gaussian_blur_region (&PR, radius, radius);
    const std::vector<guchar> ours = bench_plane_bytes (tm);
    std::vector<guchar> theirs;
    vips_blur (&theirs);
    bench_expect (theirs.size () == ours.size (), "vips_gaussblur gave another size");
    bench_expect_bytes (ours.data (), theirs.data (), ours.size (), tolerance,
                        "blurring with radius " + std::to_string (int (radius)));
  }
#else
  bench_reference_missing (state, "libvips");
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
      vips_blur (nullptr);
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
// The last argument is the tolerance of the check, in levels.
BENCHMARK (BM_MaskBlurVsVips)
  ->ArgNames ({ "radius", "noise", "tolerance" })
  ->Args ({ 5, SHAPES, 7 })->Args ({ 5, NOISE, 7 })->Args ({ 50, SHAPES, 3 })->Args ({ 50, NOISE, 3 })
  ->UseManualTime ()
  ->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

} // namespace
