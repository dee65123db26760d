// Selection shapes beside cairo in one run: an ellipse combined into a
// selection mask (antialiased or not) against cairo filling the same
// ellipse into an A8 surface of the same size, and a rectangle against a
// flat memset.

#include "app/app_procs.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/veskimage.h"
#include "pixels/tile_cache.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Runs fn for about 200 ms; seconds per call.
template <typename Fn>
double time_reference (Fn fn)
{
  auto start = std::chrono::steady_clock::now ();
  int reps = 0;
  do
    {
      fn ();
      reps++;
    }
  while (std::chrono::steady_clock::now () - start < std::chrono::milliseconds (200));
  return std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ()
         / reps;
}

void report (benchmark::State &state, double ref, const char *name)
{
  state.counters[std::string (name) + "_s"] = ref;
  state.counters["ratio_to_" + std::string (name)] = benchmark::Counter (
    ref, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

VeskImage *mask_image (int side)
{
  run_without_interface = TRUE;
  tile_cache_set_size (std::size_t (2) << 30);
  return vesk_image_new (side, side, RGB);
}

// The ellipse inscribed in the mask, less a margin of an eighth.
void BM_ellipse (benchmark::State &state)
{
  const int side = int (state.range (0));
  const gboolean antialias = gboolean (state.range (1));
  VeskImage *image = mask_image (side);
  const int x = side / 8, w = side - side / 4;

  for (auto _ : state)
    {
      // REPLACE onto a mask known to be empty, as a selection tool does.
      image->selection->bounds_known = TRUE;
      image->selection->empty = TRUE;
      channel_combine_ellipse (image->selection, REPLACE, x, x, w, w, antialias);
    }
  state.SetItemsProcessed (state.iterations () * std::int64_t (side) * side);

  cairo_surface_t *surface = cairo_image_surface_create (CAIRO_FORMAT_A8, side, side);
  cairo_t *cr = cairo_create (surface);
  cairo_set_antialias (cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const double ref = time_reference ([&] {
    cairo_new_path (cr);
    cairo_arc (cr, x + w / 2.0, x + w / 2.0, w / 2.0, 0, 2 * M_PI);
    cairo_fill (cr);
    cairo_surface_flush (surface);
  });
  report (state, ref, "cairo");
  cairo_destroy (cr);
  cairo_surface_destroy (surface);
  g_object_unref (image);
}
BENCHMARK (BM_ellipse)
  ->ArgsProduct ({ { 512, 4096 }, { 0, 1 } })
  ->Unit (benchmark::kMillisecond);

void BM_rectangle (benchmark::State &state)
{
  const int side = int (state.range (0));
  VeskImage *image = mask_image (side);
  for (auto _ : state)
    channel_combine_rect (image->selection, REPLACE, 1, 1, side - 2, side - 2);
  state.SetBytesProcessed (state.iterations () * std::int64_t (side) * side);

  std::vector<guchar> flat (size_t (side) * side);
  const double ref = time_reference ([&] {
    for (int y = 1; y < side - 1; y++)
      std::memset (flat.data () + size_t (y) * side + 1, 255, size_t (side) - 2);
    benchmark::DoNotOptimize (flat.data ());
  });
  report (state, ref, "memset");
  g_object_unref (image);
}
BENCHMARK (BM_rectangle)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);

} // namespace
