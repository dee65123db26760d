// The projection of a 4096×4096 RGB image of five layers, built in full,
// beside pixman compositing the same stack in one run.
//
// The stack, bottom up: an opaque RGB background; a Normal layer with
// random alpha in every pixel; a Normal layer of soft-edged discs; a
// Normal layer under a feathered layer mask; a Normal layer of discs.
// pixman gets the same pixels premultiplied (its native form): SRC of the
// background, then OVER, OVER, OVER with the mask as an a8 mask image, and
// OVER.  That is the headline.  The second line makes the third layer
// Multiply against pixman's MULTIPLY: a comparison with pixman's generic
// blend path, far slower than its OVER.
//
// "construct" rebuilds the projection as a display showing the whole image
// does after a change: one construction over the whole canvas, into the
// tiles the projection has (as pixman writes into its destination).
// "tiles" starts from a dropped projection (dropped outside the timing) and
// reads every tile once, so that each is allocated and built by its
// validate procedure, as scrolling through the image does.
//
// Once per run and stack, before the timing, each layer's step is checked
// against pixman's: pixman composites the layer onto our projection of the
// layers below it, and the result must be the projection with the layer
// (bench_same_picture).  The whole stacks are not compared: pixman rounds
// each of its products, we round the whole mix down, and over five layers
// the differences add up past 1.  The layers above the background have
// channels of 0 or 255, which premultiply exactly, so that the comparison
// sees our composite and not pixman's rounding of its premultiplied
// input; neither side's speed depends on the colour values.

#include "app/app_procs.h"
#include "bench/bench_support.h"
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
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int SIDE = 4096;
constexpr double PIXELS = double (SIDE) * SIDE;

struct Plane
{
  std::vector<guchar> bytes;
  int bpp;
  explicit Plane (int bpp_) : bytes (std::size_t (SIDE) * SIDE * bpp_), bpp (bpp_) {}
  guchar *pixel (int x, int y) { return bytes.data () + (std::size_t (y) * SIDE + x) * bpp; }
};

// Alpha of soft-edged discs on a transparent ground.
int disc_alpha (int x, int y, int period)
{
  double dx = (x % period) - period / 2.0, dy = (y % period) - period / 2.0;
  double d = std::sqrt (dx * dx + dy * dy);
  double r = period * 0.35;
  return d < r ? 255 : d > r + 20 ? 0 : int ((r + 20 - d) * 255 / 20);
}

enum Fill { OPAQUE_RGB, RANDOM_ALPHA, DISCS, SMALL_DISCS };

void fill_plane (Plane &p, Fill fill, std::mt19937 &random)
{
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
        guchar *px = p.pixel (x, y);
        if (fill == OPAQUE_RGB)
          {
            for (int b = 0; b < 3; b++)
              px[b] = guchar (random ());
            continue;
          }
        const guint32 bits = random ();
        for (int b = 0; b < 3; b++)
          px[b] = guchar ((bits >> b) & 1 ? 255 : 0);
        px[3] = guchar (fill == RANDOM_ALPHA ? int (random () % 256)
                        : fill == DISCS      ? disc_alpha (x, y, 512)
                                             : disc_alpha (x, y, 160));
      }
}

void feathered_mask (Plane &m)
{
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++)
      {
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
// The layer as pixman's premultiplied a8r8g8b8 (x8r8g8b8 without alpha).
std::vector<guint32> premultiplied (const Plane &p)
{
  std::vector<guint32> out (std::size_t (SIDE) * SIDE);
  for (std::size_t i = 0; i < out.size (); i++)
    {
      const guchar *px = p.bytes.data () + i * p.bpp;
      guint32 a = p.bpp == 4 ? px[3] : 255;
      auto pm = [a] (guint32 c) { return (c * a + 127) / 255; };
      out[i] = a << 24 | pm (px[0]) << 16 | pm (px[1]) << 8 | pm (px[2]);
    }
  return out;
}
#endif

struct Stack
{
  VeskImage *image;
  Plane mask{ 1 };
#ifdef VESK_HAVE_PIXMAN
  std::vector<std::vector<guint32>> reference_layers;
#endif

  Stack ()
  {
    run_without_interface = TRUE;
    tile_cache_set_size (std::size_t (4) << 30);
    vimage_init ();
    image = vesk_image_new (SIDE, SIDE, RGB);

    struct Row
    {
      int type;
      Fill fill;
      LayerMode mode;
      bool masked;
    };
    const Row rows[] = {
      { RGB_IMAGE, OPAQUE_RGB, NORMAL_MODE, false },
      { RGBA_IMAGE, RANDOM_ALPHA, NORMAL_MODE, false },
      { RGBA_IMAGE, DISCS, NORMAL_MODE, false },
      { RGBA_IMAGE, RANDOM_ALPHA, NORMAL_MODE, true },
      { RGBA_IMAGE, SMALL_DISCS, NORMAL_MODE, false },
    };
    std::mt19937 random (7);
    feathered_mask (mask);
    for (const Row &row : rows)
      {
        Plane plane (row.type == RGB_IMAGE ? 3 : 4);
        fill_plane (plane, row.fill, random);
        VeskLayer *layer = layer_new (image, SIDE, SIDE, row.type, "layer", 255, row.mode);
        plane_to_tiles (plane, layer->drawable.tiles);
        if (row.masked)
          {
            VeskLayerMask *m = layer_add_mask (layer, layer_create_mask (layer, WHITE_MASK));
            plane_to_tiles (mask, m->channel.drawable.tiles);
          }
        vesk_image_add_layer (image, layer, 0);
#ifdef VESK_HAVE_PIXMAN
        reference_layers.push_back (premultiplied (plane));
#endif
      }
  }

  // Drops every tile of the projection: nothing on screen.
  void drop () { vesk_image_invalidate (image, 0, 0, SIDE, SIDE, -1, -1, -1, -1); }
};

Stack &stack ()
{
  static Stack s;
  return s;
}

#ifdef VESK_HAVE_PIXMAN
pixman_op_t layer_op (int i, bool multiply)
{
  return i == 0 ? PIXMAN_OP_SRC : i == 2 && multiply ? PIXMAN_OP_MULTIPLY : PIXMAN_OP_OVER;
}

// Layer i (from the bottom) through pixman onto dest.
void pixman_layer (Stack &s, int i, bool multiply, std::vector<guint32> &dest)
{
  pixman_image_t *dst = pixman_image_create_bits (PIXMAN_a8r8g8b8, SIDE, SIDE, dest.data (),
                                                  SIDE * 4);
  pixman_image_t *mask = i == 3 ? pixman_image_create_bits (
                                    PIXMAN_a8, SIDE, SIDE,
                                    reinterpret_cast<guint32 *> (s.mask.bytes.data ()), SIDE)
                                : nullptr;
  pixman_image_t *src = pixman_image_create_bits (i == 0 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8,
                                                  SIDE, SIDE, s.reference_layers[size_t (i)].data (),
                                                  SIDE * 4);
  pixman_image_composite32 (layer_op (i, multiply), src, mask, dst, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
  pixman_image_unref (src);
  if (mask)
    pixman_image_unref (mask);
  pixman_image_unref (dst);
}

// The same stack through pixman into dest.
void pixman_stack (Stack &s, std::vector<guint32> &dest, bool multiply)
{
  for (int i = 0; i < 5; i++)
    pixman_layer (s, i, multiply, dest);
}

// The projection as it stands, as one plane.
Plane projection_plane (Stack &s)
{
  Plane plane (4);
  TileManager *proj = vesk_image_projection (s.image);
  for (int ty = 0; ty < SIDE; ty += TILE_HEIGHT)
    for (int tx = 0; tx < SIDE; tx += TILE_WIDTH)
      {
        Tile *tile = tile_manager_get_tile (proj, tx, ty, TRUE, FALSE);
        for (int y = 0; y < tile->eheight; y++)
          std::memcpy (plane.pixel (tx, ty + y), tile_data_pointer (tile, 0, y),
                       std::size_t (tile->ewidth) * 4);
        tile_release (tile, FALSE);
      }
  return plane;
}

// Each layer's step against pixman's, once per run and stack: pixman
// composites the layer onto our projection of the layers below it.
void check_steps (Stack &s, bool multiply)
{
  static bool checked[2];
  if (checked[multiply])
    return;
  checked[multiply] = true;

  std::vector<VeskLayer *> bottom_up;
  for (GSList *l = s.image->layers; l; l = l->next)
    bottom_up.insert (bottom_up.begin (), VESK_LAYER (l->data));
  std::vector<guint32> dest (std::size_t (SIDE) * SIDE);
  for (size_t k = 0; k < bottom_up.size (); k++)
    {
      for (size_t j = 0; j < bottom_up.size (); j++)
        bottom_up[j]->drawable.visible = j <= k;
      vesk_image_invalidate (s.image, 0, 0, SIDE, SIDE, 0, 0, SIDE, SIDE);
      pixman_layer (s, int (k), multiply, dest);
      const Plane ours = projection_plane (s);
      char what[64];
      std::snprintf (what, sizeof what, "projection, layer %zu%s", k, multiply ? ", multiply" : "");
      bench_same_picture (what, ours.bytes.data (), 4, SIDE * 4, dest.data (), SIDE, SIDE, SIDE);
      dest = premultiplied (ours);
    }
  for (VeskLayer *layer : bottom_up)
    layer->drawable.visible = TRUE;
}
#endif

enum Way { CONSTRUCT, TILES };

// ratio: pixman's time over ours.
void BM_Projection (benchmark::State &state, bool multiply)
{
  Stack &s = stack ();
  const Way way = Way (state.range (0));
  TileManager *proj = vesk_image_projection (s.image);
  // The third layer from the bottom.
  VeskLayer *third = VESK_LAYER (g_slist_nth_data (s.image->layers, 2));
  third->mode = multiply ? MULTIPLY_MODE : NORMAL_MODE;
#ifdef VESK_HAVE_PIXMAN
  check_steps (s, multiply);
  std::vector<guint32> dest (std::size_t (SIDE) * SIDE);
#else
  bench_reference_missing (state, "pixman");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      if (way == TILES)
        s.drop ();
      Clock::time_point start = Clock::now ();
      if (way == CONSTRUCT)
        vesk_image_invalidate (s.image, 0, 0, SIDE, SIDE, 0, 0, SIDE, SIDE);
      else
        for (int n = 0; n < proj->ntile_rows * proj->ntile_cols; n++)
          tile_release (tile_manager_get (proj, n, TRUE, FALSE), FALSE);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

#ifdef VESK_HAVE_PIXMAN
      start = Clock::now ();
      pixman_stack (s, dest, multiply);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
#endif
    }

  state.counters["ours_Mpx_s"] = PIXELS * double (state.iterations ()) / ours / 1e6;
#ifdef VESK_HAVE_PIXMAN
  state.counters["pixman_Mpx_s"] = PIXELS * double (state.iterations ()) / reference / 1e6;
  state.counters["ratio"] = reference / ours;
#endif
}
void projection_ways (benchmark::internal::Benchmark *b)
{
  b->ArgNames ({ "tiles" })->Arg (CONSTRUCT)->Arg (TILES)->UseManualTime ();
  b->Unit (benchmark::kMillisecond);
  bench_min_max (b);
}
BENCHMARK_CAPTURE (BM_Projection, normal_vs_pixman_over, false)->Apply (projection_ways);
BENCHMARK_CAPTURE (BM_Projection, multiply_vs_pixman_generic_blend, true)->Apply (projection_ways);

} // namespace
