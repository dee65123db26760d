// The projection: layers with masks, modes and visibility, channels, grey
// and indexed images, the floating selection, tiles built when read and
// rebuilt by area.

#include "image_support.h"

#include "model/floating_sel.h"
#include "model/vimage_projection.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace image_test;

namespace {

using Pixel = std::vector<guchar>;

// The general rule of the compositor for an upper pixel of alpha a2 over
// an opaque lower one, as a second reading of its formula.
guchar over (int s1, int s2, int a2)
{
  float ratio = float (a2) / 255.0f;
  return guchar (int (float (s2) * ratio + float (s1) * (1.0f - ratio) + 0.0001f));
}

class ProjectionTest : public ImageTest
{
protected:
  Pixel at (VeskImage *img, int x, int y) { return pixel (vesk_image_projection (img), x, y); }

  // Rebuilds the whole image as a display showing all of it would.
  void invalidate_all (VeskImage *img)
  {
    vesk_image_invalidate (img, 0, 0, img->width, img->height, 0, 0, img->width, img->height);
  }

  VeskChannel *channel (VeskImage *img, int opacity, const guchar *colour)
  {
    VeskChannel *c = channel_new (img, img->width, img->height, "c", opacity, colour);
    fill (D (c), { 0 });
    vesk_image_add_channel (img, c, 0);
    return c;
  }
};

bool tile_built (TileManager *tm, int x, int y)
{
  Tile *tile = tile_manager_get_tile (tm, x, y, FALSE, FALSE);
  return tile && tile_is_valid (tile);
}

TEST_F (ProjectionTest, StackOfLayersWithAlphaModesMasksAndHiddenLayers)
{
  VeskImage *img = image (70, 70, RGB);
  add_layer (img, 70, 70, RGB_IMAGE, "bg", { 100, 150, 200 });
  VeskLayer *half = add_layer (img, 30, 30, RGBA_IMAGE, "half", { 200, 0, 0, 128 });
  layer_translate_no_undo (half, 10, 10);
  VeskLayer *mult = add_layer (img, 40, 40, RGBA_IMAGE, "mult", { 128, 128, 128, 255 });
  layer_translate_no_undo (mult, 20, 20);
  mult->mode = MULTIPLY_MODE;
  VeskLayer *hidden = add_layer (img, 70, 70, RGBA_IMAGE, "hidden", { 255, 255, 255, 255 });
  D (hidden)->visible = FALSE;
  VeskLayer *masked = add_layer (img, 70, 10, RGBA_IMAGE, "masked", { 0, 255, 0, 255 });
  layer_translate_no_undo (masked, 0, 60);
  VeskLayerMask *mask = layer_add_mask (masked, layer_create_mask (masked, BLACK_MASK));
  fill_rect (D (mask), 35, 0, 35, 10, { 255 });

  EXPECT_EQ (vesk_image_projection_type (img), RGBA_IMAGE);
  EXPECT_EQ (vesk_image_projection_bytes (img), 4);

  const Pixel blended = { over (100, 200, 128), over (150, 0, 128), over (200, 0, 128), 255 };
  EXPECT_EQ (at (img, 5, 5), (Pixel{ 100, 150, 200, 255 }));
  EXPECT_EQ (at (img, 15, 15), blended);
  EXPECT_EQ (at (img, 25, 25), (Pixel{ guchar (mul8 (blended[0], 128)),
                                       guchar (mul8 (blended[1], 128)),
                                       guchar (mul8 (blended[2], 128)), 255 }));
  EXPECT_EQ (at (img, 50, 50), (Pixel{ 50, 75, 100, 255 }));
  // Across the tile edge at 64 the masked layer shows only where its mask
  // is white.
  EXPECT_EQ (at (img, 10, 65), (Pixel{ 100, 150, 200, 255 }));
  EXPECT_EQ (at (img, 50, 65), (Pixel{ 0, 255, 0, 255 }));
  EXPECT_EQ (at (img, 66, 68), (Pixel{ 0, 255, 0, 255 }));

  // Shown as its mask the layer is grey, until that is turned off again.
  masked->show_mask = TRUE;
  invalidate_all (img);
  EXPECT_EQ (at (img, 10, 65), (Pixel{ 0, 0, 0, 255 }));
  EXPECT_EQ (at (img, 50, 65), (Pixel{ 255, 255, 255, 255 }));
  masked->show_mask = FALSE;
  masked->apply_mask = FALSE;
  invalidate_all (img);
  EXPECT_EQ (at (img, 10, 65), (Pixel{ 0, 255, 0, 255 }));

  vesk_image_set_component_visible (img, GREEN_CHANNEL, FALSE);
  invalidate_all (img);
  // Hidden components keep the lower pixel's bytes, and the first layer
  // leaves them 0.
  EXPECT_EQ (at (img, 10, 65), (Pixel{ 0, 0, 0, 255 }));
  EXPECT_EQ (at (img, 5, 5), (Pixel{ 100, 0, 200, 255 }));
}

TEST_F (ProjectionTest, VisibleChannelsAreDrawnInTheirColours)
{
  static const guchar red[3] = { 255, 0, 0 };
  static const guchar blue[3] = { 0, 0, 255 };
  VeskImage *img = image (20, 10, RGB);
  add_layer (img, 20, 10, RGB_IMAGE, "bg", { 100, 150, 200 });

  // Shown selected: colour over the selected pixels.
  VeskChannel *selected = channel (img, 128, red);
  selected->show_masked = FALSE;
  fill_rect (D (selected), 0, 0, 5, 10, { 255 });
  // Shown masked: colour over the unselected ones; this one is on top.
  VeskChannel *masked = channel (img, 255, blue);
  fill_rect (D (masked), 0, 0, 15, 10, { 255 });
  invalidate_all (img);

  const int c = mul8 (255, 128);
  EXPECT_EQ (at (img, 2, 2), (Pixel{ guchar (mul8 (255, c) + mul8 (100, 255 - c)),
                                     guchar (mul8 (150, 255 - c)), guchar (mul8 (200, 255 - c)),
                                     255 }));
  EXPECT_EQ (at (img, 10, 2), (Pixel{ 100, 150, 200, 255 }));
  EXPECT_EQ (at (img, 17, 2), (Pixel{ 0, 0, 255, 255 }));

  // A hidden channel is not drawn.
  D (masked)->visible = FALSE;
  invalidate_all (img);
  EXPECT_EQ (at (img, 17, 2), (Pixel{ 100, 150, 200, 255 }));
}

TEST_F (ProjectionTest, WithEveryLayerHiddenOnlyChannelsShowOverTransparentBlack)
{
  static const guchar green[3] = { 0, 255, 0 };
  VeskImage *img = image (10, 10, RGB);
  VeskLayer *bg = add_layer (img, 10, 10, RGB_IMAGE, "bg", { 100, 150, 200 });
  D (bg)->visible = FALSE;
  EXPECT_EQ (at (img, 3, 3), (Pixel{ 0, 0, 0, 0 }));

  VeskChannel *c = channel (img, 255, green);
  c->show_masked = FALSE;
  fill_rect (D (c), 0, 0, 5, 10, { 200 });
  invalidate_all (img);
  // The first thing drawn is the channel itself, as opaque grey.
  EXPECT_EQ (at (img, 2, 2), (Pixel{ 200, 200, 200, 255 }));
  EXPECT_EQ (at (img, 7, 2), (Pixel{ 0, 0, 0, 255 }));
}

TEST_F (ProjectionTest, DissolveKeepsOrDropsEachPixelByItsPlace)
{
  VeskImage *img = image (64, 64, RGB);
  add_layer (img, 64, 64, RGB_IMAGE, "bg", { 255, 255, 255 });
  VeskLayer *dots = add_layer (img, 64, 64, RGBA_IMAGE, "dots", { 0, 0, 0, 255 });
  dots->mode = DISSOLVE_MODE;
  dots->opacity = 128;

  std::vector<Pixel> first;
  int black = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      {
        Pixel p = at (img, x, y);
        first.push_back (p);
        if (p == Pixel{ 0, 0, 0, 255 })
          black++;
        else
          ASSERT_EQ (p, (Pixel{ 255, 255, 255, 255 })) << x << "," << y;
      }
  EXPECT_GT (black, 64 * 64 * 2 / 5);
  EXPECT_LT (black, 64 * 64 * 3 / 5);

  // The pattern belongs to the positions: a rebuild gives the same dots.
  invalidate_all (img);
  for (int y = 0, i = 0; y < 64; y++)
    for (int x = 0; x < 64; x++, i++)
      ASSERT_EQ (at (img, x, y), first[size_t (i)]);
}

TEST_F (ProjectionTest, GreyImagesProjectGreyWithAlpha)
{
  VeskImage *img = image (10, 10, GRAY);
  add_layer (img, 10, 10, GRAY_IMAGE, "bg", { 90 });
  VeskLayer *top = add_layer (img, 5, 10, GRAYA_IMAGE, "top", { 200, 255 });
  layer_translate_no_undo (top, 5, 0);

  EXPECT_EQ (vesk_image_projection_type (img), GRAYA_IMAGE);
  EXPECT_EQ (vesk_image_projection_bytes (img), 2);
  EXPECT_EQ (vesk_image_projection_opacity (img), 255);
  EXPECT_EQ (at (img, 2, 2), (Pixel{ 90, 255 }));
  EXPECT_EQ (at (img, 7, 2), (Pixel{ 200, 255 }));
}

TEST_F (ProjectionTest, IndexedImagesMapTheirColormapAndProjectOneOpaqueLayer)
{
  VeskImage *img = image (10, 10, INDEXED);
  const guchar cmap[9] = { 10, 20, 30, 40, 50, 60, 70, 80, 90 };
  std::memcpy (img->cmap, cmap, sizeof cmap);
  img->num_cols = 3;
  add_layer (img, 10, 10, INDEXED_IMAGE, "bg", { 1 });
  add_layer (img, 10, 10, INDEXED_IMAGE, "second", { 2 });
  VeskLayer *alpha = add_layer (img, 5, 5, INDEXEDA_IMAGE, "alpha", { 2, 255 });

  EXPECT_EQ (vesk_image_projection_type (img), RGBA_IMAGE);
  vesk_test::LogCapture log;
  EXPECT_EQ (at (img, 7, 7), (Pixel{ 40, 50, 60, 255 }));
  EXPECT_TRUE (log.contains ("Unable to project indexed image."));
  EXPECT_EQ (at (img, 2, 2), (Pixel{ 70, 80, 90, 255 }));

  // Without the bottom layer the second one is composited first and shows.
  VeskLayer *bg = VESK_LAYER (g_slist_last (img->layers)->data);
  D (bg)->visible = FALSE;
  D (alpha)->visible = FALSE;
  log.clear ();
  invalidate_all (img);
  EXPECT_EQ (at (img, 7, 7), (Pixel{ 70, 80, 90, 255 }));
  EXPECT_EQ (at (img, 2, 2), (Pixel{ 70, 80, 90, 255 }));
  EXPECT_FALSE (log.contains ("Unable to project indexed image."));
}

// A layer without alpha that covers the area but is not the first one
// composited must not leave the bytes of an earlier construction under the
// layers below it.
TEST_F (ProjectionTest, OnlyTheFirstLayerCoveringTheAreaSparesClearingIt)
{
  VeskImage *img = image (64, 64, RGB);
  VeskLayer *white = add_layer (img, 64, 64, RGB_IMAGE, "white", { 255, 255, 255 });
  add_layer (img, 10, 10, RGBA_IMAGE, "small", { 255, 0, 0, 255 });
  VeskLayer *top = add_layer (img, 64, 64, RGB_IMAGE, "top", { 0, 0, 255 });
  top->opacity = 128;
  EXPECT_EQ (at (img, 32, 32)[3], 255);

  D (white)->visible = FALSE;
  vesk_image_construct (img, 0, 0, 64, 64);
  EXPECT_EQ (at (img, 32, 32), (Pixel{ 0, 0, 255, 128 }));
  EXPECT_EQ (at (img, 5, 5), (Pixel{ over (255, 0, 128), 0, over (0, 255, 128), 255 }));
}

TEST_F (ProjectionTest, TilesAreBuiltWhenReadAndRebuiltWhereShown)
{
  VeskImage *img = image (200, 130, RGB);
  VeskLayer *bg = add_layer (img, 200, 130, RGB_IMAGE, "bg", { 10, 20, 30 });
  TileManager *proj = vesk_image_projection (img);

  EXPECT_EQ (at (img, 70, 70), (Pixel{ 10, 20, 30, 255 }));
  for (int ty = 0; ty < 3; ty++)
    for (int tx = 0; tx < 4; tx++)
      EXPECT_EQ (tile_built (proj, tx * 64, ty * 64), tx == 1 && ty == 1) << tx << "," << ty;
  EXPECT_EQ (at (img, 199, 129), (Pixel{ 10, 20, 30, 255 }));

  // The layer changes; the change covers tiles (0..3, 1); a display shows
  // only x 70..130.  The shown tiles are rebuilt at once, the others of the
  // area dropped, and tiles outside the area keep what they had.
  fill (D (bg), { 40, 50, 60 });
  vesk_image_invalidate (img, 0, 64, 200, 64, 70, 0, 130, 130);
  EXPECT_TRUE (tile_built (proj, 64, 64));
  EXPECT_TRUE (tile_built (proj, 128, 64));
  EXPECT_FALSE (tile_built (proj, 0, 64));
  EXPECT_FALSE (tile_built (proj, 192, 64));
  EXPECT_FALSE (tile_built (proj, 0, 0));
  EXPECT_TRUE (tile_built (proj, 192, 128));
  EXPECT_EQ (at (img, 70, 70), (Pixel{ 40, 50, 60, 255 }));
  EXPECT_EQ (at (img, 199, 129), (Pixel{ 10, 20, 30, 255 }));
  // A dropped tile is built again when it is read.
  EXPECT_EQ (at (img, 5, 70), (Pixel{ 40, 50, 60, 255 }));
  EXPECT_EQ (at (img, 195, 70), (Pixel{ 40, 50, 60, 255 }));

  // An area nobody shows is only dropped.
  vesk_image_invalidate (img, 0, 0, 200, 130, 300, 300, 400, 400);
  for (int ty = 0; ty < 3; ty++)
    for (int tx = 0; tx < 4; tx++)
      EXPECT_FALSE (tile_built (proj, tx * 64, ty * 64));
}

TEST_F (ProjectionTest, TheFloatingSelectionIsCompositedIntoItsTargetOnce)
{
  VeskImage *img = image (20, 20, RGB);
  VeskLayer *target = add_layer (img, 20, 20, RGBA_IMAGE, "target", { 0, 0, 255, 255 });
  VeskLayer *fl = layer_new (img, 10, 10, RGBA_IMAGE, "float", 128, NORMAL_MODE);
  fill (D (fl), { 255, 0, 0, 255 });
  layer_translate_no_undo (fl, 5, 5);
  fl->fs.drawable = D (target);
  vesk_image_add_layer (img, fl, 0);
  img->floating_sel = fl;
  floating_sel_rigor (fl, FALSE);

  const Pixel mixed = { over (0, 255, 128), 0, over (255, 0, 128), 255 };
  EXPECT_EQ (at (img, 7, 7), mixed);
  EXPECT_EQ (at (img, 2, 2), (Pixel{ 0, 0, 255, 255 }));
  // The target holds the composite now; building again starts from its
  // true pixels, so the float is not applied twice.
  EXPECT_EQ (pixel (D (target), 7, 7), mixed);
  invalidate_all (img);
  EXPECT_EQ (at (img, 7, 7), mixed);

  // Hidden, the float leaves the target's true pixels.
  D (fl)->visible = FALSE;
  invalidate_all (img);
  EXPECT_EQ (at (img, 7, 7), (Pixel{ 0, 0, 255, 255 }));
  EXPECT_EQ (pixel (D (target), 7, 7), (Pixel{ 0, 0, 255, 255 }));
}

} // namespace
