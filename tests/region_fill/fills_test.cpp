// Blend's gradient shapes, repeat functions and colours, and the bucket
// fill's areas, masks and pattern tiling.

#include "model/image_support.h"

#include "model/channel_mask.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "paint/blend.h"
#include "paint/bucket_fill.h"
#include "pixels/supersample.h"
#include "resources/palette.h"
#include "resources/patterns.h"

#include <cmath>
#include <vector>

using namespace image_test;

namespace {

class Fills : public UndoImageTest
{
protected:
  Fills () : UndoImageTest (20) {}

  void SetUp () override
  {
    UndoImageTest::SetUp ();
    palette_set_foreground (0, 0, 0);
    palette_set_background (255, 255, 255);
  }

  // One row of width pixels (4 bytes) filled by the gradient.
  std::vector<guchar> gradient_row (int width, int type, int repeat, double offset, double sx,
                                    double ex, int blend_mode = FG_BG_RGB, int height = 1)
  {
    VeskImage *img = image (width, height, RGB);
    VeskLayer *layer = add_layer (img, width, height, RGBA_IMAGE, "l");
    TileManager *tm = tile_manager_new (width, height, 4);
    PixelRegion pr;
    pixel_region_init (&pr, tm, 0, 0, width, height, TRUE);
    gradient_fill_region (img, D (layer), &pr, width, height, blend_mode, type, offset, repeat,
                          FALSE, 0, 0.0, sx, 0.0, ex, 0.0, nullptr, nullptr);
    std::vector<guchar> out = pixels_of (tm);
    tile_manager_destroy (tm);
    return out;
  }

  // The red byte of each pixel of a gradient row.
  std::vector<int> reds (std::vector<guchar> row)
  {
    std::vector<int> out;
    for (size_t i = 0; i < row.size (); i += 4)
      out.push_back (row[i]);
    return out;
  }
};

} // namespace

TEST_F (Fills, GradientShapesAlongARow)
{
  struct Case
  {
    const char *name;
    int type, repeat;
    double offset, sx, ex;
    std::vector<int> expected;   // red of pixels 0..7 (black to white)
  };
  const Case cases[] = {
    // Before the start the first colour, beyond the end the second; the
    // offset does nothing to a linear gradient.
    { "linear", LINEAR, REPEAT_NONE, 0, 2, 6, { 0, 0, 0, 63, 127, 191, 255, 255 } },
    { "linear offset", LINEAR, REPEAT_NONE, 50, 2, 6, { 0, 0, 0, 63, 127, 191, 255, 255 } },
    // Sawtooth at t = -0.25 gives 0.75; triangular at 1.5 gives 0.5 and at
    // 2.25 gives 0.25.
    { "sawtooth", LINEAR, REPEAT_SAWTOOTH, 0, 1, 5, { 191, 0, 63, 127, 191, 0, 63, 127 } },
    { "triangular", LINEAR, REPEAT_TRIANGULAR, 0, 0, 4, { 0, 63, 127, 191, 255, 191, 127, 63 } },
    // Offset 100: 0 inside the circle of radius dist, 1 from it outwards;
    // bi-linear likewise on both sides of the start.
    { "radial 100", RADIAL, REPEAT_NONE, 100, 4, 7, { 255, 255, 0, 0, 0, 0, 0, 255 } },
    { "bilinear 100", BILINEAR, REPEAT_NONE, 100, 4, 7, { 255, 255, 0, 0, 0, 0, 0, 255 } },
    { "radial 50", RADIAL, REPEAT_NONE, 50, 0, 4, { 0, 0, 0, 127, 255, 255, 255, 255 } },
    // Square measures truncated distances.
    { "square", SQUARE, REPEAT_NONE, 0, 0.5, 4.5, { 0, 0, 63, 127, 191, 255, 255, 255 } },
    // Conical and spiral types give 0.5 at the start point itself.
    { "conical", CONICAL_SYMMETRIC, REPEAT_NONE, 0, 3, 7, { 255, 255, 255, 127, 0, 0, 0, 0 } },
    { "conical asym", CONICAL_ASYMMETRIC, REPEAT_NONE, 0, 3, 7, { 127, 127, 127, 127, 0, 0, 0, 0 } },
    // Behind the start the angle adds one half turn.
    { "spiral", SPIRAL_CLOCKWISE, REPEAT_NONE, 0, 3, 7, { 63, 0, 191, 127, 63, 127, 191, 0 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      EXPECT_EQ (reds (gradient_row (8, c.type, c.repeat, c.offset, c.sx, c.ex)), c.expected);
    }
}

TEST_F (Fills, ColoursOfTheBlendModes)
{
  // FG to BG (HSV) from pure red to pure blue passes through green: the
  // hue rises from 0 to 2/3 without wrapping.
  palette_set_foreground (255, 0, 0);
  palette_set_background (0, 0, 255);
  std::vector<guchar> hsv = gradient_row (3, LINEAR, REPEAT_NONE, 0, 0, 2, FG_BG_HSV);
  EXPECT_EQ (std::vector<guchar> (hsv.begin () + 4, hsv.begin () + 8),
             (std::vector<guchar> { 0, 255, 0, 255 }));
  std::vector<guchar> rgb = gradient_row (3, LINEAR, REPEAT_NONE, 0, 0, 2, FG_BG_RGB);
  EXPECT_EQ (std::vector<guchar> (rgb.begin () + 4, rgb.begin () + 8),
             (std::vector<guchar> { 127, 0, 127, 255 }));

  // FG to transparent keeps the colour and fades the alpha.
  std::vector<guchar> trans = gradient_row (3, LINEAR, REPEAT_NONE, 0, 0, 2, FG_TRANS);
  EXPECT_EQ (std::vector<guchar> (trans.begin () + 4, trans.end ()),
             (std::vector<guchar> { 255, 0, 0, 127, 255, 0, 0, 0 }));

  double r = 0.2, g = 0.6, b = 0.4;
  blend_rgb_to_hsv (&r, &g, &b);
  blend_hsv_to_rgb (&r, &g, &b);
  EXPECT_NEAR (r, 0.2, 1e-12);
  EXPECT_NEAR (g, 0.6, 1e-12);
  EXPECT_NEAR (b, 0.4, 1e-12);
}

TEST_F (Fills, BlendCompositesIntoTheSelectionWithAlphaForGrey)
{
  // A grey drawable without alpha gets a grey-and-alpha buffer: the
  // middle colour is written as grey 127, opaque.
  VeskImage *img = image (9, 3, GRAY);
  VeskLayer *layer = add_layer (img, 9, 3, GRAY_IMAGE, "l", { 50 });
  blend (img, D (layer), FG_BG_RGB, NORMAL_MODE, LINEAR, 100.0, 0.0, REPEAT_NONE, FALSE, 0, 0,
         0, 0, 8, 0, nullptr, nullptr);
  EXPECT_EQ (byte_at (D (layer), 0, 1), 0);
  EXPECT_EQ (byte_at (D (layer), 4, 1), 127);
  // The luminance weights sum to just below 1 in double precision.
  EXPECT_EQ (byte_at (D (layer), 8, 1), 254);

  // Only the selection changes, at half opacity.
  fill (D (layer), { 50 });
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 2, 0, 3, 3);
  blend (img, D (layer), FG_BG_RGB, NORMAL_MODE, LINEAR, 50.0, 0.0, REPEAT_NONE, FALSE, 0, 0,
         2, 0, 3, 0, nullptr, nullptr);
  EXPECT_EQ (byte_at (D (layer), 1, 0), 50);
  EXPECT_EQ (byte_at (D (layer), 5, 0), 50);
  EXPECT_NEAR (byte_at (D (layer), 4, 0), (255 + 50) / 2, 1);
  EXPECT_NEAR (byte_at (D (layer), 2, 0), 25, 1);

  // One undo step restores the pixels.
  undo_pop (img);
  EXPECT_EQ (byte_at (D (layer), 4, 0), 50);
}

TEST_F (Fills, ShapeburstMeasuresFromTheDrawableBorder)
{
  VeskImage *img = image (9, 9, RGB);
  VeskLayer *layer = add_layer (img, 9, 9, RGB_IMAGE, "l", { 9, 9, 9 });
  blend (img, D (layer), FG_BG_RGB, NORMAL_MODE, SHAPEBURST_ANGULAR, 100.0, 0.0, REPEAT_NONE,
         FALSE, 0, 0, 0, 0, 1, 1, nullptr, nullptr);
  // 1 - m: the deepest point is the first colour, the border the second.
  EXPECT_EQ (byte_at (D (layer), 4, 4), 0);
  int edge = byte_at (D (layer), 0, 4), inner = byte_at (D (layer), 2, 4);
  EXPECT_GT (edge, inner);
  EXPECT_GT (inner, 0);
  EXPECT_EQ (byte_at (D (layer), 4, 0), edge);
}

TEST_F (Fills, SupersampledBlendWritesEveryRow)
{
  const int w = 70, h = 5;
  VeskImage *img = image (w, h, RGB);
  VeskLayer *plain = add_layer (img, w, h, RGB_IMAGE, "p", { 1, 2, 3 });
  VeskLayer *fine = add_layer (img, w, h, RGB_IMAGE, "f", { 1, 2, 3 });
  blend (img, D (plain), FG_BG_RGB, NORMAL_MODE, RADIAL, 100.0, 0.0, REPEAT_SAWTOOTH, FALSE, 0,
         0, 10, 2, 17, 2, nullptr, nullptr);
  blend (img, D (fine), FG_BG_RGB, NORMAL_MODE, RADIAL, 100.0, 0.0, REPEAT_SAWTOOTH, TRUE, 3,
         0.2, 10, 2, 17, 2, nullptr, nullptr);
  // Smooth parts agree; the sawtooth's jumps are averaged.
  for (int y = 0; y < h; y++)
    {
      EXPECT_NEAR (byte_at (D (fine), 13, y), byte_at (D (plain), 13, y), 30);
      EXPECT_NE (pixel (D (fine), w - 1, y), (std::vector<guchar> { 1, 2, 3 }));
    }
}

TEST_F (Fills, BucketFillTakesTheRegionOrTheWholeSelection)
{
  VeskImage *img = image (10, 6, RGB);
  VeskLayer *layer = add_layer (img, 10, 6, RGB_IMAGE, "l", { 100, 100, 100 });
  fill_rect (D (layer), 5, 0, 1, 6, { 200, 200, 200 });        // a wall
  fill_rect (D (layer), 6, 0, 1, 6, { 100, 100, 100 });
  fill_rect (D (layer), 0, 5, 1, 1, { 110, 100, 100 });        // a soft edge pixel
  palette_set_foreground (10, 20, 30);

  // The threshold is truncated: 9.9 acts as 9, and a difference of 10 at
  // threshold 9 gets the antialiased membership (1.5 - 10/9) x 512 = 199
  // as the fill's alpha, although the drawable has none.
  bucket_fill (img, D (layer), FG_BUCKET_FILL, NORMAL_MODE, 100.0, 9.9, FALSE, 1, 1);
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar> { 10, 20, 30 }));
  EXPECT_EQ (pixel (D (layer), 5, 0), (std::vector<guchar> { 200, 200, 200 }));
  EXPECT_EQ (pixel (D (layer), 7, 0), (std::vector<guchar> { 100, 100, 100 }));
  std::vector<guchar> soft = pixel (D (layer), 0, 5);
  EXPECT_GT (soft[0], 10);
  EXPECT_LT (soft[0], 110);

  // A seed outside the drawable finds nothing and records nothing.
  int undo_depth = g_slist_length (img->undo_stack);
  bucket_fill (img, D (layer), FG_BUCKET_FILL, NORMAL_MODE, 100.0, 10, FALSE, 50, 50);
  EXPECT_EQ (int (g_slist_length (img->undo_stack)), undo_depth);

  // With a selection the click position is ignored.
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 6, 2, 2, 2);
  bucket_fill (img, D (layer), BG_BUCKET_FILL, NORMAL_MODE, 100.0, 10, FALSE, 0, 0);
  EXPECT_EQ (pixel (D (layer), 6, 2), (std::vector<guchar> { 255, 255, 255 }));
  EXPECT_EQ (pixel (D (layer), 8, 2), (std::vector<guchar> { 100, 100, 100 }));
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar> { 10, 20, 30 }));
}

TEST_F (Fills, PatternRowsAlignToTheDrawableOrigin)
{
  // A 3 x 2 grey pattern tiled into two adjacent areas joins seamlessly.
  TempBuf *pat = temp_buf_new (3, 2, 1, 0, 0, nullptr);
  const guchar values[6] = { 1, 2, 3, 4, 5, 6 };
  std::copy_n (values, 6, temp_buf_data (pat));
  std::vector<guchar> rows[2];
  for (int part = 0; part < 2; part++)
    {
      TileManager *tm = tile_manager_new (4, 3, 2);
      PixelRegion pr;
      pixel_region_init (&pr, tm, 0, 0, 4, 3, TRUE);
      bucket_fill_region (PATTERN_BUCKET_FILL, &pr, nullptr, nullptr, pat, 4 * part, 1, TRUE);
      rows[part] = pixels_of (tm);
      tile_manager_destroy (tm);
    }
  // Row 0 of the area is pattern row 1 (y offset 1); columns continue
  // from 0..3 into 4..7, alpha 255 without a mask.
  EXPECT_EQ (std::vector<guchar> (rows[0].begin (), rows[0].begin () + 8),
             (std::vector<guchar> { 4, 255, 5, 255, 6, 255, 4, 255 }));
  EXPECT_EQ (std::vector<guchar> (rows[1].begin (), rows[1].begin () + 8),
             (std::vector<guchar> { 5, 255, 6, 255, 4, 255, 5, 255 }));
  EXPECT_EQ (rows[0][8], 1);   // row 1 of the area: pattern row 0
  temp_buf_free (pat);

  // Without a pattern: the message and no change.
  VeskImage *img = image (4, 4, RGB);
  VeskLayer *layer = add_layer (img, 4, 4, RGB_IMAGE, "l", { 7, 7, 7 });
  patterns_free ();
  bucket_fill (img, D (layer), PATTERN_BUCKET_FILL, NORMAL_MODE, 100.0, 10, FALSE, 0, 0);
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar> { 7, 7, 7 }));
}

TEST_F (Fills, SampleMergedBucketFillMapsTheImageRegionIntoTheDrawable)
{
  VeskImage *img = image (40, 30, RGB);
  VeskLayer *back = add_layer (img, 40, 30, RGB_IMAGE, "b", { 100, 100, 100 });
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "l", { 100, 100, 100, 255 });
  layer_translate_no_undo (layer, 35, 25);   // half outside the image
  palette_set_foreground (10, 20, 30);
  // The composite is uniform, so the region is the whole image; only the
  // layer's part inside the image is filled, at drawable coordinates.
  bucket_fill (img, D (layer), FG_BUCKET_FILL, NORMAL_MODE, 100.0, 10, TRUE, 2, 2);
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar> { 10, 20, 30, 255 }));
  EXPECT_EQ (pixel (D (layer), 4, 4), (std::vector<guchar> { 10, 20, 30, 255 }));
  EXPECT_EQ (pixel (D (layer), 5, 5), (std::vector<guchar> { 100, 100, 100, 255 }));
  EXPECT_EQ (pixel (D (back), 2, 2), (std::vector<guchar> { 100, 100, 100 }));
}
