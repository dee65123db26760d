// Layers and layer masks: copies and their names, masks white, black and
// from alpha, applying masks, alpha, translation, scaling, resizing, hit
// tests, outlines, previews and the "removed" signal.

#include "image_support.h"

#include "model/channel_mask.h"
#include "model/floating_sel.h"
#include "pixels/boundary.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "resources/palette.h"
#include "support/test_support.h"

using namespace image_test;

namespace {

// Adds no state of its own. gtest builds a fresh fixture object for each test, so nothing carries
// over from one test to the next through this class.
class LayerTest : public ImageTest
{
};

// Handler for the image's "repaint" signal. The user data must point to a vector that outlives the
// emissions. Assigning replaces the old contents, so the vector holds the rectangle of the last
// repaint, not a list of them.
void record_repaint (VeskImage *, int x, int y, int w, int h, gpointer data)
{
  *static_cast<std::vector<int> *> (data) = { x, y, w, h };
}

} // namespace

// Each case runs twice: in a new image, where the source's own name can clash with the copy's, and
// without an image, where only the suffix rule shows.
TEST_F (LayerTest, CopyNames)
{
  struct Case
  {
    const char *name;
    const char *copy;          // the copy's name
    const char *copy_in_image; // once the copy is in the image too
  };
  // A name already ending in "copy" gets no second suffix, even inside a word as in "photocopy". A
  // trailing # number counts only when it is positive and has no leading zero: "Layer#3" is kept
  // and steps to "Layer#4" on a clash, while "Layer#03" and "Layer#0" are treated as plain text
  // and get " copy".
  const Case cases[] = {
    { "Background", "Background copy", "Background copy" },
    { "Background copy", "Background copy", "Background copy#2" },
    { "Layer#3", "Layer#3", "Layer#4" },
    { "Layer#03", "Layer#03 copy", "Layer#03 copy" },
    { "Layer#0", "Layer#0 copy", "Layer#0 copy" },
    { "photocopy", "photocopy", "photocopy#2" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      VeskImage *img = image ();
      VeskLayer *layer = add_layer (img, 4, 4, RGB_IMAGE, c.name);
      VeskLayer *copy = layer_copy (layer, FALSE);
      ASSERT_NE (copy, nullptr);
      // Not in the image's list yet, the copy is compared against the
      // layers already there (itself excluded).
      EXPECT_STREQ (layer_get_name (copy), c.copy_in_image);
      // Adding the copy must not rename it a second time, so the same name is expected before and
      // after.
      vesk_image_add_layer (img, copy, -1);
      EXPECT_STREQ (layer_get_name (copy), c.copy_in_image);

      // Without an image nothing is compared.
      VeskLayer *loose = layer_ref (layer_new (nullptr, 2, 2, RGB_IMAGE, c.name, 255, 0));
      // Neither loose layer has an image to own it, so the test holds both references itself and
      // drops them below.
      VeskLayer *loose_copy = layer_ref (layer_copy (loose, FALSE));
      EXPECT_STREQ (layer_get_name (loose_copy), c.copy);
      layer_unref (loose_copy);
      layer_unref (loose);
    }
}

TEST_F (LayerTest, CopyTakesPixelsStateMaskAndParasites)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 6, 5, RGB_IMAGE, "src", { 9, 8, 7 });
  // State is set to values that differ from those of a plain new layer at the origin, so a field
  // the copy missed would show up.
  layer_translate_no_undo (layer, 3, 4);
  layer->linked = TRUE;
  layer->preserve_trans = TRUE;
  layer->opacity = 100;
  layer->mode = SCREEN_MODE;
  Parasite *p = parasite_new ("note", 1, 2, "hi");
  parasite_list_add (D (layer)->parasites, p);
  // The test's parasite is freed straight after it was added, yet the copy's list must still find
  // it by name at the end.
  parasite_free (p);

  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  // Layers without alpha take no mask at the image level; the layer level
  // does not ask.
  ASSERT_EQ (layer_add_mask (layer, mask), mask);
  // Only the 2x2 corner is 17 and the rest stays 255. The checks at (1, 1) and (2, 2) fall on
  // either side of that edge, which tells a copied mask from a freshly made white one.
  fill_rect (D (mask), 0, 0, 2, 2, { 17 });
  layer->show_mask = TRUE;

  // TRUE asks for an alpha channel: the RGB source gives an RGBA copy whose added alpha is 255.
  VeskLayer *copy = layer_copy (layer, TRUE);
  ASSERT_NE (copy, nullptr);
  VeskDrawable *d = D (copy);
  EXPECT_EQ (d->type, RGBA_IMAGE);
  EXPECT_EQ (pixel (d, 5, 4), (std::vector<guchar>{ 9, 8, 7, 255 }));
  EXPECT_EQ (d->offset_x, 3);
  EXPECT_EQ (d->offset_y, 4);
  EXPECT_TRUE (copy->linked);
  EXPECT_TRUE (copy->preserve_trans);
  EXPECT_EQ (copy->opacity, 100);
  EXPECT_EQ (copy->mode, SCREEN_MODE);
  EXPECT_FALSE (layer_is_floating_sel (copy));
  // Copying does not put the layer in the image's list; -1 means not found.
  EXPECT_EQ (vesk_image_get_layer_index (img, copy), -1);

  ASSERT_NE (copy->mask, nullptr);
  EXPECT_NE (copy->mask, mask);
  EXPECT_EQ (layer_mask_get_layer (copy->mask), copy);
  // The mask was named "src mask" after its layer, and copying it adds the usual suffix.
  EXPECT_STREQ (vesk_drawable_get_name (D (copy->mask)), "src mask copy");
  EXPECT_EQ (byte_at (D (copy->mask), 1, 1), 17);
  EXPECT_EQ (byte_at (D (copy->mask), 2, 2), 255);
  // The first two flags were switched on by layer_add_mask, the third by hand above; the copy has
  // to carry all three.
  EXPECT_TRUE (copy->apply_mask);
  EXPECT_TRUE (copy->edit_mask);
  EXPECT_TRUE (copy->show_mask);

  ASSERT_NE (parasite_list_find (d->parasites, "note"), nullptr);
  // The lists must be separate objects, or a change to one layer's parasites would reach the
  // other.
  EXPECT_NE (d->parasites, D (layer)->parasites);
  // The copy was not added to an image, so its floating reference is still unclaimed. Sinking it
  // first makes the unref the one that destroys the layer.
  g_object_unref (g_object_ref_sink (copy));
}

TEST_F (LayerTest, MasksWhiteBlackAndFromAlpha)
{
  VeskImage *img = image ();
  // The layer is fully transparent and lies away from the origin, so the mask types give different
  // pixels and the masks' offsets can be checked.
  VeskLayer *clear = add_layer (img, 7, 5, RGBA_IMAGE, "Clear", { 50, 60, 70, 0 });
  layer_translate_no_undo (clear, 2, 3);

  // The test takes its own reference to each mask, because most of them end up on no layer. The
  // loop at the end gives these references back.
  VeskLayerMask *white = layer_mask_ref (layer_create_mask (clear, WHITE_MASK));
  EXPECT_STREQ (vesk_drawable_get_name (D (white)), "Clear mask");
  EXPECT_EQ (D (white)->offset_x, 2);
  EXPECT_EQ (D (white)->offset_y, 3);
  EXPECT_EQ (VESK_CHANNEL (white)->opacity, 255);
  EXPECT_EQ (byte_at (D (white), 6, 4), 255);
  // The caches say what the pixels are.
  EXPECT_FALSE (channel_is_empty (VESK_CHANNEL (white)));
  EXPECT_EQ (channel_value (VESK_CHANNEL (white), 3, 3), 255);

  VeskLayerMask *black = layer_mask_ref (layer_create_mask (clear, BLACK_MASK));
  EXPECT_EQ (byte_at (D (black), 0, 0), 0);
  EXPECT_TRUE (channel_is_empty (VESK_CHANNEL (black)));

  // Alpha is 0 everywhere, so the mask copied from it is all zero and must count as empty, just
  // like the black one.
  VeskLayerMask *alpha = layer_mask_ref (layer_create_mask (clear, ALPHA_MASK));
  EXPECT_EQ (byte_at (D (alpha), 3, 3), 0);
  EXPECT_TRUE (channel_is_empty (VESK_CHANNEL (alpha)));

  // The fill covers pixels 1 and 2 on both axes. The mask's bounds are therefore 1, 1, 3, 3: the
  // far corner is exclusive, and the layer's offset of (2, 3) plays no part in them.
  fill_rect (D (clear), 1, 1, 2, 2, { 1, 1, 1, 200 });
  VeskLayerMask *partial = layer_mask_ref (layer_create_mask (clear, ALPHA_MASK));
  EXPECT_EQ (byte_at (D (partial), 2, 2), 200);
  int x1, y1, x2, y2;
  EXPECT_TRUE (channel_bounds (VESK_CHANNEL (partial), &x1, &y1, &x2, &y2));
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 1, 1, 3, 3 }));

  // A layer without alpha is opaque: its alpha mask is white, not undefined.
  VeskLayer *opaque = add_layer (img, 3, 3, RGB_IMAGE, "Opaque", { 1, 2, 3 });
  VeskLayerMask *from_opaque = layer_mask_ref (layer_create_mask (opaque, ALPHA_MASK));
  EXPECT_EQ (byte_at (D (from_opaque), 2, 2), 255);

  {
    // The value 3 is no mask type, so the call has to return null. The capture lives for this one
    // call only.
    vesk_test::LogCapture log;
    EXPECT_EQ (layer_create_mask (clear, 3), nullptr);
  }

  // A second mask is refused and the first stays.
  EXPECT_EQ (layer_add_mask (clear, white), white);
  EXPECT_EQ (clear->apply_mask, TRUE);
  EXPECT_EQ (clear->edit_mask, TRUE);
  EXPECT_EQ (clear->show_mask, FALSE);
  EXPECT_EQ (layer_add_mask (clear, black), nullptr);
  EXPECT_EQ (clear->mask, white);
  // The opaque layer was added last and is active. Once the masked layer is made active, its
  // edit_mask flag makes the mask the active drawable instead of the layer.
  EXPECT_EQ (vesk_image_active_drawable (img), D (opaque));
  vesk_image_set_active_layer (img, clear);
  EXPECT_EQ (vesk_image_active_drawable (img), D (white));

  // The layer keeps its own reference to the white mask, so dropping the test's one here does not
  // take the mask from it.
  for (VeskLayerMask *m : { white, black, alpha, partial, from_opaque })
    layer_mask_unref (m);
}

TEST_F (LayerTest, ApplyingAMaskMultipliesTheAlpha)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 4, 4, RGBA_IMAGE, "l", { 10, 20, 30, 255 });
  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  // With alpha at 255 the product equals the mask value: 255 · 128 / 255 = 128. The colour bytes
  // must stay as they are.
  fill (D (mask), { 128 });
  layer_add_mask (layer, mask);

  layer_apply_mask (layer, APPLY);
  EXPECT_EQ (pixel (D (layer), 3, 3), (std::vector<guchar>{ 10, 20, 30, 128 }));
  EXPECT_EQ (layer->mask, nullptr);
  EXPECT_FALSE (layer->apply_mask || layer->edit_mask || layer->show_mask);
  // The reference the layer held is the caller's now.
  layer_mask_unref (mask);

  VeskLayerMask *second = layer_create_mask (layer, BLACK_MASK);
  layer_add_mask (layer, second);
  layer_apply_mask (layer, 2);     // no such mode: nothing
  EXPECT_EQ (layer->mask, second);
  // Discarding leaves the pixels alone. Applying this black mask would have brought alpha to 0, so
  // the 128 left from the first mask proves it was not used.
  layer_apply_mask (layer, DISCARD);
  EXPECT_EQ (layer->mask, nullptr);
  EXPECT_EQ (byte_at (D (layer), 0, 0, 3), 128);
  layer_mask_unref (second);

  // Without alpha nothing happens.
  VeskLayer *opaque = add_layer (img, 4, 4, RGB_IMAGE, "o", { 1, 1, 1 });
  VeskLayerMask *m = layer_create_mask (opaque, BLACK_MASK);
  layer_add_mask (opaque, m);
  layer_apply_mask (opaque, APPLY);
  // The mask stays on the layer and so does its reference, which is why it is not released here.
  EXPECT_EQ (opaque->mask, m);
}

TEST_F (LayerTest, AddingAlphaRestructuresTheImage)
{
  VeskImage *img = image ();
  int restructures = 0;
  // The swapped connection passes the user data first, so the handler needs just the counter. The
  // unary plus turns the captureless lambda into a plain function pointer, which the G_CALLBACK
  // cast requires. Being connected before the layer is added, the counter would also catch a
  // signal sent by the adding.
  g_signal_connect_swapped (img, "restructure", G_CALLBACK (+[] (gpointer data) {
                              ++*static_cast<int *> (data);
                            }),
                            &restructures);

  VeskLayer *layer = add_layer (img, 3, 3, GRAY_IMAGE, "g", { 77 });
  layer_add_alpha (layer);
  EXPECT_EQ (D (layer)->type, GRAYA_IMAGE);
  EXPECT_EQ (D (layer)->bytes, 2);
  EXPECT_TRUE (D (layer)->has_alpha);
  EXPECT_EQ (pixel (D (layer), 2, 2), (std::vector<guchar>{ 77, 255 }));
  EXPECT_EQ (restructures, 1);
  // The layer has alpha by now, so the second call changes nothing and must not emit the signal
  // again.
  layer_add_alpha (layer);
  EXPECT_EQ (restructures, 1);
}

TEST_F (LayerTest, ResizeKeepsTheContentInPlace)
{
  VeskImage *img = image (200, 200);
  VeskLayer *layer = add_layer (img, 100, 100, RGBA_IMAGE, "l", { 0, 0, 0, 255 });
  // A marker at layer pixel (20, 30) and one at (25, 35).
  fill_rect (D (layer), 20, 30, 1, 1, { 1, 2, 3, 255 });
  fill_rect (D (layer), 25, 35, 1, 1, { 4, 5, 6, 255 });
  layer_translate_no_undo (layer, 10, 10);
  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  layer_add_mask (layer, mask);

  // The last two arguments say where the old origin lands in the new layer. The marker at (20, 30)
  // moves to (0, 0) and the one at (25, 35) to (5, 5). The layer's offset moves the other way, 10
  // + 20 = 30 and 10 + 30 = 40, so the content stays put in the image.
  ASSERT_TRUE (layer_resize (layer, 50, 50, -20, -30));
  // This pointer is used again after the next resize: the drawable remains the same object while
  // its size and pixels change.
  VeskDrawable *d = D (layer);
  EXPECT_EQ (d->width, 50);
  EXPECT_EQ (d->height, 50);
  EXPECT_EQ (d->offset_x, 30);
  EXPECT_EQ (d->offset_y, 40);
  EXPECT_EQ (pixel (d, 0, 0), (std::vector<guchar>{ 1, 2, 3, 255 }));
  EXPECT_EQ (pixel (d, 5, 5), (std::vector<guchar>{ 4, 5, 6, 255 }));
  EXPECT_EQ (D (mask)->width, 50);
  EXPECT_EQ (D (mask)->offset_x, 30);
  EXPECT_EQ (D (mask)->offset_y, 40);

  // Growing: the new part is transparent for a layer with alpha, the
  // background colour without.
  ASSERT_TRUE (layer_resize (layer, 60, 60, 10, 0));
  // Shifting by 10 puts old column 0 at column 10 and moves the offset from 30 to 20. Columns 0 to
  // 9 are new.
  EXPECT_EQ (pixel (d, 0, 0), (std::vector<guchar>{ 0, 0, 0, 0 }));
  EXPECT_EQ (pixel (d, 10, 0), (std::vector<guchar>{ 1, 2, 3, 255 }));
  EXPECT_EQ (d->offset_x, 20);
  // The mask grows along with the layer, but its new part is 0 rather than white.
  EXPECT_EQ (byte_at (D (mask), 0, 0), 0);
  EXPECT_EQ (byte_at (D (mask), 10, 0), 255);

  // The background colour is global state, so it is set just for this check and the defaults are
  // restored right after it.
  palette_set_background (9, 9, 9);
  VeskLayer *opaque = add_layer (img, 4, 4, RGB_IMAGE, "o", { 1, 1, 1 });
  // The four old columns move to 2..5, which leaves columns 0 and 1 to be filled with the
  // background. Pixel (5, 3) is the old (3, 3).
  ASSERT_TRUE (layer_resize (opaque, 6, 4, 2, 0));
  EXPECT_EQ (pixel (D (opaque), 0, 0), (std::vector<guchar>{ 9, 9, 9 }));
  EXPECT_EQ (pixel (D (opaque), 5, 3), (std::vector<guchar>{ 1, 1, 1 }));
  palette_set_default_colors ();

  vesk_test::LogCapture log;
  // An empty size, a negative size and an offset too large to work with are each refused, and the
  // width of 6 from the last good resize remains.
  EXPECT_FALSE (layer_resize (opaque, 0, 4, 0, 0));
  EXPECT_FALSE (layer_resize (opaque, -1, 4, 0, 0));
  EXPECT_FALSE (layer_resize (opaque, 4, 4, G_MAXINT, 0));
  EXPECT_EQ (D (opaque)->width, 6);
}

TEST_F (LayerTest, ScaleAroundTheCentreOrTheOrigin)
{
  VeskImage *img = image (400, 400);
  VeskLayer *layer = add_layer (img, 100, 100, RGBA_IMAGE, "l", { 5, 5, 5, 255 });
  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  layer_add_mask (layer, mask);

  // TRUE scales around the centre: halving 100 frees 50 pixels, half of them on each side, so the
  // offset becomes 0 + 50 / 2 = 25. The mask has to follow in both size and position.
  ASSERT_TRUE (layer_scale (layer, 50, 50, TRUE));
  EXPECT_EQ (D (layer)->width, 50);
  EXPECT_EQ (D (layer)->offset_x, 25);
  EXPECT_EQ (D (layer)->offset_y, 25);
  EXPECT_EQ (pixel (D (layer), 49, 49), (std::vector<guchar>{ 5, 5, 5, 255 }));
  EXPECT_EQ (D (mask)->width, 50);
  EXPECT_EQ (D (mask)->offset_x, 25);
  EXPECT_EQ (byte_at (D (mask), 10, 10), 255);

  layer_translate_no_undo (layer, 5, -5);   // at (30, 20)
  // FALSE scales around the image origin, so the offset changes by the same ratio as the size: 30
  // · 25 / 50 = 15 and 20 · 150 / 50 = 60.
  ASSERT_TRUE (layer_scale (layer, 25, 150, FALSE));
  EXPECT_EQ (D (layer)->offset_x, 15);
  EXPECT_EQ (D (layer)->offset_y, 60);

  EXPECT_FALSE (layer_scale (layer, 0, 10, FALSE));
  EXPECT_EQ (D (layer)->width, 25);

  // Indexed layers take the nearest pixels: no new indices appear.
  VeskImage *indexed = image (10, 10, INDEXED);
  // Two colours make 0 and 1 the only valid indices. The layer holds one pixel of each, and after
  // stretching to seven columns no index may exceed 1.
  indexed->num_cols = 2;
  VeskLayer *il = add_layer (indexed, 2, 1, INDEXED_IMAGE, "i", { 0 });
  fill_rect (D (il), 1, 0, 1, 1, { 1 });
  ASSERT_TRUE (layer_scale (il, 7, 1, FALSE));
  for (int x = 0; x < 7; x++)
    EXPECT_LE (byte_at (D (il), x, 0), 1);
}

TEST_F (LayerTest, TranslateMovesTheMaskAndRefusesRunawayOffsets)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 4, 4, RGBA_IMAGE, "l");
  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  layer_add_mask (layer, mask);

  EXPECT_TRUE (layer_translate (layer, 7, -3));
  EXPECT_EQ (D (layer)->offset_x, 7);
  EXPECT_EQ (D (layer)->offset_y, -3);
  EXPECT_EQ (D (mask)->offset_x, 7);
  EXPECT_EQ (D (mask)->offset_y, -3);

  vesk_test::LogCapture log;
  // The layer is at (7, -3), so either move would run past the range of int. Both are refused
  // before anything changes, and the old offset remains.
  EXPECT_FALSE (layer_translate (layer, G_MAXINT, 0));
  EXPECT_FALSE (layer_translate_no_undo (layer, 0, G_MININT));
  EXPECT_EQ (D (layer)->offset_x, 7);
}

TEST_F (LayerTest, PickCorrelateNeedsAlphaOfAtLeast64)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 4, 4, RGBA_IMAGE, "l", { 0, 0, 0, 64 });
  // Picking takes image coordinates. With the layer at (10, 10), image point (11, 10) is layer
  // pixel (1, 0), the one with alpha 63.
  layer_translate_no_undo (layer, 10, 10);
  fill_rect (D (layer), 1, 0, 1, 1, { 0, 0, 0, 63 });

  EXPECT_TRUE (layer_pick_correlate (layer, 10, 10));
  EXPECT_FALSE (layer_pick_correlate (layer, 11, 10));
  // The layer covers x from 10 to 13; 9 and 14 are the first columns outside it on either side.
  EXPECT_FALSE (layer_pick_correlate (layer, 9, 10));
  EXPECT_FALSE (layer_pick_correlate (layer, 14, 10));

  // The mask value scales the alpha: 128 · 128 / 255 = 64.
  fill (D (layer), { 0, 0, 0, 128 });
  VeskLayerMask *mask = layer_create_mask (layer, WHITE_MASK);
  fill (D (mask), { 128 });
  // Here the product is 128 · 127 / 255 = 63.7, just short of the threshold. Rounding it up to 64
  // would make the pixel count as hit.
  fill_rect (D (mask), 1, 1, 1, 1, { 127 });
  layer_add_mask (layer, mask);
  EXPECT_TRUE (layer_pick_correlate (layer, 10, 10));
  EXPECT_FALSE (layer_pick_correlate (layer, 11, 11));

  // The same point was a hit a moment ago, so visibility alone decides this result.
  D (layer)->visible = FALSE;
  EXPECT_FALSE (layer_pick_correlate (layer, 10, 10));

  // A layer without alpha is hit anywhere inside its rectangle. At image level the search returns
  // this layer at (1, 1), and null where no layer covers the point.
  VeskLayer *opaque = add_layer (img, 2, 2, RGB_IMAGE, "o");
  EXPECT_TRUE (layer_pick_correlate (opaque, 1, 1));
  EXPECT_EQ (vesk_image_pick_correlate_layer (img, 1, 1), opaque);
  EXPECT_EQ (vesk_image_pick_correlate_layer (img, 50, 50), nullptr);
}

TEST_F (LayerTest, BoundaryIsTheFourSidesOfTheRectangle)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 5, 3, RGBA_IMAGE, "l");
  // Moved to (2, 1), the 5x3 layer spans x from 2 to 7 and y from 1 to 4, which are the
  // coordinates of the segments below.
  layer_translate_no_undo (layer, 2, 1);

  int n = 0;
  BoundSeg *segs = layer_boundary (layer, &n);
  ASSERT_EQ (n, 4);
  struct S { int x1, y1, x2, y2, open; };
  // The order is left, top, right, bottom. The left and top sides are marked open, the right and
  // bottom ones are not. Code that picks a segment by index, as the check on segs[2] does below,
  // relies on this order.
  const S expected[] = {
    { 2, 1, 2, 4, 1 }, { 2, 1, 7, 1, 1 }, { 7, 1, 7, 4, 0 }, { 2, 4, 7, 4, 0 }
  };
  for (int i = 0; i < 4; i++)
    {
      EXPECT_EQ (segs[i].x1, expected[i].x1);
      EXPECT_EQ (segs[i].y1, expected[i].y1);
      EXPECT_EQ (segs[i].x2, expected[i].x2);
      EXPECT_EQ (segs[i].y2, expected[i].y2);
      EXPECT_EQ (segs[i].open, expected[i].open);
    }
  // The segment array belongs to the caller and is released with g_free.
  g_free (segs);

  BoundSeg *image_segs = nullptr;
  EXPECT_TRUE (vesk_image_layer_boundary (img, &image_segs, &n));
  EXPECT_EQ (n, 4);
  g_free (image_segs);

  // A float over a channel has no layer outline.
  VeskChannel *channel = add_channel (img, "c");
  VeskLayer *fl = layer_ref (layer_new (img, 2, 2, RGBA_IMAGE, "f", 255, 0));
  // Setting the target drawable is what makes a layer a floating selection. It is done by hand
  // here, without adding the layer to the image.
  fl->fs.drawable = D (channel);
  EXPECT_EQ (layer_boundary (fl, &n), nullptr);
  EXPECT_EQ (n, 0);
  // Over a layer, the float's outline is the target's rectangle.
  fl->fs.drawable = D (layer);
  segs = layer_boundary (fl, &n);
  // Segment 2 is the right side, at 2 + 5 = 7 for the target. The float itself is 2 wide and sits
  // at the origin, so its own outline would give 2.
  EXPECT_EQ (segs[2].x1, 7);
  g_free (segs);
  // The link was made by hand, so it is also cut by hand before the float is released.
  fl->fs.drawable = nullptr;
  layer_unref (fl);
}

TEST_F (LayerTest, LayersFromBuffersTakeTheImageFormat)
{
  VeskImage *img = image (8, 8, GRAY);
  VeskLayer *target = add_layer (img, 8, 8, GRAY_IMAGE, "t");
  // The last argument is the number of bytes per pixel: 4 is colour with alpha, and the buffer of
  // 2 further down is gray with alpha.
  TileManager *rgba = tile_manager_new (3, 2, 4);
  fill_rect (rgba, 0, 0, 3, 2, { 0, 0, 255, 77 });

  VeskLayer *layer = layer_ref (layer_from_tiles (img, D (target), rgba, "Pasted", 255, 0));
  ASSERT_NE (layer, nullptr);
  // The image passed in decides the format only; the new layer does not belong to it yet.
  EXPECT_EQ (D (layer)->image, nullptr);
  EXPECT_EQ (D (layer)->type, GRAYA_IMAGE);
  // Blue carries about 11 percent of the brightness, so 255 · 0.11 gives a gray of 28. Alpha
  // passes through unchanged.
  EXPECT_EQ (pixel (D (layer), 2, 1), (std::vector<guchar>{ 28, 77 }));
  layer_unref (layer);

  TileManager *graya = tile_manager_new (2, 2, 2);
  fill_rect (graya, 0, 0, 2, 2, { 40, 50 });
  layer = layer_ref (layer_from_tiles (img, D (target), graya, "Pasted", 255, 0));
  // The buffer already matches the target's gray with alpha, so its bytes arrive as they were.
  EXPECT_EQ (pixel (D (layer), 1, 1), (std::vector<guchar>{ 40, 50 }));
  layer_unref (layer);

  VeskImage *colour = image (8, 8, RGB);
  VeskLayer *rgb_target = add_layer (colour, 8, 8, RGB_IMAGE, "t");
  // The gray buffer is used a second time, so making a layer must not consume it; the test
  // destroys both buffers at the end. Gray 40 is repeated in all three colour bytes.
  layer = layer_ref (layer_from_tiles (colour, D (rgb_target), graya, "Pasted", 255, 0));
  EXPECT_EQ (pixel (D (layer), 0, 0), (std::vector<guchar>{ 40, 40, 40, 50 }));
  layer_unref (layer);

  EXPECT_EQ (layer_from_tiles (img, D (target), nullptr, "x", 255, 0), nullptr);
  tile_manager_destroy (rgba);
  tile_manager_destroy (graya);
}

TEST_F (LayerTest, RemovedSignalAndRepaintWhenALayerLeaves)
{
  VeskImage *img = image ();
  VeskLayer *bottom = add_layer (img, 4, 4, RGBA_IMAGE, "bottom");
  VeskLayer *top = add_layer (img, 6, 5, RGBA_IMAGE, "top");
  layer_translate_no_undo (top, 1, 2);
  ASSERT_EQ (img->active_layer, top);
  ASSERT_EQ (vesk_image_get_layer_index (img, top), 0);

  int removed = 0;
  g_signal_connect_swapped (top, "removed", G_CALLBACK (+[] (gpointer data) {
                              ++*static_cast<int *> (data);
                            }),
                            &removed);
  std::vector<int> repaint;
  // Connected after the layers are added and moved, so the recorded rectangle comes from the
  // removal.
  g_signal_connect (img, "repaint", G_CALLBACK (record_repaint), &repaint);

  // The image gives up its reference on removal. This extra one keeps the layer valid for the
  // index check that follows.
  layer_ref (top);
  vesk_image_remove_layer (img, top);
  EXPECT_EQ (removed, 1);
  // The area to redraw is where the removed layer lay, as offset and size in image coordinates.
  EXPECT_EQ (repaint, (std::vector<int>{ 1, 2, 6, 5 }));
  EXPECT_EQ (img->active_layer, bottom);
  EXPECT_EQ (vesk_image_get_layer_index (img, top), -1);
  layer_unref (top);

  vesk_image_remove_layer (img, bottom);
  EXPECT_EQ (img->active_layer, nullptr);
  EXPECT_TRUE (vesk_image_is_empty (img));
}

TEST_F (LayerTest, StackPositionsAndRefusals)
{
  VeskImage *img = image ();
  VeskLayer *a = add_layer (img, 2, 2, RGBA_IMAGE, "a");
  VeskLayer *b = add_layer (img, 2, 2, RGBA_IMAGE, "b");
  VeskLayer *c = add_layer (img, 2, 2, RGBA_IMAGE, "c");   // c, b, a
  vesk_image_set_active_layer (img, a);                      // index 2

  VeskLayer *d = layer_new (img, 2, 2, RGBA_IMAGE, "d", 255, 0);
  // Position -1 means directly above the active layer. That layer is at index 2, so the new one
  // takes 2, pushes it down to 3 and becomes active itself.
  vesk_image_add_layer (img, d, -1);
  EXPECT_EQ (vesk_image_get_layer_index (img, d), 2);
  EXPECT_EQ (img->active_layer, d);

  VeskLayer *bottom = layer_new (img, 2, 2, RGBA_IMAGE, "e", 255, 0);
  // A position past the end is cut back to the bottom: as the fifth layer it gets index 4.
  vesk_image_add_layer (img, bottom, 99);
  EXPECT_EQ (vesk_image_get_layer_index (img, bottom), 4);

  vesk_test::LogCapture log;
  // Both refusals return null and log a message of their own: one for a layer that is already in
  // this image, one for a layer made for another image.
  EXPECT_EQ (vesk_image_add_layer (img, c, 0), nullptr);
  EXPECT_TRUE (log.contains ("vesk_image_add_layer: trying to add layer to image twice"));
  VeskImage *other = image ();
  VeskLayer *foreign = add_layer (other, 2, 2, RGBA_IMAGE, "f");
  EXPECT_EQ (vesk_image_add_layer (img, foreign, 0), nullptr);
  EXPECT_TRUE (log.contains ("vesk_image_add_layer: attempt to add layer to wrong image"));

  // A floating selection stays on top.
  VeskLayer *fl = layer_new (img, 2, 2, RGBA_IMAGE, "float", 255, 0);
  // The target must be set before the layer is added, since this is how the image recognises it as
  // its floating selection.
  fl->fs.drawable = D (b);
  vesk_image_add_layer (img, fl, 0);
  EXPECT_EQ (img->floating_sel, fl);
  VeskLayer *under = layer_new (img, 2, 2, RGBA_IMAGE, "under", 255, 0);
  // Position 0 is asked for, but the float holds it, so the layer lands at index 1.
  vesk_image_add_layer (img, under, 0);
  EXPECT_EQ (vesk_image_get_layer_index (img, under), 1);
  EXPECT_EQ (vesk_image_get_layer_index (img, fl), 0);

  // While a float exists no channel becomes active.
  VeskChannel *channel = add_channel (img, "ch");
  EXPECT_EQ (img->active_channel, nullptr);
  EXPECT_EQ (vesk_image_set_active_channel (img, channel), nullptr);

  // Removing the float makes its target active again.
  vesk_image_remove_layer (img, fl);
  EXPECT_EQ (img->floating_sel, nullptr);
  // The active layer is now the float's target, although another layer was added after it and lies
  // higher in the stack. With the float gone, channels can be activated again.
  EXPECT_EQ (img->active_layer, b);
  EXPECT_EQ (vesk_image_set_active_channel (img, channel), channel);
}

TEST_F (LayerTest, FloatBackingStoreKeepsWhatLiesUnderTheFloat)
{
  VeskImage *img = image (20, 20, GRAY);
  VeskLayer *target = add_layer (img, 6, 6, GRAY_IMAGE, "t", { 10 });
  // The target covers image pixels 1 to 6 and the float, at 4, covers 4 to 7. They share 4 to 6,
  // which are pixels 3 to 5 of the target.
  layer_translate_no_undo (target, 1, 1);
  VeskLayer *fl = layer_ref (layer_new (img, 4, 4, GRAYA_IMAGE, "f", 255, 0));
  layer_translate_no_undo (fl, 4, 4);   // covers target pixels 3..5 of both axes
  fl->fs.drawable = D (target);

  floating_sel_rigor (fl, FALSE);
  ASSERT_NE (fl->fs.backing_store, nullptr);
  // The store holds pixels of the target, so it has the target's 1 byte per pixel and not the
  // float's 2. Its pixel (0, 0) stands for target pixel (3, 3).
  EXPECT_EQ (tile_manager_bpp (fl->fs.backing_store), 1);
  EXPECT_TRUE (fl->fs.initial);
  EXPECT_EQ (pixel (fl->fs.backing_store, 0, 0), (std::vector<guchar>{ 10 }));

  // What the float changed in its target comes back on relax, within the
  // float's part of the target only.
  fill (D (target), { 99 });
  // Cleared by hand, so the TRUE expected below can only have been set by the relax call.
  fl->fs.initial = FALSE;
  floating_sel_relax (fl, FALSE);
  EXPECT_TRUE (fl->fs.initial);
  // (3, 3) and (5, 5) are the opposite corners of the shared part and regain the saved 10. Column
  // 2 lies just outside it and keeps the 99.
  EXPECT_EQ (byte_at (D (target), 3, 3), 10);
  EXPECT_EQ (byte_at (D (target), 5, 5), 10);
  EXPECT_EQ (byte_at (D (target), 2, 2), 99);
  EXPECT_EQ (byte_at (D (target), 2, 5), 99);

  // Both flags are switched on first, so the checks show that invalidating clears the float's
  // cached boundary and the target's preview.
  fl->fs.boundary_known = TRUE;
  D (target)->preview_valid = TRUE;
  floating_sel_invalidate (fl);
  EXPECT_FALSE (fl->fs.boundary_known);
  EXPECT_FALSE (D (target)->preview_valid);

  // The float was not added to the image, so the test undoes its setup itself: it cuts the link,
  // frees the store and clears the pointer so that nothing dangles when the layer goes.
  fl->fs.drawable = nullptr;
  tile_manager_destroy (fl->fs.backing_store);
  fl->fs.backing_store = nullptr;
  layer_unref (fl);
}
