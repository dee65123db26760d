// Linear and radial blends into an RGBA plane of 512², 2048² and 4096²
// pixels, beside pixman's linear and radial gradient images composited
// (SRC) into a plain a8r8g8b8 buffer of the same size, in one run.  Both
// evaluate every pixel once, without supersampling, and carry the end
// colours on past the ends (pixman's pad repeat); once per run the two
// pictures must agree to within `tolerance` levels.  The supersampled
// blend is shown as what it is (pixman has no adaptive supersampling).

#include "bench/bench_support.h"
#include "paint/blend.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "resources/palette.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

#ifdef VESK_HAVE_PIXMAN
void pixman_gradient (int type, int side, uint32_t *bits)
{
  pixman_image_t *dst = pixman_image_create_bits (PIXMAN_a8r8g8b8, side, side, bits, side * 4);
  pixman_gradient_stop_t stops[2] = { { pixman_double_to_fixed (0.0), { 0, 0, 0, 0xffff } },
                                      { pixman_double_to_fixed (1.0),
                                        { 0xffff, 0xffff, 0xffff, 0xffff } } };
  pixman_image_t *src;
  if (type == LINEAR)
    {
      pixman_point_fixed_t p1 = { pixman_int_to_fixed (side / 4), pixman_int_to_fixed (side / 3) };
      pixman_point_fixed_t p2 = { pixman_int_to_fixed (3 * side / 4), pixman_int_to_fixed (side / 2) };
      src = pixman_image_create_linear_gradient (&p1, &p2, stops, 2);
    }
  else
    {
      pixman_point_fixed_t c = { pixman_int_to_fixed (side / 2), pixman_int_to_fixed (side / 2) };
      src = pixman_image_create_radial_gradient (&c, &c, 0, pixman_int_to_fixed (side / 3), stops, 2);
    }
  pixman_image_set_repeat (src, PIXMAN_REPEAT_PAD);
  pixman_image_composite32 (PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
  pixman_image_unref (src);
  pixman_image_unref (dst);
}
#endif

// How far the two pictures may differ: the two place their samples a
// little differently along the gradient.
constexpr int tolerance = 2;

void BM_Blend (benchmark::State &state, int type)
{
  tile_cache_set_size (std::size_t (1) << 31);
  palette_set_foreground (0, 0, 0);
  palette_set_background (255, 255, 255);
  const int side = int (state.range (0));
  TileManager *tm = tile_manager_new (side, side, 4);
  double sx, sy, ex, ey;
  if (type == LINEAR)
    sx = side / 4, sy = side / 3, ex = 3 * side / 4, ey = side / 2;
  else
    sx = sy = side / 2, ex = side / 2 + side / 3, ey = side / 2;
  auto blend = [&] {
    PixelRegion PR;
    pixel_region_init (&PR, tm, 0, 0, side, side, TRUE);
    gradient_fill_region (nullptr, nullptr, &PR, side, side, FG_BG_RGB, type, 0.0, REPEAT_NONE,
                          FALSE, 0, 0.0, sx, sy, ex, ey, nullptr, nullptr);
  };
#ifdef VESK_HAVE_PIXMAN
  std::vector<uint32_t> ref (std::size_t (side) * side);
  // Once: the same picture, to within the tolerance.
  {
    blend ();
    pixman_gradient (type, side, ref.data ());
    PixelRegion PR;
    pixel_region_init (&PR, tm, 0, 0, side, side, FALSE);
    std::vector<guchar> row (std::size_t (side) * 4);
    int largest = 0;
    for (int y = 0; y < side; y++)
      {
        pixel_region_get_row (&PR, 0, y, side, row.data (), 1);
        for (int x = 0; x < side; x++)
          for (int c = 0; c < 3; c++)
            largest = std::max (largest, std::abs (int (row[std::size_t (x) * 4 + c])
                                                   - int ((ref[std::size_t (y) * side + x] >> (16 - 8 * c)) & 0xff)));
      }
    bench_expect (largest <= tolerance, "the blend differs from pixman's gradient by "
                                          + std::to_string (largest) + " levels");
  }
#else
  bench_reference_missing (state, "pixman");
#endif
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      blend ();
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_PIXMAN
      start = Clock::now ();
      pixman_gradient (type, side, ref.data ());
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
#endif
    }
  const double pixels = double (side) * side * double (state.iterations ());
  state.SetItemsProcessed (int64_t (pixels));
  state.counters["ours_Mpix_s"] = pixels / ours / 1e6;
#ifdef VESK_HAVE_PIXMAN
  state.counters["pixman_Mpix_s"] = pixels / reference / 1e6;
  state.counters["ratio"] = reference / ours;
#endif
  tile_manager_destroy (tm);
}

void BM_BlendLinear (benchmark::State &state) { BM_Blend (state, LINEAR); }
void BM_BlendRadial (benchmark::State &state) { BM_Blend (state, RADIAL); }

BENCHMARK (BM_BlendLinear)->Arg (512)->Arg (2048)->Arg (4096)->UseManualTime ()->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);
BENCHMARK (BM_BlendRadial)->Arg (512)->Arg (2048)->Arg (4096)->UseManualTime ()->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

// Supersampled radial blend at depth 3, threshold 0.2: the render calls
// per pixel show how much the adaptive split costs.
void BM_BlendRadialSupersampled (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 31);
  const int side = int (state.range (0));
  TileManager *tm = tile_manager_new (side, side, 4);
  for (auto _ : state)
    {
      PixelRegion PR;
      pixel_region_init (&PR, tm, 0, 0, side, side, TRUE);
      gradient_fill_region (nullptr, nullptr, &PR, side, side, FG_BG_RGB, RADIAL, 0.0,
                            REPEAT_SAWTOOTH, TRUE, 3, 0.2, side / 2, side / 2, side / 2 + side / 8,
                            side / 2, nullptr, nullptr);
    }
  state.SetItemsProcessed (int64_t (double (side) * side * double (state.iterations ())));
  tile_manager_destroy (tm);
}
BENCHMARK (BM_BlendRadialSupersampled)->Arg (512)->Arg (2048)->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

} // namespace
