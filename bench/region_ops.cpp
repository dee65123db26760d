// Fills and copies of a 4096×4096 RGBA plane beside memset and memcpy of the
// same 64 MiB, in one run: color_region, copy_region between planes whose
// tiles do not line up (every tile row put together from two source
// tiles), and the aligned copy, which only shares tiles.

#include "bench/bench_support.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 4096;
constexpr std::size_t PLANE_BYTES = std::size_t (SIDE) * SIDE * 4;

TileManager *filled_plane (int w, int h)
{
  TileManager *tm = tile_manager_new (w, h, 4);
  for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      std::memset (tile->data, n & 0xff, tile_size (tile));
      tile_release (tile, TRUE);
    }
  return tm;
}

void report (benchmark::State &state, double ours, double reference, const char *ref_name)
{
  const double total = double (PLANE_BYTES) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["ours_GiBps"] = total / ours / double (1 << 30);
  state.counters[ref_name] = total / reference / double (1 << 30);
  state.counters["ratio"] = reference / ours;
}

void BM_ColorRegionVsMemset (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  TileManager *tm = filled_plane (SIDE, SIDE);
  std::vector<guchar> ref (PLANE_BYTES, 1);
  const guchar colour[] = { 10, 20, 30, 255 };
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion PR;
      pixel_region_init (&PR, tm, 0, 0, SIDE, SIDE, TRUE);
      color_region (&PR, colour);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memset (ref.data (), 10, PLANE_BYTES);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  report (state, ours, reference, "memset_GiBps");
  tile_manager_destroy (tm);
}
BENCHMARK (BM_ColorRegionVsMemset)->UseManualTime ()->Unit (benchmark::kMillisecond);

// offset 0: the planes line up and the copy shares every tile (two sources
// take turns, so every copy puts other tiles in place); otherwise the
// source starts `offset` pixels right of and below the destination.
void BM_CopyRegionVsMemcpy (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int offset = int (state.range (0));
  TileManager *sources[2] = { filled_plane (SIDE + offset, SIDE + offset),
                             offset == 0 ? filled_plane (SIDE, SIDE) : nullptr };
  TileManager *dst = filled_plane (SIDE, SIDE);
  long turn = 0;
  std::vector<guchar> ref_src (PLANE_BYTES, 1), ref_dst (PLANE_BYTES, 2);
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      TileManager *src = sources[offset == 0 ? turn++ % 2 : 0];
      PixelRegion s, d;
      pixel_region_init (&s, src, offset, offset, SIDE, SIDE, FALSE);
      pixel_region_init (&d, dst, 0, 0, SIDE, SIDE, TRUE);
      copy_region (&s, &d);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.data (), ref_src.data (), PLANE_BYTES);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);

    }
  report (state, ours, reference, "memcpy_GiBps");
  tile_manager_destroy (sources[0]);
  tile_manager_destroy (sources[1]);
  tile_manager_destroy (dst);
}
BENCHMARK (BM_CopyRegionVsMemcpy)->ArgName ("offset")->Arg (1)->Arg (17)->Arg (0)
  ->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace
