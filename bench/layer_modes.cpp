// Layer modes on 4096-pixel RGBA rows, beside pixman compositing the same
// pixels (premultiplied a8r8g8b8, one 4096×1 image each).
//
// Our figure is the mode step alone (apply_layer_mode); the combination
// into the destination is the compositor's and comes on top of it.  NORMAL
// passes the layer row through untouched, so its step costs only the
// dispatch.

#include "pixels/layer_modes.h"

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

#ifdef VESK_HAVE_PIXMAN

// The same pixels, premultiplied, as pixman's a8r8g8b8.
struct PixmanRows
{
  std::vector<uint32_t> src, dst;
  pixman_image_t *src_image = nullptr;
  pixman_image_t *dst_image = nullptr;

  PixmanRows () : src (ROW), dst (ROW)
  {
    const Rows &r = rows ();
    auto pack = [] (const guchar *p) {
      uint32_t a = p[3];
      return a << 24 | uint32_t (mul8 (p[0], a)) << 16 | uint32_t (mul8 (p[1], a)) << 8
             | uint32_t (mul8 (p[2], a));
    };
    for (int i = 0; i < ROW; i++)
      {
        src[i] = pack (&r.upper[i * 4]);
        dst[i] = pack (&r.lower[i * 4]);
      }
    src_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, ROW, 1, src.data (), ROW * 4);
    dst_image = pixman_image_create_bits (PIXMAN_a8r8g8b8, ROW, 1, dst.data (), ROW * 4);
  }
  ~PixmanRows ()
  {
    pixman_image_unref (src_image);
    pixman_image_unref (dst_image);
  }
};

PixmanRows &pixman_rows ()
{
  static PixmanRows r;
  return r;
}

void pixman_step (pixman_op_t op)
{
  PixmanRows &p = pixman_rows ();
  pixman_image_composite32 (op, p.src_image, nullptr, p.dst_image, 0, 0, 0, 0, 0, 0, ROW, 1);
  benchmark::ClobberMemory ();
}

void BM_pixman (benchmark::State &state, pixman_op_t op)
{
  for (auto _ : state)
    pixman_step (op);
  state.SetBytesProcessed (int64_t (state.iterations ()) * int64_t (ROW_BYTES));
}

BENCHMARK_CAPTURE (BM_pixman, over, PIXMAN_OP_OVER);
BENCHMARK_CAPTURE (BM_pixman, multiply, PIXMAN_OP_MULTIPLY);

// Ours and pixman's in turn within one benchmark, so both see the same
// machine state; the counters give both throughputs and their ratio.
template <typename Ours, typename Theirs>
void compare (benchmark::State &state, Ours ours, Theirs theirs)
{
  using clock = std::chrono::steady_clock;
  constexpr int REPEAT = 64;
  double ours_seconds = 0, theirs_seconds = 0;
  for (auto _ : state)
    {
      auto t0 = clock::now ();
      for (int i = 0; i < REPEAT; i++)
        ours ();
      auto t1 = clock::now ();
      for (int i = 0; i < REPEAT; i++)
        theirs ();
      auto t2 = clock::now ();
      ours_seconds += std::chrono::duration<double> (t1 - t0).count ();
      theirs_seconds += std::chrono::duration<double> (t2 - t1).count ();
    }
  double bytes = double (state.iterations ()) * REPEAT * ROW_BYTES;
  state.counters["ours_MBps"] = bytes / ours_seconds / 1e6;
  state.counters["pixman_MBps"] = bytes / theirs_seconds / 1e6;
  state.counters["ratio"] = theirs_seconds / ours_seconds;
}

void BM_ratio (benchmark::State &state, LayerMode mode, pixman_op_t op)
{
  std::vector<guchar> buffer (ROW * MAX_CHANNELS);
  compare (state, [&] { benchmark::DoNotOptimize (mode_step (mode, buffer.data ())); },
           [&] { pixman_step (op); });
}

BENCHMARK_CAPTURE (BM_ratio, normal_vs_pixman_over, NORMAL_MODE, PIXMAN_OP_OVER);
BENCHMARK_CAPTURE (BM_ratio, multiply_vs_pixman_over, MULTIPLY_MODE, PIXMAN_OP_OVER);
BENCHMARK_CAPTURE (BM_ratio, multiply_vs_pixman_multiply, MULTIPLY_MODE, PIXMAN_OP_MULTIPLY);

#endif

} // namespace
