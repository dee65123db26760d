// Counting the colours of a 12-megapixel photograph-like image for a
// palette import, at intervals 1 (many distinct colours: the table fills
// and later colours are looked up and dropped) and 64 (few buckets, long
// runs).  Beside it, in the same run: the same rule over a GHashTable
// keyed by colour, the plain reading of the counting rule (ratio), checked
// once to count the same colours the same way; and one plain pass over the
// same bytes, shown as the floor of any count (no ratio).

#include "bench/bench_support.h"
#include "dialogs/palette_import.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

// Smooth light and shade with sensor noise, as a photograph has.
const std::vector<guchar> &photo ()
{
  static std::vector<guchar> pixels;
  if (!pixels.empty ())
    return pixels;
  pixels.resize (size_t (WIDTH) * HEIGHT * 3);
  std::mt19937 rng (8129);
  std::normal_distribution<float> noise (0.0f, 4.0f);
  size_t i = 0;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++)
      {
        const float base[3] = { 128 + 100 * std::sin (x * 0.002f) * std::cos (y * 0.003f),
                                110 + 90 * std::cos (x * 0.0017f + y * 0.001f),
                                90 + 80 * std::sin ((x + y) * 0.0011f) };
        for (float b : base)
          pixels[i++] = guchar (std::clamp (b + noise (rng), 0.0f, 255.0f));
      }
  return pixels;
}

void count_ours (const std::vector<guchar> &pixels, int interval)
{
  ImportColorTable table;
  palette_import_table_init (table, interval);
  for (size_t i = 0; i < pixels.size (); i += 3)
    palette_import_count_pixel (table, &pixels[i]);
  benchmark::DoNotOptimize (palette_import_table_colors (table, 256));
}

struct HashEntry
{
  guint32 count;
  guint64 sums[3];
};

// Counts into a new table, which the caller destroys.
GHashTable *count_ghash_table (const std::vector<guchar> &pixels, int interval)
{
  GHashTable *table = g_hash_table_new_full (g_direct_hash, g_direct_equal, nullptr, g_free);
  guint size = 0;
  for (size_t i = 0; i < pixels.size (); i += 3)
    {
      guchar coarse[3];
      for (int c = 0; c < 3; c++)
        coarse[c] = guchar (pixels[i + c] / interval * interval);
      const guint key = guint (coarse[0]) << 16 | guint (coarse[1]) << 8 | coarse[2];
      HashEntry *entry = static_cast<HashEntry *> (g_hash_table_lookup (table, GUINT_TO_POINTER (key + 1)));
      if (!entry)
        {
          if (size >= guint (IMPORT_MAX_COLORS))
            continue;
          entry = g_new0 (HashEntry, 1);
          entry->count = 1;
          g_hash_table_insert (table, GUINT_TO_POINTER (key + 1), entry);
          size++;
          continue;
        }
      entry->count++;
      for (int c = 0; c < 3; c++)
        entry->sums[c] += pixels[i + c] - coarse[c];
    }
  return table;
}

void count_ghash (const std::vector<guchar> &pixels, int interval)
{
  GHashTable *table = count_ghash_table (pixels, interval);
  benchmark::DoNotOptimize (g_hash_table_size (table));
  g_hash_table_destroy (table);
}

// Once: both count the same colours, with the same counts and sums.
void check_same_counts (const std::vector<guchar> &pixels, int interval)
{
  ImportColorTable ours;
  palette_import_table_init (ours, interval);
  for (size_t i = 0; i < pixels.size (); i += 3)
    palette_import_count_pixel (ours, &pixels[i]);
  GHashTable *theirs = count_ghash_table (pixels, interval);
  bool same = ours.entries.size () == g_hash_table_size (theirs);
  for (const ImportColorEntry &e : ours.entries)
    {
      if (!same)
        break;
      const guint key = guint (e.color[0]) << 16 | guint (e.color[1]) << 8 | e.color[2];
      const HashEntry *h = static_cast<const HashEntry *> (
        g_hash_table_lookup (theirs, GUINT_TO_POINTER (key + 1)));
      same = h && h->count == e.count && h->sums[0] == e.red_sum && h->sums[1] == e.green_sum
             && h->sums[2] == e.blue_sum;
    }
  g_hash_table_destroy (theirs);
  bench_expect (same, "the colour table and the GHashTable count differently");
}

void memory_pass (const std::vector<guchar> &pixels)
{
  guint64 sum = 0;
  for (guchar v : pixels)
    sum += v;
  benchmark::DoNotOptimize (sum);
}

void BM_ImportCountColors (benchmark::State &state)
{
  const int interval = int (state.range (0));
  const std::vector<guchar> &pixels = photo ();
  check_same_counts (pixels, interval);
  for (auto _ : state)
    count_ours (pixels, interval);

  const int rounds = 3;
  double ours = 1e30, ghash = 1e30, floor = 1e30;
  for (int r = 0; r < rounds; r++)
    {
      Clock::time_point start = Clock::now ();
      count_ours (pixels, interval);
      ours = std::min (ours, seconds_since (start));
      start = Clock::now ();
      count_ghash (pixels, interval);
      ghash = std::min (ghash, seconds_since (start));
      start = Clock::now ();
      memory_pass (pixels);
      floor = std::min (floor, seconds_since (start));
    }
  const double mpx = double (WIDTH) * HEIGHT / 1e6;
  state.counters["Mpx_per_s"] = mpx / ours;
  state.counters["ghash_Mpx_per_s"] = mpx / ghash;
  state.counters["pass_Mpx_per_s"] = mpx / floor;
  state.counters["ratio_to_ghash"] = ghash / ours;
}
BENCHMARK (BM_ImportCountColors)->Arg (1)->Arg (64)->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
