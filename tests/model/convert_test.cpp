// Colour-mode conversion: palettes of every kind to exact colours, every
// dither to exact indices, the alpha rule, the converters, undo, and the
// diagnostics written to standard error.

#include "model/convert.h"

#include "image_support.h"
#include "support/test_support.h"

#include "config/settings.h"
#include "model/undo.h"
#include "resources/palette.h"

#include <algorithm>
#include <array>

using image_test::pixel;
using image_test::pixels_of;

namespace {

using Rgb = std::array<int, 3>;

// Each test works on the image in image_ and on palettes registered through custom_palette.
// Creating another image overwrites image_ without releasing the old one, so a test that needs
// several must unref the current one first.
class ConvertTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
  }
  void TearDown () override
  {
    // A test that has already released its last image sets image_ to null, which keeps this from
    // releasing it a second time.
    if (image_)
      g_object_unref (image_);
    for (Palette *p : palettes_)
      {
        // Taken off the list before it is freed, so the list holds no dangling entry. One test has
        // already removed its palette by then, so removing a palette that is not listed has to be
        // harmless.
        palette_list_remove (p);
        palette_entries_free (p);
      }
    // This global outlives the fixture and may point at a palette just freed. The custom palette
    // test that starts without a palette also relies on finding it null.
    convert_custom_palette = nullptr;
  }

  // An image with one layer of the type; pixels are set afterwards.
  VeskLayer *make_image (int base_type, int w, int h, int layer_type)
  {
    image_ = vimage_new (w, h, base_type);
    VeskLayer *layer = layer_new (image_, w, h, layer_type, "L", 255, NORMAL_MODE);
    // Position 0 is the front of the layer list, so a layer added later at 0 comes before this
    // one. Tests unref the image and not the layer returned here.
    vesk_image_add_layer (image_, layer, 0);
    return layer;
  }

  // An RGB image whose pixels come row by row from the list.
  VeskLayer *rgb_image (int w, int h, const std::vector<Rgb> &pixels)
  {
    VeskLayer *layer = make_image (RGB, w, h, RGB_IMAGE);
    for (int i = 0; i < w * h; i++)
      {
        // The list must hold at least w * h colours. Entry i goes to column i % w and row i / w;
        // with w = 2, entry 3 lands at (1, 1).
        const Rgb &c = pixels[size_t (i)];
        image_test::fill_rect (&layer->drawable, i % w, i / w, 1, 1,
                               { guchar (c[0]), guchar (c[1]), guchar (c[2]) });
      }
    return layer;
  }

  // Builds and lists a palette for convert_custom_palette to point at. Names count up from "Test0"
  // within one test, and the pointer is kept so that TearDown can free it.
  Palette *custom_palette (const std::vector<Rgb> &colours)
  {
    Palette *p = new Palette ();
    p->name = "Test" + std::to_string (palettes_.size ());
    for (const Rgb &c : colours)
      palette_add_entry (p, "c", c[0], c[1], c[2]);
    palette_list_add (p, 0);
    palettes_.push_back (p);
    return p;
  }

  // Runs the conversion to indexed and answers what it wrote to stderr:
  // nothing, whatever it was asked.
  std::string to_indexed (int num_cols, int dither, int alpha_dither, int remove_unused,
                          int palette_type)
  {
    // Capture has to begin before the conversion and end after it. A failed EXPECT_TRUE does not
    // leave the function, so the capture is closed even when the conversion is refused; a capture
    // left open would break the next one.
    testing::internal::CaptureStderr ();
    EXPECT_TRUE (convert_image (image_, INDEXED, num_cols, dither, alpha_dither,
                                remove_unused, palette_type));
    return testing::internal::GetCapturedStderr ();
  }

  // Reads num_cols triples and no more, so colours beyond the count in use are not compared. An
  // empty map gives an empty list.
  std::vector<Rgb> colormap () const
  {
    std::vector<Rgb> out;
    for (int i = 0; i < image_->num_cols; i++)
      out.push_back ({ image_->cmap[3 * i], image_->cmap[3 * i + 1], image_->cmap[3 * i + 2] });
    return out;
  }

  // The index bytes of the layer, row by row.
  static std::vector<int> indices (VeskLayer *layer)
  {
    std::vector<int> out;
    const auto bytes = pixels_of (&layer->drawable);
    // Steps by the pixel size so that the alpha byte of INDEXEDA layers is skipped: with two bytes
    // per pixel it takes bytes 0, 2, 4 and so on.
    for (size_t i = 0; i < bytes.size (); i += size_t (layer->drawable.bytes))
      out.push_back (bytes[i]);
    return out;
  }

  // The reference the test owns, or null between images.
  VeskImage *image_ = nullptr;
  std::vector<Palette *> palettes_;
};

const Rgb BLACK = { 0, 0, 0 }, WHITE = { 255, 255, 255 };

// ---------------------------------------------------------------------------
// Palettes.

TEST_F (ConvertTest, FewColoursKeepTheirOrderOfFirstAppearanceAndMapExactly)
{
  // 70 wide: the second tile column is walked after both rows of the first,
  // so (5, 1) is met before (66, 0).
  std::vector<Rgb> px (70 * 2, Rgb { 9, 9, 9 });
  // Seven distinct colours at (10, 0) to (16, 0), with red running from 0 to 120 in steps of 20.
  // The background at (0, 0) is met before them and so takes index 0.
  for (int i = 0; i < 7; i++)
    px[size_t (10 + i)] = { 20 * i, 100, 7 };
  px[70 + 5] = { 1, 2, 3 };
  px[66] = { 250, 0, 128 };
  VeskLayer *layer = rgb_image (70, 2, px);

  // Asked with Floyd-Steinberg: there is no error to spread, nothing dithers.
  EXPECT_EQ (to_indexed (256, FS_DITHER, 0, 0, MAKE_PALETTE), "");

  std::vector<Rgb> expect = { { 9, 9, 9 } };
  for (int i = 0; i < 7; i++)
    expect.push_back ({ 20 * i, 100, 7 });
  // These two take indices 8 and 9. A plain scan of row 0 and then row 1 would meet (66, 0) first
  // and swap them, so the order here pins the walk by tiles.
  expect.push_back ({ 1, 2, 3 });
  expect.push_back ({ 250, 0, 128 });
  EXPECT_EQ (colormap (), expect);
  EXPECT_EQ (layer->drawable.type, INDEXED_IMAGE);
  EXPECT_EQ (image_->base_type, INDEXED);

  const auto idx = indices (layer);
  EXPECT_EQ (idx[66], 9);
  EXPECT_EQ (idx[70 + 5], 8);
  // Column 12 is the third of the seven colours, which follow the background: 1 + 2 = 3.
  EXPECT_EQ (idx[12], 3);
  EXPECT_EQ (idx[0], 0);
}

// The top layer is added second but at position 0, so its red is met first and gets index 0,
// pushing the blue of the older layer to 1. Both layers share the one colormap.
TEST_F (ConvertTest, ColoursOfEveryLayerInListOrder)
{
  VeskLayer *bottom = rgb_image (2, 1, { { 0, 0, 200 }, { 0, 0, 200 } });
  VeskLayer *top = layer_new (image_, 1, 1, RGBA_IMAGE, "top", 255, NORMAL_MODE);
  image_test::fill (&top->drawable, { 200, 0, 0, 255 });
  vesk_image_add_layer (image_, top, 0);
  to_indexed (256, NO_DITHER, 0, 0, MAKE_PALETTE);
  EXPECT_EQ (colormap (), (std::vector<Rgb> { { 200, 0, 0 }, { 0, 0, 200 } }));
  EXPECT_EQ (indices (bottom), (std::vector<int> { 1, 1 }));
  EXPECT_EQ (top->drawable.type, INDEXEDA_IMAGE);
  EXPECT_EQ (pixel (&top->drawable, 0, 0), (std::vector<guchar> { 0, 255 }));
}

// Four distinct colours for two places force a real reduction. The expected values fit histogram
// cells 4 wide in red and green and 8 wide in blue: red centres 2, 2, 2 and 6 average to 3, green
// stays at 2 and blue at 4. Even pure black therefore shifts slightly.
TEST_F (ConvertTest, MedianCutSplitsTheColourHistogramByWeightedError)
{
  VeskLayer *layer = rgb_image (4, 2,
                                { BLACK, BLACK, BLACK, { 4, 0, 0 },
                                  { 200, 200, 200 }, { 200, 200, 200 },
                                  { 204, 200, 200 }, { 204, 200, 200 } });
  EXPECT_EQ (to_indexed (2, NO_DITHER, 0, 0, MAKE_PALETTE), "");
  // Count-weighted means of the cell centres.
  EXPECT_EQ (colormap (), (std::vector<Rgb> { { 3, 2, 4 }, { 204, 202, 204 } }));
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 0, 0, 0, 1, 1, 1, 1 }));
}

TEST_F (ConvertTest, GreyMedianCutSplitsLevelRangesInHalf)
{
  VeskLayer *layer = make_image (GRAY, 4, 1, GRAY_IMAGE);
  const guchar levels[4] = { 10, 10, 20, 200 };
  for (int x = 0; x < 4; x++)
    image_test::fill_rect (&layer->drawable, x, 0, 1, 1, { levels[x] });
  EXPECT_EQ (to_indexed (2, NO_DITHER, 0, 0, MAKE_PALETTE), "");
  // The low group averages by pixel count: (10 + 10 + 20) / 3 gives 13, where averaging the two
  // distinct levels would give 15. The level 200 is alone and stays exact.
  EXPECT_EQ (colormap (), (std::vector<Rgb> { { 13, 13, 13 }, { 200, 200, 200 } }));
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 0, 0, 1 }));
}

// All 256 levels occur once, so a full palette can hold each one exactly. Floyd-Steinberg is
// requested, yet any dithering would show as a changed level.
TEST_F (ConvertTest, GreyImageToAFullPaletteIsNeverDithered)
{
  VeskLayer *layer = make_image (GRAY, 16, 16, GRAY_IMAGE);
  for (int i = 0; i < 256; i++)
    image_test::fill_rect (&layer->drawable, i % 16, i / 16, 1, 1, { guchar (255 - i) });
  const std::string err = to_indexed (256, FS_DITHER, 0, 0, MAKE_PALETTE);
  EXPECT_EQ (err, "");
  ASSERT_EQ (image_->num_cols, 256);
  const auto idx = indices (layer);
  // Looks each level up through its index, so the test does not depend on how the colormap is
  // ordered. The size was asserted first because the lookups need all 256 entries.
  for (int i = 0; i < 256; i++)
    ASSERT_EQ (image_->cmap[3 * idx[size_t (i)]], 255 - i) << i;
}

TEST_F (ConvertTest, ReuseAndUnknownPaletteTypesGiveBlackAndWhite)
{
  // The value 17 stands for a palette type the converter does not know; it must end in the same
  // two colours as the mono palette instead of failing.
  for (int type : { int (REUSE_PALETTE), int (MONO_PALETTE), 17 })
    {
      SCOPED_TRACE (type);
      VeskLayer *layer = rgb_image (3, 1, { { 100, 100, 100 }, { 200, 180, 190 }, { 127, 127, 127 } });
      to_indexed (2, NO_DITHER, 0, 0, type);
      EXPECT_EQ (colormap (), (std::vector<Rgb> { BLACK, WHITE }));
      // 127 is one step nearer to 0 than to 255, so it still maps to black.
      EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1, 0 }));
      g_object_unref (image_);
      image_ = nullptr;
    }
}

// The samples pin the layout: red changes fastest, then blue, then green, at index 36 * g + 6 * b
// + r. Green and blue steps run down from 255 to 0, while red starts with 0 and then runs from 255
// down to 51. Index 210 is 36 * 5 + 6 * 5 + 0, which is black.
TEST_F (ConvertTest, WebPaletteOrderAndRemovalOfUnusedColours)
{
  rgb_image (2, 2, { WHITE, BLACK, WHITE, WHITE });
  EXPECT_EQ (to_indexed (256, NO_DITHER, 0, 0, WEB_PALETTE), "");
  const auto full = colormap ();
  ASSERT_EQ (full.size (), 216u);
  EXPECT_EQ (full[0], (Rgb { 0, 255, 255 }));
  EXPECT_EQ (full[1], WHITE);
  EXPECT_EQ (full[2], (Rgb { 204, 255, 255 }));
  EXPECT_EQ (full[6], (Rgb { 0, 255, 204 }));
  EXPECT_EQ (full[36], (Rgb { 0, 204, 255 }));
  EXPECT_EQ (full[210], BLACK);
  EXPECT_EQ (full[215], (Rgb { 51, 0, 0 }));
  // image_ is not cleared here because rgb_image replaces it at once.
  g_object_unref (image_);

  VeskLayer *layer = rgb_image (2, 2, { WHITE, BLACK, WHITE, WHITE });
  EXPECT_EQ (to_indexed (256, NO_DITHER, 0, 1, WEB_PALETTE), "");
  // Most used first.
  EXPECT_EQ (colormap (), (std::vector<Rgb> { WHITE, BLACK }));
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1, 0, 0 }));
}

TEST_F (ConvertTest, CustomPaletteKeptWholeOrCompacted)
{
  const std::vector<Rgb> colours = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, WHITE };
  convert_custom_palette = custom_palette (colours);

  VeskLayer *layer = rgb_image (3, 1, { { 250, 10, 0 }, { 0, 0, 200 }, { 10, 0, 240 } });
  EXPECT_EQ (to_indexed (256, NO_DITHER, 0, 0, CUSTOM_PALETTE), "");
  // With removal off, green and white stay in the map although no pixel uses them, and the
  // palette's own order is kept.
  EXPECT_EQ (colormap (), colours);
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 2, 2 }));
  g_object_unref (image_);

  layer = rgb_image (3, 1, { { 250, 10, 0 }, { 0, 0, 200 }, { 10, 0, 240 } });
  EXPECT_EQ (to_indexed (256, NO_DITHER, 0, 1, CUSTOM_PALETTE), "");
  // Blue is used twice and red once, so blue moves to the front although red comes first in the
  // palette. The indices are renumbered to match.
  EXPECT_EQ (colormap (), (std::vector<Rgb> { { 0, 0, 255 }, { 255, 0, 0 } }));
  EXPECT_EQ (indices (layer), (std::vector<int> { 1, 0, 0 }));
}

TEST_F (ConvertTest, CustomPaletteMustExistAndFitTheColormap)
{
  rgb_image (1, 1, { WHITE });
  // Catches the messages of all four refusals below, which must log exactly one each.
  vesk_test::LogCapture log;

  // No custom palette is set at this point, so the request has nothing to use.
  EXPECT_FALSE (convert_image (image_, INDEXED, 256, 0, 0, 0, CUSTOM_PALETTE));
  EXPECT_EQ (log.messages ().size (), 1u);

  // A palette freed by a reload is no longer used.
  Palette *gone = custom_palette ({ WHITE });
  // Taken off the list but still allocated until TearDown, so this exercises the check for list
  // membership without reading freed memory.
  palette_list_remove (gone);
  convert_custom_palette = gone;
  EXPECT_FALSE (convert_image (image_, INDEXED, 256, 0, 0, 0, CUSTOM_PALETTE));

  // One colour more than an index byte can address. The message has to name the count.
  std::vector<Rgb> big (257, BLACK);
  convert_custom_palette = custom_palette (big);
  EXPECT_FALSE (convert_image (image_, INDEXED, 256, 0, 0, 0, CUSTOM_PALETTE));
  EXPECT_TRUE (log.contains ("257"));

  // An empty palette is refused too, since no pixel could be given an index.
  convert_custom_palette = custom_palette ({});
  EXPECT_FALSE (convert_image (image_, INDEXED, 256, 0, 0, 0, CUSTOM_PALETTE));
  EXPECT_EQ (image_->base_type, RGB);
  EXPECT_EQ (log.messages ().size (), 4u);
}

// In turn: the type the image already has, an unknown type, no colours, more than 256 colours and
// an unknown dither. Each is refused with one message.
TEST_F (ConvertTest, ImpossibleRequestsChangeNothing)
{
  rgb_image (1, 1, { WHITE });
  vesk_test::LogCapture log;
  EXPECT_FALSE (convert_image (image_, RGB, 0, 0, 0, 0, 0));
  EXPECT_FALSE (convert_image (image_, 3, 0, 0, 0, 0, 0));
  EXPECT_FALSE (convert_image (image_, INDEXED, 0, 0, 0, 0, MAKE_PALETTE));
  EXPECT_FALSE (convert_image (image_, INDEXED, 257, 0, 0, 0, MAKE_PALETTE));
  EXPECT_FALSE (convert_image (image_, INDEXED, 256, 5, 0, 0, MAKE_PALETTE));
  EXPECT_EQ (log.messages ().size (), 5u);
  EXPECT_EQ (image_->base_type, RGB);
  // A refusal must come before an undo step is recorded. A null name passes as well, because
  // EXPECT_STRNE treats null as different from a string.
  EXPECT_STRNE (undo_get_undo_name (image_), undo_type_to_name (VIMAGE_MOD_UNDO));
}

// ---------------------------------------------------------------------------
// Dithers.

TEST_F (ConvertTest, ErrorLimits)
{
  // Without reduced bleeding the error passes unchanged up to 190 and is cut there. With it, the
  // error passes up to 24, counts half up to 72 and then stays at 48: 71 gives 24 + 47 / 2 = 47.
  // Negative errors mirror this.
  struct Case
  {
    int error, freedom, limited;
  } cases[] = {
    { 100, 0, 100 }, { 100, 1, 48 }, { -200, 0, -190 }, { -200, 1, -48 }, { 190, 0, 190 },
    { 191, 0, 190 }, { 23, 1, 23 },  { 24, 1, 24 },     { 25, 1, 24 },    { 26, 1, 25 },
    { 71, 1, 47 },   { 72, 1, 48 },  { -30, 1, -27 },   { 0, 1, 0 },
  };
  for (const Case &c : cases)
    EXPECT_EQ (convert_error_limit (c.error, c.freedom), c.limited)
      << c.error << " at " << c.freedom;
}

TEST_F (ConvertTest, FloydSteinbergSpreadsErrorsAlongSerpentineRows)
{
  // Row 0 left to right: 120 → black (error 120; 52 right, 37 below, 9
  // below right); 80 + 52 → white (error −123; −23 below left, −38 below).
  // Row 1 right to left: 150 + 9 − 38 → black (error 121; 52 left);
  // 70 + 37 − 23 + 52 → white.
  VeskLayer *layer =
    rgb_image (2, 2, { { 120, 120, 120 }, { 80, 80, 80 }, { 70, 70, 70 }, { 150, 150, 150 } });
  EXPECT_EQ (to_indexed (2, FS_DITHER, 0, 0, MONO_PALETTE), "");
  // The second row shows the direction. Walked left to right it would start with 70 + 37 − 23 =
  // 84, black, and carry 36 to give 157, white: the reverse of what is expected here.
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1, 1, 0 }));
}

TEST_F (ConvertTest, ReducedBleedingLimitsTheCarriedError)
{
  // The 52 carried from 120 raises 80 to 132 (white) in full, but only by
  // 24 + 28 / 2 = 38 with reduced bleeding (black).
  for (int dither : { int (FS_DITHER), int (FSLOWBLEED_DITHER) })
    {
      VeskLayer *layer = rgb_image (2, 1, { { 120, 120, 120 }, { 80, 80, 80 } });
      to_indexed (2, dither, 0, 0, MONO_PALETTE);
      EXPECT_EQ (indices (layer), (std::vector<int> { 0, dither == FS_DITHER ? 1 : 0 }));
      g_object_unref (image_);
      image_ = nullptr;
    }
}

// Two levels fit two colours exactly, so the indices come out the same with or without dithering.
// What matters is that standard error stays empty.
TEST_F (ConvertTest, GreyFloydSteinbergWritesNoMarker)
{
  VeskLayer *layer = make_image (GRAY, 2, 1, GRAY_IMAGE);
  image_test::fill_rect (&layer->drawable, 0, 0, 1, 1, { 0 });
  image_test::fill_rect (&layer->drawable, 1, 0, 1, 1, { 255 });
  EXPECT_EQ (to_indexed (2, FS_DITHER, 0, 0, MAKE_PALETTE), "");
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1 }));
}

TEST_F (ConvertTest, PositionedDitherFollowsTheMatrix)
{
  const int first[16] = { 0, 41, 23, 5, 17, 39, 7, 15, 62, 23, 40, 51, 31, 47, 9, 32 };
  for (int y = 0; y < 16; y++)
    EXPECT_EQ (convert_dither_matrix (0, y), first[y]);
  // Coordinates wrap, negative ones included: column 128 acts as 0 and row −125 as 3. The %
  // operator alone would leave −125 negative and index outside the matrix.
  EXPECT_EQ (convert_dither_matrix (128, -128 + 3), first[3]);

  // Grey 100 near black: v' = (2 × 100 × DM) / 63 = 0, 130, 73, 15.
  VeskLayer *layer = rgb_image (1, 4, std::vector<Rgb> (4, Rgb { 100, 100, 100 }));
  to_indexed (2, FIXED_DITHER, 0, 0, MONO_PALETTE);
  // Of the four values only 130 lies nearer to 255 than to 0, so just the second row turns white.
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1, 0, 0 }));
  g_object_unref (image_);

  // The matrix is read at image coordinates: a layer moved down by one
  // starts at DM[0][1].
  layer = rgb_image (1, 4, std::vector<Rgb> (4, Rgb { 100, 100, 100 }));
  layer_translate_no_undo (layer, 0, 1);
  to_indexed (2, FIXED_DITHER, 0, 0, MONO_PALETTE);
  // The rows now read 41, 23, 5 and 17, giving 130, 73, 15 and 53. The single white pixel moves up
  // to the first row of the layer.
  EXPECT_EQ (indices (layer), (std::vector<int> { 1, 0, 0, 0 }));
}

TEST_F (ConvertTest, AlphaRuleWithAndWithoutAlphaDither)
{
  // Without alpha dither the cut lies between 127 and 128. With it the cut depends on position, so
  // the same alpha of 100 becomes opaque in one row and transparent in the next. The last two
  // cases sit on either side of both limits.
  struct Case
  {
    int alpha0, alpha1, alpha_dither;
    int out0, out1;
  } cases[] = {
    { 127, 128, 0, 0, 255 },
    // DM is 0 at (0, 0) and 41 at (0, 1): opaque above 163.
    { 100, 100, 1, 255, 0 },
    { 1, 164, 1, 255, 255 },
    { 0, 163, 1, 0, 0 },
  };
  for (const Case &c : cases)
    {
      VeskLayer *layer = make_image (RGB, 1, 2, RGBA_IMAGE);
      image_test::fill_rect (&layer->drawable, 0, 0, 1, 1, { 255, 255, 255, guchar (c.alpha0) });
      image_test::fill_rect (&layer->drawable, 0, 1, 1, 1, { 255, 255, 255, guchar (c.alpha1) });
      to_indexed (256, NO_DITHER, c.alpha_dither, 0, MAKE_PALETTE);
      EXPECT_EQ (layer->drawable.type, INDEXEDA_IMAGE);
      EXPECT_EQ (pixel (&layer->drawable, 0, 0)[1], c.out0) << c.alpha0;
      EXPECT_EQ (pixel (&layer->drawable, 0, 1)[1], c.out1) << c.alpha1;
      g_object_unref (image_);
      image_ = nullptr;
    }
}

// Drives the quantizer by hand, skipping its first pass. The colormap and its size must be filled
// in before second_pass_init and second_pass, since the pixels are mapped to these entries.
TEST_F (ConvertTest, ExactMappingFallsBackToTheNearestColour)
{
  VeskLayer *layer = rgb_image (2, 1, { { 250, 250, 250 }, { 10, 0, 0 } });
  Quantizer *q = quantizer_new (RGB, 2, NODESTRUCT_DITHER, MAKE_PALETTE, 0);
  q->cmap[0] = { 0, 0, 0 };
  q->cmap[1] = { 250, 250, 250 };
  q->actual_number_of_colors = 2;
  q->second_pass_init (q);
  // One byte per pixel, as the source has no alpha and the output is the index alone. The test
  // owns this buffer and destroys it itself.
  TileManager *tiles = tile_manager_new (2, 1, 1);
  q->second_pass (q, layer, tiles);
  EXPECT_EQ (pixel (tiles, 0, 0)[0], 1);
  // (10, 0, 0) is not in the colormap, so even the mapping meant for exact colours must settle for
  // black. The use counts below include such pixels.
  EXPECT_EQ (pixel (tiles, 1, 0)[0], 0);
  EXPECT_EQ (q->index_used_count[0], 1u);
  EXPECT_EQ (q->index_used_count[1], 1u);
  tile_manager_destroy (tiles);
  q->delete_func (q);
}

// The same dither is rejected on two separate paths, one for fixed palettes and one for a
// generated palette. The differing texts, W1 and W2, tell which path was taken.
TEST_F (ConvertTest, BadDitherTypesForGreySourcesWarnAndDoNotDither)
{
  vesk_test::LogCapture log;
  Quantizer *q = quantizer_new (GRAY, 2, NODESTRUCT_DITHER, WEB_PALETTE, 0);
  EXPECT_TRUE (log.contains ("Uh-oh, bad dither type, W1"));
  q->delete_func (q);
  q = quantizer_new (GRAY, 2, NODESTRUCT_DITHER, MAKE_PALETTE, 0);
  EXPECT_TRUE (log.contains ("Uh-oh, bad dither type, W2"));
  q->delete_func (q);
}

// ---------------------------------------------------------------------------
// Converters and undo.

TEST_F (ConvertTest, ConvertersToRgbAndGrey)
{
  // The grey values fit the usual luminance weights 0.299, 0.587 and 0.114: red gives 76.2 and
  // (10, 20, 30) gives 18.15, both cut to whole numbers. White must still reach 255, which a
  // slight loss in the sum would turn into 254. Alpha is carried over unchanged.
  struct Case
  {
    int from, layer_type, to;
    std::vector<guchar> in, out;
    int out_type;
  } cases[] = {
    { RGB, RGB_IMAGE, GRAY, { 255, 0, 0 }, { 76 }, GRAY_IMAGE },
    { RGB, RGBA_IMAGE, GRAY, { 10, 20, 30, 77 }, { 18, 77 }, GRAYA_IMAGE },
    { RGB, RGB_IMAGE, GRAY, { 255, 255, 255 }, { 255 }, GRAY_IMAGE },
    { GRAY, GRAYA_IMAGE, RGB, { 9, 200 }, { 9, 9, 9, 200 }, RGBA_IMAGE },
    { INDEXED, INDEXED_IMAGE, GRAY, { 1 }, { 76 }, GRAY_IMAGE },
    { INDEXED, INDEXEDA_IMAGE, RGB, { 1, 128 }, { 255, 0, 0, 128 }, RGBA_IMAGE },
  };
  for (const Case &c : cases)
    {
      VeskLayer *layer = make_image (c.from, 1, 1, c.layer_type);
      if (c.from == INDEXED)
        {
          // Fatal, because the next lines write through the pointer. Entry 1 begins at byte 3 and
          // is made red, the colour that index 1 stands for in the cases.
          ASSERT_NE (image_->cmap, nullptr);
          image_->cmap[3] = 255;
          image_->cmap[4] = image_->cmap[5] = 0;
          image_->num_cols = 2;
        }
      image_test::fill (&layer->drawable, c.in);
      EXPECT_TRUE (convert_image (image_, c.to, 0, 0, 0, 0, 0));
      EXPECT_EQ (layer->drawable.type, c.out_type);
      EXPECT_EQ (pixel (&layer->drawable, 0, 0), c.out);
      g_object_unref (image_);
      image_ = nullptr;
    }
}

// Converts RGB to indexed, back to RGB and to indexed again with another palette, then undoes all
// three and redoes the first. The layer object stays the same throughout; its type and pixels
// change.
TEST_F (ConvertTest, ConversionIsOneUndoStepThatKeepsTheColormap)
{
  const int saved_levels = levels_of_undo;
  // Room for the three conversions below, each of which must still be undoable.
  levels_of_undo = 5;
  VeskLayer *layer = rgb_image (2, 1, { { 255, 0, 0 }, { 0, 0, 255 } });
  const auto rgb_pixels = pixels_of (&layer->drawable);

  to_indexed (256, NO_DITHER, 0, 0, MAKE_PALETTE);
  const auto first_map = colormap ();
  ASSERT_TRUE (convert_image (image_, RGB, 0, 0, 0, 0, 0));
  // Lists the colours in a different order from the first map, so a colormap or index left over
  // from the wrong conversion shows up at once.
  convert_custom_palette = custom_palette ({ WHITE, { 0, 0, 255 }, { 255, 0, 0 } });
  to_indexed (256, NO_DITHER, 0, 0, CUSTOM_PALETTE);
  EXPECT_EQ (indices (layer), (std::vector<int> { 2, 1 }));

  // The first pop returns to RGB and the second to the earlier indexed state, which must bring
  // back its own colormap along with the pixels.
  ASSERT_TRUE (undo_pop (image_));
  ASSERT_TRUE (undo_pop (image_));
  EXPECT_EQ (image_->base_type, INDEXED);
  EXPECT_EQ (colormap (), first_map);
  EXPECT_EQ (indices (layer), (std::vector<int> { 0, 1 }));

  ASSERT_TRUE (undo_pop (image_));
  EXPECT_EQ (image_->base_type, RGB);
  EXPECT_EQ (layer->drawable.type, RGB_IMAGE);
  EXPECT_EQ (pixels_of (&layer->drawable), rgb_pixels);

  // Redo has to restore the map as well as the indices, since undoing to RGB went past it.
  ASSERT_TRUE (undo_redo (image_));
  EXPECT_EQ (image_->base_type, INDEXED);
  EXPECT_EQ (layer->drawable.type, INDEXED_IMAGE);
  EXPECT_EQ (colormap (), first_map);
  levels_of_undo = saved_levels;
}

} // namespace
