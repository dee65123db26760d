// Selection shapes in one run: an ellipse combined into a selection mask
// (antialiased or not) against cairo filling the same ellipse into an A8
// surface of the same size, and a rectangle, shown as what it is (it fills
// whole tiles and rows; no reference).  Once per run the two ellipses are
// compared: they may differ only along the outline, and nowhere inside or
// outside it; there, with hard edges in at most `outline_share` of the
// outline's pixels, with antialiased ones by at most `tolerance` levels
// (the two place the edge, and weigh the soft edge, a little
// differently).

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_cache.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

namespace {

VeskImage *mask_image (int side)
{
  run_without_interface = TRUE;
  tile_cache_set_size (std::size_t (2) << 30);
  return vesk_image_new (side, side, RGB);
}

constexpr double outline_share = 0.25;
constexpr int tolerance = 32;

// The ellipse inscribed in the mask, less a margin of an eighth.
void BM_ellipse (benchmark::State &state)
{
  const int side = int (state.range (0));
  const gboolean antialias = gboolean (state.range (1));
  VeskImage *image = mask_image (side);
  const int x = side / 8, w = side - side / 4;
  auto ours = [&] {
    // REPLACE onto a mask known to be empty, as a selection tool does.
    image->selection->bounds_known = TRUE;
    image->selection->empty = TRUE;
    channel_combine_ellipse (image->selection, REPLACE, x, x, w, w, antialias);
  };

  cairo_surface_t *surface = cairo_image_surface_create (CAIRO_FORMAT_A8, side, side);
  cairo_t *cr = cairo_create (surface);
  cairo_set_antialias (cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  auto theirs = [&] {
    cairo_new_path (cr);
    cairo_arc (cr, x + w / 2.0, x + w / 2.0, w / 2.0, 0, 2 * M_PI);
    cairo_fill (cr);
    cairo_surface_flush (surface);
  };

  // Once: the two ellipses differ only along the outline.
  ours ();
  theirs ();
  {
    const std::vector<guchar> mine = bench_plane_bytes (image->selection->drawable.tiles);
    const guchar *cairo_bytes = cairo_image_surface_get_data (surface);
    const int stride = cairo_image_surface_get_stride (surface);
    const double r = w / 2.0, c = x + r;
    long differ = 0, outline = 0;
    int largest = 0;
    bool off_outline = false;
    for (int py = 0; py < side; py++)
      for (int px = 0; px < side; px++)
        {
          const double d = std::hypot (px + 0.5 - c, py + 0.5 - c) - r;
          const bool near = std::abs (d) < 1.5;
          outline += near;
          const int diff = std::abs (mine[size_t (py) * side + px] - cairo_bytes[size_t (py) * stride + px]);
          largest = std::max (largest, diff);
          if (diff > 0)
            {
              differ++;
              off_outline = off_outline || !near;
            }
        }
    // Hard edges: a pixel is in or out, and few along the outline fall
    // the other way; soft edges: many differ, by little.
    const bool close = antialias ? largest <= tolerance
                                 : differ <= long (outline_share * double (outline));
    bench_expect (!off_outline && close,
                  "the ellipse differs from cairo's: " + std::to_string (differ)
                    + " pixels, of " + std::to_string (outline) + " along the outline, by up to "
                    + std::to_string (largest) + (off_outline ? ", some off it" : ""));
    state.counters["differing_px"] = double (differ);
    state.counters["largest_difference"] = largest;
  }

  double ours_time = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      ours ();
      const double t = seconds_since (start);
      ours_time += t;
      state.SetIterationTime (t);
      start = Clock::now ();
      theirs ();
      reference += seconds_since (start);
    }
  state.SetItemsProcessed (state.iterations () * std::int64_t (side) * side);
  state.counters["cairo_ms"] = reference / double (state.iterations ()) * 1e3;
  state.counters["ratio"] = reference / ours_time;
  cairo_destroy (cr);
  cairo_surface_destroy (surface);
  g_object_unref (image);
}
BENCHMARK (BM_ellipse)
  ->ArgsProduct ({ { 512, 4096 }, { 0, 1 } })
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

void BM_rectangle (benchmark::State &state)
{
  const int side = int (state.range (0));
  VeskImage *image = mask_image (side);
  for (auto _ : state)
    channel_combine_rect (image->selection, REPLACE, 1, 1, side - 2, side - 2);
  state.SetItemsProcessed (state.iterations () * std::int64_t (side) * side);
  g_object_unref (image);
}
BENCHMARK (BM_rectangle)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

} // namespace
