// The compositor on whole planes beside pixman, in one run: one 4096×4096
// RGBA layer combined onto an RGBA composite in place (the projection's
// case).  NORMAL against pixman's OVER over a composite with random alpha
// and over an opaque one, MULTIPLY against its MULTIPLY over an opaque
// composite (where the two modes make the same picture), and NORMAL under
// an 8-bit mask against OVER with an a8 mask.  pixman gets the same pixels
// premultiplied, its native form; the composite is restored before each
// iteration, outside the timing.
//
// Layers: "random" has random alpha in every pixel (no row is opaque or
// transparent, the worst case for the row shortcuts); "shapes" has opaque
// and transparent areas with soft edges, as painted layers have.
//
// The first iteration of each case checks that both sides made the same
// picture (bench_same_picture).  The layers, and the composite with random
// alpha, have channels of 0 or 255, which premultiply exactly, so that the
// comparison sees our composite and not pixman's rounding of a
// premultiplied input; neither side's speed depends on the colour values.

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

enum Fill { RANDOM_ALPHA, SHAPES, OPAQUE };

void fill_plane (Plane &p, std::mt19937 &random, Fill fill)
{
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
        int a = 255;
        if (fill == SHAPES)
          {
            // Soft-edged discs on a transparent ground.
            double dx = (x % 512) - 256.0, dy = (y % 512) - 256.0;
            double d = std::sqrt (dx * dx + dy * dy);
            a = d < 180 ? 255 : d > 200 ? 0 : int ((200 - d) * 255 / 20);
          }
        else if (fill == RANDOM_ALPHA)
          a = int (random () % 256);
        guchar *px = p.pixel (x, y);
        const guint32 bits = random ();
        for (int b = 0; b < 3; b++)
          px[b] = guchar (fill == OPAQUE ? bits >> (8 * b) : (bits >> b) & 1 ? 255 : 0);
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

#ifdef VESK_HAVE_PIXMAN
void tiles_to_plane (TileManager *tm, Plane &p)
{
  for (int ty = 0; ty < SIDE; ty += TILE_HEIGHT)
    for (int tx = 0; tx < SIDE; tx += TILE_WIDTH)
      {
        Tile *tile = tile_manager_get_tile (tm, tx, ty, TRUE, FALSE);
        const std::size_t row = std::size_t (tile->ewidth) * p.bpp;
        for (int y = 0; y < tile->eheight; y++)
          std::memcpy (p.bytes.data () + ((std::size_t (ty) + y) * SIDE + tx) * p.bpp,
                       tile_data_pointer (tile, 0, y), row);
        tile_release (tile, FALSE);
      }
}

// The plane as pixman's premultiplied a8r8g8b8.
std::vector<guint32> premultiplied (const Plane &p)
{
  std::vector<guint32> out (std::size_t (SIDE) * SIDE);
  for (std::size_t i = 0; i < out.size (); i++)
    {
      const guchar *px = p.bytes.data () + i * 4;
      const guint32 a = px[3];
      auto pm = [a] (guint32 c) { return (c * a + 127) / 255; };
      out[i] = a << 24 | pm (px[0]) << 16 | pm (px[1]) << 8 | pm (px[2]);
    }
  return out;
}
#endif

struct Setup
{
  Plane random_lower{ 4 }, opaque_lower{ 4 }, random_layer{ 4 }, shapes_layer{ 4 }, mask{ 1 };
  TileManager *composite, *random_tiles, *shapes_tiles, *mask_tiles;
#ifdef VESK_HAVE_PIXMAN
  std::vector<guint32> random_lower_pm, opaque_lower_pm, random_layer_pm, shapes_layer_pm;
#endif

  Setup ()
  {
    tile_cache_set_size (std::size_t (2) << 30);
    std::mt19937 random (99);
    fill_plane (random_lower, random, RANDOM_ALPHA);
    fill_plane (opaque_lower, random, OPAQUE);
    fill_plane (random_layer, random, RANDOM_ALPHA);
    fill_plane (shapes_layer, random, SHAPES);
    mask_plane (mask);
    composite = tile_manager_new (SIDE, SIDE, 4);
    random_tiles = tile_manager_new (SIDE, SIDE, 4);
    shapes_tiles = tile_manager_new (SIDE, SIDE, 4);
    mask_tiles = tile_manager_new (SIDE, SIDE, 1);
    plane_to_tiles (random_layer, random_tiles);
    plane_to_tiles (shapes_layer, shapes_tiles);
    plane_to_tiles (mask, mask_tiles);
#ifdef VESK_HAVE_PIXMAN
    random_lower_pm = premultiplied (random_lower);
    opaque_lower_pm = premultiplied (opaque_lower);
    random_layer_pm = premultiplied (random_layer);
    shapes_layer_pm = premultiplied (shapes_layer);
#endif
  }
};

Setup &setup ()
{
  static Setup s;
  return s;
}

struct Case
{
  const char *name;
  LayerMode mode;
  bool opaque_lower;
  bool masked;
#ifdef VESK_HAVE_PIXMAN
  pixman_op_t op;
#endif
};

#ifdef VESK_HAVE_PIXMAN
#define VESK_OP(op) , op
#else
#define VESK_OP(op)
#endif
const Case cases[] = {
  { "normal over random alpha", NORMAL_MODE, false, false VESK_OP (PIXMAN_OP_OVER) },
  { "normal over opaque", NORMAL_MODE, true, false VESK_OP (PIXMAN_OP_OVER) },
  { "multiply over opaque", MULTIPLY_MODE, true, false VESK_OP (PIXMAN_OP_MULTIPLY) },
  { "normal masked over random alpha", NORMAL_MODE, false, true VESK_OP (PIXMAN_OP_OVER) },
};
#undef VESK_OP

// ratio: pixman's time over ours.
void BM_CombineRegions (benchmark::State &state)
{
  Setup &s = setup ();
  const Case &c = cases[state.range (0)];
  const LayerKind kind = LayerKind (state.range (1));
  TileManager *layer = kind == RANDOM_LAYER ? s.random_tiles : s.shapes_tiles;
  const Plane &lower = c.opaque_lower ? s.opaque_lower : s.random_lower;
  const int affect[4] = { 1, 1, 1, 1 };
  state.SetLabel (c.name);

#ifdef VESK_HAVE_PIXMAN
  const std::vector<guint32> &lower_pm = c.opaque_lower ? s.opaque_lower_pm : s.random_lower_pm;
  std::vector<guint32> &layer_pm = kind == RANDOM_LAYER ? s.random_layer_pm : s.shapes_layer_pm;
  std::vector<guint32> ref_dst (std::size_t (SIDE) * SIDE);
  pixman_image_t *src_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, SIDE, SIDE,
                                                        layer_pm.data (), SIDE * 4);
  pixman_image_t *dst_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, SIDE, SIDE,
                                                        ref_dst.data (), SIDE * 4);
  pixman_image_t *mask_image = pixman_image_create_bits (
    PIXMAN_a8, SIDE, SIDE, reinterpret_cast<guint32 *> (s.mask.bytes.data ()), SIDE);
  bool checked = false;
#else
  bench_reference_missing (state, "pixman");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      plane_to_tiles (lower, s.composite);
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
      std::memcpy (ref_dst.data (), lower_pm.data (), PLANE_BYTES);
      start = Clock::now ();
      pixman_image_composite32 (c.op, src_image, c.masked ? mask_image : nullptr, dst_image,
                                0, 0, 0, 0, 0, 0, SIDE, SIDE);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
      if (!checked)
        {
          Plane result (4);
          tiles_to_plane (s.composite, result);
          bench_same_picture (c.name, result.bytes.data (), 4, SIDE * 4, ref_dst.data (), SIDE,
                              SIDE, SIDE);
          checked = true;
        }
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
  ->ArgsProduct ({ { 0, 1, 2, 3 }, { RANDOM_LAYER, SHAPES_LAYER } })
  ->Apply (bench_min_max)
  ->UseManualTime ()
  ->Unit (benchmark::kMillisecond);

} // namespace
