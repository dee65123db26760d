// The compositor on whole planes beside pixman, in one run: one 4096×4096
// RGBA layer combined onto an RGBA composite in place (the projection's
// case), NORMAL against pixman's OVER, MULTIPLY against its MULTIPLY, and
// NORMAL under an 8-bit mask against OVER with an a8 mask.  Both sides get
// the same bytes (colour at most alpha, so pixman may take them as
// premultiplied a8r8g8b8).  The composite is restored before each
// iteration, outside the timing.
//
// Layers: "random" has random alpha in every pixel (no row is opaque or
// transparent, the worst case for the row shortcuts); "shapes" has opaque
// and transparent areas with soft edges, as painted layers have.

#include "bench/bench_support.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int SIDE = 4096;
constexpr std::size_t PLANE_BYTES = std::size_t (SIDE) * SIDE * 4;

enum LayerKind { RANDOM_LAYER, SHAPES_LAYER };

// A plane as one packed block of rows, SIDE pixels each.
struct Plane
{
  std::vector<guchar> bytes;
  int bpp;
  explicit Plane (int bpp_) : bytes (std::size_t (SIDE) * SIDE * bpp_), bpp (bpp_) {}
  guchar *pixel (int x, int y) { return bytes.data () + (std::size_t (y) * SIDE + x) * bpp; }
};

void random_premultiplied (Plane &p, std::mt19937 &random, bool shapes)
{
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
        int a;
        if (shapes)
          {
            // Soft-edged discs on a transparent ground.
            double dx = (x % 512) - 256.0, dy = (y % 512) - 256.0;
            double d = std::sqrt (dx * dx + dy * dy);
            a = d < 180 ? 255 : d > 200 ? 0 : int ((200 - d) * 255 / 20);
          }
        else
          a = int (random () % 256);
        guchar *px = p.pixel (x, y);
        for (int b = 0; b < 3; b++)
          px[b] = guchar (a ? random () % (a + 1) : 0);
        px[3] = guchar (a);
      }
}

void mask_plane (Plane &m)
{
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
        // A feathered selection: 0 outside, 255 inside, ramps between.
        int v = (x + y) % 1024;
        *m.pixel (x, y) = guchar (v < 256 ? 0 : v < 512 ? v - 256 : v < 896 ? 255 : 1023 - v);
      }
}

void plane_to_tiles (const Plane &p, TileManager *tm)
{
  for (int ty = 0; ty < SIDE; ty += TILE_HEIGHT)
    for (int tx = 0; tx < SIDE; tx += TILE_WIDTH)
      {
        Tile *tile = tile_manager_get_tile (tm, tx, ty, TRUE, TRUE);
        const std::size_t row = std::size_t (tile->ewidth) * p.bpp;
        for (int y = 0; y < tile->eheight; y++)
          std::memcpy (tile_data_pointer (tile, 0, y),
                       p.bytes.data () + ((std::size_t (ty) + y) * SIDE + tx) * p.bpp, row);
        tile_release (tile, TRUE);
      }
}

struct Setup
{
  Plane lower{ 4 }, random_layer{ 4 }, shapes_layer{ 4 }, mask{ 1 };
  TileManager *composite, *random_tiles, *shapes_tiles, *mask_tiles;

  Setup ()
  {
    tile_cache_set_size (std::size_t (2) << 30);
    std::mt19937 random (99);
    random_premultiplied (lower, random, false);
    random_premultiplied (random_layer, random, false);
    random_premultiplied (shapes_layer, random, true);
    mask_plane (mask);
    composite = tile_manager_new (SIDE, SIDE, 4);
    random_tiles = tile_manager_new (SIDE, SIDE, 4);
    shapes_tiles = tile_manager_new (SIDE, SIDE, 4);
    mask_tiles = tile_manager_new (SIDE, SIDE, 1);
    plane_to_tiles (random_layer, random_tiles);
    plane_to_tiles (shapes_layer, shapes_tiles);
    plane_to_tiles (mask, mask_tiles);
  }
};

Setup &setup ()
{
  static Setup s;
  return s;
}

struct Case
{
  LayerMode mode;
  bool masked;
#ifdef VESK_HAVE_PIXMAN
  pixman_op_t op;
#endif
};

const Case cases[] = {
#ifdef VESK_HAVE_PIXMAN
  { NORMAL_MODE, false, PIXMAN_OP_OVER },
  { MULTIPLY_MODE, false, PIXMAN_OP_MULTIPLY },
  { NORMAL_MODE, true, PIXMAN_OP_OVER },
#else
  { NORMAL_MODE, false },
  { MULTIPLY_MODE, false },
  { NORMAL_MODE, true },
#endif
};

void BM_CombineRegions (benchmark::State &state)
{
  Setup &s = setup ();
  const Case &c = cases[state.range (0)];
  const LayerKind kind = LayerKind (state.range (1));
  TileManager *layer = kind == RANDOM_LAYER ? s.random_tiles : s.shapes_tiles;
  const int affect[4] = { 1, 1, 1, 1 };

#ifdef VESK_HAVE_PIXMAN
  std::vector<guint32> ref_dst (std::size_t (SIDE) * SIDE);
  Plane &layer_plane = kind == RANDOM_LAYER ? s.random_layer : s.shapes_layer;
  pixman_image_t *src_image = pixman_image_create_bits (
    PIXMAN_a8r8g8b8, SIDE, SIDE, reinterpret_cast<guint32 *> (layer_plane.bytes.data ()), SIDE * 4);
  pixman_image_t *dst_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, SIDE, SIDE,
                                                        ref_dst.data (), SIDE * 4);
  pixman_image_t *mask_image = pixman_image_create_bits (
    PIXMAN_a8, SIDE, SIDE, reinterpret_cast<guint32 *> (s.mask.bytes.data ()), SIDE);
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      plane_to_tiles (s.lower, s.composite);
      Clock::time_point start = Clock::now ();
      PixelRegion src1, src2, dest, mask;
      pixel_region_init (&src1, s.composite, 0, 0, SIDE, SIDE, FALSE);
      pixel_region_init (&src2, layer, 0, 0, SIDE, SIDE, FALSE);
      pixel_region_init (&dest, s.composite, 0, 0, SIDE, SIDE, TRUE);
      pixel_region_init (&mask, s.mask_tiles, 0, 0, SIDE, SIDE, FALSE);
      combine_regions (&src1, &src2, &dest, c.masked ? &mask : nullptr, nullptr, 255, c.mode,
                       affect, COMBINE_INTEN_A_INTEN_A);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

#ifdef VESK_HAVE_PIXMAN
      std::memcpy (ref_dst.data (), s.lower.bytes.data (), PLANE_BYTES);
      start = Clock::now ();
      pixman_image_composite32 (c.op, src_image, c.masked ? mask_image : nullptr, dst_image,
                                0, 0, 0, 0, 0, 0, SIDE, SIDE);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
#endif
    }

  const double total = double (PLANE_BYTES) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["ours_Mpx_s"] = double (SIDE) * SIDE * state.iterations () / ours / 1e6;
#ifdef VESK_HAVE_PIXMAN
  state.counters["pixman_Mpx_s"] = double (SIDE) * SIDE * state.iterations () / reference / 1e6;
  state.counters["ratio"] = reference / ours;
  pixman_image_unref (src_image);
  pixman_image_unref (dst_image);
  pixman_image_unref (mask_image);
#endif
}
BENCHMARK (BM_CombineRegions)
  ->ArgNames ({ "case", "layer" })
  ->ArgsProduct ({ { 0, 1, 2 }, { RANDOM_LAYER, SHAPES_LAYER } })
  ->UseManualTime ()
  ->Unit (benchmark::kMillisecond);

} // namespace
