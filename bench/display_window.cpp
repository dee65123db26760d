// Hot paths of the image window: the gamma filter over a rendered 256 x 256
// RGB chunk (beside memcpy of the same bytes, the floor for one pass), and
// bucketing the marching ants' points along the outline of a canvas-sized
// rectangle (beside writing the same number of points into one array).

#include "display/gamma_display.h"
#include "display/selection.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstring>
#include <vector>

namespace {

void BM_GammaConvert (benchmark::State &state)
{
  const int side = int (state.range (0));
  auto *gamma = static_cast<GammaDisplay *> (gamma_new (0));
  gamma->gamma = 2.2;
  gamma_create_lut (gamma);
  std::vector<guchar> buf (size_t (side) * side * 3);
  for (size_t i = 0; i < buf.size (); i++)
    buf[i] = guchar (i * 7);
  for (auto _ : state)
    {
      gamma_convert (gamma, buf.data (), side, side, 3);
      benchmark::DoNotOptimize (buf.data ());
    }
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (buf.size ()));
  gamma_destroy (gamma);
}
BENCHMARK (BM_GammaConvert)->Arg (64)->Arg (256)->Arg (1024);

void BM_MemcpyReference (benchmark::State &state)
{
  const int side = int (state.range (0));
  std::vector<guchar> src (size_t (side) * side * 3, 7), dst (src.size ());
  for (auto _ : state)
    {
      std::memcpy (dst.data (), src.data (), src.size ());
      benchmark::DoNotOptimize (dst.data ());
    }
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (src.size ()));
}
BENCHMARK (BM_MemcpyReference)->Arg (64)->Arg (256)->Arg (1024);

void BM_AntsBucketing (benchmark::State &state)
{
  const int side = int (state.range (0));
  for (auto _ : state)
    {
      Selection select = {};
      selection_render_segment_points (&select, 0, 0, side, 0);
      selection_render_segment_points (&select, side, 0, side, side);
      selection_render_segment_points (&select, side, side, 0, side);
      selection_render_segment_points (&select, 0, side, 0, 0);
      benchmark::DoNotOptimize (select.num_points_in[0]);
      for (GdkPoint *p : select.points_in)
        g_free (p);
    }
  state.SetItemsProcessed (int64_t (state.iterations ()) * 4 * side);
}
BENCHMARK (BM_AntsBucketing)->Arg (256)->Arg (1024)->Arg (16384);

void BM_PointArrayReference (benchmark::State &state)
{
  const int side = int (state.range (0));
  for (auto _ : state)
    {
      std::vector<GdkPoint> points;
      for (int i = 0; i < 4 * side; i++)
        points.push_back (GdkPoint { i % side, i / side });
      benchmark::DoNotOptimize (points.data ());
    }
  state.SetItemsProcessed (int64_t (state.iterations ()) * 4 * side);
}
BENCHMARK (BM_PointArrayReference)->Arg (256)->Arg (1024)->Arg (16384);

} // namespace
