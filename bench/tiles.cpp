// The tile store's hot paths beside their references, in one run: locking
// resident tiles and the region walk alone (no reference: shown as what
// they are), copy_region between a tiled plane and a flat buffer, which
// walks the plane tile by tile (against memcpy of the same bytes), and
// swapping through a 4 MiB cache (against pwrite/pread of 16 KiB blocks on
// the same file system).  Each comparison is checked once per run: the
// bytes copied, and the tiles swapped out and in, are what they were.

#include "bench/bench_support.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "pixels/tile_swap.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t tile_bytes = 64 * 64 * 4;
constexpr std::size_t resident_cache = std::size_t (1) << 30;
constexpr std::size_t small_cache = 4 << 20;

// The swap file and the reference file share one private folder.
struct BenchFolder
{
  std::string path;
  std::string swap_file;
  BenchFolder ()
  {
    path = std::string (g_get_tmp_dir ()) + "/vesk-bench-XXXXXX";
    if (!mkdtemp (path.data ()))
      std::abort ();
    swap_file = path + "/veskswap.bench";
    tile_swap_add (swap_file.c_str (), nullptr, nullptr);
  }
  ~BenchFolder ()
  {
    tile_swap_exit ();
    rmdir (path.c_str ());
  }
};

BenchFolder &bench_folder ()
{
  static BenchFolder folder;
  return folder;
}

// Every byte of tile n of a filled plane.
guchar filled_byte (int n)
{
  return guchar (n & 0xff);
}

TileManager *filled_plane (int side)
{
  TileManager *tm = tile_manager_new (side, side, 4);
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  for (int n = 0; n < ntiles; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
      std::memset (tile->data, filled_byte (n), tile_size (tile));
      tile_release (tile, TRUE);
    }
  return tm;
}

void BM_LockReleaseResidentTiles (benchmark::State &state)
{
  bench_folder ();
  tile_cache_set_size (resident_cache);
  const bool write = state.range (0) != 0;
  TileManager *tm = filled_plane (4096);
  const int ntiles = tm->ntile_rows * tm->ntile_cols;
  double elapsed = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      for (int n = 0; n < ntiles; n++)
        {
          Tile *tile = tile_manager_get (tm, n, TRUE, write);
          benchmark::DoNotOptimize (tile->data);
          tile_release (tile, write);
        }
      elapsed += seconds_since (start);
    }
  state.SetItemsProcessed (state.iterations () * ntiles);
  state.counters["ns_per_tile"] = elapsed * 1e9 / (double (state.iterations ()) * ntiles);
  tile_manager_destroy (tm);
}
BENCHMARK (BM_LockReleaseResidentTiles)->ArgName ("write")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// Whether every tile of the plane holds what filled_plane put there.
bool holds_fill (TileManager *tm)
{
  bool same = true;
  for (int n = 0; same && n < tm->ntile_rows * tm->ntile_cols; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, FALSE);
      for (int i = 0; same && i < tile_size (tile); i++)
        same = tile->data[i] == filled_byte (n);
      tile_release (tile, FALSE);
    }
  return same;
}

// The walk alone: one portion per tile, both tiles locked and released.
void BM_RegionWalkOverhead (benchmark::State &state)
{
  bench_folder ();
  tile_cache_set_size (resident_cache);
  TileManager *src_tm = filled_plane (4096);
  TileManager *dst_tm = filled_plane (4096);
  long portions = 0;
  for (auto _ : state)
    {
      PixelRegion src, dst;
      pixel_region_init (&src, src_tm, 0, 0, 4096, 4096, FALSE);
      pixel_region_init (&dst, dst_tm, 0, 0, 4096, 4096, TRUE);
      for (PixelRegionIterator *pr = pixel_regions_register (2, &src, &dst); pr;
           pr = pixel_regions_process (pr))
        {
          benchmark::DoNotOptimize (dst.data);
          portions++;
        }
    }
  state.counters["ns_per_portion"] = benchmark::Counter (
    double (portions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  tile_manager_destroy (src_tm);
  tile_manager_destroy (dst_tm);
}
BENCHMARK (BM_RegionWalkOverhead)->Unit (benchmark::kMillisecond);

// copy_region from a tiled plane into a flat buffer (to_buffer 1) or back:
// the walk visits each tile once and copies its rows.
void BM_RegionCopyVsMemcpy (benchmark::State &state)
{
  bench_folder ();
  tile_cache_set_size (resident_cache);
  const int side = int (state.range (0));
  const bool to_buffer = state.range (1) != 0;
  const std::size_t bytes = std::size_t (side) * side * 4;
  TileManager *plane = filled_plane (side);
  std::vector<guchar> buffer = bench_plane_bytes (plane);
  const BenchPageBlock ref_src (bytes, 1), ref_dst (bytes, 2);
  auto copy = [&] {
    PixelRegion tiled, flat;
    pixel_region_init (&tiled, plane, 0, 0, side, side, !to_buffer);
    pixel_region_init_data (&flat, buffer.data (), 4, side * 4, 0, 0, side, side);
    if (to_buffer)
      copy_region (&tiled, &flat);
    else
      copy_region (&flat, &tiled);
  };

  // Once: the bytes arrive where they belong.
  const std::vector<guchar> expected = buffer;
  if (to_buffer)
    {
      std::fill (buffer.begin (), buffer.end (), guchar (0xa5));
      copy ();
      bench_expect (buffer == expected, "copy_region into the buffer lost bytes");
    }
  else
    {
      tile_manager_destroy (plane);
      plane = tile_manager_new (side, side, 4);
      copy ();
      bench_expect (bench_plane_bytes (plane) == expected, "copy_region into the plane lost bytes");
    }
  // Neither side pays for first touching its pages.
  std::memcpy (ref_dst.get (), ref_src.get (), bytes);

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      copy ();
      benchmark::ClobberMemory ();
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      std::memcpy (ref_dst.get (), ref_src.get (), bytes);
      benchmark::DoNotOptimize (ref_dst.get ());
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
    }
  const double total = double (bytes) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["copy_GiBps"] = total / ours / double (1 << 30);
  state.counters["memcpy_GiBps"] = total / reference / double (1 << 30);
  state.counters["ratio"] = reference / ours;
  tile_manager_destroy (plane);
}
BENCHMARK (BM_RegionCopyVsMemcpy)->ArgNames ({ "side", "to_buffer" })
  ->ArgsProduct ({ { 256, 1024, 4096 }, { 1, 0 } })->UseManualTime ()->Unit (benchmark::kMillisecond)
  ->Apply (bench_min_max);

// Bytes the cache wrote out or read in for a walk over `ntiles` full tiles:
// all but those still cached at the end.
double swapped_bytes (int ntiles)
{
  return double (ntiles) * tile_bytes - double (tile_cache_usage ().size);
}

void BM_SwapOutVsPwrite (benchmark::State &state)
{
  BenchFolder &folder = bench_folder ();
  tile_cache_set_size (small_cache);
  const std::string ref_name = folder.path + "/reference";
  int fd = open (ref_name.c_str (), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<guchar> block (tile_bytes, 7);

  // Once: tiles written out through the small cache come back as written.
  {
    TileManager *tm = filled_plane (4096);
    bench_expect (holds_fill (tm), "tiles swapped out and in again differ from what was written");
    tile_manager_destroy (tm);
  }

  double ours = 0, reference = 0, ours_bytes = 0, ref_bytes = 0;
  for (auto _ : state)
    {
      // Writing a fresh plane: every tile beyond the cache's room goes out.
      TileManager *tm = tile_manager_new (4096, 4096, 4);
      const int ntiles = tm->ntile_rows * tm->ntile_cols;
      tile_manager_get (tm, 0, FALSE, FALSE);  // makes the grid
      Clock::time_point start = Clock::now ();
      for (int n = 0; n < ntiles; n++)
        {
          Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
          tile->data[0] = guchar (n);
          tile_release (tile, TRUE);
        }
      double t = seconds_since (start);
      ours += t;
      ours_bytes += swapped_bytes (ntiles);
      state.SetIterationTime (t);
      tile_manager_destroy (tm);

      start = Clock::now ();
      for (off_t off = 0; off < off_t (ntiles) * off_t (tile_bytes); off += tile_bytes)
        if (pwrite (fd, block.data (), tile_bytes, off) != ssize_t (tile_bytes))
          std::abort ();
      reference += seconds_since (start);
      ref_bytes += double (ntiles) * tile_bytes;
      if (ftruncate (fd, 0) != 0)
        std::abort ();
    }
  state.SetBytesProcessed (int64_t (ours_bytes));
  state.counters["swap_out_MiBps"] = ours_bytes / ours / double (1 << 20);
  state.counters["pwrite_MiBps"] = ref_bytes / reference / double (1 << 20);
  state.counters["ratio"] = (ours_bytes / ours) / (ref_bytes / reference);
  close (fd);
  unlink (ref_name.c_str ());
}
BENCHMARK (BM_SwapOutVsPwrite)->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

void BM_SwapInVsPread (benchmark::State &state)
{
  BenchFolder &folder = bench_folder ();
  tile_cache_set_size (small_cache);
  TileManager *tm = filled_plane (4096);
  const int ntiles = tm->ntile_rows * tm->ntile_cols;

  const std::string ref_name = folder.path + "/reference";
  int fd = open (ref_name.c_str (), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<guchar> block (tile_bytes, 7);
  for (off_t off = 0; off < off_t (ntiles) * off_t (tile_bytes); off += tile_bytes)
    if (pwrite (fd, block.data (), tile_bytes, off) != ssize_t (tile_bytes))
      std::abort ();

  bench_expect (holds_fill (tm), "tiles read in through the cache differ from what was written");

  double ours = 0, reference = 0, ours_bytes = 0, ref_bytes = 0;
  for (auto _ : state)
    {
      // Reading the plane through the cache: each tile is read in and a
      // clean one freed to make room for it.
      Clock::time_point start = Clock::now ();
      for (int n = 0; n < ntiles; n++)
        {
          Tile *tile = tile_manager_get (tm, n, TRUE, FALSE);
          benchmark::DoNotOptimize (tile->data[0]);
          tile_release (tile, FALSE);
        }
      double t = seconds_since (start);
      ours += t;
      ours_bytes += swapped_bytes (ntiles);
      state.SetIterationTime (t);

      start = Clock::now ();
      for (off_t off = 0; off < off_t (ntiles) * off_t (tile_bytes); off += tile_bytes)
        if (pread (fd, block.data (), tile_bytes, off) != ssize_t (tile_bytes))
          std::abort ();
      benchmark::DoNotOptimize (block.data ());
      reference += seconds_since (start);
      ref_bytes += double (ntiles) * tile_bytes;
    }
  state.SetBytesProcessed (int64_t (ours_bytes));
  state.counters["swap_in_MiBps"] = ours_bytes / ours / double (1 << 20);
  state.counters["pread_MiBps"] = ref_bytes / reference / double (1 << 20);
  state.counters["ratio"] = (ours_bytes / ours) / (ref_bytes / reference);
  close (fd);
  unlink (ref_name.c_str ());
  tile_manager_destroy (tm);
}
BENCHMARK (BM_SwapInVsPread)->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
