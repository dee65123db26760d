// Layer modes on 4096-pixel RGBA rows.  The mode step alone
// (apply_layer_mode) is our own figure, with nothing beside it: the
// combination into the destination comes on top of it, and NORMAL passes
// the layer row through untouched, so its step costs only the dispatch.
// Whole composites are compared with pixman's whole composites below.

#include "bench/bench_support.h"
#include "pixels/combine_regions.h"
#include "pixels/layer_modes.h"
#include "pixels/pixel_region.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int ROW = 4096;
constexpr double ROW_BYTES = ROW * 4.0;

struct Rows
{
  std::vector<guchar> lower, upper, buffer;

  Rows () : lower (ROW * 4), upper (ROW * 4), buffer (ROW * MAX_CHANNELS)
  {
    std::mt19937 random (42);
    for (size_t i = 0; i < lower.size (); i++)
      {
        lower[i] = guchar (random ());
        upper[i] = guchar (random ());
      }
  }
};

const Rows &rows ()
{
  static const Rows r;
  return r;
}

// One mode step over the row; answers the output so the work is kept.
const guchar *mode_step (LayerMode mode, guchar *buffer, int x = 0)
{
  const Rows &r = rows ();
  const guchar *out = nullptr;
  benchmark::DoNotOptimize (apply_layer_mode (r.lower.data (), r.upper.data (), buffer, &out,
                                              x, 0, 200, ROW, mode, 4, 4, true, true, nullptr));
  benchmark::ClobberMemory ();
  return out;
}

void BM_mode_step (benchmark::State &state, LayerMode mode, int x)
{
  std::vector<guchar> buffer (ROW * MAX_CHANNELS);
  for (auto _ : state)
    benchmark::DoNotOptimize (mode_step (mode, buffer.data (), x));
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (ROW_BYTES));
}

// The plain multiply kernel, without the fast paths in front of it.
void BM_multiply_plain_kernel (benchmark::State &state)
{
  const Rows &r = rows ();
  std::vector<guchar> buffer (ROW * MAX_CHANNELS);
  for (auto _ : state)
    {
      multiply_pixels (r.lower.data (), r.upper.data (), buffer.data (), ROW, 4, 4, true, true);
      benchmark::ClobberMemory ();
    }
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (ROW_BYTES));
}

BENCHMARK_CAPTURE (BM_mode_step, normal, NORMAL_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, multiply, MULTIPLY_MODE, 0);
BENCHMARK (BM_multiply_plain_kernel);
BENCHMARK_CAPTURE (BM_mode_step, screen, SCREEN_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, overlay, OVERLAY_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, addition, ADDITION_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, divide, DIVIDE_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, hue, HUE_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, dissolve_x0, DISSOLVE_MODE, 0);
BENCHMARK_CAPTURE (BM_mode_step, dissolve_x4032, DISSOLVE_MODE, 4032);

// Whole composites beside pixman's: a layer of 4096×8 RGBA pixels combined
// in place onto an opaque composite by combine_regions (the mode step and
// the combination both), against pixman compositing the same pixels
// premultiplied with the operator that makes the same picture over an
// opaque destination.  The first composite of each mode is checked against
// pixman's (bench_same_picture); the layer's channels are 0 or 255, which
// premultiply exactly.  Composites repeat in place after that: neither
// side's speed depends on the values, and the composite stays opaque.
constexpr int BLOCK_ROWS = 8;
constexpr int BLOCK = ROW * BLOCK_ROWS;

struct Block
{
  std::vector<guchar> lower, upper, composite;
  Block () : lower (BLOCK * 4), upper (BLOCK * 4), composite (BLOCK * 4)
  {
    std::mt19937 random (43);
    for (int i = 0; i < BLOCK; i++)
      {
        const guint32 bits = random ();
        for (int b = 0; b < 3; b++)
          {
            lower[i * 4 + b] = guchar (bits >> (8 * b));
            upper[i * 4 + b] = guchar ((bits >> (24 + b)) & 1 ? 255 : 0);
          }
        lower[i * 4 + 3] = 255;
        upper[i * 4 + 3] = guchar (random ());
      }
  }

  void composite_once (LayerMode mode)
  {
    static const int affect[4] = { 1, 1, 1, 1 };
    PixelRegion src1, src2, dest;
    pixel_region_init_data (&src1, composite.data (), 4, ROW * 4, 0, 0, ROW, BLOCK_ROWS);
    pixel_region_init_data (&src2, upper.data (), 4, ROW * 4, 0, 0, ROW, BLOCK_ROWS);
    pixel_region_init_data (&dest, composite.data (), 4, ROW * 4, 0, 0, ROW, BLOCK_ROWS);
    combine_regions (&src1, &src2, &dest, nullptr, nullptr, 255, mode, affect,
                     COMBINE_INTEN_A_INTEN_A);
    benchmark::ClobberMemory ();
  }
};

#ifdef VESK_HAVE_PIXMAN
// The same pixels, premultiplied, as pixman's a8r8g8b8.
struct PixmanBlock
{
  std::vector<guint32> lower, upper, composite;
  pixman_image_t *upper_image, *composite_image;

  explicit PixmanBlock (const Block &b) : lower (BLOCK), upper (BLOCK), composite (BLOCK)
  {
    auto pack = [] (const guchar *p) {
      const guint32 a = p[3];
      auto pm = [a] (guint32 c) { return (c * a + 127) / 255; };
      return a << 24 | pm (p[0]) << 16 | pm (p[1]) << 8 | pm (p[2]);
    };
    for (int i = 0; i < BLOCK; i++)
      {
        lower[i] = pack (&b.lower[i * 4]);
        upper[i] = pack (&b.upper[i * 4]);
      }
    upper_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, ROW, BLOCK_ROWS, upper.data (), ROW * 4);
    composite_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, ROW, BLOCK_ROWS,
                                                composite.data (), ROW * 4);
  }
  ~PixmanBlock ()
  {
    pixman_image_unref (upper_image);
    pixman_image_unref (composite_image);
  }

  void composite_once (pixman_op_t op)
  {
    pixman_image_composite32 (op, upper_image, nullptr, composite_image, 0, 0, 0, 0, 0, 0, ROW,
                              BLOCK_ROWS);
    benchmark::ClobberMemory ();
  }
};
#endif

// ratio: pixman's time over ours, both taken in turn within each
// iteration so that both see the same machine state.
void BM_composite (benchmark::State &state, LayerMode mode, int op)
{
  static Block block;
  block.composite = block.lower;
  block.composite_once (mode);
#ifdef VESK_HAVE_PIXMAN
  static PixmanBlock reference (block);
  reference.composite = reference.lower;
  reference.composite_once (pixman_op_t (op));
  bench_same_picture (layer_modes[mode].name, block.composite.data (), 4, ROW * 4,
                      reference.composite.data (), ROW, ROW, BLOCK_ROWS);
#else
  (void) op;
  bench_reference_missing (state, "pixman");
#endif

  constexpr int REPEAT = 16;
  double ours = 0, theirs = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      for (int i = 0; i < REPEAT; i++)
        block.composite_once (mode);
      ours += seconds_since (start);
#ifdef VESK_HAVE_PIXMAN
      start = Clock::now ();
      for (int i = 0; i < REPEAT; i++)
        reference.composite_once (pixman_op_t (op));
      theirs += seconds_since (start);
#endif
    }
  const double pixels = double (state.iterations ()) * REPEAT * BLOCK;
  state.counters["ours_Mpx_s"] = pixels / ours / 1e6;
#ifdef VESK_HAVE_PIXMAN
  state.counters["pixman_Mpx_s"] = pixels / theirs / 1e6;
  state.counters["ratio"] = theirs / ours;
#endif
}

#ifdef VESK_HAVE_PIXMAN
#define VESK_PIXMAN_OP(op) PIXMAN_OP_##op
#else
#define VESK_PIXMAN_OP(op) 0
#endif
BENCHMARK_CAPTURE (BM_composite, normal_vs_over, NORMAL_MODE, VESK_PIXMAN_OP (OVER))->Apply (bench_min_max);
BENCHMARK_CAPTURE (BM_composite, multiply, MULTIPLY_MODE, VESK_PIXMAN_OP (MULTIPLY))->Apply (bench_min_max);
BENCHMARK_CAPTURE (BM_composite, screen, SCREEN_MODE, VESK_PIXMAN_OP (SCREEN))->Apply (bench_min_max);
BENCHMARK_CAPTURE (BM_composite, difference, DIFFERENCE_MODE, VESK_PIXMAN_OP (DIFFERENCE))->Apply (bench_min_max);
BENCHMARK_CAPTURE (BM_composite, darken, DARKEN_ONLY_MODE, VESK_PIXMAN_OP (DARKEN))->Apply (bench_min_max);
BENCHMARK_CAPTURE (BM_composite, lighten, LIGHTEN_ONLY_MODE, VESK_PIXMAN_OP (LIGHTEN))->Apply (bench_min_max);
#undef VESK_PIXMAN_OP

} // namespace
