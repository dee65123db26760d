// Applying a look-up table to a plane of 1 to 4 bytes per pixel (through
// the region processor, tile by tile) and to a plain buffer, beside memcpy
// of the same bytes.  Each checks once per run that every byte it wrote is
// its channel's table entry for the source byte.

#include "bench/bench_support.h"
#include "pixels/lut_funcs.h"
#include "pixels/pixel_processor.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/vesk_lut.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TileManager *filled_plane (int side, int bpp)
{
  TileManager *tm = tile_manager_new (side, side, bpp);
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  for (int n = 0; n < ntiles; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      for (int i = 0; i < tile_size (tile); i++)
        tile->data[i] = guchar (i * 7 + n);
      tile_release (tile, TRUE);
    }
  return tm;
}

// Whether every byte of `dest` is its channel's entry for the byte of `src`.
bool mapped_by (const VeskLut *lut, const guchar *src, const guchar *dest, std::size_t n)
{
  for (std::size_t i = 0; i < n; i++)
    if (dest[i] != lut->luts[i % std::size_t (lut->nchannels)][src[i]])
      return false;
  return true;
}

// The plane as one flat buffer.
std::vector<guchar> flat_bytes (TileManager *tm)
{
  std::vector<guchar> bytes (std::size_t (tm->width) * tm->height * tm->bpp);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  for (int y = 0; y < tm->height; y++)
    pixel_region_get_row (&pr, 0, y, tm->width, bytes.data () + std::size_t (y) * tm->width * tm->bpp, 1);
  return bytes;
}

void report (benchmark::State &state, double bytes, double ours, double reference)
{
  const double total = bytes * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["lut_GiBps"] = total / ours / double (1 << 30);
  state.counters["memcpy_GiBps"] = total / reference / double (1 << 30);
  state.counters["ratio"] = reference / ours;
}

// The table of an adjustment: brightness and contrast (the colour channels
// share one curve, alpha is left as it is), or levels with a curve of its
// own for every channel.
VeskLut *adjustment_lut (bool distinct, int bpp)
{
  if (!distinct)
    return brightness_contrast_lut_new (0.2, 0.3, bpp);
  const double gamma[5] = { 1.0, 0.8, 1.2, 1.5, 0.7 };
  const int low_input[5] = { 0, 10, 20, 30, 40 };
  const int high_input[5] = { 255, 250, 240, 230, 220 };
  const int low_output[5] = { 0, 5, 0, 0, 0 };
  const int high_output[5] = { 255, 255, 250, 245, 255 };
  return levels_lut_new (gamma, low_input, high_input, low_output, high_output, bpp);
}

// A plane of `side`² pixels of `bpp` bytes mapped into a second plane.
void BM_LutPlaneVsMemcpy (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  const int side = int (state.range (0));
  const int bpp = int (state.range (1));
  const std::size_t bytes = std::size_t (side) * side * bpp;
  TileManager *src_tm = filled_plane (side, bpp);
  TileManager *dst_tm = filled_plane (side, bpp);
  VeskLut *lut = adjustment_lut (state.range (2) != 0, bpp);
  const BenchPageBlock ref_src (bytes, 1), ref_dst (bytes, 2);
  // Both sides warm: memcpy has copied its blocks once, the table its plane.
  std::memcpy (ref_dst.get (), ref_src.get (), bytes);
  {
    PixelRegion src, dst;
    pixel_region_init (&src, src_tm, 0, 0, side, side, FALSE);
    pixel_region_init (&dst, dst_tm, 0, 0, side, side, TRUE);
    pixel_regions_process_parallel (vesk_lut_process, lut, 2, &src, &dst);
  }

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion src, dst;
      pixel_region_init (&src, src_tm, 0, 0, side, side, FALSE);
      pixel_region_init (&dst, dst_tm, 0, 0, side, side, TRUE);
      pixel_regions_process_parallel (vesk_lut_process, lut, 2, &src, &dst);
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.get (), ref_src.get (), bytes);
      benchmark::DoNotOptimize (ref_dst.get ());
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  if (!mapped_by (lut, flat_bytes (src_tm).data (), flat_bytes (dst_tm).data (), bytes))
    state.SkipWithError ("the plane is not mapped by its tables");
  report (state, double (bytes), ours, reference);
  vesk_lut_free (lut);
  tile_manager_destroy (src_tm);
  tile_manager_destroy (dst_tm);
}
BENCHMARK (BM_LutPlaneVsMemcpy)->ArgNames ({ "side", "bpp", "distinct" })
  ->ArgsProduct ({ { 256, 1024, 4096 }, { 1, 2, 3, 4 }, { 0, 1 } })->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

// The kernel alone on a contiguous buffer region (one long row).
void BM_LutBufferVsMemcpy (benchmark::State &state)
{
  const int side = int (state.range (0));
  const std::size_t bytes = std::size_t (side) * side * 4;
  VeskLut *lut = invert_lut_new (4);
  const BenchPageBlock src_buf (bytes, 0), dst_buf (bytes, 4);
  for (std::size_t i = 0; i < bytes; i++)
    src_buf.get ()[i] = guchar (i * 7 + i / 4093);
  const BenchPageBlock ref_src (bytes, 1), ref_dst (bytes, 5);
  std::memcpy (ref_dst.get (), ref_src.get (), bytes);

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      PixelRegion src, dst;
      pixel_region_init_data (&src, src_buf.get (), 4, side * 4, 0, 0, side, side);
      pixel_region_init_data (&dst, dst_buf.get (), 4, side * 4, 0, 0, side, side);
      vesk_lut_process (lut, &src, &dst);
      benchmark::ClobberMemory ();
      const double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.get (), ref_src.get (), bytes);
      benchmark::DoNotOptimize (ref_dst.get ());
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  if (!mapped_by (lut, src_buf.get (), dst_buf.get (), bytes))
    state.SkipWithError ("the buffer is not mapped by its tables");
  report (state, double (bytes), ours, reference);
  vesk_lut_free (lut);
}
BENCHMARK (BM_LutBufferVsMemcpy)->ArgName ("side")->Arg (256)->Arg (1024)->Arg (4096)
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
