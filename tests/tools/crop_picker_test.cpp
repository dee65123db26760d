// Crop, resize and auto shrink on images, and colour picking.

#include "model/image_support.h"

#include "model/undo.h"
#include "tools/color_picker.h"
#include "tools/crop.h"

#include <gtest/gtest.h>

namespace {

using namespace image_test;

class CropTest : public ImageTest
{
};

TEST_F (CropTest, ResizeKeepsEveryLayerWholeAndLayerOnlyResizesOneLayer)
{
  VeskImage *img = image (100, 80);
  VeskLayer *layer = add_layer (img, 100, 80, RGBA_IMAGE, "a", { 1, 2, 3, 255 });
  crop_image (img, 10, 20, 60, 50, FALSE, FALSE);
  EXPECT_EQ (img->width, 50);
  EXPECT_EQ (img->height, 30);
  EXPECT_EQ (geometry (D (layer)), (Geometry { 100, 80, -10, -20, 4, RGBA_IMAGE }));

  crop_image (img, 0, 0, 0, 30, FALSE, TRUE);    // no area: nothing, no undo step
  EXPECT_EQ (img->width, 50);

  VeskLayer *other = add_layer (img, 20, 20, RGBA_IMAGE, "b", { 9, 9, 9, 255 });
  vesk_image_set_active_layer (img, other);
  crop_image (img, 5, 5, 15, 12, TRUE, TRUE);
  EXPECT_EQ (geometry (D (other)), (Geometry { 10, 7, 5, 5, 4, RGBA_IMAGE }));
  EXPECT_EQ (img->width, 50);
  EXPECT_EQ (byte_at (D (other), 0, 0), 9);
}

TEST_F (CropTest, ShrinkFindsTheContentByCornerGuess)
{
  VeskImage *img = image (60, 40);
  // Transparent left column at both ends: shrink by transparency even
  // though the right corners are opaque.
  VeskLayer *layer = add_layer (img, 60, 40, RGBA_IMAGE, "a", { 50, 60, 70, 255 });
  fill_rect (D (layer), 0, 0, 5, 40, { 0, 0, 0, 0 });
  vesk_image_set_active_layer (img, layer);
  int x1 = 0, y1 = 0, x2 = 60, y2 = 40;
  ASSERT_TRUE (crop_shrink_box (img, TRUE, &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 5);
  EXPECT_EQ ((std::vector<int> { y1, x2, y2 }), (std::vector<int> { 0, 60, 40 }));

  // A coloured frame around a dot: the colour of the corners is background.
  fill (D (layer), { 200, 200, 200, 255 });
  fill_rect (D (layer), 20, 10, 3, 2, { 1, 1, 1, 255 });
  x1 = 0, y1 = 0, x2 = 60, y2 = 40;
  ASSERT_TRUE (crop_shrink_box (img, TRUE, &x1, &y1, &x2, &y2));
  EXPECT_EQ ((std::vector<int> { x1, y1, x2, y2 }), (std::vector<int> { 20, 10, 23, 12 }));

  // Background everywhere, or four different corners: no change.
  fill (D (layer), { 200, 200, 200, 255 });
  x1 = 0, y1 = 0, x2 = 60, y2 = 40;
  EXPECT_FALSE (crop_shrink_box (img, TRUE, &x1, &y1, &x2, &y2));
  fill_rect (D (layer), 0, 0, 1, 1, { 1, 0, 0, 255 });
  fill_rect (D (layer), 59, 0, 1, 1, { 2, 0, 0, 255 });
  fill_rect (D (layer), 0, 39, 1, 1, { 3, 0, 0, 255 });
  fill_rect (D (layer), 59, 39, 1, 1, { 4, 0, 0, 255 });
  EXPECT_FALSE (crop_shrink_box (img, TRUE, &x1, &y1, &x2, &y2));
  EXPECT_EQ ((std::vector<int> { x1, y1, x2, y2 }), (std::vector<int> { 0, 0, 60, 40 }));
}

class PickerTest : public ImageTest
{
};

TEST_F (PickerTest, AveragesReadablePixelsAndShowsNoAlphaWithoutOne)
{
  VeskImage *img = image (10, 10);
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "a", { 10, 20, 30, 100 });
  fill_rect (D (layer), 0, 0, 1, 1, { 100, 200, 40, 255 });
  layer_translate_no_undo (layer, 2, 3);

  // At the layer's corner only 2 × 2 of the 3 × 3 square can be read.
  ASSERT_TRUE (color_picker_get_color (img, D (layer), 2, 3, FALSE, TRUE, 1.0, FALSE, 2));
  EXPECT_EQ (col_value[0], (100 + 3 * 10) / 4);
  EXPECT_EQ (col_value[3], (255 + 3 * 100) / 4);
  EXPECT_EQ (sample_type, RGBA_IMAGE);

  EXPECT_FALSE (color_picker_get_color (img, D (layer), 1, 3, FALSE, FALSE, 1.0, FALSE, 2));
  EXPECT_FALSE (color_picker_get_color (img, nullptr, 2, 3, FALSE, FALSE, 1.0, FALSE, 2));

  VeskImage *grey = image (4, 4, GRAY);
  VeskLayer *g = add_layer (grey, 4, 4, GRAY_IMAGE, "g", { 77 });
  col_value[3] = -1;
  ASSERT_TRUE (color_picker_get_color (grey, D (g), 1, 1, FALSE, FALSE, 1.0, FALSE, 2));
  EXPECT_EQ (col_value[0], 77);
  EXPECT_EQ (col_value[2], 77);
  EXPECT_EQ (col_value[3], -1);    // no alpha: the shown alpha stays "N/A"
}

} // namespace
