// The whole-plane edits of cut, copy and the Image menu on a 4096×4096 RGBA
// layer, in one run: an offset with wrap-around by an unaligned amount,
// every tile put together from four sources, beside the same offset of a
// flat plane by row copies; an offset by whole tiles, which only moves the
// tiles and copies no pixel, shown as what it is (no reference); and
// cropping a buffer to its opaque pixels (one pixel near the middle, so
// every alpha byte is read) beside the same scan of a flat buffer.  Once
// per run each result is checked against the flat one.

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/channel_ops.h"
#include "model/edit_buffer.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 4096;
constexpr std::size_t PLANE_BYTES = std::size_t (SIDE) * SIDE * 4;

void fill_tiles (TileManager *tm, guchar alpha)
{
  for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      std::memset (tile->data, n & 0xff, tile_size (tile));
      for (int i = 3; i < tile_size (tile); i += 4)
        tile->data[i] = alpha;
      tile_release (tile, TRUE);
    }
}

void report (benchmark::State &state, double ours, double reference, const char *ref_name)
{
  const double total = double (PLANE_BYTES) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["ours_GiBps"] = total / ours / double (1 << 30);
  state.counters[ref_name] = total / reference / double (1 << 30);
  state.counters["ratio"] = reference / ours;
}

// The reference: dest is src moved by (ox, oy) with wrap-around, each row
// in the two pieces either side of the wrap.
void flat_offset (const std::vector<guchar> &src, std::vector<guchar> &dest, int ox, int oy)
{
  const std::size_t row = std::size_t (SIDE) * 4;
  const std::size_t tail = std::size_t (SIDE - ox) * 4;
  for (int y = 0; y < SIDE; y++)
    {
      const guchar *from = src.data () + std::size_t (y) * row;
      guchar *to = dest.data () + std::size_t ((y + oy) % SIDE) * row;
      std::memcpy (to + std::size_t (ox) * 4, from, tail);
      std::memcpy (to, from + tail, row - tail);
    }
}

VeskImage *offset_image (VeskLayer **layer)
{
  tile_cache_set_size (std::size_t (2) << 30);
  run_without_interface = TRUE;
  vimage_init ();
  VeskImage *image = vimage_new (SIDE, SIDE, RGB);
  vesk_image_disable_undo (image);
  *layer = layer_new (image, SIDE, SIDE, RGBA_IMAGE, "L", 255, NORMAL_MODE);
  fill_tiles ((*layer)->drawable.tiles, 255);
  vesk_image_add_layer (image, *layer, 0);
  return image;
}

// Once: the layer offset as the flat plane is.
void check_offset (VeskImage *image, VeskLayer *layer, int ox, int oy)
{
  const std::vector<guchar> before = bench_plane_bytes (layer->drawable.tiles);
  std::vector<guchar> expected (PLANE_BYTES);
  flat_offset (before, expected, ox, oy);
  channel_ops_offset (image, &layer->drawable, TRUE, OFFSET_TRANSPARENT, ox, oy);
  bench_expect (bench_plane_bytes (layer->drawable.tiles) == expected,
                "the offset layer differs from the offset flat plane");
}

void BM_OffsetWrapVsFlatOffset (benchmark::State &state)
{
  const int ox = int (state.range (0));
  const int oy = int (state.range (1));
  VeskLayer *layer;
  VeskImage *image = offset_image (&layer);
  check_offset (image, layer, ox, oy);

  std::vector<guchar> ref_src (PLANE_BYTES, 1), ref_dst (PLANE_BYTES, 2);
  flat_offset (ref_src, ref_dst, ox, oy);
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      channel_ops_offset (image, &layer->drawable, TRUE, OFFSET_TRANSPARENT, ox, oy);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      flat_offset (ref_src, ref_dst, ox, oy);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  report (state, ours, reference, "flat_offset_GiBps");
  g_object_unref (image);
}
BENCHMARK (BM_OffsetWrapVsFlatOffset)->ArgNames ({ "x", "y" })->Args ({ 37, 91 })
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

// By whole tiles: the tiles change places.
void BM_OffsetByWholeTiles (benchmark::State &state)
{
  const int ox = int (state.range (0));
  const int oy = int (state.range (1));
  VeskLayer *layer;
  VeskImage *image = offset_image (&layer);
  check_offset (image, layer, ox, oy);
  for (auto _ : state)
    channel_ops_offset (image, &layer->drawable, TRUE, OFFSET_TRANSPARENT, ox, oy);
  state.counters["tiles"] = double (SIDE / TILE_WIDTH) * (SIDE / TILE_HEIGHT);
  g_object_unref (image);
}
BENCHMARK (BM_OffsetByWholeTiles)->ArgNames ({ "x", "y" })->Args ({ 64, 128 })
  ->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

// The reference reads the same alpha bytes of a flat buffer for the first
// and last opaque column of each row.
void BM_CropScanVsFlatScan (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (2) << 30);
  TileManager *buffer = tile_manager_new (SIDE, SIDE, 4);
  fill_tiles (buffer, 0);
  Tile *tile = tile_manager_get_tile (buffer, SIDE / 2, SIDE / 2, TRUE, TRUE);
  tile_data_pointer (tile, 0, 0)[3] = 255;
  tile_release (tile, TRUE);

  std::vector<guchar> flat (PLANE_BYTES, 0);
  flat[(std::size_t (SIDE / 2) * SIDE + SIDE / 2) * 4 + 3] = 255;

  // Once: the crop keeps the one opaque pixel, as the flat scan finds it.
  {
    TileManager *cropped = edit_crop_buffer (buffer, 0);
    bench_expect (cropped && cropped != buffer && cropped->width == 1 && cropped->height == 1,
                  "the crop does not keep exactly the one opaque pixel");
    tile_manager_destroy (cropped);
  }

  double ours = 0, reference = 0;
  int box[4] = {};
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      TileManager *cropped = edit_crop_buffer (buffer, 0);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);
      if (cropped && cropped != buffer)
        tile_manager_destroy (cropped);

      start = Clock::now ();
      int x1 = SIDE, x2 = -1, y1 = SIDE, y2 = -1;
      for (int y = 0; y < SIDE; y++)
        {
          const guchar *row = flat.data () + std::size_t (y) * SIDE * 4 + 3;
          for (int x = 0; x < SIDE; x++)
            if (row[std::size_t (x) * 4])
              {
                x1 = std::min (x1, x), x2 = std::max (x2, x);
                y1 = std::min (y1, y), y2 = std::max (y2, y);
              }
        }
      benchmark::DoNotOptimize (x1 + x2 + y1 + y2);
      reference += seconds_since (start);
      box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2;
    }
  bench_expect (box[0] == SIDE / 2 && box[2] == SIDE / 2 && box[1] == SIDE / 2 && box[3] == SIDE / 2,
                "the flat scan does not find the one opaque pixel");
  report (state, ours, reference, "flat_scan_GiBps");
  tile_manager_destroy (buffer);
}
BENCHMARK (BM_CropScanVsFlatScan)->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
