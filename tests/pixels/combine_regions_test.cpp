// The compositor: every combination kind on pinned pixels, the initial
// kinds, replace under a mask, the row shortcuts on tiled layers, regions
// wider than any tile, the nearest-colour cache, and every fast row kernel
// against the plain one.

#include "pixels/combine_regions.h"
#include "pixels/layer_modes.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"
#include "tile_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<guchar>;

const int all_affect[4] = { 1, 1, 1, 1 };

// Describes bytes as a region at (0, 0) without copying them, so the vector has to outlive the
// region and must not be resized while it is in use. The height follows from the size: 12 bytes at
// bpp 3 and width 2 give 2 rows. width must not be 0.
PixelRegion buffer_region (Bytes &bytes, int bpp, int width)
{
  PixelRegion PR;
  pixel_region_init_data (&PR, bytes.data (), bpp, width * bpp, 0, 0, width,
                          int (bytes.size ()) / (width * bpp));
  return PR;
}

// One row of input and its pinned result. The destination has the layout of src1, so expected
// holds bytes1 bytes for each pixel, and the width is the size of src1 divided by bytes1.
struct CombineCase
{
  const char *what;
  CombinationMode type;
  LayerMode mode;
  int opacity;
  int bytes1, bytes2;
  Bytes src1, src2, mask;    // one row; mask empty: none
  Bytes expected;
  std::vector<int> affect = { 1, 1, 1, 1 };
};

const guchar colormap[] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 10, 20, 30 };
const guchar red[] = { 255, 0, 0 };

// Lower (200, 100, 50 | 90), upper (128, 255, 0 | 200) unless stated.
const CombineCase combine_cases[] = {
  { "normal: the alpha-weighted mix and the new alpha", COMBINE_INTEN_A_INTEN_A, NORMAL_MODE,
    255, 4, 4, { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, {}, { 134, 241, 4, 219 } },
  { "normal under a mask at opacity 200", COMBINE_INTEN_A_INTEN_A, NORMAL_MODE, 200, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 128 }, { 159, 186, 21, 141 } },
  { "normal under a mask at full opacity", COMBINE_INTEN_A_INTEN_A, NORMAL_MODE, 255, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, { 128 }, { 153, 200, 17, 155 } },
  { "an opaque layer over a transparent pixel gives the layer's colour", COMBINE_INTEN_A_INTEN_A,
    NORMAL_MODE, 255, 4, 4, { 9, 9, 9, 0 }, { 1, 2, 3, 255 }, {}, { 1, 2, 3, 255 } },
  { "a transparent layer pixel writes only the lower alpha", COMBINE_INTEN_A_INTEN_A,
    NORMAL_MODE, 255, 4, 4, { 9, 9, 9, 70 }, { 1, 2, 3, 0 }, {}, { 9, 9, 9, 70 } },
  { "grey with alpha", COMBINE_INTEN_A_INTEN_A, NORMAL_MODE, 255, 2, 2, { 200, 90 }, { 128, 200 },
    {}, { 134, 219 } },
  { "an RGB layer over RGBA", COMBINE_INTEN_A_INTEN, NORMAL_MODE, 128, 4, 3,
    { 200, 100, 50, 90 }, { 128, 255, 0 }, {}, { 146, 214, 13, 173 } },
  { "unaffected bytes keep the lower pixel's", COMBINE_INTEN_A_INTEN, NORMAL_MODE, 128, 4, 3,
    { 200, 100, 50, 90 }, { 128, 255, 0 }, {}, { 146, 100, 13, 90 }, { 1, 0, 1, 0 } },
  { "multiply keeps the lower alpha", COMBINE_INTEN_A_INTEN_A, MULTIPLY_MODE, 255, 4, 4,
    { 200, 100, 50, 90 }, { 128, 255, 0, 200 }, {}, { 139, 100, 19, 90 } },
  { "multiply over a transparent pixel leaves it", COMBINE_INTEN_A_INTEN_A, MULTIPLY_MODE, 255,
    4, 4, { 200, 100, 50, 0 }, { 128, 255, 0, 200 }, {}, { 200, 100, 50, 0 } },
  { "RGB over RGB", COMBINE_INTEN_INTEN, NORMAL_MODE, 128, 3, 3, { 200, 100, 50 },
    { 128, 255, 0 }, {}, { 164, 178, 25 } },
  { "RGBA over RGB", COMBINE_INTEN_INTEN_A, NORMAL_MODE, 200, 3, 4, { 200, 100, 50 },
    { 128, 255, 0, 100 }, {}, { 178, 147, 35 } },
  { "indexed: taken from opacity 128", COMBINE_INDEXED_INDEXED, NORMAL_MODE, 128, 1, 1,
    { 1 }, { 2 }, {}, { 2 } },
  { "indexed: not below 128", COMBINE_INDEXED_INDEXED, NORMAL_MODE, 255, 1, 1, { 1 }, { 2 },
    { 127 }, { 1 } },
  { "indexed with alpha over indexed", COMBINE_INDEXED_INDEXED_A, NORMAL_MODE, 255, 1, 2,
    { 1, 1 }, { 2, 127, 3, 128 }, {}, { 1, 3 } },
  { "indexed with alpha over indexed with alpha", COMBINE_INDEXED_A_INDEXED_A, NORMAL_MODE, 255,
    2, 2, { 1, 0, 1, 40 }, { 2, 200, 3, 100 }, {}, { 2, 255, 1, 40 } },
  { "indexed with alpha over RGBA through the colormap", COMBINE_INTEN_A_INDEXED_A,
    NORMAL_MODE, 255, 4, 2, { 5, 6, 7, 8, 5, 6, 7, 8 }, { 3, 200, 3, 100 }, {},
    { 10, 20, 30, 255, 5, 6, 7, 8 } },
  { "a channel shown masked", COMBINE_INTEN_A_CHANNEL_MASK, NORMAL_MODE, 200, 4, 1,
    { 10, 20, 30, 100 }, { 55 }, {}, { 207, 4, 6, 195 } },
  { "a channel shown selected", COMBINE_INTEN_A_CHANNEL_SELECTION, NORMAL_MODE, 200, 4, 1,
    { 10, 20, 30, 100, 10, 20, 30, 100 }, { 55, 0 }, {}, { 94, 13, 20, 126, 10, 20, 30, 100 } },
  { "behind", COMBINE_INTEN_A_INTEN_A, BEHIND_MODE, 255, 4, 4, { 200, 100, 50, 90 },
    { 128, 255, 0, 200 }, {}, { 157, 191, 20, 219 } },
  { "behind with an RGB layer counts it opaque", COMBINE_INTEN_A_INTEN, BEHIND_MODE, 255, 4, 3,
    { 200, 100, 50, 90 }, { 128, 255, 0 }, {}, { 153, 200, 17, 255 } },
  { "behind on indexed paints only where the lower pixel is transparent",
    COMBINE_INDEXED_A_INDEXED_A, BEHIND_MODE, 255, 2, 2, { 1, 0, 1, 255 }, { 2, 255, 3, 255 },
    {}, { 2, 255, 1, 255 } },
  { "erase at full opacity clears the alpha and keeps the colour", COMBINE_INTEN_A_INTEN_A,
    ERASE_MODE, 255, 4, 4, { 200, 100, 50, 90 }, { 1, 2, 3, 255 }, {}, { 200, 100, 50, 0 } },
  { "erase by part", COMBINE_INTEN_A_INTEN_A, ERASE_MODE, 255, 4, 4, { 200, 100, 50, 90 },
    { 1, 2, 3, 200 }, {}, { 200, 100, 50, 19 } },
  { "anti-erase", COMBINE_INTEN_A_INTEN_A, ANTI_ERASE_MODE, 255, 4, 4, { 200, 100, 50, 90 },
    { 1, 2, 3, 200 }, {}, { 200, 100, 50, 219 } },
  { "erase on indexed", COMBINE_INDEXED_A_INDEXED_A, ERASE_MODE, 255, 2, 2, { 1, 255, 1, 255 },
    { 2, 128, 2, 127 }, {}, { 1, 0, 1, 255 } },
  { "replace mode", COMBINE_INTEN_A_INTEN_A, REPLACE_MODE, 255, 4, 4, { 100, 50, 0, 255 },
    { 200, 150, 250, 128 }, { 128 }, { 150, 100, 125, 191 } },
  { "replace on indexed where the mask is not 0", COMBINE_INDEXED_A_INDEXED_A, REPLACE_MODE, 255,
    2, 2, { 1, 255, 1, 255 }, { 2, 9, 2, 9 }, { 1, 0 }, { 2, 9, 1, 255 } },
};

// dest starts as a copy of src1, so a pixel or byte that the combination skips shows the lower
// value. The inputs are copied because the cases are const and buffer_region takes a non-const
// vector.
void run_combine (const CombineCase &c, Bytes &dest)
{
  Bytes src1 = c.src1, src2 = c.src2, mask = c.mask;
  const int width = int (src1.size ()) / c.bytes1;
  dest = src1;
  PixelRegion r1 = buffer_region (src1, c.bytes1, width);
  PixelRegion r2 = buffer_region (src2, c.bytes2, width);
  PixelRegion rd = buffer_region (dest, c.bytes1, width);
  PixelRegion rm;
  if (!mask.empty ())
    {
      mask.resize (size_t (width), mask.back ());
      rm = buffer_region (mask, 1, width);
    }
  // data depends on the kind: the colormap where an indexed layer goes onto RGBA, the channel's
  // colour for the two channel kinds, and null for the others here.
  const guchar *data = c.type == COMBINE_INTEN_A_INDEXED_A ? colormap
                       : c.type == COMBINE_INTEN_A_CHANNEL_MASK
                           || c.type == COMBINE_INTEN_A_CHANNEL_SELECTION ? red : nullptr;
  combine_regions (&r1, &r2, &rd, mask.empty () ? nullptr : &rm, data, c.opacity, c.mode,
                   c.affect.data (), c.type);
}

// The first case by hand: the new alpha is 90 + 200 - 90 * 200 / 255, about 219; the layer's share
// of the colour is 200 / 219 = 0.913, and red becomes 200 + (128 - 200) * 0.913 = 134. In the
// second case opacity 200 and mask 128 first bring the layer's alpha of 200 down to about 79,
// which gives a new alpha of 141.
TEST (CombineRegions, EveryKindOnPinnedPixels)
{
  for (const CombineCase &c : combine_cases)
    {
      SCOPED_TRACE (c.what);
      Bytes dest;
      run_combine (c, dest);
      EXPECT_EQ (dest, c.expected);
    }
}

// After DISSOLVE the pattern has spent the opacity: the pixels it keeps
// are combined whole, the others not at all.
TEST (CombineRegions, DissolveAppliesTheOpacityOnce)
{
  const int width = 200;
  Bytes src1 (width * 4), src2 (width * 4), dest;
  for (int i = 0; i < width; i++)
    {
      guchar lower[] = { 10, 20, 30, 255 }, upper[] = { 200, 150, 100, 255 };
      std::copy (lower, lower + 4, src1.begin () + 4 * i);
      std::copy (upper, upper + 4, src2.begin () + 4 * i);
    }
  dest = src1;
  PixelRegion r1 = buffer_region (src1, 4, width), r2 = buffer_region (src2, 4, width);
  PixelRegion rd = buffer_region (dest, 4, width);
  // Between opaque pixels an opacity of 128 applied a second time would leave mixed colours, so
  // testing for exactly the upper or exactly the lower pixel shows that it was spent on the
  // pattern alone.
  combine_regions (&r1, &r2, &rd, nullptr, nullptr, 128, DISSOLVE_MODE, all_affect,
                   COMBINE_INTEN_A_INTEN_A);
  int kept = 0;
  for (int i = 0; i < width; i++)
    {
      Bytes pixel (dest.begin () + 4 * i, dest.begin () + 4 * i + 4);
      if (pixel == Bytes{ 200, 150, 100, 255 })
        kept++;
      else
        EXPECT_EQ (pixel, (Bytes{ 10, 20, 30, 255 })) << i;
    }
  // About half of the 200 pixels should be kept at opacity 128; the bounds of 50 and 150 leave
  // room for the unevenness of the pattern.
  EXPECT_GT (kept, width / 4);
  EXPECT_LT (kept, width * 3 / 4);
}

TEST (CombineRegions, RefusalsLeaveTheDestination)
{
  struct Refusal
  {
    const char *what;
    CombinationMode type;
    LayerMode mode;
    const char *warning;
  };
  // The first case is refused because the destination has no alpha to put a layer behind; the
  // second because BEHIND_INTEN is reached through the mode and is not a kind to pass as the type.
  const Refusal refusals[] = {
    { "behind over a plane without alpha", COMBINE_INTEN_INTEN_A, BEHIND_MODE, "NO_COMBINATION" },
    { "a paint-mode kind given as the kind", BEHIND_INTEN, NORMAL_MODE,
      "combine_sub_region: unhandled combine-type." },
  };
  for (const Refusal &r : refusals)
    {
      SCOPED_TRACE (r.what);
      vesk_test::LogCapture log;
      Bytes src1 = { 1, 2, 3, 4, 5, 6 }, src2 = { 9, 9, 9, 9, 9, 9, 9, 9 }, dest (6, 77);
      PixelRegion r1 = buffer_region (src1, 3, 2), r2 = buffer_region (src2, 4, 2);
      PixelRegion rd = buffer_region (dest, 3, 2);
      combine_regions (&r1, &r2, &rd, nullptr, nullptr, 255, r.mode, all_affect, r.type);
      EXPECT_EQ (dest, Bytes (6, 77));
      EXPECT_TRUE (log.contains (r.warning));
      EXPECT_EQ (log.messages ().size (), 1u) << "one warning per call";
    }
}

// Like CombineCase, but without a lower plane: src is the first layer, and dest_bytes can exceed
// src_bytes because the destination gains an alpha or is expanded from an index.
struct InitialCase
{
  const char *what;
  InitialMode type;
  int opacity;
  int src_bytes, dest_bytes;
  Bytes src, mask;
  Bytes expected;
  std::vector<int> affect = { 1, 1, 1, 1 };
};

// The alphas are products over 255, rounded: 200 * 100 / 255 = 78, and with the source's own alpha
// of 77 it is 200 * 77 * 100 / 65025 = 23.7, hence 24. For indexed with alpha the product decides
// between nothing and all: 78 gives 0, while 200 * 200 / 255 = 157 gives 255.
const InitialCase initial_cases[] = {
  { "RGB gains an alpha of the opacity under the mask", INITIAL_INTENSITY, 200, 3, 4,
    { 10, 20, 30 }, { 100 }, { 10, 20, 30, 78 } },
  { "RGB without a mask", INITIAL_INTENSITY, 200, 3, 4, { 10, 20, 30 }, {}, { 10, 20, 30, 200 } },
  { "unaffected bytes are 0", INITIAL_INTENSITY, 200, 3, 4, { 10, 20, 30 }, {}, { 10, 0, 30, 0 },
    { 1, 0, 1, 0 } },
  { "grey", INITIAL_INTENSITY, 255, 1, 2, { 10 }, {}, { 10, 255 } },
  { "RGBA under a mask", INITIAL_INTENSITY_A, 200, 4, 4, { 10, 20, 30, 77 }, { 100 },
    { 10, 20, 30, 24 } },
  { "RGBA without a mask", INITIAL_INTENSITY_A, 200, 4, 4, { 10, 20, 30, 77 }, {},
    { 10, 20, 30, 60 } },
  { "RGBA with the alpha not affected", INITIAL_INTENSITY_A, 200, 4, 4, { 10, 20, 30, 77 }, {},
    { 10, 20, 30, 0 }, { 1, 1, 1, 0 } },
  { "indexed through the colormap", INITIAL_INDEXED, 255, 1, 4, { 3, 1 }, {},
    { 10, 20, 30, 255, 255, 0, 0, 255 } },
  { "indexed with alpha: there or not", INITIAL_INDEXED_A, 200, 2, 4, { 3, 255, 3, 255 },
    { 100, 200 }, { 10, 20, 30, 0, 10, 20, 30, 255 } },
  { "a channel as opaque grey", INITIAL_CHANNEL_SELECTION, 255, 1, 4, { 77 }, {},
    { 77, 77, 77, 255 } },
  { "a masked channel as opaque grey", INITIAL_CHANNEL_MASK, 255, 1, 2, { 77 }, {}, { 77, 255 } },
};

TEST (InitialRegion, EveryKindOnPinnedPixels)
{
  for (const InitialCase &c : initial_cases)
    {
      SCOPED_TRACE (c.what);
      Bytes src = c.src, mask = c.mask;
      const int width = int (src.size ()) / c.src_bytes;
      // Filled with 0xee, which no case expects, so a byte left unwritten fails, including those
      // that must be written as 0.
      Bytes dest (size_t (width) * c.dest_bytes, 0xee);
      PixelRegion rs = buffer_region (src, c.src_bytes, width);
      PixelRegion rd = buffer_region (dest, c.dest_bytes, width);
      PixelRegion rm;
      if (!mask.empty ())
        rm = buffer_region (mask, 1, width);
      initial_region (&rs, &rd, mask.empty () ? nullptr : &rm, colormap, c.opacity, NORMAL_MODE,
                      c.affect.data (), c.type);
      EXPECT_EQ (dest, c.expected);
    }
}

// Random regions of three rows of every width up to 70 (and one wider)
// through the intensity kinds, without and with a mask, against the kinds'
// formulas: the row copies of the fast path must give the plain kernels'
// bytes.
TEST (InitialRegion, IntensityRowsOfEveryWidthFollowTheFormulas)
{
  std::mt19937 random (5);
  // Width 257 goes beyond a tile and beyond 256; the loop then adds 1 to 70, so short rows and
  // every remainder after a block of pixels occur.
  std::vector<int> widths = { 257 };
  for (int width = 1; width <= 70; width++)
    widths.push_back (width);
  constexpr int ROWS = 3;
  for (int bytes : { 1, 2, 3, 4 })
    for (int width : widths)
      for (int opacity : { 255, 130 })
        for (bool masked : { false, true })
          {
            SCOPED_TRACE (std::to_string (bytes) + " bytes, width " + std::to_string (width)
                          + ", opacity " + std::to_string (opacity) + (masked ? ", mask" : ""));
            // Pixels of 2 or 4 bytes carry alpha and keep their size; those of 1 or 3 gain one
            // byte for it, so 3 becomes 4.
            const bool alpha = bytes % 2 == 0;
            const int dest_bytes = alpha ? bytes : bytes + 1;
            Bytes src (size_t (width) * ROWS * bytes);
            Bytes mask (size_t (width) * ROWS, 0);
            for (guchar &b : src)
              b = guchar (random ());
            for (guchar &b : mask)
              b = guchar (random ());
            Bytes dest (size_t (width) * ROWS * dest_bytes, 0xee), expected (dest.size ());
            for (int i = 0; i < width * ROWS; i++)
              {
                const guchar *s = &src[size_t (i) * bytes];
                guchar *e = &expected[size_t (i) * dest_bytes];
                const int colours = alpha ? bytes - 1 : bytes;
                for (int b = 0; b < colours; b++)
                  e[b] = s[b];
                const int m = mask[size_t (i)];
                // With an alpha in the source the result is opacity times that alpha, times the
                // mask if there is one. Without one the source counts as opaque, and just opacity
                // and mask remain: an unmasked 3-byte pixel at opacity 130 gets alpha 130.
                e[dest_bytes - 1] =
                  guchar (alpha ? (masked ? mul8x3 (opacity, s[bytes - 1], m)
                                          : mul8 (opacity, s[bytes - 1]))
                                : (masked ? mul8 (opacity, m) : opacity));
              }
            PixelRegion rs = buffer_region (src, bytes, width);
            PixelRegion rd = buffer_region (dest, dest_bytes, width);
            PixelRegion rm = buffer_region (mask, 1, width);
            initial_region (&rs, &rd, masked ? &rm : nullptr, nullptr, opacity, NORMAL_MODE,
                            all_affect, alpha ? INITIAL_INTENSITY_A : INITIAL_INTENSITY);
            EXPECT_EQ (dest, expected);
          }
}

// A bottom layer without alpha in DISSOLVE mode gains the alpha of the
// pattern; a row far wider than a tile is no trouble.
TEST (InitialRegion, DissolveOfAWideRowWithoutAlpha)
{
  const int width = 1000;
  Bytes src (width * 3, 40), dest (width * 4, 0xee), expected (width * 4);
  // The expected row comes from dissolve_pixels itself, so the comparison shows that
  // initial_region hands on the right position, opacity and byte counts. The arguments 0 and 5 are
  // the region's x and y; both regions are set up by hand because buffer_region places its regions
  // at (0, 0).
  dissolve_pixels (src.data (), expected.data (), 0, 5, 100, width, 3, 4, false);
  PixelRegion rs, rd;
  pixel_region_init_data (&rs, src.data (), 3, width * 3, 0, 5, width, 1);
  pixel_region_init_data (&rd, dest.data (), 4, width * 4, 0, 5, width, 1);
  initial_region (&rs, &rd, nullptr, nullptr, 100, DISSOLVE_MODE, all_affect, INITIAL_INTENSITY);
  EXPECT_EQ (dest, expected);
  // Counted separately because the comparison above would hold even if the pattern kept all pixels
  // or none. At opacity 100 about 100 / 255 of the 1000 pixels, some 392, should be kept, well
  // between 200 and 500.
  int kept = 0;
  for (int i = 0; i < width; i++)
    kept += dest[4 * i + 3] == 255;
  EXPECT_GT (kept, width / 5);
  EXPECT_LT (kept, width / 2);
}

TEST (CombineRegionsReplace, ReplacesUnderTheMask)
{
  struct ReplaceCase
  {
    const char *what;
    int bytes, opacity;
    Bytes src1, src2, mask, expected;
  };
  // In the first case colours are weighted by alpha: the mask leaves the lower pixel a weight of
  // 255 * 127 / 255 = 127 and gives the upper one 128 * 128 / 255 = 64.25. The new alpha is their
  // sum, 191, and red is (100 * 127 + 200 * 64.25) / 191.25 = 134. REPLACE_MODE in combine_cases
  // mixes the same pixels without this weighting and gets 150. With both alphas 0 there is no
  // weight to divide by, and the colour becomes 0.
  const ReplaceCase cases[] = {
    { "half the mask", 4, 255, { 100, 50, 0, 255 }, { 200, 150, 250, 128 }, { 128 },
      { 134, 84, 84, 191 } },
    { "the whole mask", 4, 255, { 100, 50, 0, 255 }, { 200, 150, 250, 128 }, { 255 },
      { 200, 150, 250, 128 } },
    { "no mask", 4, 255, { 100, 50, 0, 255 }, { 200, 150, 250, 128 }, {},
      { 200, 150, 250, 128 } },
    { "mask 0 keeps the lower pixel", 4, 255, { 100, 50, 0, 255 }, { 200, 150, 250, 128 }, { 0 },
      { 100, 50, 0, 255 } },
    { "both transparent", 2, 255, { 100, 0 }, { 200, 0 }, { 128 }, { 0, 0 } },
    { "rows without alpha count as opaque", 3, 200, { 100, 50, 0 }, { 200, 150, 250 }, { 128 },
      { 139, 89, 98 } },
  };
  for (const ReplaceCase &c : cases)
    {
      SCOPED_TRACE (c.what);
      // dest holds 0xee and not the lower pixel, so the case with mask 0 shows that the lower
      // pixel is really written.
      Bytes src1 = c.src1, src2 = c.src2, mask = c.mask, dest (c.src1.size (), 0xee);
      PixelRegion r1 = buffer_region (src1, c.bytes, 1), r2 = buffer_region (src2, c.bytes, 1);
      PixelRegion rd = buffer_region (dest, c.bytes, 1), rm;
      if (!mask.empty ())
        rm = buffer_region (mask, 1, 1);
      combine_regions_replace (&r1, &r2, &rd, mask.empty () ? nullptr : &rm, nullptr, c.opacity,
                               all_affect, REPLACE_INTEN);
      EXPECT_EQ (dest, c.expected);
    }

  vesk_test::LogCapture log;
  Bytes a = { 1, 2, 3, 4 }, b = { 1, 2, 3 }, dest (4, 0xee);
  replace_pixels (a.data (), b.data (), dest.data (), nullptr, 1, 255, all_affect, 4, 3);
  EXPECT_EQ (dest, Bytes (4, 0xee));
  EXPECT_TRUE (log.contains ("replace_pixels only works on commensurate pixel regions"));
}

// A tiled layer plane with rows that are opaque, transparent and mixed.
class CombineShortcutTest : public tile_test::TileStoreTest
{
protected:
  // 80 columns cross the tile edge at 64, so each row lies in two tiles and a shortcut has to hold
  // in both.
  static constexpr int W = 80, H = 3;
  // Created in SetUp after the base fixture's own set-up and destroyed in TearDown before its
  // tear-down, so no plane outlives what the base class prepares.
  TileManager *lower = nullptr, *layer = nullptr, *dest = nullptr;

  void SetUp () override
  {
    TileStoreTest::SetUp ();
    lower = tile_manager_new (W, H, 4);
    layer = tile_manager_new (W, H, 4);
    dest = tile_manager_new (W, H, 4);
    Bytes row (W * 4);
    for (int y = 0; y < H; y++)
      {
        PixelRegion PR;
        for (int x = 0; x < W; x++)
          {
            // Alpha 100 differs from the 0xee in dest and from the alphas of the layer's opaque
            // and transparent rows, so the source of a written alpha can be told.
            guchar lower_px[] = { 10, 20, 30, 100 };
            std::copy (lower_px, lower_px + 4, row.begin () + 4 * x);
          }
        pixel_region_init (&PR, lower, 0, 0, W, H, TRUE);
        pixel_region_set_row (&PR, 0, y, W, row.data ());
        for (int x = 0; x < W; x++)
          {
            // Row 0 opaque, row 1 transparent, row 2 mixed.
            guchar alpha = y == 0 ? 255 : y == 1 ? 0 : guchar (x * 3);
            // The green byte holds the column, so a pixel taken from the wrong place shows. In row
            // 2 the alpha climbs from 0 at column 0 to 237 at column 79, so no pixel there is
            // fully opaque.
            guchar layer_px[] = { 200, guchar (x), 50, alpha };
            std::copy (layer_px, layer_px + 4, row.begin () + 4 * x);
          }
        pixel_region_init (&PR, layer, 0, 0, W, H, TRUE);
        pixel_region_set_row (&PR, 0, y, W, row.data ());
      }
    reset_dest ();
  }

  // Gives dest a value that occurs in neither plane. It has to run before a combination that is
  // checked for skipped pixels, since an earlier one may have written there.
  void reset_dest ()
  {
    Bytes row (W * 4, 0xee);
    PixelRegion PR;
    pixel_region_init (&PR, dest, 0, 0, W, H, TRUE);
    for (int y = 0; y < H; y++)
      pixel_region_set_row (&PR, 0, y, W, row.data ());
  }

  void TearDown () override
  {
    tile_manager_destroy (lower);
    tile_manager_destroy (layer);
    tile_manager_destroy (dest);
    TileStoreTest::TearDown ();
  }

  // There is no mask, so whether a shortcut applies depends on the mode, the opacity and the
  // layer's alpha alone. The inputs are opened for reading and dest for writing.
  void combine (LayerMode mode, int opacity)
  {
    PixelRegion r1, r2, rd;
    pixel_region_init (&r1, lower, 0, 0, W, H, FALSE);
    pixel_region_init (&r2, layer, 0, 0, W, H, FALSE);
    pixel_region_init (&rd, dest, 0, 0, W, H, TRUE);
    combine_regions (&r1, &r2, &rd, nullptr, nullptr, opacity, mode, all_affect,
                     COMBINE_INTEN_A_INTEN_A);
  }

  Bytes row_of (TileManager *tm, int y)
  {
    Bytes row (W * 4);
    PixelRegion PR;
    pixel_region_init (&PR, tm, 0, 0, W, H, FALSE);
    pixel_region_get_row (&PR, 0, y, W, row.data (), 1);
    return row;
  }
};

TEST_F (CombineShortcutTest, OpaqueRowsAreTheLayerRows)
{
  // At full opacity without a mask an opaque layer pixel hides what is below, so all four bytes
  // have to equal the layer's; neither the 0xee in dest nor the lower colours could pass for them.
  combine (NORMAL_MODE, 255);
  EXPECT_EQ (row_of (dest, 0), row_of (layer, 0));
}

// dest does not hold the lower pixels here, so a row that was skipped can
// be told from one the general rule wrote (it writes the lower alpha).
TEST_F (CombineShortcutTest, TransparentRowsAreSkippedWhereTheModeAllowsIt)
{
  struct SkipCase
  {
    LayerMode mode;
    int opacity;
    bool skipped;
  };
  // At opacity 0 nothing of the layer is left, and MULTIPLY_MODE keeps the lower alpha, so in both
  // cases a transparent row has nothing to add.
  const SkipCase cases[] = {
    { MULTIPLY_MODE, 255, true },   // cannot raise the opacity
    { NORMAL_MODE, 0, true },
    { NORMAL_MODE, 255, false },    // could: every row is combined
  };
  for (const SkipCase &c : cases)
    {
      SCOPED_TRACE (layer_modes[c.mode].name);
      reset_dest ();
      combine (c.mode, c.opacity);
      // Row 1 is the transparent one. When it is combined after all, the general rule writes the
      // lower alpha of 100 and leaves the colours at 0xee, which is what the last case expects.
      Bytes row = row_of (dest, 1);
      if (c.skipped)
        EXPECT_EQ (row, Bytes (W * 4, 0xee));
      else
        for (int x = 0; x < W; x++)
          ASSERT_EQ ((Bytes (row.begin () + 4 * x, row.begin () + 4 * x + 4)),
                     (Bytes{ 0xee, 0xee, 0xee, 100 })) << x;
      // The mixed row is always combined.
      EXPECT_NE (row_of (dest, 2), Bytes (W * 4, 0xee));
    }
}

// Composite previews combine plain buffers of any width: the result is
// the one the same pixels give through tiled planes.
TEST_F (CombineShortcutTest, WideBuffersGiveTheTiledResult)
{
  const int width = 300;
  std::mt19937 random (7);
  Bytes lower_px (width * 4), layer_px (width * 4), mask_px (width);
  for (guchar &b : lower_px)
    b = guchar (random ());
  for (guchar &b : layer_px)
    b = guchar (random ());
  for (guchar &b : mask_px)
    b = guchar (random () % 3 ? random () : 0);

  for (LayerMode mode : { NORMAL_MODE, DISSOLVE_MODE, MULTIPLY_MODE, HUE_MODE, BEHIND_MODE })
    for (bool masked : { false, true })
      {
        SCOPED_TRACE (std::string (layer_modes[mode].name) + (masked ? " masked" : ""));
        // Lower, layer, destination and mask, in this order. The destination starts with the lower
        // pixels, as dest does in the buffer run, so skipped pixels are the same in both.
        TileManager *planes[4];
        const Bytes *contents[4] = { &lower_px, &layer_px, &lower_px, &mask_px };
        for (int i = 0; i < 4; i++)
          {
            planes[i] = tile_manager_new (width, 1, i == 3 ? 1 : 4);
            PixelRegion PR;
            pixel_region_init (&PR, planes[i], 0, 0, width, 1, TRUE);
            pixel_region_set_row (&PR, 0, 0, width, contents[i]->data ());
          }
        PixelRegion t1, t2, td, tm;
        pixel_region_init (&t1, planes[0], 0, 0, width, 1, FALSE);
        pixel_region_init (&t2, planes[1], 0, 0, width, 1, FALSE);
        pixel_region_init (&td, planes[2], 0, 0, width, 1, TRUE);
        pixel_region_init (&tm, planes[3], 0, 0, width, 1, FALSE);
        // Both runs use opacity 180 and start at (0, 0), so the pattern of DISSOLVE_MODE has the
        // same position to go by.
        combine_regions (&t1, &t2, &td, masked ? &tm : nullptr, nullptr, 180, mode, all_affect,
                         COMBINE_INTEN_A_INTEN_A);
        Bytes tiled (width * 4);
        pixel_region_init (&td, planes[2], 0, 0, width, 1, FALSE);
        pixel_region_get_row (&td, 0, 0, width, tiled.data (), 1);

        Bytes s1 = lower_px, s2 = layer_px, m = mask_px, dest = lower_px;
        PixelRegion b1 = buffer_region (s1, 4, width), b2 = buffer_region (s2, 4, width);
        PixelRegion bd = buffer_region (dest, 4, width), bm = buffer_region (m, 1, width);
        combine_regions (&b1, &b2, &bd, masked ? &bm : nullptr, nullptr, 180, mode, all_affect,
                         COMBINE_INTEN_A_INTEN_A);
        EXPECT_EQ (dest, tiled);
        for (TileManager *tm_ : planes)
          tile_manager_destroy (tm_);
      }
}

// Rows of a region are combined as the row function combines each row on
// its own, whatever the driver does to go faster: here dest does not hold
// the lower pixels, so every pixel left unwritten shows.
TEST (CombineRegions, RegionsGiveTheRowByRowResult)
{
  std::mt19937 random (99);
  // Narrower than a tile, exactly one tile wide, and wide enough to reach into a third.
  for (int width : { 37, 64, 130 })
    for (bool masked : { false, true })
      {
        const int height = 5;
        Bytes s1 (size_t (width) * height * 4), s2 (s1.size ()), m (size_t (width) * height);
        for (guchar &b : s1)
          b = guchar (random ());
        for (guchar &b : s2)
          b = guchar (random () % 3 ? random () : 0);
        // Runs of six zero and six non-zero bytes; the | 1 keeps the random ones from being 0. The
        // count goes on across row ends, so at width 37 the runs begin at another place in each
        // row.
        for (size_t i = 0; i < m.size (); i++)
          m[i] = (i / 6) % 2 ? guchar (random () | 1) : 0;
        Bytes dest (s1.size (), 0xee), expected (s1.size (), 0xee);
        PixelRegion r1 = buffer_region (s1, 4, width), r2 = buffer_region (s2, 4, width);
        PixelRegion rd = buffer_region (dest, 4, width), rm = buffer_region (m, 1, width);
        combine_regions (&r1, &r2, &rd, masked ? &rm : nullptr, nullptr, 200, NORMAL_MODE,
                         all_affect, COMBINE_INTEN_A_INTEN_A);
        // Each row starts y * width pixels into the 4-byte buffers and the same number of bytes
        // into the mask. Calling the plain kernel row by row gives a reference without any of the
        // region code.
        for (int y = 0; y < height; y++)
          combine_row_kernels[COMBINE_INTEN_A_INTEN_A] (
            s1.data () + y * width * 4, s2.data () + y * width * 4, expected.data () + y * width * 4,
            masked ? m.data () + y * width : nullptr, nullptr, 200, all_affect, true, width, 4, 4);
        EXPECT_EQ (dest, expected) << width << " masked " << masked;
      }
}

TEST (ValidCombinations, ByDestinationAndSourceDepth)
{
  // The first index is the destination's type and the second the source's bytes per pixel; -1
  // means that the two cannot be combined. A grey plane, for one, refuses a 3-byte source, and no
  // type accepts a source of 0 bytes.
  EXPECT_EQ (valid_combinations[RGB_IMAGE][3], COMBINE_INTEN_INTEN);
  EXPECT_EQ (valid_combinations[RGBA_IMAGE][4], COMBINE_INTEN_A_INTEN_A);
  EXPECT_EQ (valid_combinations[GRAY_IMAGE][3], -1);
  EXPECT_EQ (valid_combinations[GRAYA_IMAGE][1], COMBINE_INTEN_A_INTEN);
  EXPECT_EQ (valid_combinations[INDEXED_IMAGE][2], COMBINE_INDEXED_INDEXED_A);
  EXPECT_EQ (valid_combinations[INDEXEDA_IMAGE][1], -1);
  for (int type = 0; type < N_DRAWABLE_TYPES; type++)
    EXPECT_EQ (valid_combinations[type][0], -1);
}

TEST (MapRgbToIndexed, NearestColourLowerIndexOnTiesCachedPerImage)
{
  paint_funcs_setup ();
  // Entries 1 and 2 lie equally far from (100, 100, 100).
  guchar cmap[] = { 0, 0, 0, 90, 100, 100, 110, 100, 100, 255, 255, 255 };
  // Their addresses serve as the keys of two images; both hold 0, so the addresses are what tells
  // them apart.
  int image_a = 0, image_b = 0;
  EXPECT_EQ (map_rgb_to_indexed (cmap, 4, &image_a, 100, 100, 100), 1);
  EXPECT_EQ (map_rgb_to_indexed (cmap, 4, &image_a, 250, 240, 255), 3);

  // The same colour for the same image is answered from the cache, even
  // after the colormap changed under it...
  cmap[3] = 0;
  // Entry 1 is now (0, 100, 100), which is 100 away from the colour, while entry 2 is still 10
  // away. A new search would give 2, so the answer 1 can only be the cached one.
  EXPECT_EQ (map_rgb_to_indexed (cmap, 4, &image_a, 100, 100, 100), 1);
  // ...but not for another image, nor once the image's answers are forgotten.
  EXPECT_EQ (map_rgb_to_indexed (cmap, 4, &image_b, 100, 100, 100), 2);
  map_rgb_to_indexed_forget (&image_a);
  // This also stores 2 as the new answer for image_a. The next call allows only 2 colours, so
  // index 2 is out of range and the search runs over entries 0 and 1, of which (0, 100, 100) is
  // the nearer.
  EXPECT_EQ (map_rgb_to_indexed (cmap, 4, &image_a, 100, 100, 100), 2);
  // A cached index beyond a shrunken colormap is not answered.
  EXPECT_EQ (map_rgb_to_indexed (cmap, 2, &image_a, 100, 100, 100), 1);

  guchar rgb[3];
  const guchar grey = 77, index = 3;
  map_to_color (COLOR_BASE_GRAY, nullptr, &grey, rgb);
  EXPECT_EQ (Bytes (rgb, rgb + 3), (Bytes{ 77, 77, 77 }));
  map_to_color (COLOR_BASE_INDEXED, cmap, &index, rgb);
  EXPECT_EQ (Bytes (rgb, rgb + 3), (Bytes{ 255, 255, 255 }));
  paint_funcs_free ();
}

struct KindPairs
{
  CombinationMode kind;
  std::vector<std::pair<int, int>> pairs;
};

// Every fast row kernel gives the plain kernel's bytes: every kind and byte
// pair it serves, many widths, mask offsets, affect flags, opacities, and a
// dest that does not hold the lower pixels (so skipped writes show).
TEST (CombineRowKernels, FastKernelsMatchThePlainOnes)
{
  const std::vector<KindPairs> kinds = {
    { COMBINE_INDEXED_INDEXED, { { 1, 1 } } },
    { COMBINE_INDEXED_INDEXED_A, { { 1, 2 } } },
    { COMBINE_INDEXED_A_INDEXED_A, { { 2, 2 } } },
    { COMBINE_INTEN_A_INDEXED_A, { { 4, 2 } } },
    { COMBINE_INTEN_A_CHANNEL_MASK, { { 4, 1 }, { 2, 1 } } },
    { COMBINE_INTEN_A_CHANNEL_SELECTION, { { 4, 1 }, { 2, 1 } } },
    { COMBINE_INTEN_INTEN, { { 1, 1 }, { 3, 3 } } },
    { COMBINE_INTEN_INTEN_A, { { 1, 2 }, { 3, 4 } } },
    { COMBINE_INTEN_A_INTEN, { { 2, 1 }, { 4, 3 } } },
    { COMBINE_INTEN_A_INTEN_A, { { 2, 2 }, { 4, 4 } } },
    { BEHIND_INTEN, { { 2, 2 }, { 4, 4 }, { 2, 1 }, { 4, 3 } } },
    { BEHIND_INDEXED, { { 2, 2 }, { 2, 1 } } },
    { REPLACE_INTEN, { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 }, { 3, 3 }, { 3, 4 }, { 4, 3 }, { 4, 4 } } },
    { REPLACE_INDEXED, { { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } } },
    { ERASE_INTEN, { { 2, 2 }, { 4, 4 } } },
    { ERASE_INDEXED, { { 2, 2 } } },
    { ANTI_ERASE_INTEN, { { 2, 2 }, { 4, 4 } } },
    { ANTI_ERASE_INDEXED, { { 2, 2 } } },
  };
  std::mt19937 random (1234);
  // About a quarter of the bytes are forced to 0 or 255, since a uniform draw would seldom hit the
  // two limits, where transparent and opaque pixels follow rules of their own.
  auto fill = [&] (Bytes &bytes) {
    for (guchar &b : bytes)
      {
        int pick = int (random () % 8);
        b = pick == 0 ? 0 : pick == 1 ? 255 : guchar (random ());
      }
  };
  // Widths from 0 to 19 leave every possible rest after steps of 4, 8 or 16 pixels, and at 0
  // nothing may be written; the larger ones add long rows with and without a rest.
  std::vector<int> widths;
  for (int w = 0; w <= 19; w++)
    widths.push_back (w);
  for (int w : { 31, 64, 65, 129, 256 })
    widths.push_back (w);
  // All bytes, one colour left out, alpha left out, and two of the four. Smaller pixels use just
  // the leading flags, so for a 2-byte pixel the second set leaves out the alpha.
  const int affects[][4] = { { 1, 1, 1, 1 }, { 1, 0, 1, 1 }, { 1, 1, 1, 0 }, { 0, 1, 0, 1 } };

  for (const KindPairs &k : kinds)
    for (auto [bytes1, bytes2] : k.pairs)
      for (const int *affect : affects)
        for (int masked = 0; masked < 2; masked++)
          {
            // The choice depends on the byte pair, the flags and whether there is a mask, so it is
            // made once here for all widths and opacities; the plain kernel is found by the kind
            // alone.
            CombineRowFunc fast = combine_row_kernel_for (k.kind, bytes1, bytes2, affect, masked);
            CombineRowFunc plain = combine_row_kernels[k.kind];
            ASSERT_NE (plain, nullptr) << k.kind;
            ASSERT_NE (fast, nullptr) << k.kind;
            const guchar *data = k.kind == COMBINE_INTEN_A_INDEXED_A ? colormap : red;
            for (int width : widths)
              for (int offset = 0; offset < 4; offset++)
                for (int opacity : { 255, 0, 1, 128, int (random () % 256) })
                  for (bool mode_affect : { true, false })
                    {
                      Bytes src1 (size_t (width) * bytes1), src2 (size_t (width) * bytes2);
                      // The mask has four spare bytes because it is read from an offset of up to
                      // 3, which shifts the zero runs against the kernel's steps. dest has one
                      // spare byte that both kernels have to leave alone, so a write just past the
                      // row can show in the comparison.
                      Bytes mask (size_t (width) + 4), dest (size_t (width) * bytes1 + 1);
                      fill (src1);
                      fill (src2);
                      fill (mask);
                      fill (dest);
                      // Runs of zero mask bytes, where the four-byte test bites.
                      for (size_t i = 0; i < mask.size (); i++)
                        if ((i / 5) % 3 == 0)
                          mask[i] = 0;
                      // Brings the indexes within the four entries of colormap; a larger one would
                      // point beyond its 12 bytes.
                      if (k.kind == COMBINE_INTEN_A_INDEXED_A)
                        for (int i = 0; i < width; i++)
                          src2[i * 2] %= 4;
                      const guchar *m = masked ? mask.data () + offset : nullptr;
                      // Copied before the plain kernel writes, so both start from the same random
                      // dest and a byte that one writes and the other skips can show.
                      Bytes quick = dest;
                      plain (src1.data (), src2.data (), dest.data (), m, data, opacity, affect,
                             mode_affect, width, bytes1, bytes2);
                      fast (src1.data (), src2.data (), quick.data (), m, data, opacity, affect,
                            mode_affect, width, bytes1, bytes2);
                      ASSERT_EQ (quick, dest) << "kind " << k.kind << " " << bytes1 << "/" << bytes2
                                              << " width " << width << " offset " << offset
                                              << " opacity " << opacity << " masked " << masked;
                    }
          }
}

// Every vector build this processor runs gives the plain kernel's bytes,
// on random rows of every width from 1 to 70 and every alpha: lower rows in
// runs of opaque pixels (the steps in 16-bit lanes) and of the alpha,
// upper pixels at the alpha, 0, 255 or random, masks with groups of four
// zero bytes at every offset, opacities, affect flags, both alpha rules,
// and a dest that does not hold the lower pixels (so skipped writes show).
TEST (CombineRowKernels, EveryVectorBuildMatchesThePlainKernel)
{
  struct Build
  {
    VectorLevel level;
    bool opaque_lanes;
    CombineRowFunc kernel[2];   // without and with a mask
  };
  std::vector<Build> builds;
  // Levels this processor lacks are left out, because their instructions could not be executed.
  // Each remaining level enters twice, without and with the lanes for opaque pixels.
  for (int l = 0; l < N_VECTOR_LEVELS; l++)
    if (vector_level_runs (VectorLevel (l)))
      for (bool opaque_lanes : { false, true })
        {
          const VectorLevel level = VectorLevel (l);
          builds.push_back ({ level, opaque_lanes,
                              { combine_rgba_vector_kernel (level, false, opaque_lanes),
                                combine_rgba_vector_kernel (level, true, opaque_lanes) } });
          ASSERT_NE (builds.back ().kernel[0], nullptr) << vector_level_name (level);
          ASSERT_NE (builds.back ().kernel[1], nullptr) << vector_level_name (level);
        }
  if (builds.empty ())
    GTEST_SKIP () << "no vector build runs on this processor";

  const CombineRowFunc plain = combine_row_kernels[COMBINE_INTEN_A_INTEN_A];
  const int affects[][4] = { { 1, 1, 1, 1 }, { 1, 0, 1, 1 }, { 1, 1, 1, 0 }, { 0, 1, 0, 1 } };
  std::mt19937 random (77);
  auto byte = [&] { return guchar (random ()); };
  // Counts the rows and picks the settings for each, so they vary without four more loops. Round
  // 21 takes opacities[1], which is 255, the second set of flags, mode_affect false and mask
  // offset 1.
  int round = 0;
  for (int alpha = 0; alpha < 256; alpha++)
    for (int width = 1; width <= 70; width++, round++)
      {
        Bytes src1 (size_t (width) * 4), src2 (src1.size ()), dest (src1.size ());
        Bytes mask (size_t (width) + 3);
        bool opaque_run = false;
        for (int i = 0; i < width; i++)
          {
            // The state is drawn anew for every 16 pixels and is opaque about two times in three,
            // so steps of several pixels meet wholly opaque groups as well as others.
            if (i % 16 == 0)
              opaque_run = random () % 3 != 0;
            for (int b = 0; b < 3; b++)
              {
                src1[size_t (i) * 4 + b] = byte ();
                src2[size_t (i) * 4 + b] = byte ();
              }
            src1[size_t (i) * 4 + 3] = guchar (opaque_run ? 255 : alpha);
            const int pick = int (random () % 4);
            src2[size_t (i) * 4 + 3] = guchar (pick == 0   ? alpha
                                               : pick == 1 ? 0
                                               : pick == 2 ? 255
                                                           : random () % 256);
          }
        for (guchar &b : dest)
          b = byte ();
        for (size_t i = 0; i < mask.size (); i++)
          mask[i] = (i / 5) % 3 == 0 ? 0 : byte ();
        // Half the rounds run at full opacity and a quarter at the current alpha, which takes
        // every value from 0 to 255 over the test.
        const int opacities[] = { 255, 255, alpha, int (random () % 256) };
        const int opacity = opacities[round % 4];
        const int *affect = affects[(round / 4) % 4];
        const bool mode_affect = (round / 16) % 2 == 0;
        for (int masked = 0; masked < 2; masked++)
          {
            const guchar *m = masked ? mask.data () + round % 4 : nullptr;
            Bytes expected = dest;
            plain (src1.data (), src2.data (), expected.data (), m, nullptr, opacity, affect,
                   mode_affect, width, 4, 4);
            for (const Build &build : builds)
              {
                Bytes got = dest;
                build.kernel[masked] (src1.data (), src2.data (), got.data (), m, nullptr, opacity,
                                      affect, mode_affect, width, 4, 4);
                ASSERT_EQ (got, expected) << vector_level_name (build.level) << " masked " << masked
                                          << " opaque lanes " << build.opaque_lanes << " alpha "
                                          << alpha << " width " << width << " opacity " << opacity;
              }
          }
      }
}

// Over opaque pixels the division by 255 of the vector steps is exact for
// every upper alpha and every pair of lower and upper bytes, composited in
// place: in the baseline build and in the one chosen here.
TEST (CombineRowKernels, OpaqueStepsDivideExactlyForEveryAlphaAndBytePair)
{
  const CombineRowFunc plain = combine_row_kernels[COMBINE_INTEN_A_INTEN_A];
  constexpr int PAIRS = 65536;
  Bytes lower (size_t (PAIRS) * 4), upper (lower.size ());
  for (int k = 0; k < PAIRS; k++)
    {
      // The low and the high byte of k give every pair once. k = 4660 is 18 * 256 + 52, so first
      // is 52 and second 18: the first colour byte puts 18 over 52, the next one 52 over 18, and
      // the third puts 52 over their exclusive or, 38.
      const guchar first = guchar (k), second = guchar (k >> 8);
      lower[size_t (k) * 4 + 0] = first, upper[size_t (k) * 4 + 0] = second;
      lower[size_t (k) * 4 + 1] = second, upper[size_t (k) * 4 + 1] = first;
      lower[size_t (k) * 4 + 2] = guchar (first ^ second), upper[size_t (k) * 4 + 2] = first;
      lower[size_t (k) * 4 + 3] = 255;
    }
  std::vector<VectorLevel> levels;
  for (VectorLevel level : { VECTOR_SSE2, vector_level () })
    if (vector_level_runs (level) && (levels.empty () || levels.back () != level))
      levels.push_back (level);
  if (levels.empty ())
    GTEST_SKIP () << "no vector build runs on this processor";
  for (int alpha = 0; alpha < 256; alpha++)
    {
      for (int k = 0; k < PAIRS; k++)
        upper[size_t (k) * 4 + 3] = guchar (alpha);
      // Lower row and dest are the same buffer here, so each run needs a new copy of lower, and a
      // kernel has to read a pixel before it overwrites it.
      Bytes expected = lower;
      plain (expected.data (), upper.data (), expected.data (), nullptr, nullptr, 255, all_affect,
             true, PAIRS, 4, 4);
      for (VectorLevel level : levels)
        {
          Bytes got = lower;
          combine_rgba_vector_kernel (level, false, true) (got.data (), upper.data (), got.data (),
                                                           nullptr, nullptr, 255, all_affect, true,
                                                           PAIRS, 4, 4);
          ASSERT_EQ (got, expected) << vector_level_name (level) << " alpha " << alpha;
        }
    }
}

} // namespace
