// Which vector level the kernels run at.

#include "pixels/vector_levels.h"

#include "pixels/fast_paths.h"

namespace {

// Picks the widest instruction set that both the processor and the fast-path switches allow, by
// walking one table from the top down and keeping the first match for the whole run.
struct LevelInfo
{
  const char *name;
  const char *fast_path;    // the switch that turns the level off
};

// Indexed by VectorLevel, so the rows must stay in the enum's order.
constexpr LevelInfo levels[N_VECTOR_LEVELS] = {
  { "sse2", nullptr },
  { "ssse3", "vector_ssse3" },
  { "sse4.1", "vector_sse41" },
  { "avx2", "vector_avx2" },
  { "avx512", "vector_avx512" },
};

} // namespace

const char *vector_level_name (VectorLevel level)
{
  return level >= 0 && level < N_VECTOR_LEVELS ? levels[level].name : "none";
}

bool vector_level_runs (VectorLevel level)
{
#if defined(__x86_64__)
  const VeskCpuFeatures &cpu = vesk_cpu_features ();
  switch (level)
    {
    case VECTOR_SSE2:
      return true;
    case VECTOR_SSSE3:
      return cpu.ssse3;
    case VECTOR_SSE41:
      // Each level also demands the flags of the levels below it.
      return cpu.ssse3 && cpu.sse41;
    case VECTOR_AVX2:
      return cpu.ssse3 && cpu.sse41 && cpu.avx2;
    case VECTOR_AVX512:
      return cpu.ssse3 && cpu.sse41 && cpu.avx2 && cpu.avx512f && cpu.avx512bw && cpu.avx512vl;
    default:
      return false;
    }
#else
  (void) level;
  return false;
#endif
}

VectorLevel vector_level ()
{
  static const VectorLevel chosen = [] {
    // Stops above VECTOR_SSE2, so its null switch is never looked up; with AVX2 switched off on an
    // AVX2-only machine, SSE4.1 is tried next.
    for (int level = N_VECTOR_LEVELS - 1; level > VECTOR_SSE2; level--)
      {
        const VectorLevel l = VectorLevel (level);
        if (vector_level_runs (l) && fast_path_enabled (levels[level].fast_path))
          return l;
      }
    return VECTOR_SSE2;
  } ();
  return chosen;
}
