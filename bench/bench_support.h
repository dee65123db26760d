#pragma once

// What the benchmark programs share: the clock their manual times and
// ratios are taken with.

#include <chrono>

using Clock = std::chrono::steady_clock;

// The seconds from start until now.
inline double seconds_since (Clock::time_point start)
{
  return std::chrono::duration<double> (Clock::now () - start).count ();
}

#ifdef VESK_HAVE_VIPS
#include <vips/vips.h>

// libvips, started once for the program, on one thread and without its
// operation cache so that its times compare with ours; false when it does
// not start.
inline bool bench_vips_ready (const char *program)
{
  static const bool ready = [program] {
    if (VIPS_INIT (program))
      return false;
    vips_concurrency_set (1);
    vips_cache_set_max (0);
    return true;
  } ();
  return ready;
}
#endif
