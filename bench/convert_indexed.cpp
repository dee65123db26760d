// Conversion of real photographs to 256-colour indexed with Floyd-Steinberg
// dithering, beside ImageMagick (-colors 256 -dither FloydSteinberg, through
// MagickCore) and libimagequant at its default settings, in one run.  Each
// reports its time and the PSNR of the result against the original; ours
// also reports the time ratio and the PSNR difference to each reference.
//
// The photographs are astronaut.png, coffee.png and chelsea.png of Debian's
// python3-skimage package, found at run time (in $VESK_BENCH_IMAGES, else
// where dpkg says the package put them); without them those benchmarks are
// skipped.  "exact" converts an image of exactly 256 distinct colours,
// which takes the exact-mapping path, beside ImageMagick quantizing the
// same image to 256 colours.
//
// Once per photograph and program each result is checked: it has at most
// 256 colours, and its PSNR lies within `psnr_tolerance` dB of ours (the
// three quantize differently, so their pictures differ, but a result far
// from the others is no comparison); the exact image must come back
// unchanged from both.

#include "app/app_procs.h"
#include "bench/bench_support.h"
#include "model/convert.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef VESK_HAVE_PNG
#include <png.h>
#endif
#ifdef VESK_HAVE_MAGICKCORE
// MagickCore has a ChannelType of its own; only the name differs for C.
#define ChannelType MagickChannelType
#include <magick/MagickCore.h>
#undef ChannelType
#endif
#ifdef VESK_HAVE_IMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

// The empty vector doubles as the "not available" mark: callers test rgb.empty () rather than the
// sizes. When filled, it holds exactly width * height * 3 bytes without row padding, so byte 3 *
// (y * width + x) is the red of pixel (x, y).
struct RgbImage
{
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;   // packed rows
};

// Answers a readable path or an empty string. When the environment variable is set it alone
// decides: a file absent from that folder gives the empty string and dpkg is not asked.
std::string image_folder_file (const std::string &name)
{
  if (const char *dir = std::getenv ("VESK_BENCH_IMAGES"))
    {
      std::string path = std::string (dir) + "/" + name;
      return access (path.c_str (), R_OK) == 0 ? path : std::string ();
    }
  std::string found;
  if (FILE *p = popen ("dpkg -L python3-skimage 2>/dev/null", "r"))
    {
      char line[4096];
      // The leading slash makes the suffix test match a whole file name, so "/coffee.png" accepts
      // ".../data/coffee.png" but not ".../iced_coffee.png".
      const std::string tail = "/" + name;
      while (std::fgets (line, sizeof line, p))
        {
          std::string s (line);
          while (!s.empty () && (s.back () == '\n' || s.back () == '\r'))
            s.pop_back ();
          // The size test comes first because the subtraction would wrap around for a line shorter
          // than the suffix. Reading goes on after a hit, so the last readable match is the one
          // returned.
          if (s.size () > tail.size () && s.compare (s.size () - tail.size (), tail.size (), tail) == 0
              && access (s.c_str (), R_OK) == 0)
            found = s;
        }
      pclose (p);
    }
  return found;
}

// The photograph decoded to packed RGB, or an empty image.
const RgbImage &photo (const std::string &name)
{
  // Keeps each decoded photograph for the whole run. References into a std::map stay valid when
  // other names are added, so callers may hold the result across later calls.
  static std::map<std::string, RgbImage> cache;
  auto it = cache.find (name);
  if (it != cache.end ())
    return it->second;
  // The entry is made before decoding, so every early return below leaves an empty image in the
  // cache and a failed lookup is not tried again.
  RgbImage &img = cache[name];
#ifdef VESK_HAVE_PNG
  const std::string path = image_folder_file (name);
  if (path.empty ())
    return img;
  png_image png;
  std::memset (&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file (&png, path.c_str ()))
    return img;
  // The output format has to be set between reading the header and computing the buffer size,
  // since PNG_IMAGE_SIZE depends on it: three bytes per pixel here.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buf (PNG_IMAGE_SIZE (png));
  // A nonzero answer means success. The row stride of 0 asks for tightly packed rows, as RgbImage
  // requires; the image is filled only now, so a failed decode stays empty.
  if (png_image_finish_read (&png, nullptr, buf.data (), 0, nullptr))
    {
      img.width = int (png.width);
      img.height = int (png.height);
      img.rgb = std::move (buf);
    }
  png_image_free (&png);
#endif
  return img;
}

// 256 distinct colours in runs of varying length over 2048 × 2048.
const RgbImage &exact_image ()
{
  static RgbImage img;
  if (img.rgb.empty ())
    {
      img.width = img.height = 2048;
      img.rgb.resize (size_t (img.width) * img.height * 3);
      unsigned state = 12345;
      // The inner loop advances i, and a run is at least 1 long, so the outer loop always moves
      // on. Both loops test the pixel count because the last run may be cut short.
      for (size_t i = 0; i < size_t (img.width) * img.height;)
        {
          state = state * 1103515245u + 12345u;
          // Colour and run length come from separate bits of the state: c lies in 0..255 and the
          // run in 1..16. The unsigned arithmetic wraps by definition, and the fixed seed gives
          // the same picture in every run.
          const unsigned c = (state >> 16) & 255;
          const size_t run = 1 + ((state >> 8) & 15);
          for (size_t k = 0; k < run && i < size_t (img.width) * img.height; k++, i++)
            {
              // Green is c itself, so different values of c give different colours and there can
              // be no more than 256. For c = 10 the pixel is (114, 10, 245), as 370 wraps to 114.
              img.rgb[3 * i] = (unsigned char) (c * 37);
              img.rgb[3 * i + 1] = (unsigned char) (c);
              img.rgb[3 * i + 2] = (unsigned char) (255 - c);
            }
        }
    }
  return img;
}

// How far a reference's PSNR may lie from ours, in dB.
constexpr double psnr_tolerance = 10.0;

// The distinct colours of packed RGB pixels.
size_t distinct_colours (const std::vector<unsigned char> &rgb)
{
  // One flag for each possible 24-bit colour, so counting takes a single pass without sorting. The
  // colour (1, 2, 3) has the key 65536 + 512 + 3 = 66051.
  std::vector<bool> seen (1 << 24);
  size_t n = 0;
  for (size_t i = 0; i + 2 < rgb.size (); i += 3)
    {
      const size_t key = size_t (rgb[i]) << 16 | size_t (rgb[i + 1]) << 8 | rgb[i + 2];
      n += !seen[key];
      seen[key] = true;
    }
  return n;
}

// Averages the squared error over all bytes, the three channels counting alike; b must be at least
// as long as a.rgb. A mean squared error of 65.025 gives 10 * log10 (1000) = 30 dB.
double psnr (const RgbImage &a, const std::vector<unsigned char> &b)
{
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size (); i++)
    {
      const double d = double (a.rgb[i]) - double (b[i]);
      sum += d * d;
    }
  const double mse = sum / double (a.rgb.size ());
  return mse > 0 ? 10.0 * std::log10 (255.0 * 255.0 / mse) : 99.0;
}

// --- ours -----------------------------------------------------------------

VeskImage *make_vesk_image (const RgbImage &src)
{
  // The program's start-up runs once per process, before the first image is made, with the
  // no-interface flag set ahead of vimage_init. The caller owns the image returned and drops it
  // with g_object_unref.
  static bool started = false;
  if (!started)
    {
      run_without_interface = TRUE;
      vimage_init ();
      started = true;
    }
  VeskImage *image = vesk_image_new (src.width, src.height, RGB);
  vesk_image_disable_undo (image);
  VeskLayer *layer = layer_new (image, src.width, src.height, RGB_IMAGE, "photo", 255, NORMAL_MODE);
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, src.width, src.height, TRUE);
  for (int y = 0; y < src.height; y++)
    pixel_region_set_row (&pr, 0, y, src.width, src.rgb.data () + size_t (y) * src.width * 3);
  vesk_image_add_layer (image, layer, 0);
  return image;
}

// Expects an image already converted to indexed: it reads one byte per pixel from the first layer
// in the list and looks each up in the image's colour map. Index 5 copies the map's bytes 15 to
// 17.
std::vector<unsigned char> vesk_result_rgb (VeskImage *image)
{
  VeskLayer *layer = static_cast<VeskLayer *> (image->layers->data);
  const int w = layer->drawable.width, h = layer->drawable.height;
  std::vector<unsigned char> idx (size_t (w) * h), out (size_t (w) * h * 3);
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, w, h, FALSE);
  for (int y = 0; y < h; y++)
    pixel_region_get_row (&pr, 0, y, w, idx.data () + size_t (y) * w, 1);
  for (size_t i = 0; i < idx.size (); i++)
    std::memcpy (&out[3 * i], image->cmap + 3 * idx[i], 3);
  return out;
}

// Diagnostics of the conversion go to stderr; keep the bench output clean.
struct QuietStderr
{
  // Flushes first so that text buffered earlier still reaches the real stderr, then keeps a
  // duplicate of descriptor 2 and points 2 at /dev/null. Closing the stream afterwards leaves
  // descriptor 2 open; if /dev/null cannot be opened, stderr stays as it was.
  QuietStderr ()
  {
    std::fflush (stderr);
    saved = dup (2);
    if (FILE *null = std::fopen ("/dev/null", "w"))
      {
        dup2 (fileno (null), 2);
        std::fclose (null);
      }
  }
  ~QuietStderr ()
  {
    // Flushing before the descriptor is restored sends text still buffered to /dev/null; in the
    // other order it would appear in the bench output.
    std::fflush (stderr);
    dup2 (saved, 2);
    close (saved);
  }
  int saved;
};

// The figures mean something only when ran is true. It stays false when the photograph could not
// be loaded or the library was not compiled in.
struct Outcome
{
  double seconds = 0;
  double psnr = 0;
  bool ran = false;
};

// --- references -----------------------------------------------------------

#ifdef VESK_HAVE_MAGICKCORE
void magick_start ()
{
  static bool started = false;
  if (!started)
    {
      MagickCoreGenesis ("bench_convert_indexed", MagickFalse);
      started = true;
    }
}

// Quantizes as `convert -colors 256 -dither FloydSteinberg`; answers the
// result's pixels.
std::vector<unsigned char> magick_quantize (const RgbImage &src)
{
  magick_start ();
  ExceptionInfo *ex = AcquireExceptionInfo ();
  Image *img = ConstituteImage (size_t (src.width), size_t (src.height), "RGB", CharPixel,
                                src.rgb.data (), ex);
  QuantizeInfo qi;
  // Fills the whole structure with the library's defaults, so it must come before the settings
  // below, which it would otherwise overwrite.
  GetQuantizeInfo (&qi);
  qi.number_colors = 256;
  qi.dither = MagickTrue;
  qi.dither_method = FloydSteinbergDitherMethod;
  QuantizeImage (&qi, img);
  std::vector<unsigned char> out (src.rgb.size ());
  ExportImagePixels (img, 0, 0, size_t (src.width), size_t (src.height), "RGB", CharPixel,
                     out.data (), ex);
  DestroyImage (img);
  DestroyExceptionInfo (ex);
  return out;
}

#endif

#ifdef VESK_HAVE_IMAGEQUANT
// The library takes RGBA, so the pixels are widened with an opaque alpha and the palette's alpha
// is ignored on the way back.
std::vector<unsigned char> imagequant_quantize (const RgbImage &src)
{
  const size_t n = size_t (src.width) * src.height;
  std::vector<unsigned char> rgba (n * 4);
  for (size_t i = 0; i < n; i++)
    {
      std::memcpy (&rgba[4 * i], &src.rgb[3 * i], 3);
      rgba[4 * i + 3] = 255;
    }
  liq_attr *attr = liq_attr_create ();
  // The image refers to the rgba buffer rather than copying it, so that vector must stay alive and
  // unchanged until liq_image_destroy.
  liq_image *img = liq_image_create_rgba (attr, rgba.data (), src.width, src.height, 0);
  liq_result *res = nullptr;
  std::vector<unsigned char> out (src.rgb.size ());
  // If quantizing fails there is no result to free, and out is returned as it was created, all
  // zero bytes.
  if (liq_image_quantize (img, attr, &res) == LIQ_OK)
    {
      liq_set_dithering_level (res, 1.0f);
      std::vector<unsigned char> idx (n);
      liq_write_remapped_image (res, img, idx.data (), idx.size ());
      // Fetched after remapping, because remapping can still refine the palette and the indices
      // belong to the refined one. The palette is owned by res, so res is destroyed only after the
      // lookup loop.
      const liq_palette *pal = liq_get_palette (res);
      for (size_t i = 0; i < n; i++)
        {
          out[3 * i] = pal->entries[idx[i]].r;
          out[3 * i + 1] = pal->entries[idx[i]].g;
          out[3 * i + 2] = pal->entries[idx[i]].b;
        }
      liq_result_destroy (res);
    }
  liq_image_destroy (img);
  liq_attr_destroy (attr);
  return out;
}
#endif

// Each reference measured once per photograph (best of three), for the
// ratios our benchmark reports.
template <typename Fn>
Outcome measure_once (const RgbImage &src, Fn fn)
{
  Outcome o;
  // Larger than any real time, so the first run always replaces it in the minimum below.
  o.seconds = 1e30;
  for (int i = 0; i < 3; i++)
    {
      const auto t0 = std::chrono::steady_clock::now ();
      // The timed span is the whole of fn, including moving the pixels into the library's own form
      // and back; the PSNR and the colour count fall outside it.
      std::vector<unsigned char> out = fn (src);
      const auto t1 = std::chrono::steady_clock::now ();
      o.seconds = std::min (o.seconds, std::chrono::duration<double> (t1 - t0).count ());
      o.psnr = psnr (src, out);
      if (i == 0)
        bench_expect (distinct_colours (out) <= 256, "a reference gave more than 256 colours");
    }
  o.ran = true;
  return o;
}

// Returns the cached figures for a pair such as "magick/coffee.png", measuring on the first
// request. An outcome that did not run is cached too, so callers must look at ran.
Outcome reference (const std::string &which, const std::string &name)
{
  static std::map<std::string, Outcome> cache;
  const std::string key = which + "/" + name;
  auto it = cache.find (key);
  if (it != cache.end ())
    return it->second;
  Outcome o;
  const RgbImage &src = photo (name);
  if (!src.rgb.empty ())
    {
#ifdef VESK_HAVE_MAGICKCORE
      if (which == "magick")
        o = measure_once (src, magick_quantize);
#endif
#ifdef VESK_HAVE_IMAGEQUANT
      if (which == "imagequant")
        o = measure_once (src, imagequant_quantize);
#endif
    }
  cache[key] = o;
  return o;
}

// The benchmarks' argument is an index into this table; their DenseRange (0, 2) has to follow any
// change in its length.
const char *const photos[] = { "astronaut.png", "coffee.png", "chelsea.png" };

void BM_vesk_fs256 (benchmark::State &state)
{
  const std::string name = photos[state.range (0)];
  const RgbImage &src = photo (name);
  if (src.rgb.empty ())
    {
      state.SkipWithError ((name + " not found (python3-skimage, libpng)").c_str ());
      return;
    }
  // Lives until the function returns, so the reference measurements after the loop are silenced as
  // well.
  QuietStderr quiet;
  double quality = 0;
  bool checked = false;
  for (auto _ : state)
    {
      // Conversion changes the image in place, so each iteration needs a fresh one. The clock runs
      // for convert_image but is stopped while the image is built, read back, checked and
      // released.
      state.PauseTiming ();
      VeskImage *image = make_vesk_image (src);
      state.ResumeTiming ();
      convert_image (image, INDEXED, 256, FS_DITHER, 0, 0, MAKE_PALETTE);
      state.PauseTiming ();
      const std::vector<unsigned char> result = vesk_result_rgb (image);
      quality = psnr (src, result);
      if (!checked)
        bench_expect (distinct_colours (result) <= 256, "the conversion gave more than 256 colours");
      checked = true;
      g_object_unref (image);
      state.ResumeTiming ();
    }
  state.SetLabel (name);
  state.counters["psnr_db"] = quality;
  // The value is the work of one iteration; the library multiplies it by the iteration count and
  // divides by the elapsed time, here wall-clock time because of UseRealTime. One megapixel in 50
  // ms reads as 20.
  state.counters["Mpx_per_s"] = benchmark::Counter (double (src.width) * src.height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  // Runs after the timed loop, so measuring a reference does not count towards our time.
  for (const char *which : { "magick", "imagequant" })
    {
      const Outcome ref = reference (which, name);
      if (!ref.ran)
        continue;
      bench_expect (std::abs (quality - ref.psnr) <= psnr_tolerance,
                    std::string (which) + "'s PSNR lies far from ours on " + name);
      // Positive when our result is closer to the original: 36 dB against 34 dB gives 2.
      state.counters[std::string ("psnr_minus_") + which] = quality - ref.psnr;
      state.counters[std::string (which) + "_seconds"] = ref.seconds;
    }
}
BENCHMARK (BM_vesk_fs256)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime ();

#ifdef VESK_HAVE_MAGICKCORE
// The loop times the PSNR sum along with the quantizing, whereas measure_once stops its clock
// before it, so this time and the magick_seconds counter cover different spans.
void BM_magick_fs256 (benchmark::State &state)
{
  const std::string name = photos[state.range (0)];
  const RgbImage &src = photo (name);
  if (src.rgb.empty ())
    {
      state.SkipWithError ((name + " not found (python3-skimage, libpng)").c_str ());
      return;
    }
  double quality = 0;
  for (auto _ : state)
    quality = psnr (src, magick_quantize (src));
  state.SetLabel (name);
  state.counters["psnr_db"] = quality;
}
BENCHMARK (BM_magick_fs256)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime ();
#endif

#ifdef VESK_HAVE_IMAGEQUANT
// As with ImageMagick's benchmark, the timed body includes widening to RGBA, the palette lookup
// and the PSNR sum.
void BM_imagequant_fs256 (benchmark::State &state)
{
  const std::string name = photos[state.range (0)];
  const RgbImage &src = photo (name);
  if (src.rgb.empty ())
    {
      state.SkipWithError ((name + " not found (python3-skimage, libpng)").c_str ());
      return;
    }
  double quality = 0;
  for (auto _ : state)
    quality = psnr (src, imagequant_quantize (src));
  state.SetLabel (name);
  state.counters["psnr_db"] = quality;
}
BENCHMARK (BM_imagequant_fs256)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->UseRealTime ();
#endif

// The exact path: 256 distinct colours map without any search per pixel.
void BM_vesk_exact256 (benchmark::State &state)
{
  const RgbImage &src = exact_image ();
  QuietStderr quiet;
  int colours = 0;
  bool checked = false;
  for (auto _ : state)
    {
      state.PauseTiming ();
      VeskImage *image = make_vesk_image (src);
      state.ResumeTiming ();
      convert_image (image, INDEXED, 256, FS_DITHER, 0, 0, MAKE_PALETTE);
      state.PauseTiming ();
      // Read before the image is released; the counter shows the palette size of the last
      // iteration.
      colours = image->num_cols;
      if (!checked)
        bench_expect (vesk_result_rgb (image) == src.rgb,
                      "the 256-colour image does not come back unchanged");
      checked = true;
      g_object_unref (image);
      state.ResumeTiming ();
    }
  state.counters["colours"] = colours;
  state.counters["Mpx_per_s"] = benchmark::Counter (double (src.width) * src.height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_vesk_exact256)->Unit (benchmark::kMillisecond)->UseRealTime ()->Apply (bench_min_max);

#ifdef VESK_HAVE_MAGICKCORE
void BM_magick_exact256 (benchmark::State &state)
{
  const RgbImage &src = exact_image ();
  // Compared once ahead of the loop, so this extra quantization is not timed.
  bench_expect (magick_quantize (src) == src.rgb,
                "ImageMagick does not give the 256-colour image back unchanged");
  for (auto _ : state)
    benchmark::DoNotOptimize (magick_quantize (src).data ());
  state.counters["Mpx_per_s"] = benchmark::Counter (double (src.width) * src.height / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_magick_exact256)->Unit (benchmark::kMillisecond)->UseRealTime ()->Apply (bench_min_max);
#else
// Takes the place of the ImageMagick benchmarks in a build without MagickCore, so that the output
// still names the reference. The loop is empty because there is nothing to time.
void BM_magick_missing (benchmark::State &state)
{
  bench_reference_missing (state, "ImageMagick");
  for (auto _ : state)
    {
    }
}
BENCHMARK (BM_magick_missing);
#endif

#ifndef VESK_HAVE_IMAGEQUANT
void BM_imagequant_missing (benchmark::State &state)
{
  bench_reference_missing (state, "libimagequant");
  for (auto _ : state)
    {
    }
}
BENCHMARK (BM_imagequant_missing);
#endif

} // namespace
