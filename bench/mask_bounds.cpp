// Channel caches and previews, in one run: the bounds and emptiness scans
// of a mask against a word-at-a-time scan of the same bytes in one flat
// buffer, checked once to find the same box; and a layer's preview, shown
// beside libvips making a thumbnail of the same pixels at the same size
// (no ratio: vips shrinks by boxes and reduces with lanczos3 where ours
// subsamples and averages areas, so neither the work nor the pixels are
// the same).

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_cache.h"

#include <benchmark/benchmark.h>

#if VESK_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

enum Content
{
  EMPTY = 0,    // every byte 0
  SPARSE = 1,   // one small square near the far corner
  FULL = 2      // every byte 255
};

struct Mask
{
  VeskImage *image;
  VeskChannel *channel;
  std::vector<guchar> flat;   // the same bytes, contiguous
};

// Every plane stays in memory: the run measures the scans, not swapping.
void setup ()
{
  run_without_interface = TRUE;
  tile_cache_set_size (std::size_t (4) << 30);
}

Mask make_mask (int side, Content content)
{
  setup ();
  Mask m;
  m.image = vesk_image_new (side, side, RGB);
  m.channel = m.image->selection;
  m.flat.assign (size_t (side) * side, 0);

  PixelRegion pr;
  const guchar zero = 0, full = 255;
  pixel_region_init (&pr, m.channel->drawable.tiles, 0, 0, side, side, TRUE);
  color_region (&pr, content == FULL ? &full : &zero);
  if (content == FULL)
    std::fill (m.flat.begin (), m.flat.end (), 255);
  if (content == SPARSE)
    {
      const int at = side - side / 16;
      pixel_region_init (&pr, m.channel->drawable.tiles, at, at, 8, 8, TRUE);
      color_region (&pr, &full);
      for (int y = at; y < at + 8; y++)
        std::memset (&m.flat[size_t (y) * side + at], 255, 8);
    }
  return m;
}

void free_mask (Mask &m)
{
  g_object_unref (m.image);
}

// The reference: the box of the non-zero bytes of a flat buffer, rows
// scanned a word at a time.
bool flat_bounds (const std::vector<guchar> &flat, int side, int *box)
{
  int x1 = side, y1 = side, x2 = -1, y2 = -1;
  for (int y = 0; y < side; y++)
    {
      const guchar *row = flat.data () + size_t (y) * side;
      int i = 0;
      for (; i + 8 <= side; i += 8)
        {
          std::uint64_t w;
          std::memcpy (&w, row + i, 8);
          if (w)
            break;
        }
      if (i >= side)
        continue;
      for (; !row[i]; i++)
        ;
      int j = side - 1;
      while (!row[j])
        j--;
      x1 = std::min (x1, i);
      x2 = std::max (x2, j);
      y1 = std::min (y1, y);
      y2 = y;
    }
  box[0] = x1;
  box[1] = y1;
  box[2] = x2 + 1;
  box[3] = y2 + 1;
  return x2 >= 0;
}

void BM_channel_bounds (benchmark::State &state)
{
  const int side = int (state.range (0));
  Mask m = make_mask (side, Content (state.range (1)));
  int x1, y1, x2, y2;
  {
    int box[4];
    channel_invalidate_bounds (m.channel);
    const bool found = channel_bounds (m.channel, &x1, &y1, &x2, &y2);
    const bool flat_found = flat_bounds (m.flat, side, box);
    bench_expect (found == flat_found
                    && (!found || (x1 == box[0] && y1 == box[1] && x2 == box[2] && y2 == box[3])),
                  "channel_bounds and the flat scan find different boxes");
  }
  for (auto _ : state)
    {
      channel_invalidate_bounds (m.channel);
      benchmark::DoNotOptimize (channel_bounds (m.channel, &x1, &y1, &x2, &y2));
    }
  state.SetBytesProcessed (state.iterations () * std::int64_t (side) * side);

  // The reference in the same run, for the ratio.
  int box[4];
  auto start = std::chrono::steady_clock::now ();
  int reps = 0;
  do
    {
      benchmark::DoNotOptimize (flat_bounds (m.flat, side, box));
      reps++;
    }
  while (std::chrono::steady_clock::now () - start < std::chrono::milliseconds (200));
  double ref = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ()
               / reps;
  state.counters["ref_s"] = ref;
  state.counters["ratio_to_ref"] = benchmark::Counter (
    ref, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  free_mask (m);
}
BENCHMARK (BM_channel_bounds)
  ->ArgsProduct ({ { 1024, 8192 }, { EMPTY, SPARSE, FULL } })
  ->Unit (benchmark::kMillisecond);

void BM_channel_is_empty (benchmark::State &state)
{
  const int side = int (state.range (0));
  Mask m = make_mask (side, EMPTY);
  {
    int box[4];
    channel_invalidate_bounds (m.channel);
    bench_expect (bool (channel_is_empty (m.channel)) == !flat_bounds (m.flat, side, box),
                  "channel_is_empty and the flat scan disagree");
  }
  for (auto _ : state)
    {
      channel_invalidate_bounds (m.channel);
      benchmark::DoNotOptimize (channel_is_empty (m.channel));
    }
  state.SetBytesProcessed (state.iterations () * std::int64_t (side) * side);

  int box[4];
  auto start = std::chrono::steady_clock::now ();
  int reps = 0;
  do
    {
      benchmark::DoNotOptimize (flat_bounds (m.flat, side, box));
      reps++;
    }
  while (std::chrono::steady_clock::now () - start < std::chrono::milliseconds (200));
  state.counters["ref_s"] =
    std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count () / reps;
  free_mask (m);
}
BENCHMARK (BM_channel_is_empty)->Arg (1024)->Arg (8192)->Unit (benchmark::kMillisecond);

// A 4000 × 3000 RGBA layer previewed at 112 × 84: the preview is rebuilt
// every time.
void BM_layer_preview (benchmark::State &state)
{
  setup ();
  const int w = 4000, h = 3000;
  VeskImage *image = vesk_image_new (w, h, RGB);
  VeskLayer *layer = layer_ref (layer_new (image, w, h, RGBA_IMAGE, "l", 255, NORMAL_MODE));
  std::vector<guchar> flat (size_t (w) * h * 4);
  for (size_t i = 0; i < flat.size (); i++)
    flat[i] = guchar ((i * 2654435761u) >> 24);
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, w, h, TRUE);
  for (int y = 0; y < h; y++)
    pixel_region_set_row (&pr, 0, y, w, flat.data () + size_t (y) * w * 4);

  for (auto _ : state)
    {
      layer->drawable.preview_valid = FALSE;
      benchmark::DoNotOptimize (layer_make_preview (layer, 112, 84));
    }

#if VESK_HAVE_VIPS
  if (bench_vips_ready ("bench_mask_bounds"))
    {
      VipsImage *in = bench_vips_image (flat.data (), flat.size (), w, h, 4);
      auto start = std::chrono::steady_clock::now ();
      int reps = 0;
      do
        {
          VipsImage *out = nullptr;
          if (vips_thumbnail_image (in, &out, 112, "height", 84, nullptr) == 0)
            {
              void *bytes = vips_image_write_to_memory (out, nullptr);
              g_free (bytes);
              g_object_unref (out);
            }
          reps++;
        }
      while (std::chrono::steady_clock::now () - start < std::chrono::milliseconds (500));
      double ref =
        std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count () / reps;
      state.counters["vips_thumbnail_s"] = ref;
      g_object_unref (in);
    }
#else
  bench_reference_missing (state, "libvips");
#endif
  layer_unref (layer);
  g_object_unref (image);
}
BENCHMARK (BM_layer_preview)->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
