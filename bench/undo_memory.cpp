// The memory an undo step charges and holds, beside its floor, in one run:
// an "image" record of a full-image edit and of a 64 × 64 edit on a
// 4096 × 4096 RGB layer.  The floor is the edited area's pixel bytes (what
// any undo must keep of the old pixels); the reference for the time is a
// memcpy of those bytes.
//
// Counters: charged_bytes (what the step adds to the image's undo_bytes),
// floor_bytes, charge_ratio (charged / floor), held_bytes (heap the step
// keeps once the edit has written its pixels, so that copied-on-write tiles
// are counted) and held_ratio.

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_cache.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int SIDE = 4096;

struct Setup
{
  VeskImage *image;
  VeskLayer *layer;
};

Setup make_image ()
{
  run_without_interface = TRUE;
  // Every plane stays in memory: the run measures the records, not swapping.
  tile_cache_set_size (std::size_t (4) << 30);
  levels_of_undo = 4;

  Setup s;
  s.image = vesk_image_new (SIDE, SIDE, RGB);
  s.layer = layer_new (s.image, SIDE, SIDE, RGB_IMAGE, "background", 255, NORMAL_MODE);
  vesk_image_add_layer (s.image, s.layer, 0);
  PixelRegion pr;
  const guchar grey[3] = { 128, 128, 128 };
  pixel_region_init (&pr, s.layer->drawable.tiles, 0, 0, SIDE, SIDE, TRUE);
  color_region (&pr, grey);
  undo_free (s.image);
  return s;
}

std::int64_t heap_in_use ()
{
  return std::int64_t (mallinfo2 ().uordblks);
}

// One edit of (x, y, w, h): the undo record first, then the new pixels.
void edit (Setup &s, int x, int y, int w, int h, guchar value)
{
  undo_push_image (s.image, &s.layer->drawable, x, y, x + w, y + h);
  PixelRegion pr;
  const guchar colour[3] = { value, value, value };
  pixel_region_init (&pr, s.layer->drawable.tiles, x, y, w, h, TRUE);
  color_region (&pr, colour);
}

void BM_UndoImageRecord (benchmark::State &state)
{
  const int side = int (state.range (0));
  Setup s = make_image ();
  const int x = (SIDE - side) / 2;

  std::int64_t charged = 0, held = 0;
  guchar value = 0;
  for (auto _ : state)
    {
      state.PauseTiming ();
      undo_free (s.image);
      const std::int64_t bytes_before = s.image->undo_bytes;
      const std::int64_t heap_before = heap_in_use ();
      state.ResumeTiming ();

      undo_push_image (s.image, &s.layer->drawable, x, x, x + side, x + side);

      state.PauseTiming ();
      charged = s.image->undo_bytes - bytes_before;
      // The edit writes the area: tiles the record shares are copied now.
      PixelRegion pr;
      const guchar colour[3] = { ++value, value, value };
      pixel_region_init (&pr, s.layer->drawable.tiles, x, x, side, side, TRUE);
      color_region (&pr, colour);
      held = heap_in_use () - heap_before;
      state.ResumeTiming ();
    }

  const double floor = double (side) * side * 3;
  state.counters["charged_bytes"] = double (charged);
  state.counters["floor_bytes"] = floor;
  state.counters["charge_ratio"] = double (charged) / floor;
  state.counters["held_bytes"] = double (held);
  state.counters["held_ratio"] = double (held) / floor;
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (floor));
  g_object_unref (s.image);
}
BENCHMARK (BM_UndoImageRecord)->Arg (SIDE)->Arg (64)->Unit (benchmark::kMicrosecond);

// The reference: copying the area's bytes once.
void BM_MemcpyOfTheArea (benchmark::State &state)
{
  const size_t bytes = size_t (state.range (0)) * size_t (state.range (0)) * 3;
  std::vector<guchar> src (bytes, 128), dest (bytes);
  for (auto _ : state)
    {
      std::memcpy (dest.data (), src.data (), bytes);
      benchmark::DoNotOptimize (dest.data ());
      benchmark::ClobberMemory ();
    }
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (bytes));
}
BENCHMARK (BM_MemcpyOfTheArea)->Arg (SIDE)->Arg (64)->Unit (benchmark::kMicrosecond);

// Undoing and redoing the full-image step: the pixels are exchanged.
void BM_UndoRedoFullImage (benchmark::State &state)
{
  Setup s = make_image ();
  edit (s, 0, 0, SIDE, SIDE, 7);
  for (auto _ : state)
    {
      undo_pop (s.image);
      undo_redo (s.image);
    }
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * 2 * SIDE * SIDE * 3);
  g_object_unref (s.image);
}
BENCHMARK (BM_UndoRedoFullImage)->Unit (benchmark::kMillisecond);

} // namespace
