// Finding and sorting the outline of noisy masks with about 10³, 10⁴ and
// 10⁵ segments: the time per segment should stay flat as the outline
// grows.  Beside it, for the two smaller sizes, chaining by searching the
// whole array at every step, the plain reading of the chaining rule; once
// per run the two must chain the segments into the very same groups.

#include "bench/bench_support.h"
#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The generator has a fixed seed, so the same side gives the same mask on each call. The caller
// owns the returned manager and must destroy it.
TileManager *noise_mask (int side)
{
  TileManager *tm = tile_manager_new (side, side, 1);
  std::mt19937 rng (4110);
  std::bernoulli_distribution on (0.3);
  std::vector<guchar> row (static_cast<size_t> (side));
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, side, side, TRUE);
  for (int y = 0; y < side; y++)
    {
      for (guchar &v : row)
        v = on (rng) ? 255 : 0;
      pixel_region_set_row (&pr, 0, y, side, row.data ());
    }
  return tm;
}

// Runs the full outline search just for its count; the segment array is freed at once.
int count_segments (TileManager *tm)
{
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  int n = 0;
  g_free (find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 0, 0, 0, 0));
  return n;
}

// A noise mask whose outline has about `target` segments.
TileManager *mask_with_segments (int target)
{
  int side = 16;
  TileManager *tm = noise_mask (side);
  for (int round = 0; round < 3; round++)
    {
      const int n = count_segments (tm);
      // At a fixed density the outline grows roughly with the area, so the side scales by the
      // square root of the ratio. If side 16 gave 220 segments for a target of 1000, the next side
      // would be 16 × √4.55, about 34. Border pixels weigh more in small masks, hence the repeated
      // rounds.
      side = std::max (4, int (std::lround (side * std::sqrt (double (target) / n))));
      tile_manager_destroy (tm);
      tm = noise_mask (side);
    }
  return tm;
}

// The chaining rule with a search of the whole array at every step: the
// groups as sort_boundary lays them out, each closed by (-1, -1, -1, -1).
std::vector<BoundSeg> plain_sort (std::vector<BoundSeg> segs)
{
  // Returns the lowest-numbered unvisited segment touching the point with either end, or -1.
  // Scanning from 0 each time makes the whole sort quadratic.
  auto find = [&] (int x, int y) {
    for (size_t i = 0; i < segs.size (); i++)
      if (!segs[i].visited
          && ((segs[i].x1 == x && segs[i].y1 == y) || (segs[i].x2 == x && segs[i].y2 == y)))
        return int (i);
    return -1;
  };
  std::vector<BoundSeg> out;
  auto put = [&] (int x1, int y1, int x2, int y2, int open) {
    out.push_back (BoundSeg { x1, y1, x2, y2, open, 0 });
  };
  // `first` need not move back, since a visited mark is never cleared.
  for (size_t first = 0;;)
    {
      while (first < segs.size () && segs[first].visited)
        first++;
      if (first == segs.size ())
        break;
      BoundSeg &start = segs[first];
      start.visited = 1;
      put (start.x1, start.y1, start.x2, start.y2, start.open);
      int x = start.x2, y = start.y2;
      for (int i; (i = find (x, y)) != -1;)
        {
          BoundSeg &s = segs[size_t (i)];
          // A segment found by its second end is written reversed, so that each one starts where
          // the last ended: at (3, 5), the segment (4, 5)-(3, 5) goes out as (3, 5)-(4, 5) and the
          // walk moves on to (4, 5).
          const bool forward = s.x1 == x && s.y1 == y;
          if (forward)
            put (s.x1, s.y1, s.x2, s.y2, s.open);
          else
            put (s.x2, s.y2, s.x1, s.y1, s.open);
          x = forward ? s.x2 : s.x1;
          y = forward ? s.y2 : s.y1;
          s.visited = 1;
        }
      put (-1, -1, -1, -1, 0);
    }
  return out;
}

// Reads as many entries of `sorted` as `plain` holds, so the caller must compare the lengths
// first.
bool same_chains (const BoundSeg *sorted, const std::vector<BoundSeg> &plain)
{
  for (size_t i = 0; i < plain.size (); i++)
    if (sorted[i].x1 != plain[i].x1 || sorted[i].y1 != plain[i].y1 || sorted[i].x2 != plain[i].x2
        || sorted[i].y2 != plain[i].y2 || sorted[i].open != plain[i].open)
      return false;
  return true;
}

void BM_OutlineFindAndSort (benchmark::State &state)
{
  tile_cache_set_size (std::size_t (1) << 30);
  TileManager *tm = mask_with_segments (int (state.range (0)));
  // The quadratic search is left out at 100000 segments, where it would dominate the run.
  const bool with_plain = state.range (0) <= 10000;
  double find_time = 0, sort_time = 0, plain_time = 0;
  int n = 0, groups = 0;
  bool checked = false;
  for (auto _ : state)
    {
      PixelRegion pr;
      pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
      Clock::time_point start = Clock::now ();
      BoundSeg *segs = find_mask_boundary (&pr, &n, BOUNDARY_IGNORE_BOUNDS, 0, 0, 0, 0);
      const double t_find = seconds_since (start);
      // Copied before sorting because plain_sort passes over segments already marked visited; it
      // sits between the two timed spans, so it counts in neither.
      std::vector<BoundSeg> copy (segs, segs + n);
      start = Clock::now ();
      BoundSeg *sorted = sort_boundary (segs, n, &groups);
      const double t_sort = seconds_since (start);
      find_time += t_find;
      sort_time += t_sort;
      state.SetIterationTime (t_find + t_sort);
      if (with_plain)
        {
          start = Clock::now ();
          const std::vector<BoundSeg> plain = plain_sort (copy);
          plain_time += seconds_since (start);
          // The mask stays the same throughout, so one check is enough. The expected size is n
          // segments plus one closing entry per group.
          if (!checked)
            bench_expect (plain.size () == size_t (n + groups) && same_chains (sorted, plain),
                          "sort_boundary chains the segments otherwise than the plain rule");
          checked = true;
        }
      g_free (segs);
      g_free (sorted);
    }
  // Nanoseconds per segment: 0.002 s summed over 10 iterations of 1000 segments gives 0.002 × 1e5
  // = 200.
  const double per = 1e9 / (double (n) * double (state.iterations ()));
  state.counters["segments"] = n;
  state.counters["groups"] = groups;
  state.counters["find_ns_per_seg"] = find_time * per;
  state.counters["sort_ns_per_seg"] = sort_time * per;
  if (with_plain)
    {
      state.counters["plain_sort_ns_per_seg"] = plain_time * per;
      state.counters["sort_speedup"] = plain_time / sort_time;
    }
  tile_manager_destroy (tm);
}
BENCHMARK (BM_OutlineFindAndSort)->ArgName ("segments")->Arg (1000)->Arg (10000)->Arg (100000)
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
