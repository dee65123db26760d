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

// Ends the program with a message unless the two sides of a comparison gave
// the same result: a ratio of computations that differ measures nothing.
// Checked once per run, outside the timing.
#include <cstdio>
#include <cstdlib>
#include <string>

inline void bench_expect (bool same, const std::string &what)
{
  if (same)
    return;
  std::fprintf (stderr, "%s\n", what.c_str ());
  std::exit (EXIT_FAILURE);
}

// A block for a memcpy or memset reference, starting on a page of its own:
// between blocks a few bytes apart modulo a page (two vectors of the C
// library's allocator), memcpy's `rep movsb` crawls on some processors, at a
// third of its speed.  Filled, so that no page is first touched while timed.
#include <cstring>
#include <memory>

struct BenchPageBlock
{
  std::unique_ptr<unsigned char, decltype (&std::free)> bytes;
  BenchPageBlock (std::size_t n, unsigned char fill)
    : bytes (static_cast<unsigned char *> (std::aligned_alloc (4096, (n + 4095) / 4096 * 4096)),
             &std::free)
  {
    if (!bytes)
      bench_expect (false, "no memory for a reference block");
    std::memset (bytes.get (), fill, n);
  }
  unsigned char *get () const { return bytes.get (); }
};

// The pixels of a whole tiled plane, its rows packed one after another.
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"

#include <vector>

inline std::vector<unsigned char> bench_plane_bytes (TileManager *tm)
{
  std::vector<unsigned char> bytes (std::size_t (tm->width) * std::size_t (tm->height)
                                    * std::size_t (tm->bpp));
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  const std::size_t row = std::size_t (tm->width) * std::size_t (tm->bpp);
  for (int y = 0; y < tm->height; y++)
    pixel_region_get_row (&pr, 0, y, tm->width, bytes.data () + std::size_t (y) * row, 1);
  return bytes;
}

// The first place where two blocks of bytes differ by more than tolerance,
// or -1.
inline long bench_first_difference (const unsigned char *a, const unsigned char *b,
                                    std::size_t count, int tolerance = 0)
{
  for (std::size_t i = 0; i < count; i++)
    if (a[i] - b[i] > tolerance || b[i] - a[i] > tolerance)
      return long (i);
  return -1;
}

// Ends the program unless the blocks agree to within tolerance, naming the
// first byte that does not.
inline void bench_expect_bytes (const unsigned char *ours, const unsigned char *theirs,
                                std::size_t count, int tolerance, const std::string &what)
{
  const long at = bench_first_difference (ours, theirs, count, tolerance);
  bench_expect (at < 0, what + ": ours and the reference differ at byte "
                          + std::to_string (at) + " (ours "
                          + std::to_string (at < 0 ? 0 : ours[at]) + ", reference "
                          + std::to_string (at < 0 ? 0 : theirs[at]) + ", tolerance "
                          + std::to_string (tolerance) + ")");
}

#ifdef VESK_HAVE_VIPS
#include <vips/vips.h>

// A memory image of the caller's pixels (uchar bands, rows packed) as
// libvips reads it best.  It is tagged as read top to bottom, as an image
// loaded from a file for one pass is (the vips command loads its input so):
// operations such as vips_shrinkv then keep the lines they need in a cache
// instead of computing them again for every tile of their output, which
// made vips_resize from memory take two to four times as long as the same
// resize of a file by the command.
inline VipsImage *bench_vips_image (const void *pixels, std::size_t size, int width, int height,
                                    int bands)
{
  VipsImage *in = vips_image_new_from_memory (pixels, size, width, height, bands,
                                              VIPS_FORMAT_UCHAR);
  if (in)
    vips_image_set_int (in, VIPS_META_SEQUENTIAL, 1);
  return in;
}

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

// ---------------------------------------------------------------------------
// Pictures compared with pixman's, and ratios over repeated runs.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The smallest and largest value over the repetitions of a benchmark
// (--benchmark_repetitions), shown beside the mean and the median.
inline void bench_min_max (benchmark::internal::Benchmark *b)
{
  b->ComputeStatistics ("min", [] (const std::vector<double> &v) {
    return *std::min_element (v.begin (), v.end ());
  });
  b->ComputeStatistics ("max", [] (const std::vector<double> &v) {
    return *std::max_element (v.begin (), v.end ());
  });
}

// Says in the output that a benchmark runs without the outside library it
// is compared with: no reference, no ratio.
inline void bench_reference_missing (benchmark::State &state, const char *library)
{
  static bool said = false;
  if (!said)
    std::fprintf (stderr, "%s is not installed: the benchmarks run without their reference\n",
                  library);
  said = true;
  state.SetLabel (std::string ("no ") + library + " reference");
}

// Ends the program, saying where, unless our picture and pixman's are the
// same: ours has `bytes` per pixel (RGBA with straight alpha, or RGB),
// pixman's is a8r8g8b8 (premultiplied; x8r8g8b8 for RGB).  pixman's pixels
// are turned into straight alpha; every channel must be within 1 of ours,
// the colour channels where alpha is above 0.
inline void bench_same_picture (const char *what, const guchar *ours, int bytes,
                                int ours_rowstride, const guint32 *pixman, int pixman_rowstride,
                                int width, int height)
{
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      {
        const guchar *o = ours + std::size_t (y) * ours_rowstride + std::size_t (x) * bytes;
        const guint32 p = pixman[std::size_t (y) * pixman_rowstride + x];
        const int a = bytes == 4 ? int (p >> 24) : 255;
        int theirs[4] = { 0, 0, 0, a };
        for (int c = 0; c < 3; c++)
          {
            const int premultiplied = int (p >> (16 - 8 * c)) & 0xff;
            theirs[c] = a ? std::min ((premultiplied * 255 + a / 2) / a, 255) : 0;
          }
        bool same = bytes != 4 || std::abs (o[3] - a) <= 1;
        for (int c = 0; c < 3 && a > 0; c++)
          same = same && std::abs (o[c] - theirs[c]) <= 1;
        if (!same)
          {
            std::fprintf (stderr,
                          "%s: ours and pixman's pictures differ at (%d, %d): ours %d %d %d %d, "
                          "pixman's %d %d %d %d (straight alpha)\n",
                          what, x, y, o[0], o[1], o[2], bytes == 4 ? o[3] : 255, theirs[0],
                          theirs[1], theirs[2], theirs[3]);
            std::exit (EXIT_FAILURE);
          }
      }
}
