// Rendering display chunks: a 1024 x 1024 RGBA projection of soft discs on
// a transparent ground, composited over checks into 256 x 256 RGB chunks
// at 1:1, 2:1 and 1:2, beside pixman compositing the same image OVER a
// repeated check tile (with a nearest-neighbour transform when zoomed).
// The ratio counter is our throughput over pixman's.  Before the timing,
// every chunk of each zoom is checked against pixman's chunk
// (bench_same_picture): the checks are opaque, so pixman's rounding of its
// premultiplied image stays within 1 of our blend.

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "display/image_render.h"
#include "display/vdisplay.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int SIDE = 1024;
constexpr int CHUNK = 256;

int disc_alpha (int x, int y)
{
  const double dx = (x % 97) - 48.5, dy = (y % 97) - 48.5;
  const double d = std::sqrt (dx * dx + dy * dy);
  return d < 30 ? 255 : d > 45 ? 0 : int ((45 - d) * 255 / 15);
}

struct Scene
{
  VeskImage *image;
  VDisplay display {};
  std::vector<guint32> premultiplied;   // pixman's a8r8g8b8

  Scene ()
  {
    run_without_interface = TRUE;
    tile_cache_set_size (std::size_t (1) << 30);
    vimage_init ();
    image = vimage_new (SIDE, SIDE, 0);
    VeskLayer *layer = layer_new (image, SIDE, SIDE, 1, "discs", 255, NORMAL_MODE);
    TileManager *tm = VESK_DRAWABLE (layer)->tiles;
    premultiplied.resize (size_t (SIDE) * SIDE);
    for (int y = 0; y < SIDE; y++)
      for (int x = 0; x < SIDE; x++)
        {
          Tile *tile = tile_manager_get_tile (tm, x, y, TRUE, TRUE);
          guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
          const guint32 r = guint32 (x & 255), g = guint32 (y & 255), b = 90;
          const guint32 a = guint32 (disc_alpha (x, y));
          p[0] = guchar (r), p[1] = guchar (g), p[2] = guchar (b), p[3] = guchar (a);
          tile_release (tile, TRUE);
          auto pm = [a] (guint32 c) { return (c * a + 127) / 255; };
          premultiplied[size_t (y) * SIDE + x] = a << 24 | pm (r) << 16 | pm (g) << 8 | pm (b);
        }
    vesk_image_add_layer (image, layer, -1);
    // Composite once, so both sides read a finished projection.
    TileManager *projection = vesk_image_projection (image);
    for (int y = 0; y < SIDE; y += TILE_HEIGHT)
      for (int x = 0; x < SIDE; x += TILE_WIDTH)
        tile_release (tile_manager_get_tile (projection, x, y, TRUE, FALSE), FALSE);

    display.image = image;
    display.dot_for_dot = TRUE;
    render_setup (1, 1);
    render_buffer_init ();
  }
};

Scene &scene ()
{
  static Scene s;
  return s;
}

// TRUE for a chunk of the canvas at (x, y) that shows part of the image.
bool chunk_shown (int x, int y, int scale)
{
  const int dest = scale >> 8, src = scale & 255;
  return x * src / dest < SIDE && y * src / dest < SIDE;
}

// Renders every chunk of the scaled image that lies within SIDE x SIDE
// canvas pixels; answers the pixels rendered.
double render_all (int scale)
{
  Scene &s = scene ();
  s.display.scale = scale;
  double pixels = 0;
  for (int y = 0; y < SIDE; y += CHUNK)
    for (int x = 0; x < SIDE; x += CHUNK)
      {
        if (!chunk_shown (x, y, scale))
          continue;
        render_image (&s.display, x, y, CHUNK, CHUNK);
        pixels += CHUNK * CHUNK;
      }
  benchmark::DoNotOptimize (render_buffer_data ()[0]);
  return pixels;
}

#ifdef VESK_HAVE_PIXMAN
// pixman's side: the image OVER the checks, chunk by chunk, into out.
struct PixmanRender
{
  pixman_image_t *source, *checks, *target;
  std::vector<guint32> out = std::vector<guint32> (size_t (CHUNK) * CHUNK);
  guint32 tile_bits[16 * 16];

  explicit PixmanRender (int scale)
  {
    Scene &s = scene ();
    const int dest = scale >> 8, src = scale & 255;
    source = pixman_image_create_bits (PIXMAN_a8r8g8b8, SIDE, SIDE, s.premultiplied.data (),
                                       SIDE * 4);
    pixman_transform_t transform;
    pixman_transform_init_scale (&transform, pixman_double_to_fixed (double (src) / dest),
                                 pixman_double_to_fixed (double (src) / dest));
    pixman_image_set_transform (source, &transform);
    pixman_image_set_filter (source, PIXMAN_FILTER_NEAREST, nullptr, 0);

    // An 8-pixel check tile repeated under the image: the checks of
    // render_setup (1, 1).
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        tile_bits[y * 16 + x] = (((x >> 3) + (y >> 3)) & 1) ? 0xff666666u : 0xff999999u;
    checks = pixman_image_create_bits (PIXMAN_x8r8g8b8, 16, 16, tile_bits, 64);
    pixman_image_set_repeat (checks, PIXMAN_REPEAT_NORMAL);
    target = pixman_image_create_bits (PIXMAN_x8r8g8b8, CHUNK, CHUNK, out.data (), CHUNK * 4);
  }
  ~PixmanRender ()
  {
    pixman_image_unref (target);
    pixman_image_unref (checks);
    pixman_image_unref (source);
  }

  void chunk (int x, int y)
  {
    pixman_image_composite32 (PIXMAN_OP_SRC, checks, nullptr, target, x, y, 0, 0, 0, 0, CHUNK,
                              CHUNK);
    pixman_image_composite32 (PIXMAN_OP_OVER, source, nullptr, target, x, y, 0, 0, 0, 0, CHUNK,
                              CHUNK);
  }
};

double pixman_all (PixmanRender &p, int scale)
{
  double pixels = 0;
  for (int y = 0; y < SIDE; y += CHUNK)
    for (int x = 0; x < SIDE; x += CHUNK)
      if (chunk_shown (x, y, scale))
        {
          p.chunk (x, y);
          pixels += CHUNK * CHUNK;
        }
  benchmark::DoNotOptimize (p.out[0]);
  return pixels;
}

// Every chunk of the zoom rendered by both sides and compared.
void check_chunks (PixmanRender &p, int scale)
{
  Scene &s = scene ();
  s.display.scale = scale;
  for (int y = 0; y < SIDE; y += CHUNK)
    for (int x = 0; x < SIDE; x += CHUNK)
      if (chunk_shown (x, y, scale))
        {
          render_image (&s.display, x, y, CHUNK, CHUNK);
          p.chunk (x, y);
          char what[64];
          std::snprintf (what, sizeof what, "render at %x, chunk %d,%d", scale, x, y);
          bench_same_picture (what, render_buffer_data (), 3, render_buffer_rowstride (),
                              p.out.data (), CHUNK, CHUNK, CHUNK);
        }
}
#endif

void BM_render (benchmark::State &state)
{
  const int scale = int (state.range (0));
#ifdef VESK_HAVE_PIXMAN
  PixmanRender reference (scale);
  check_chunks (reference, scale);
#else
  bench_reference_missing (state, "pixman");
#endif
  double ours = 0, ours_time = 0, ref = 0, ref_time = 0;
  for (auto _ : state)
    {
      auto t0 = Clock::now ();
      ours += render_all (scale);
      ours_time += seconds_since (t0);
#ifdef VESK_HAVE_PIXMAN
      state.PauseTiming ();
      t0 = Clock::now ();
      ref += pixman_all (reference, scale);
      ref_time += seconds_since (t0);
      state.ResumeTiming ();
#endif
    }
  state.counters["Mpix/s"] = ours / ours_time / 1e6;
  if (ref_time > 0)
    {
      state.counters["pixman_Mpix/s"] = ref / ref_time / 1e6;
      state.counters["ratio"] = (ours / ours_time) / (ref / ref_time);
    }
}

}  // namespace

BENCHMARK (BM_render)
  ->Arg (0x0101)
  ->Arg (0x0201)
  ->Arg (0x0102)
  ->Apply (bench_min_max)
  ->Unit (benchmark::kMillisecond);
