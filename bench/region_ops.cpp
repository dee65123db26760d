// Fills and copies of a 4096×4096 RGBA plane beside memset and memcpy of the
// same 64 MiB, in one run: color_region with a colour of four equal bytes
// (what memset writes), and copy_region between planes whose tiles do not
// line up (every tile row put together from two source tiles, every tile
// from four), beside memcpy of the same source bytes.  Each checks once per
// run that its plane holds the bytes of its reference.  The aligned copy
// only shares tiles: it is timed per tile, without a ratio.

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
constexpr std::size_t ROW_BYTES = std::size_t (SIDE) * 4;
constexpr std::size_t PLANE_BYTES = ROW_BYTES * SIDE;

TileManager *filled_plane (int w, int h)
{
  TileManager *tm = tile_manager_new (w, h, 4);
  for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      for (int i = 0; i < tile_size (tile); i++)
        tile->data[i] = guchar (i * 13 + n * 7);
      tile_release (tile, TRUE);
    }
  return tm;
}

// The plane's SIDE² pixels from (x, y) as one flat buffer.
std::vector<guchar> flat_bytes (TileManager *tm, int x, int y)
{
  std::vector<guchar> bytes (PLANE_BYTES);
  PixelRegion pr;
  pixel_region_init (&pr, tm, x, y, SIDE, SIDE, FALSE);
  for (int j = 0; j < SIDE; j++)
    pixel_region_get_row (&pr, x, y + j, SIDE, bytes.data () + j * ROW_BYTES, 1);
  return bytes;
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
  const BenchPageBlock ref (PLANE_BYTES, 1);
  const guchar colour[] = { 10, 10, 10, 10 };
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
      std::memset (ref.get (), colour[0], PLANE_BYTES);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  if (std::memcmp (flat_bytes (tm, 0, 0).data (), ref.get (), PLANE_BYTES) != 0)
    state.SkipWithError ("color_region and memset wrote different bytes");
  report (state, ours, reference, "memset_GiBps");
  tile_manager_destroy (tm);
}
BENCHMARK (BM_ColorRegionVsMemset)->UseManualTime ()->Unit (benchmark::kMillisecond);

// The source starts `offset` pixels right of and below the destination.
void BM_CopyRegionVsMemcpy (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int offset = int (state.range (0));
  TileManager *src = filled_plane (SIDE + offset, SIDE + offset);
  TileManager *dst = filled_plane (SIDE, SIDE);
  const BenchPageBlock ref_src (PLANE_BYTES, 0), ref_dst (PLANE_BYTES, 2);
  std::memcpy (ref_src.get (), flat_bytes (src, offset, offset).data (), PLANE_BYTES);
  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion s, d;
      pixel_region_init (&s, src, offset, offset, SIDE, SIDE, FALSE);
      pixel_region_init (&d, dst, 0, 0, SIDE, SIDE, TRUE);
      copy_region (&s, &d);
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.get (), ref_src.get (), PLANE_BYTES);
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  if (std::memcmp (flat_bytes (dst, 0, 0).data (), ref_dst.get (), PLANE_BYTES) != 0)
    state.SkipWithError ("copy_region and memcpy gave different bytes");
  report (state, ours, reference, "memcpy_GiBps");
  tile_manager_destroy (src);
  tile_manager_destroy (dst);
}
BENCHMARK (BM_CopyRegionVsMemcpy)->ArgName ("offset")->Arg (1)->Arg (17)->Arg (32)
  ->UseManualTime ()->Unit (benchmark::kMillisecond);

// Planes that line up: the copy puts the source's tiles in the destination's
// cells and copies no pixel, so it is not set beside memcpy.  Two sources
// take turns, so that every copy puts other tiles in place.
void BM_AlignedCopySharesTiles (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  TileManager *sources[2] = { filled_plane (SIDE, SIDE), filled_plane (SIDE, SIDE) };
  TileManager *dst = filled_plane (SIDE, SIDE);
  const int ntiles = dst->ntile_rows * dst->ntile_cols;
  long turn = 0;
  TileManager *last = nullptr;
  const Clock::time_point start = Clock::now ();
  for (auto _ : state)
    {
      last = sources[turn++ % 2];
      PixelRegion s, d;
      pixel_region_init (&s, last, 0, 0, SIDE, SIDE, FALSE);
      pixel_region_init (&d, dst, 0, 0, SIDE, SIDE, TRUE);
      copy_region (&s, &d);
    }
  const double seconds = seconds_since (start);
  for (int n = 0; last && n < ntiles; n++)
    if (dst->tiles[n] != last->tiles[n])
      {
        state.SkipWithError ("the aligned copy did not share every tile");
        break;
      }
  state.counters["tiles"] = ntiles;
  state.counters["ns_per_tile"] = seconds * 1e9 / (double (ntiles) * double (state.iterations ()));
  tile_manager_destroy (sources[0]);
  tile_manager_destroy (sources[1]);
  tile_manager_destroy (dst);
}
BENCHMARK (BM_AlignedCopySharesTiles)->Unit (benchmark::kMicrosecond);

} // namespace
