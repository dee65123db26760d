// The image map: previews always start from the saved pixels, commit makes
// one undo step, abort puts everything back.

#include "colour/image_map.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/undo.h"
#include "pixels/lut_funcs.h"

#include "model/image_support.h"

#include <gtest/gtest.h>

namespace {

using namespace image_test;

// Drives an image map on a layer of a small RGB image and compares the layer's bytes with a copy
// taken before the map existed. Every test goes the same way: image_map_create, image_map_apply
// with a table for zero or more previews, then image_map_abort or image_map_commit as the last
// call on the map. SetUp makes the image, the copy and two tables that the tests share, select
// replaces the selection that bounds the work, and undo_steps counts what is on the undo stack.
gboolean count_step (const char *, void *data)
{
  ++*static_cast<int *> (data);
  return FALSE;
}

class ImageMapTest : public ImageTest
{
protected:
  void SetUp () override
  {
    ImageTest::SetUp ();
    img_ = image (150, 90, RGB);
    layer_ = add_layer (img_, 150, 90, RGBA_IMAGE, "Layer");
    pattern (D (layer_), 3);
    // Emptied after the setup, so that undo_steps counts from 0 in each test.
    undo_free (img_);
    original_ = pixels_of (D (layer_));
    invert_ = invert_lut_new (4);
    halve_ = vesk_lut_new ();
    // The callback ignores the channel, so alpha is halved too; invert_ leaves alpha as it is.
    vesk_lut_setup (halve_, [] (void *, int, int, float v) { return v / 2; }, nullptr, 4);
  }

  void TearDown () override
  {
    vesk_lut_free (invert_);
    vesk_lut_free (halve_);
    ImageTest::TearDown ();
  }

  // Previews are worked in idle steps, so the main context is turned by hand without blocking. The
  // cap makes a preview that doesn't finish fail instead of hang. ASSERT_FALSE leaves just this
  // helper; the calling test runs on.
  static void run_idle (ImageMap *map)
  {
    for (int i = 0; map->working && i < 100000; i++)
      g_main_context_iteration (nullptr, FALSE);
    ASSERT_FALSE (map->working);
  }

  int undo_steps ()
  {
    int n = 0;
    undo_map_over_undo_stack (img_, count_step, &n);
    return n;
  }

  void select (int x, int y, int w, int h)
  {
    VeskChannel *mask = vesk_image_get_mask (img_);
    // Clearing the whole mask first makes this a replacement: without it the new rectangle would
    // join the old one.
    channel_combine_rect (mask, SUB, 0, 0, img_->width, img_->height);
    channel_combine_rect (mask, ADD, x, y, w, h);
  }

  VeskImage *img_ = nullptr;
  VeskLayer *layer_ = nullptr;
  std::vector<guchar> original_;
  VeskLut *invert_ = nullptr, *halve_ = nullptr;
};

TEST_F (ImageMapTest, PreviewsStartFromTheSavedPixelsAndCancelRestores)
{
  ImageMap *map = image_map_create (nullptr, D (layer_));
  image_map_apply (map, image_map_apply_lut, invert_);
  run_idle (map);
  auto once = pixel (D (layer_), 70, 70);
  // Inverting twice would give the original back, so an unchanged result shows that the second
  // preview did not start from the first.
  image_map_apply (map, image_map_apply_lut, invert_);
  run_idle (map);
  EXPECT_EQ (pixel (D (layer_), 70, 70), once);
  // Guards the check above, which a preview that did nothing would also pass.
  EXPECT_NE (once, std::vector<guchar> (original_.begin () + (70 * 150 + 70) * 4,
                                        original_.begin () + (70 * 150 + 71) * 4));
  image_map_abort (map);
  EXPECT_EQ (pixels_of (D (layer_)), original_);
  EXPECT_EQ (undo_steps (), 0);
}

TEST_F (ImageMapTest, ANewSelectionPutsTheOldAreaBack)
{
  select (0, 0, 100, 80);
  ImageMap *map = image_map_create (nullptr, D (layer_));
  image_map_apply (map, image_map_apply_lut, halve_);
  run_idle (map);
  // The new area lies inside the old one. Its pixels must be halved once, not twice, and the rest
  // of the old area must return to the saved bytes.
  select (50, 10, 30, 30);
  image_map_apply (map, image_map_apply_lut, halve_);
  run_idle (map);
  auto layer_now = pixels_of (D (layer_));
  for (int y = 0; y < 90; y++)
    for (int x = 0; x < 150; x++)
      {
        // The far edges are exclusive: columns 50 to 79 and rows 10 to 39.
        bool inside = x >= 50 && x < 80 && y >= 10 && y < 40;
        size_t at = (size_t (y) * 150 + x) * 4;
        for (int b = 0; b < 4; b++)
          {
            int want = inside ? int (halve_->luts[b][original_[at + b]]) : original_[at + b];
            ASSERT_EQ (layer_now[at + b], want) << x << "," << y << " byte " << b;
          }
      }
  image_map_abort (map);
  EXPECT_EQ (pixels_of (D (layer_)), original_);
}

TEST_F (ImageMapTest, CommitIsOneUndoStep)
{
  ImageMap *map = image_map_create (nullptr, D (layer_));
  image_map_apply (map, image_map_apply_lut, halve_);
  run_idle (map);
  image_map_apply (map, image_map_apply_lut, invert_);
  // Committed before the idle steps ran: the whole area is worked at once.
  image_map_commit (map);
  auto inverted = pixels_of (D (layer_));
  // A byte of 40 must become 215. Had the halved preview been the start, it would be 235, and
  // alpha would be halved as well.
  for (size_t i = 0; i < original_.size (); i++)
    ASSERT_EQ (inverted[i], i % 4 == 3 ? original_[i] : 255 - original_[i]) << i;
  EXPECT_EQ (undo_steps (), 1);
  ASSERT_TRUE (undo_pop (img_));
  EXPECT_EQ (pixels_of (D (layer_)), original_);
}

TEST_F (ImageMapTest, CommitWithoutPreviewChangesNothing)
{
  image_map_commit (image_map_create (nullptr, D (layer_)));
  EXPECT_EQ (undo_steps (), 0);
  EXPECT_EQ (pixels_of (D (layer_)), original_);

  // A selection wholly outside the layer: nothing to work, nothing recorded.
  layer_translate_no_undo (layer_, 400, 400);
  // The layer now begins at 400,400, so this selection at the origin cannot meet it.
  select (0, 0, 10, 10);
  ImageMap *map = image_map_create (nullptr, D (layer_));
  image_map_apply (map, image_map_apply_lut, invert_);
  EXPECT_FALSE (map->working);
  image_map_commit (map);
  EXPECT_EQ (pixels_of (D (layer_)), original_);
}

TEST_F (ImageMapTest, ColourBeforeTheAdjustment)
{
  VeskLayer *rgb = add_layer (img_, 20, 20, RGB_IMAGE, "RGB");
  fill (D (rgb), { 10, 20, 30 });
  select (0, 0, 10, 10);
  ImageMap *map = image_map_create (nullptr, D (rgb));
  EXPECT_EQ (image_map_get_color_at (nullptr, 1, 1), nullptr);
  // Before any apply, a point outside the selection still has a colour. The result is five bytes
  // that the caller frees: RGB, 255 for a layer without alpha, and 0.
  guchar *before = image_map_get_color_at (map, 15, 15);
  ASSERT_NE (before, nullptr);
  EXPECT_EQ (std::vector<guchar> (before, before + 5), (std::vector<guchar> { 10, 20, 30, 255, 0 }));
  g_free (before);

  VeskLut *lut = invert_lut_new (3);
  image_map_apply (map, image_map_apply_lut, lut);
  run_idle (map);
  EXPECT_EQ (byte_at (D (rgb), 2, 2), 245);
  guchar *saved = image_map_get_color_at (map, 2, 2);
  ASSERT_NE (saved, nullptr);
  EXPECT_EQ (std::vector<guchar> (saved, saved + 5), (std::vector<guchar> { 10, 20, 30, 255, 0 }));
  g_free (saved);
  // Once a preview has run, the answer comes from the saved area, columns and rows 0 to 9, so
  // 15,15 has none.
  EXPECT_EQ (image_map_get_color_at (map, 15, 15), nullptr);
  image_map_abort (map);
  // Freed after the abort, because the map was handed this pointer.
  vesk_lut_free (lut);
  EXPECT_EQ (byte_at (D (rgb), 2, 2), 10);
}

} // namespace
