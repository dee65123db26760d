// The whole-plane edits of cut, copy and the Image menu on a 4096×4096 RGBA
// layer, each beside the plain memory operation on the same 64 MiB in one
// run: an offset with wrap-around (unaligned, every tile put together from
// four sources; and by whole tiles, which only shares them) beside memcpy,
// and cropping a buffer to its opaque pixels (one pixel near the middle,
// so every alpha byte is read) beside a scan of a flat buffer.

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/channel_ops.h"
#include "model/edit_buffer.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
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

void BM_OffsetWrapVsMemcpy (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (2) << 30);
  run_without_interface = TRUE;
  vimage_init ();
  const int ox = int (state.range (0));
  const int oy = int (state.range (1));

  VeskImage *image = vimage_new (SIDE, SIDE, RGB);
  vesk_image_disable_undo (image);
  VeskLayer *layer = layer_new (image, SIDE, SIDE, RGBA_IMAGE, "L", 255, NORMAL_MODE);
  fill_tiles (layer->drawable.tiles, 255);
  vesk_image_add_layer (image, layer, 0);

  std::vector<guchar> ref_src (PLANE_BYTES, 1), ref_dst (PLANE_BYTES, 2);
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      channel_ops_offset (image, &layer->drawable, TRUE, OFFSET_TRANSPARENT, ox, oy);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.data (), ref_src.data (), PLANE_BYTES);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  report (state, ours, reference, "memcpy_GiBps");
  g_object_unref (image);
}
BENCHMARK (BM_OffsetWrapVsMemcpy)->ArgNames ({ "x", "y" })->Args ({ 37, 91 })
  ->Args ({ 64, 128 })->UseManualTime ()->Unit (benchmark::kMillisecond);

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

  double ours = 0, reference = 0;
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
    }
  report (state, ours, reference, "flat_scan_GiBps");
  tile_manager_destroy (buffer);
}
BENCHMARK (BM_CropScanVsFlatScan)->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace
