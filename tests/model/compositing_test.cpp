// Pixels applied and replaced into drawables through the selection, and the
// composite preview of an image.

#include "image_support.h"

#include "model/channel_mask.h"
#include "model/vimage_projection.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace image_test;

namespace {

using Pixel = std::vector<guchar>;

// Layer and mask previews are area averages that may round a byte down,
// and compositing them compounds that.
::testing::AssertionResult near (const Pixel &got, const Pixel &want)
{
  // A size mismatch clears ok before any byte is compared, so the loop never indexes want past its
  // end. After that, one byte more than 4 away fails the whole pixel: 200 against 196 passes, 200
  // against 195 does not.
  bool ok = got.size () == want.size ();
  for (size_t i = 0; ok && i < got.size (); i++)
    ok = std::abs (int (got[i]) - int (want[i])) <= 4;
  if (ok)
    return ::testing::AssertionSuccess ();
  auto text = [] (const Pixel &p) {
    std::string t;
    for (guchar b : p)
      t += std::to_string (int (b)) + " ";
    return t;
  };
  return ::testing::AssertionFailure () << "got " << text (got) << "want " << text (want);
}

class CompositingTest : public ImageTest
{
protected:
  // Writes value into full-height columns x to x + w - 1 and leaves the other columns alone, so
  // successive calls build up a selection in steps and a value of 0 erases one. The bounds are
  // invalidated after the fill so that nothing keeps using those of the earlier selection.
  void select (VeskImage *img, int x, int w, guchar value)
  {
    fill_rect (D (img->selection), x, 0, w, img->height, { value });
    channel_invalidate_bounds (img->selection);
  }
};

TEST_F (CompositingTest, ApplyImageGoesThroughTheSelectionAndStaysInsideItsPlane)
{
  // The layer reaches past the canvas (and the selection) on the right.
  VeskImage *img = image (20, 4, RGB);
  // Moved by 15, the ten layer columns lie at canvas columns 15 to 24 of a canvas that ends at
  // column 19.
  VeskLayer *layer = add_layer (img, 10, 4, RGB_IMAGE, "l", { 0, 0, 0 });
  layer_translate_no_undo (layer, 15, 0);
  select (img, 15, 3, 255);
  // In layer columns the selection is now 255 at 0 to 2, 128 at 3 and nothing from 4 on.
  select (img, 18, 1, 128);

  std::vector<guchar> white (10 * 4 * 3, 255);
  PixelRegion srcPR;
  pixel_region_init_data (&srcPR, white.data (), 3, 30, 0, 0, 10, 4);
  vesk_image_apply_image (img, D (layer), &srcPR, TRUE, 255, NORMAL_MODE, nullptr, 0, 0);

  // White over black leaves the selection value itself, so column 3 gets 128. Column 4 is on the
  // canvas but unselected; columns 5 to 9 lie beyond the canvas, where the selection has no
  // pixels.
  const int expected[10] = { 255, 255, 255, 128, 0, 0, 0, 0, 0, 0 };
  for (int x = 0; x < 10; x++)
    EXPECT_EQ (byte_at (D (layer), x, 2), expected[x]) << x;

  // Without a selection the whole source lands.
  select (img, 0, 20, 0);
  // The region is set up again so that the second call does not depend on the state the first one
  // left it in.
  pixel_region_init_data (&srcPR, white.data (), 3, 30, 0, 0, 10, 4);
  vesk_image_apply_image (img, D (layer), &srcPR, FALSE, 255, NORMAL_MODE, nullptr, 0, 0);
  // Column 9 is canvas column 24. An empty selection counts as none, so even pixels beyond the
  // canvas edge are written.
  EXPECT_EQ (pixel (D (layer), 9, 3), (Pixel{ 255, 255, 255 }));
}

TEST_F (CompositingTest, ApplyImageCompositesOverAnotherLowerSource)
{
  VeskImage *img = image (8, 1, GRAY);
  // The layer's own 7 appears in neither expected value, which shows that the pixels underneath
  // come from lower.
  VeskLayer *layer = add_layer (img, 8, 1, GRAY_IMAGE, "l", { 7 });
  TileManager *lower = tile_manager_new (8, 1, 1);
  fill_rect (lower, 0, 0, 8, 1, { 100 });

  std::vector<guchar> src (8 * 2, 0);
  // Each source pixel is a grey byte and an alpha byte. Grey stays 0, and alpha is 255 for the
  // first four pixels and 0 for the rest.
  for (int x = 0; x < 8; x++)
    src[size_t (x) * 2 + 1] = guchar (x < 4 ? 255 : 0);
  PixelRegion srcPR;
  pixel_region_init_data (&srcPR, src.data (), 2, 16, 0, 0, 8, 1);
  vesk_image_apply_image (img, D (layer), &srcPR, FALSE, 255, NORMAL_MODE, lower, 0, 0);
  // Opaque black hides the 100 below; where alpha is 0 that 100 comes through and overwrites the
  // layer's 7.
  EXPECT_EQ (byte_at (D (layer), 1, 0), 0);
  EXPECT_EQ (byte_at (D (layer), 6, 0), 100);
  tile_manager_destroy (lower);
}

TEST_F (CompositingTest, ReplaceImageMixesUnderTheMaskTimesTheSelection)
{
  VeskImage *img = image (10, 2, GRAY);
  VeskLayer *layer = add_layer (img, 10, 2, GRAY_IMAGE, "l", { 0 });
  // With 200 replacing 0, the result shows the mask directly: 255 gives 200, and 128 gives 200 *
  // 128 / 255, about 100.
  std::vector<guchar> src (10 * 2, 200);
  std::vector<guchar> mask (10 * 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 10; x++)
      mask[size_t (y) * 10 + x] = guchar (x < 5 ? 255 : 128);

  // Both regions are rebuilt for each call, so every replacement starts at the first row and
  // column of the source and the mask.
  auto replace = [&] (int x) {
    PixelRegion srcPR, maskPR;
    pixel_region_init_data (&srcPR, src.data (), 1, 10, 0, 0, 10, 2);
    pixel_region_init_data (&maskPR, mask.data (), 1, 10, 0, 0, 10, 2);
    vesk_image_replace_image (img, D (layer), &srcPR, TRUE, 255, &maskPR, x, 0);
  };

  // Clipped on the left, the mask moves with the source: column 0 takes
  // source and mask column 5.
  replace (-5);
  EXPECT_EQ (byte_at (D (layer), 0, 1), 100);
  EXPECT_EQ (byte_at (D (layer), 4, 1), 100);
  // The shifted source ends at layer column 4, so column 5 keeps its 0.
  EXPECT_EQ (byte_at (D (layer), 5, 1), 0);

  // Replacement mixes with what the layer already holds, so it is cleared to keep the earlier
  // result out of the next one.
  fill (D (layer), { 0 });
  replace (0);
  EXPECT_EQ (byte_at (D (layer), 2, 0), 200);
  EXPECT_EQ (byte_at (D (layer), 7, 0), 100);

  // Through a selection the mask is the selection times the given mask.
  fill (D (layer), { 0 });
  select (img, 0, 2, 255);
  select (img, 2, 6, 128);
  replace (0);
  // Columns 2 to 4 have mask 255 under selection 128, which gives 128 and so 100. Columns 5 to 7
  // have 128 * 128 / 255, about 64, and so 50. Columns 8 and 9 are unselected.
  const int expected[10] = { 200, 200, 100, 100, 100, 50, 50, 50, 0, 0 };
  for (int x = 0; x < 10; x++)
    EXPECT_EQ (byte_at (D (layer), x, 1), expected[x]) << x;

  // A source of the wrong format changes nothing, with the message.
  std::vector<guchar> rgb (10 * 2 * 3, 9);
  PixelRegion rgbPR, maskPR;
  pixel_region_init_data (&rgbPR, rgb.data (), 3, 30, 0, 0, 10, 2);
  pixel_region_init_data (&maskPR, mask.data (), 1, 10, 0, 0, 10, 2);
  vesk_test::LogCapture log;
  vesk_image_replace_image (img, D (layer), &rgbPR, TRUE, 255, &maskPR, 0, 0);
  EXPECT_TRUE (log.contains ("vesk_image_apply_image sent illegal parameters"));
  // 200 is left over from the replacement before; a source that got through would have brought in
  // 9.
  EXPECT_EQ (byte_at (D (layer), 0, 0), 200);
}

TEST_F (CompositingTest, CompositePreviewStacksTheVisibleLayersAtScale)
{
  VeskImage *img = image (100, 100, RGB);
  add_layer (img, 100, 100, RGB_IMAGE, "bg", { 10, 20, 30 });
  VeskLayer *right = add_layer (img, 50, 100, RGBA_IMAGE, "right", { 200, 0, 0, 255 });
  layer_translate_no_undo (right, 50, 0);
  // This opaque white layer is on top, so a preview that ignored the visible flag would be white
  // everywhere.
  VeskLayer *hidden = add_layer (img, 100, 100, RGBA_IMAGE, "hidden", { 255, 255, 255, 255 });
  D (hidden)->visible = FALSE;

  // Rows are packed without padding, so a pixel starts at (y * width + x) * bytes.
  auto at = [] (TempBuf *buf, int x, int y) {
    const guchar *p = temp_buf_data (buf) + (size_t (y) * size_t (buf->width) + size_t (x))
                                              * size_t (buf->bytes);
    return Pixel (p, p + buf->bytes);
  };

  TempBuf *preview = vesk_image_construct_composite_preview (img, 10, 10);
  ASSERT_NE (preview, nullptr);
  EXPECT_EQ (preview->bytes, 4);
  // One preview pixel covers ten image pixels each way. Column 2 stands for image columns 20 to
  // 29, where only the background lies; column 7 stands for 70 to 79, under the right layer.
  EXPECT_TRUE (near (at (preview, 2, 5), Pixel{ 10, 20, 30, 255 }));
  EXPECT_TRUE (near (at (preview, 7, 5), Pixel{ 200, 0, 0, 255 }));
  // A constructed preview belongs to the caller, unlike the cached one in the next test, which the
  // image keeps.
  temp_buf_free (preview);

  // A mask that hides the right layer's top half.
  VeskLayerMask *mask = layer_add_mask (right, layer_create_mask (right, WHITE_MASK));
  fill_rect (D (mask), 0, 0, 50, 50, { 0 });
  preview = vesk_image_construct_composite_preview (img, 10, 10);
  // Preview row 2 covers image rows 20 to 29, inside the masked half, so the background returns;
  // row 7 is below it.
  EXPECT_TRUE (near (at (preview, 7, 2), Pixel{ 10, 20, 30, 255 }));
  EXPECT_TRUE (near (at (preview, 7, 7), Pixel{ 200, 0, 0, 255 }));
  temp_buf_free (preview);

  VeskImage *grey = image (10, 10, GRAY);
  add_layer (grey, 10, 10, GRAY_IMAGE, "bg", { 77 });
  preview = vesk_image_construct_composite_preview (grey, 5, 5);
  // Grey previews carry alpha too: one grey byte and one alpha byte.
  EXPECT_EQ (preview->bytes, 2);
  EXPECT_TRUE (near (at (preview, 1, 1), Pixel{ 77, 255 }));
  temp_buf_free (preview);
}

TEST_F (CompositingTest, CompositePreviewSlotsShareOneBuffer)
{
  VeskImage *img = image (20, 20, RGB);
  add_layer (img, 20, 20, RGB_IMAGE, "bg", { 0, 0, 0 });
  VeskLayer *top = add_layer (img, 20, 20, RGBA_IMAGE, "top", { 255, 255, 255, 255 });
  auto first_byte = [] (TempBuf *buf) { return int (temp_buf_data (buf)[0]); };

  TempBuf *red = vesk_image_composite_preview (img, RED_CHANNEL, 10, 10);
  EXPECT_EQ (first_byte (red), 255);
  // The same pointer shows that the second request was answered from the cache.
  EXPECT_EQ (vesk_image_composite_preview (img, RED_CHANNEL, 10, 10), red);
  EXPECT_TRUE (vesk_image_preview_valid (img, RED_CHANNEL));
  EXPECT_FALSE (vesk_image_preview_valid (img, GREEN_CHANNEL));

  // The green slot is not valid yet: it builds again (and sees the new
  // opacity); then both slots answer that buffer.
  top->opacity = 0;
  TempBuf *green = vesk_image_composite_preview (img, GREEN_CHANNEL, 10, 10);
  EXPECT_EQ (first_byte (green), 0);
  // Red was marked valid by the first build, so it is not built again and answers with the buffer
  // that green's build left.
  EXPECT_EQ (vesk_image_composite_preview (img, RED_CHANNEL, 10, 10), green);
  EXPECT_EQ (vesk_image_composite_preview (img, GRAY_CHANNEL, 10, 10), green);
  EXPECT_EQ (img->composite_preview, green);

  // Another size rebuilds.
  TempBuf *small = vesk_image_composite_preview (img, GREEN_CHANNEL, 5, 5);
  EXPECT_EQ (small->width, 5);

  // This slot has no buffer to give yet reads as valid, so validity alone does not promise a
  // non-null preview.
  EXPECT_EQ (vesk_image_composite_preview (img, 5, 10, 10), nullptr);
  EXPECT_TRUE (vesk_image_preview_valid (img, 5));
  vesk_image_invalidate_preview (img);
  for (int type : { RED_CHANNEL, GREEN_CHANNEL, BLUE_CHANNEL })
    EXPECT_FALSE (vesk_image_preview_valid (img, type));
}

} // namespace
