// The run-length code of the native file, one 64×64 plane at a time, on
// noise, a gradient and a flat plane: coding and decoding, shown as what
// they are (no outside library speaks this code), with memcpy of the same
// plane shown apart as the least any tile writer or reader does (no ratio).
// Once per run each plane must decode to itself.

#include "app/kel.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int PLANE = 64 * 64;

std::vector<guchar> plane (int kind)
{
  std::vector<guchar> p (PLANE);
  std::mt19937 rng (kind + 1);
  for (int i = 0; i < PLANE; i++)
    p[size_t (i)] = kind == 0 ? guchar (rng ()) : kind == 1 ? guchar ((i % 64) * 4) : guchar (77);
  return p;
}

const char *kind_name (int kind)
{
  return kind == 0 ? "noise" : kind == 1 ? "gradient" : "flat";
}

// Once: the plane decodes to itself.
void check_round_trip (const std::vector<guchar> &p, int kind)
{
  std::vector<guchar> code (KEL_TILE_CODED_MAX), out (PLANE);
  const int n = kel_rle_encode (p.data (), PLANE, code.data (), int (code.size ()));
  bench_expect (n > 0 && kel_rle_decode (code.data (), n, out.data (), PLANE, 1, nullptr) >= 0
                  && out == p,
                std::string ("the ") + kind_name (kind) + " plane does not decode to itself");
}

void BM_KelRleEncode (benchmark::State &state)
{
  const auto p = plane (int (state.range (0)));
  check_round_trip (p, int (state.range (0)));
  std::vector<guchar> code (KEL_TILE_CODED_MAX);
  int n = 0;
  for (auto _ : state)
    {
      n = kel_rle_encode (p.data (), PLANE, code.data (), int (code.size ()));
      benchmark::DoNotOptimize (code.data ());
    }
  state.SetBytesProcessed (state.iterations () * PLANE);
  state.counters["code_ratio"] = double (n) / PLANE;
  state.SetLabel (kind_name (int (state.range (0))));
}

void BM_KelRleDecode (benchmark::State &state)
{
  const auto p = plane (int (state.range (0)));
  std::vector<guchar> code (KEL_TILE_CODED_MAX), out (PLANE);
  const int n = kel_rle_encode (p.data (), PLANE, code.data (), int (code.size ()));
  for (auto _ : state)
    {
      kel_rle_decode (code.data (), n, out.data (), PLANE, 1, nullptr);
      benchmark::DoNotOptimize (out.data ());
    }
  state.SetBytesProcessed (state.iterations () * PLANE);
  state.SetLabel (kind_name (int (state.range (0))));
}

void BM_MemcpyPlane (benchmark::State &state)
{
  const auto p = plane (0);
  std::vector<guchar> out (PLANE);
  for (auto _ : state)
    {
      std::memcpy (out.data (), p.data (), PLANE);
      benchmark::DoNotOptimize (out.data ());
      benchmark::ClobberMemory ();
    }
  state.SetBytesProcessed (state.iterations () * PLANE);
}

BENCHMARK (BM_KelRleEncode)->DenseRange (0, 2)->Apply (bench_min_max);
BENCHMARK (BM_KelRleDecode)->DenseRange (0, 2)->Apply (bench_min_max);
BENCHMARK (BM_MemcpyPlane);

} // namespace
