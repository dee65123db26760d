// The memory an undo step charges and holds, beside its floor, in one run:
// an "image" record of a full-image edit and of a 64 × 64 edit on a
// 4096 × 4096 RGB layer.  The floor is the edited area's pixel bytes (what
// any undo must keep of the old pixels).
//
// The time is that of the push together with the edit that follows it: the
// record shares the tiles, and the edit's first write to each shared tile
// copies it.  The reference does the same work on a flat plane: it copies
// the area's old bytes aside and fills the area.  Once per run, undoing the
// edit must give back the old pixels.
//
// Counters: charged_bytes (what the step adds to the image's undo_bytes),
// floor_bytes, charge_ratio (charged / floor), held_bytes (heap the step
// keeps once the edit has written its pixels, so that copied-on-write tiles
// are counted) and held_ratio.

#include "app/app_procs.h"
#include "bench/bench_support.h"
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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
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

// The area's rows of a flat RGB plane.
void area_rows (int x, int side, const std::function<void (std::size_t offset, std::size_t row)> &fn)
{
  for (int y = x; y < x + side; y++)
    fn ((std::size_t (y) * SIDE + std::size_t (x)) * 3, std::size_t (side) * 3);
}

// Whether the area of the layer holds grey 128 throughout.
bool area_is_grey (Setup &s, int x, int side)
{
  PixelRegion pr;
  pixel_region_init (&pr, s.layer->drawable.tiles, x, x, side, side, FALSE);
  std::vector<guchar> row (std::size_t (side) * 3);
  for (int y = 0; y < side; y++)
    {
      pixel_region_get_row (&pr, x, x + y, side, row.data (), 1);
      if (std::any_of (row.begin (), row.end (), [] (guchar b) { return b != 128; }))
        return false;
    }
  return true;
}

void BM_UndoImageRecord (benchmark::State &state)
{
  const int side = int (state.range (0));
  Setup s = make_image ();
  const int x = (SIDE - side) / 2;
  std::vector<guchar> flat (std::size_t (SIDE) * SIDE * 3, 128), saved (std::size_t (side) * side * 3);

  // Once: the edit can be undone, and the reference keeps the old bytes.
  edit (s, x, x, side, side, 7);
  undo_pop (s.image);
  std::size_t at = 0;
  area_rows (x, side, [&] (std::size_t offset, std::size_t row) {
    std::memcpy (saved.data () + at, flat.data () + offset, row);
    std::memset (flat.data () + offset, 7, row);
    at += row;
  });
  bench_expect (area_is_grey (s, x, side)
                  && std::all_of (saved.begin (), saved.end (), [] (guchar b) { return b == 128; }),
                "undoing the edit does not give back the old pixels");

  std::int64_t charged = 0, held = 0;
  double ours = 0, reference = 0;
  guchar value = 0;
  for (auto _ : state)
    {
      state.PauseTiming ();
      undo_free (s.image);
      const std::int64_t bytes_before = s.image->undo_bytes;
      const std::int64_t heap_before = heap_in_use ();
      value++;
      state.ResumeTiming ();

      Clock::time_point start = Clock::now ();
      undo_push_image (s.image, &s.layer->drawable, x, x, x + side, x + side);
      charged = s.image->undo_bytes - bytes_before;
      PixelRegion pr;
      const guchar colour[3] = { value, value, value };
      pixel_region_init (&pr, s.layer->drawable.tiles, x, x, side, side, TRUE);
      color_region (&pr, colour);
      ours += seconds_since (start);

      state.PauseTiming ();
      held = heap_in_use () - heap_before;
      start = Clock::now ();
      at = 0;
      area_rows (x, side, [&] (std::size_t offset, std::size_t row) {
        std::memcpy (saved.data () + at, flat.data () + offset, row);
        std::memset (flat.data () + offset, value, row);
        at += row;
      });
      benchmark::DoNotOptimize (saved.data ());
      benchmark::ClobberMemory ();
      reference += seconds_since (start);
      state.ResumeTiming ();
    }

  const double floor = double (side) * side * 3;
  state.counters["charged_bytes"] = double (charged);
  state.counters["floor_bytes"] = floor;
  state.counters["charge_ratio"] = double (charged) / floor;
  state.counters["held_bytes"] = double (held);
  state.counters["held_ratio"] = double (held) / floor;
  const double n = double (state.iterations ());
  state.counters["push_and_edit_us"] = ours / n * 1e6;
  state.counters["flat_copy_and_fill_us"] = reference / n * 1e6;
  state.counters["ratio"] = reference / ours;
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (floor));
  g_object_unref (s.image);
}
BENCHMARK (BM_UndoImageRecord)->Arg (SIDE)->Arg (64)->Unit (benchmark::kMicrosecond)
  ->Apply (bench_min_max);

// Undoing and redoing the full-image step: the record and the layer
// exchange their tiles, no pixel is copied.  Shown as what it is, the time
// of one undo and redo (no reference).
void BM_UndoRedoFullImage (benchmark::State &state)
{
  Setup s = make_image ();
  edit (s, 0, 0, SIDE, SIDE, 7);
  for (auto _ : state)
    {
      undo_pop (s.image);
      undo_redo (s.image);
    }
  state.counters["tiles"] = double (SIDE / 64) * (SIDE / 64);
  g_object_unref (s.image);
}
BENCHMARK (BM_UndoRedoFullImage)->Unit (benchmark::kMillisecond);

} // namespace
