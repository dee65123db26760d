// A long paintbrush stroke (a zigzag of 16 runs, 28,854 pixels, over a
// 2048² RGBA layer) with 19×19 and 101×101 generated brushes at spacing 25, in
// continuous and incremental mode, shown beside pixman compositing as many
// dabs of the same mask (a solid colour through the brush's 8-bit mask,
// OVER) at the same spacing, the floor of any stroke.  No ratio: the paint
// core places, combines and records its dabs by rules of its own (canvas,
// undo tiles, continuous mode's maximum), and the two pictures differ by
// far more than rounding, so the two are not the same work.

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/context_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "pixels/paint_funcs.h"
#include "pixels/tile_cache.h"
#include "resources/brushes.h"
#include "resources/palette.h"
#include "resources/veskbrushgenerated.h"

#include <benchmark/benchmark.h>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cmath>
#include <vector>

namespace {

constexpr int canvas = 2048;

void setup ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  run_without_interface = TRUE;
  // The planes stay in memory: the run measures the dabs, not swapping.
  tile_cache_set_size (std::size_t (4) << 30);
  vimage_init ();
  context_manager_init ();
  palette_set_foreground (20, 40, 200);
}

// A zigzag of 16 straight runs.
std::vector<double> stroke_points ()
{
  std::vector<double> points;
  for (int k = 0; k <= 16; k++)
    {
      points.push_back (100 + 1800.0 * (k % 2));
      points.push_back (100 + 110.0 * k);
    }
  return points;
}

double stroke_length (const std::vector<double> &p)
{
  double length = 0;
  for (size_t i = 2; i < p.size (); i += 2)
    length += std::hypot (p[i] - p[i - 2], p[i + 1] - p[i - 1]);
  return length;
}

// Dab centres every spacing × brush width along the stroke, counted from
// its start, as the paint core places them.
std::vector<std::pair<int, int>> dab_centres (const std::vector<double> &p, double step)
{
  std::vector<std::pair<int, int>> dabs;
  double carried = 0;
  for (size_t i = 2; i < p.size (); i += 2)
    {
      const double dx = p[i] - p[i - 2], dy = p[i + 1] - p[i - 1];
      const double len = std::hypot (dx, dy);
      double at = step - carried;
      for (; at <= len; at += step)
        dabs.emplace_back (int (p[i - 2] + dx * at / len), int (p[i - 1] + dy * at / len));
      carried = len - (at - step);
    }
  return dabs;
}

void BM_PaintbrushStroke (benchmark::State &state)
{
  setup ();
  const float radius = float (state.range (0));
  const int method = int (state.range (1));
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (vesk_brush_generated_new (radius, 0.5f, 0, 1)));
  brush->spacing = 25;
  select_brush (brush);

  VeskImage *image = vimage_new (canvas, canvas, RGB);
  VeskLayer *layer = layer_new (image, canvas, canvas, RGBA_IMAGE, "l", 255, NORMAL_MODE);
  vesk_image_add_layer (image, layer, 0);
  vesk_drawable_fill (VESK_DRAWABLE (layer), 255, 255, 255, 255);
  std::vector<double> points = stroke_points ();
  const int width = brush->mask->width;
  const std::vector<std::pair<int, int>> dabs = dab_centres (points, 0.25 * width);

#ifdef VESK_HAVE_PIXMAN
  std::vector<uint32_t> target (size_t (canvas) * canvas, 0xffffffff);
  pixman_image_t *dest = pixman_image_create_bits (PIXMAN_a8r8g8b8, canvas, canvas,
                                                   target.data (), canvas * 4);
  const int stride = (width + 3) & ~3;
  std::vector<uint8_t> mask_bits (size_t (stride) * brush->mask->height);
  for (int y = 0; y < brush->mask->height; y++)
    for (int x = 0; x < width; x++)
      mask_bits[size_t (y) * stride + x] = temp_buf_data (brush->mask)[y * width + x];
  pixman_image_t *mask = pixman_image_create_bits (PIXMAN_a8, width, brush->mask->height,
                                                   reinterpret_cast<uint32_t *> (mask_bits.data ()),
                                                   stride);
  pixman_color_t colour = { 0x1400, 0x2800, 0xc800, 0xffff };
  pixman_image_t *solid = pixman_image_create_solid_fill (&colour);
#endif

#ifndef VESK_HAVE_PIXMAN
  bench_reference_missing (state, "pixman");
#endif
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      paintbrush_non_gui (VESK_DRAWABLE (layer), int (points.size () / 2), points.data (), 0,
                          method, 0);
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
      undo_free (image);
#ifdef VESK_HAVE_PIXMAN
      start = Clock::now ();
      for (const auto &[x, y] : dabs)
        pixman_image_composite32 (PIXMAN_OP_OVER, solid, mask, dest, 0, 0, 0, 0, x - width / 2,
                                  y - brush->mask->height / 2, width, brush->mask->height);
      reference += seconds_since (start);
#endif
    }

  const double n = double (state.iterations ());
  state.counters["dabs"] = double (dabs.size ());
  state.counters["dabs_per_s"] = double (dabs.size ()) * n / ours;
  state.counters["dab_Mpix_per_s"]
    = double (dabs.size ()) * width * brush->mask->height * n / ours / 1e6;
  state.counters["stroke_px"] = stroke_length (points);
#ifdef VESK_HAVE_PIXMAN
  state.counters["pixman_dabs_per_s"] = double (dabs.size ()) * n / reference;
  pixman_image_unref (solid);
  pixman_image_unref (mask);
  pixman_image_unref (dest);
#endif
  g_object_unref (image);
  select_brush (nullptr);
  g_object_unref (brush);
}

BENCHMARK (BM_PaintbrushStroke)
  ->ArgNames ({ "radius", "incremental" })
  ->Args ({ 9, 0 })
  ->Args ({ 9, 1 })
  ->Args ({ 50, 0 })
  ->Args ({ 50, 1 })
  ->UseManualTime ()
  ->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

} // namespace
