// The crop, colour-picker and transform procedures, run by name.

#include "procedure_test_support.h"

#include "config/settings.h"
#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/undo.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "support/test_support.h"

#include <cmath>
#include <memory>
#include <vector>

using namespace procedure_test;

namespace {

// Taking a void pointer lets callers pass a layer as it is. The cast relies on the drawable being
// the first part of the layer's structure.
Argument D (const void *d) { return arg_int (drawable_ID ((VeskDrawable *) d), PDB_DRAWABLE); }

// Rows are packed without padding, so channel b of pixel (x, y) is at (y * width + x) * bytes + b.
// Two results can be compared directly as vectors, which also compares their sizes.
std::vector<guchar> pixels_of (VeskDrawable *d)
{
  std::vector<guchar> out (size_t (d->width) * d->height * d->bytes);
  PixelRegion pr;
  pixel_region_init (&pr, d->tiles, 0, 0, d->width, d->height, FALSE);
  for (int y = 0; y < d->height; y++)
    pixel_region_get_row (&pr, 0, y, d->width, out.data () + size_t (y) * d->width * d->bytes, 1);
  return out;
}

// A byte per pixel and channel that tells every pixel apart.
void pattern (VeskDrawable *d)
{
  PixelRegion pr;
  pixel_region_init (&pr, d->tiles, 0, 0, d->width, d->height, TRUE);
  std::vector<guchar> row (size_t (d->width) * d->bytes);
  for (int y = 0; y < d->height; y++)
    {
      // Values wrap at 256, and the fourth channel is opaque throughout. Pixel (1, 2) gets 17, 67,
      // 117 and, with alpha, 255.
      for (int x = 0; x < d->width; x++)
        for (int b = 0; b < d->bytes; b++)
          row[size_t (x) * d->bytes + b] = b == 3 ? 255 : guchar (x * 3 + y * 7 + b * 50);
      pixel_region_set_row (&pr, 0, y, d->width, row.data ());
    }
}

class TransformProcedures : public ProcedureTest
{
protected:
  void SetUp () override
  {
    // The undo depth is a global setting, so it is saved here and put back in TearDown. The tests
    // that call undo_pop need it above zero.
    saved_levels_ = levels_of_undo;
    levels_of_undo = 10;
  }
  void TearDown () override
  {
    levels_of_undo = saved_levels_;
    ProcedureTest::TearDown ();
  }
  int saved_levels_ = 0;
};

TEST_F (TransformProcedures, CropChecksTheBoxAndCropsLayers)
{
  VeskImage *img = image (100, 100);
  VeskLayer *inside = add_layer (img, 100, 100, RGBA_IMAGE);
  VeskLayer *outside = add_layer (img, 10, 10, RGBA_IMAGE);
  // The small layer now covers columns 0 to 9, entirely left of the crop box used below, which
  // starts at column 50.
  layer_translate_no_undo (outside, 0, 80);
  // The extra reference keeps the pointer valid after the crop takes the layer out of the image.
  // It is given back at the end of the test.
  VeskLayer *kept = layer_ref (outside);

  struct Case { int w, h, x, y; bool ok; };
  // The box must have a size and lie wholly on the 100 × 100 canvas. Width 50 at x 51 ends at 101,
  // one pixel too far, while 50 at 50 below just fits.
  const Case cases[] = { { 50, 50, 51, 0, false }, { 0, 50, 0, 0, false },
                         { 101, 50, 0, 0, false }, { 50, 50, -1, 0, false },
                         { 50, 50, 0, 51, false } };
  for (const Case &c : cases)
    EXPECT_EQ (Result ("vesk_crop", { arg_image (id (img)), arg_int (c.w), arg_int (c.h),
                                      arg_int (c.x), arg_int (c.y) }).ok (), c.ok)
      << c.w << "x" << c.h << "+" << c.x << "+" << c.y;
  EXPECT_EQ (img->width, 100);

  // A guide on the box's edge stays (shifted); one outside is dropped.
  Guide *on_edge = vesk_image_add_hguide (img);
  // The box starts at row 50, so this guide moves to 50 - 50 = 0. The vertical one at column 20 is
  // left of the box and gets position -1.
  on_edge->position = 50;
  Guide *beyond = vesk_image_add_vguide (img);
  beyond->position = 20;

  ASSERT_TRUE (Result ("vesk_crop", { arg_image (id (img)), arg_int (50), arg_int (50),
                                      arg_int (50), arg_int (50) }).ok ());
  EXPECT_EQ (img->width, 50);
  EXPECT_EQ (img->height, 50);
  EXPECT_EQ (inside->drawable.width, 50);
  EXPECT_EQ (inside->drawable.offset_x, 0);
  EXPECT_EQ (vesk_image_get_layer_index (img, kept), -1);   // wholly outside: removed
  EXPECT_EQ (on_edge->position, 0);
  EXPECT_EQ (beyond->position, -1);

  // One undo step brings the canvas and the layer back.
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (img->width, 100);
  // The removed layer returns to index 0, in front of the other one, so undo restores the stacking
  // order as well as the canvas.
  EXPECT_EQ (vesk_image_get_layer_index (img, kept), 0);
  layer_unref (kept);
}

TEST_F (TransformProcedures, ScaleChecksItsBoxAndKeepsPixelsOfTheSameBox)
{
  VeskImage *img = image (200, 200);
  VeskLayer *layer = add_layer (img, 100, 100, RGBA_IMAGE);
  // The layer's box is now (10, 10) to (110, 110). The procedure takes two corners rather than a
  // position and a size, so those numbers ask for the same box.
  layer_translate_no_undo (layer, 10, 10);
  pattern (&layer->drawable);
  const std::vector<guchar> before = pixels_of (&layer->drawable);

  EXPECT_FALSE (Result ("vesk_scale", { D (layer), arg_int (1), arg_float (10), arg_float (10),
                                        arg_float (1e6), arg_float (10) }).ok ());
  EXPECT_FALSE (Result ("vesk_scale", { D (layer), arg_int (1), arg_float (10), arg_float (10),
                                        arg_float (NAN), arg_float (20) }).ok ());

  Result same ("vesk_scale", { D (layer), arg_int (1), arg_float (10), arg_float (10),
                               arg_float (110), arg_float (110) });
  ASSERT_TRUE (same.ok ());
  // Without a selection the layer itself is transformed, so its own ID comes back.
  EXPECT_EQ (same.i (1), drawable_ID (&layer->drawable));
  EXPECT_EQ (layer->drawable.offset_x, 10);
  EXPECT_EQ (layer->drawable.offset_y, 10);
  EXPECT_EQ (pixels_of (&layer->drawable), before);

  // Twice the size: the layer itself grows, and one undo step restores it.
  ASSERT_TRUE (Result ("vesk_scale", { D (layer), arg_int (1), arg_float (0), arg_float (0),
                                       arg_float (200), arg_float (200) }).ok ());
  EXPECT_EQ (layer->drawable.width, 200);
  EXPECT_EQ (layer->drawable.offset_x, 0);
  ASSERT_TRUE (undo_pop (img));
  EXPECT_EQ (layer->drawable.width, 100);
  EXPECT_EQ (layer->drawable.offset_x, 10);
  // The pixels must match byte for byte. Undo has to bring back the old pixels, since scaling the
  // enlarged layer down again would not promise that.
  EXPECT_EQ (pixels_of (&layer->drawable), before);
}

TEST_F (TransformProcedures, RotateWithASelectionFloatsTheResult)
{
  VeskImage *img = image (64, 64);
  VeskLayer *layer = add_layer (img, 64, 64, RGB_IMAGE);
  pattern (&layer->drawable);
  // The selection is 20 wide and 10 high. A quarter turn swaps the sides, so the floating result
  // below is 10 × 20.
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 10, 10, 20, 10);

  Result r ("vesk_rotate", { D (layer), arg_int (0), arg_float (G_PI / 2) });
  ASSERT_TRUE (r.ok ());
  // The returned ID is that of the drawable passed in, even though the turned pixels are in a new
  // floating layer.
  EXPECT_EQ (r.i (1), drawable_ID (&layer->drawable));
  VeskLayer *floating = vesk_image_floating_sel (img);
  ASSERT_NE (floating, nullptr);
  EXPECT_STREQ (layer_get_name (floating), "Transformation");
  EXPECT_EQ (floating->drawable.width, 10);
  EXPECT_EQ (floating->drawable.height, 20);
}

TEST_F (TransformProcedures, FlipMirrorsTheLayerAndChecksTheType)
{
  VeskImage *img = image (30, 20);
  VeskLayer *layer = add_layer (img, 30, 20, RGBA_IMAGE);
  pattern (&layer->drawable);
  const std::vector<guchar> before = pixels_of (&layer->drawable);

  EXPECT_FALSE (Result ("vesk_flip", { D (layer), arg_int (2) }).ok ());
  Result r ("vesk_flip", { D (layer), arg_int (0) });   // HORIZONTAL
  ASSERT_TRUE (r.ok ());
  EXPECT_EQ (r.i (1), drawable_ID (&layer->drawable));
  const std::vector<guchar> after = pixels_of (&layer->drawable);
  // Column x takes its pixel from column 29 - x of the same row, so column 0 gets the old column
  // 29. All four channels move together, alpha included.
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 30; x++)
      for (int b = 0; b < 4; b++)
        ASSERT_EQ (after[(y * 30 + x) * 4 + b], before[(y * 30 + 29 - x) * 4 + b]);
}

TEST_F (TransformProcedures, DegenerateTransformsFailWithoutChangingTheImage)
{
  VeskImage *img = image (40, 40);
  VeskLayer *layer = add_layer (img, 40, 40, RGBA_IMAGE);
  pattern (&layer->drawable);
  // With a selection, a transform cuts out the selected pixels and floats them. A failure noticed
  // too late would therefore show as changed pixels, an emptied selection or a leftover floating
  // layer, and the end of the test checks for each.
  channel_combine_rect (vesk_image_get_mask (img), REPLACE, 5, 5, 10, 10);
  const std::vector<guchar> before = pixels_of (&layer->drawable);

  vesk_test::LogCapture log;
  // All four corners on one line, and a non-finite angle.
  EXPECT_FALSE (Result ("vesk_perspective",
                        { D (layer), arg_int (1), arg_float (0), arg_float (0), arg_float (10),
                          arg_float (0), arg_float (20), arg_float (0), arg_float (30),
                          arg_float (0) }).ok ());
  EXPECT_FALSE (Result ("vesk_rotate", { D (layer), arg_int (1), arg_float (NAN) }).ok ());
  // The amount is finite, so a test for NaN or infinity alone would let it through; the result
  // would be far too large for an image.
  EXPECT_FALSE (Result ("vesk_shear", { D (layer), arg_int (1), arg_int (0),
                                        arg_float (1e300) }).ok ());
  EXPECT_EQ (pixels_of (&layer->drawable), before);
  EXPECT_FALSE (vimage_mask_is_empty (img));
  EXPECT_EQ (vesk_image_floating_sel (img), nullptr);
}

TEST_F (TransformProcedures, ColorPickerReadsTheDrawableOrTheComposite)
{
  VeskImage *img = image (20, 20);
  VeskLayer *layer = add_layer (img, 20, 20, RGB_IMAGE);
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, 20, 20, TRUE);
  const guchar grey[3] = { 90, 90, 90 };
  color_region (&pr, grey);
  const guchar white[3] = { 255, 255, 255 };
  // The region is set up again over the single pixel (5, 5), so the second fill leaves the grey
  // around it alone.
  pixel_region_init (&pr, layer->drawable.tiles, 5, 5, 1, 1, TRUE);
  color_region (&pr, white);

  VeskImage *other = image (20, 20);
  VeskLayer *foreign = add_layer (other, 20, 20, RGB_IMAGE);

  // The y coordinate is fixed at 5.9, which counts as row 5 in every pick. The result is returned
  // by pointer, so its values can be read for as long as the caller holds it.
  auto pick = [&] (void *d, double x, int merged, int average, double radius) {
    return std::make_unique<Result> (
      "vesk_color_picker",
      std::vector<Argument> { arg_image (id (img)), D (d), arg_float (x), arg_float (5.9),
                              arg_int (merged), arg_int (average), arg_float (radius),
                              arg_int (0) });
  };

  auto plain = pick (layer, 5.5, 0, 0, 0);
  ASSERT_TRUE (plain->ok ());
  EXPECT_EQ (plain->bytes (1)[0], 255);          // (5.5, 5.9) truncates to (5, 5)

  // The 3×3 square around (5, 5): (8 × 90 + 255) / 9 = 108 (integer division).
  auto averaged = pick (layer, 5, 0, 1, 1.9);
  // Radius 1.9 counts as 1, which gives a side of 2 × 1 + 1 = 3. Rounding up to 2 would average 25
  // pixels and give 96 instead.
  ASSERT_TRUE (averaged->ok ());
  EXPECT_EQ (averaged->bytes (1)[0], 108);

  EXPECT_FALSE (pick (layer, 5, 0, 1, 0)->ok ());       // radius must be > 0 to average
  EXPECT_FALSE (pick (foreign, 5, 0, 0, 0)->ok ());     // a drawable of another image
  EXPECT_FALSE (pick (layer, 25, 0, 0, 0)->ok ());      // outside
  EXPECT_TRUE (pick (foreign, 5, 1, 0, 0)->ok ());      // merged: the drawable is not used

  // A huge radius costs no more than the drawable.
  auto wide = pick (layer, 5, 0, 1, 1e12);
  ASSERT_TRUE (wide->ok ());
  // The square is clipped to the 20 × 20 drawable, so the average covers 400 pixels, one of them
  // white: 36165 / 400 gives 90.
  EXPECT_EQ (wide->bytes (1)[0], (399 * 90 + 255) / 400);
}

} // namespace
