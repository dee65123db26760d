// Brushes: generating a generated brush's mask (shown as what it is: no
// outside library computes the same mask); shrinking a 512² brush mask to
// preview sizes beside pixman's box filter, the two checked once to agree
// to within `box_tolerance` levels; loading a folder of 1,000 small brush
// files, shown beside the time it takes to read the same files whole (what
// any loader must do; no ratio, the loader does more).

#include "bench/bench_support.h"
#include "config/datafiles.h"
#include "config/settings.h"
#include "resources/brush_scale.h"
#include "resources/brushes.h"
#include "resources/veskbrushgenerated.h"

#include <benchmark/benchmark.h>

#ifdef VESK_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// How far the shrunk masks may differ: the two box filters weigh the source
// pixels cut by a box edge a little differently.
constexpr int box_tolerance = 6;

void BM_GenerateMask (benchmark::State &state)
{
  const float radius = float (state.range (0));
  const float hardness = float (state.range (1)) / 100.0f;
  VeskBrushGenerated *brush = VESK_BRUSH_GENERATED (
    g_object_ref_sink (vesk_brush_generated_new (radius, hardness, 30, 1.5f)));
  const size_t bytes = size_t (brush->brush.mask->width) * size_t (brush->brush.mask->height);

  float r = radius;
  for (auto _ : state)
    {
      // Alternate between two radii so that every round regenerates.
      r = r == radius ? radius - 0.5f : radius;
      vesk_brush_generated_set_radius (brush, r);
    }
  state.counters["mask_bytes"] = double (bytes);
  state.SetItemsProcessed (int64_t (state.iterations ()) * int64_t (bytes));
  g_object_unref (brush);
}
BENCHMARK (BM_GenerateMask)->ArgNames ({ "radius", "hardness%" })
  ->Args ({ 100, 0 })->Args ({ 100, 50 })->Args ({ 100, 100 })->Args ({ 10, 50 })
  ->Unit (benchmark::kMicrosecond)->Apply (bench_min_max);

#ifdef VESK_HAVE_PIXMAN
// pixman's separable box filter from a8 to a8, one call: each output pixel
// the average of the source pixels its box covers, as ours (pixels as
// points, sampled over the box).
double pixman_box (std::vector<guchar> &src, int from, std::vector<guchar> &dst, int to)
{
  const Clock::time_point start = Clock::now ();
  pixman_image_t *in = pixman_image_create_bits (PIXMAN_a8, from, from,
                                                 reinterpret_cast<uint32_t *> (src.data ()), from);
  const int stride = (to + 3) & ~3;
  pixman_image_t *out = pixman_image_create_bits (PIXMAN_a8, to, to,
                                                  reinterpret_cast<uint32_t *> (dst.data ()), stride);
  const double scale = double (from) / to;
  pixman_transform_t transform;
  pixman_transform_init_scale (&transform, pixman_double_to_fixed (scale),
                               pixman_double_to_fixed (scale));
  pixman_image_set_transform (in, &transform);
  int n_params = 0;
  pixman_fixed_t *params = pixman_filter_create_separable_convolution (
    &n_params, pixman_double_to_fixed (scale), pixman_double_to_fixed (scale), PIXMAN_KERNEL_IMPULSE,
    PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
  pixman_image_set_filter (in, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n_params);
  free (params);
  pixman_image_composite (PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, to, to);
  pixman_image_unref (in);
  pixman_image_unref (out);
  benchmark::DoNotOptimize (dst.data ());
  return seconds_since (start);
}
#endif

void BM_ScaleMaskForPreview (benchmark::State &state)
{
  const int from = 512;
  const int to = int (state.range (0));
  TempBuf *mask = temp_buf_new (from, from, 1, 0, 0, nullptr);
  guchar *p = temp_buf_data (mask);
  for (int y = 0; y < from; y++)
    for (int x = 0; x < from; x++)
      *p++ = guchar ((x * 7) ^ (y * 3));
#ifdef VESK_HAVE_PIXMAN
  std::vector<guchar> src (temp_buf_data (mask), temp_buf_data (mask) + size_t (from) * from);
  const int stride = (to + 3) & ~3;
  std::vector<guchar> dst (size_t (stride) * to);
  // Once: both shrink to nearly the same mask.
  {
    MaskBuf *small = brush_scale_mask (mask, to, to);
    pixman_box (src, from, dst, to);
    int largest = 0;
    for (int y = 0; y < to; y++)
      for (int x = 0; x < to; x++)
        largest = std::max (largest, std::abs (temp_buf_data (small)[y * to + x]
                                               - dst[size_t (y) * stride + x]));
    temp_buf_free (small);
    bench_expect (largest <= box_tolerance,
                  "the shrunk mask differs from pixman's by " + std::to_string (largest));
  }
#else
  bench_reference_missing (state, "pixman");
#endif

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      const Clock::time_point start = Clock::now ();
      MaskBuf *small = brush_scale_mask (mask, to, to);
      const double t = seconds_since (start);
      benchmark::DoNotOptimize (small);
      temp_buf_free (small);
      ours += t;
      state.SetIterationTime (t);
#ifdef VESK_HAVE_PIXMAN
      reference += pixman_box (src, from, dst, to);
#endif
    }
  state.counters["source_Mpix_per_s"] = double (from) * from * double (state.iterations ()) / ours / 1e6;
  if (reference > 0)
    state.counters["pixman_ratio"] = reference / ours;
  temp_buf_free (mask);
}
BENCHMARK (BM_ScaleMaskForPreview)->ArgName ("to")->Arg (24)->Arg (32)->Arg (128)
  ->UseManualTime ()->Unit (benchmark::kMicrosecond)->Apply (bench_min_max);

// A folder of small brush files: 16 × 16 masks, their names all different
// or all the same (which the list numbers #2, #3, ...).
class BrushFolder
{
public:
  BrushFolder (int count, bool same_names)
  {
    char *dir = g_dir_make_tmp ("vesk-bench-brushes-XXXXXX", nullptr);
    path_ = dir ? dir : "";
    g_free (dir);
    for (int i = 0; i < count; i++)
      {
        std::string name = same_names ? "Star" : "Star " + std::to_string (i);
        std::string bytes = be32 (28 + uint32_t (name.size ()) + 1) + be32 (2) + be32 (16)
                            + be32 (16) + be32 (1) + "VESK" + be32 (25) + name + '\0';
        for (int k = 0; k < 256; k++)
          bytes += char (k ^ i);
        std::string file = path_ + "/b" + std::to_string (i) + ".kbr";
        g_file_set_contents (file.c_str (), bytes.data (), gssize (bytes.size ()), nullptr);
      }
  }
  ~BrushFolder ()
  {
    std::error_code ec;
    std::filesystem::remove_all (path_, ec);
  }
  const std::string &path () const { return path_; }

private:
  static std::string be32 (uint32_t v)
  {
    return { char (v >> 24), char (v >> 16), char (v >> 8), char (v) };
  }
  std::string path_;
};

size_t bytes_read = 0;

void read_whole (const char *filename)
{
  gchar *contents = nullptr;
  gsize length = 0;
  if (g_file_get_contents (filename, &contents, &length, nullptr))
    bytes_read += length;
  g_free (contents);
}

void BM_LoadBrushFolder (benchmark::State &state)
{
  const int count = int (state.range (0));
  BrushFolder folder (count, state.range (1) != 0);
  char *saved = brush_path;
  brush_path = g_strdup (folder.path ().c_str ());

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      brushes_init (FALSE);
      const double t = seconds_since (start);
      bench_expect (vesk_brush_list_length (brush_list) == count, "not every brush loaded");
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      datafiles_scan_path (folder.path ().c_str (), read_whole, 0);
      reference += seconds_since (start);
    }
  brushes_free ();
  g_free (brush_path);
  brush_path = saved;
  state.counters["files_per_s"] = double (count) * double (state.iterations ()) / ours;
  state.counters["read_whole_files_per_s"] = double (count) * double (state.iterations ()) / reference;
}
BENCHMARK (BM_LoadBrushFolder)->ArgNames ({ "files", "same_names" })
  ->Args ({ 1000, 0 })->Args ({ 1000, 1 })
  ->UseManualTime ()->Unit (benchmark::kMillisecond)->Apply (bench_min_max);

} // namespace
