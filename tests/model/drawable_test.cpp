// Drawables: IDs and typed look-ups, unique names, fills, state counts,
// mask bounds, colours at a point and parasites.

#include "image_support.h"

#include "model/channel_mask.h"
#include "model/parasite.h"
#include "model/parasite_list.h"
#include "model/pdb_id.h"
#include "model/vimage_projection.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <cstdlib>
#include <cstring>

using namespace image_test;

namespace {

// Adds nothing to ImageTest; it gives these tests a suite name of their own.
class DrawableTest : public ImageTest
{
};

} // namespace

// A fresh process: the death-test child runs the statement before any other
// drawable or image exists there.
TEST_F (DrawableTest, FirstDrawableIdIsOneAndFirstImageIdIsZero)
{
  // The "threadsafe" style starts the test program anew for the child instead of just forking, so
  // the ID counters there have not been advanced by earlier tests.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  // The exit code packs the three IDs as decimal digits: image 0, mask 1 and layer 2 give 0 * 100
  // + 1 * 10 + 2 = 12.
  EXPECT_EXIT (
    {
      VeskImage *img = vimage_new (10, 10, RGB);
      VeskLayer *layer = layer_new (img, 5, 5, RGB_IMAGE, "a", 255, NORMAL_MODE);
      // The selection mask was the image's first drawable.
      int mask_id = img->selection->drawable.ID;
      std::exit (pdb_image_to_id (img) * 100 + mask_id * 10 + D (layer)->ID);
    },
    ::testing::ExitedWithCode (12), "");
}

TEST_F (DrawableTest, IdsAreNeverReusedAndTypedLookupsKeepToTheirKind)
{
  VeskImage *img = image ();
  VeskLayer *layer = add_layer (img, 10, 10, RGBA_IMAGE, "layer");
  VeskChannel *channel = add_channel (img, "channel");
  // The mask is not attached to the layer, so the reference taken here is what keeps it alive
  // until the unref below.
  VeskLayerMask *mask = layer_mask_ref (layer_create_mask (layer, WHITE_MASK));

  const int layer_id = drawable_ID (D (layer));
  const int channel_id = drawable_ID (D (channel));
  const int mask_id = drawable_ID (D (mask));
  // Layers, channels and masks draw from one sequence, so objects made one after another get
  // consecutive IDs whatever their kind.
  EXPECT_EQ (channel_id, layer_id + 1);
  EXPECT_EQ (mask_id, channel_id + 1);

  EXPECT_EQ (layer_get_by_ID (layer_id), layer);
  EXPECT_EQ (layer_get_by_ID (channel_id), nullptr);
  EXPECT_EQ (layer_get_by_ID (mask_id), nullptr);
  EXPECT_EQ (channel_get_by_ID (channel_id), channel);
  EXPECT_EQ (channel_get_by_ID (mask_id), VESK_CHANNEL (mask));   // masks are channels
  EXPECT_EQ (channel_get_by_ID (layer_id), nullptr);
  EXPECT_EQ (layer_mask_get_by_ID (mask_id), mask);
  EXPECT_EQ (layer_mask_get_by_ID (channel_id), nullptr);
  EXPECT_EQ (vesk_drawable_get_by_ID (layer_id), D (layer));
  EXPECT_EQ (vimage_get_by_ID (layer_id), nullptr);

  // Image IDs are another kind: a drawable ID finds no image and back.
  const int image_id = pdb_image_to_id (img);
  EXPECT_EQ (vimage_get_by_ID (image_id), img);

  // Drops the last reference. The ID must stop resolving at once, and the layer created next must
  // get a higher ID instead of taking over the free one.
  layer_mask_unref (mask);
  EXPECT_EQ (vesk_drawable_get_by_ID (mask_id), nullptr);
  VeskLayer *next = layer_ref (layer_new (img, 1, 1, RGB_IMAGE, "next", 255, NORMAL_MODE));
  EXPECT_GT (drawable_ID (D (next)), mask_id);
  layer_unref (next);

  vesk_test::LogCapture log;
  // 0 works as the answer for null because the first drawable ID is 1.
  EXPECT_EQ (drawable_ID (nullptr), 0);
  EXPECT_TRUE (log.contains ("drawable_ID called on a NULL pointer"));
}

TEST_F (DrawableTest, ImageIdsFollowTheOpenImages)
{
  // Made directly and not through image (), because this test releases it itself halfway through.
  VeskImage *a = vimage_new (4, 4, GRAY);
  VeskImage *b = image (4, 4, GRAY);
  int id_a = pdb_image_to_id (a);
  int id_b = pdb_image_to_id (b);
  EXPECT_EQ (id_b, id_a + 1);
  EXPECT_TRUE (vesk_set_have (open_images, a));

  const int open = vimage_count ();
  // Closing an image takes it out of both the count and the ID lookup, while the other image stays
  // listed.
  g_object_unref (a);
  EXPECT_EQ (vimage_count (), open - 1);
  EXPECT_TRUE (vesk_set_have (open_images, b));
  EXPECT_EQ (vimage_get_by_ID (id_a), nullptr);
  VeskImage *c = image (4, 4, GRAY);
  // The new image continues after the highest ID, although id_a has become free.
  EXPECT_EQ (pdb_image_to_id (c), id_b + 1);
}

// Naming: a layer's name is unique among the layers, a channel's among the
// channels, once the image has layers.
TEST_F (DrawableTest, NamesAreMadeUniqueByCounters)
{
  struct Case
  {
    const char *existing;
    const char *requested;
    const char *expected;
  };
  // A suffix counts as a counter only in plain decimal form, with no leading zero, plus sign or
  // minus zero; otherwise "#2" is appended to the whole name. So "x#-1" moves on to "x#0", while
  // "Copy#07" becomes "Copy#07#2".
  const Case cases[] = {
    { "Background", "Background", "Background#2" },
    { "Layer#7", "Layer#7", "Layer#8" },
    { "Copy#07", "Copy#07", "Copy#07#2" },
    { "x#0", "x#0", "x#1" },
    { "x#-1", "x#-1", "x#0" },
    { "x#-10", "x#-10", "x#-9" },
    { "x#-0", "x#-0", "x#-0#2" },
    { "x#+5", "x#+5", "x#+5#2" },
    { "x#", "x#", "x##2" },
    { "", "", "#2" },
    // Counters far past any machine integer still count on.
    { "big#99999999999999999999999", "big#99999999999999999999999",
      "big#100000000000000000000000" },
    { "Layer", "Other", "Other" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.requested);
      // A new image for each case, so names from earlier cases cannot clash with this one.
      VeskImage *img = image ();
      add_layer (img, 2, 2, RGB_IMAGE, c.existing);
      VeskLayer *second = add_layer (img, 2, 2, RGB_IMAGE, c.requested);
      EXPECT_STREQ (layer_get_name (second), c.expected);
    }
}

TEST_F (DrawableTest, NamingChainsRenamesAndSeparateKinds)
{
  VeskImage *img = image ();

  // Without layers nothing is compared, not even channels.
  VeskChannel *c1 = add_channel (img, "Mask");
  VeskChannel *c2 = add_channel (img, "Mask");
  EXPECT_STREQ (channel_get_name (c2), "Mask");

  VeskLayer *bg = add_layer (img, 2, 2, RGB_IMAGE, "Background");
  VeskLayer *l2 = add_layer (img, 2, 2, RGBA_IMAGE, "Background");
  // "Background" is taken and so is the first candidate, "Background#2", so the search goes on to
  // 3.
  VeskLayer *l3 = add_layer (img, 2, 2, RGBA_IMAGE, "Background");
  EXPECT_STREQ (layer_get_name (bg), "Background");
  EXPECT_STREQ (layer_get_name (l2), "Background#2");
  EXPECT_STREQ (layer_get_name (l3), "Background#3");

  // Renaming a layer to its own name keeps it; to another layer's name
  // counts on from that name.
  layer_set_name (l3, "Background#3");
  EXPECT_STREQ (layer_get_name (l3), "Background#3");
  layer_set_name (bg, "Background#2");
  // Number 2 belongs to l2 and number 3 to l3, so the first free name is number 4. The old name of
  // the layer plays no part in the count.
  EXPECT_STREQ (layer_get_name (bg), "Background#4");

  // A channel may share a layer's name; channels clash among themselves
  // once the image has layers.
  VeskChannel *c3 = add_channel (img, "Background");
  EXPECT_STREQ (channel_get_name (c3), "Background");
  // c1 already has this name, but c2 has it too, from the time when nothing was compared. Now that
  // the image has layers, setting it again makes it unique.
  channel_set_name (c1, "Mask");
  EXPECT_STREQ (channel_get_name (c1), "Mask#2");

  // A layer mask counts among the channels.
  VeskLayerMask *mask = layer_create_mask (l2, BLACK_MASK);
  vesk_drawable_set_name (D (mask), "Background");
  // The clash is with channel c3. Layer l2 is also called "Background#2", which does not matter
  // because layers are not compared with channels.
  EXPECT_STREQ (vesk_drawable_get_name (D (mask)), "Background#2");
  // The mask was never attached, so its reference is still floating. Sinking it first gives the
  // test a real reference to drop.
  g_object_unref (g_object_ref_sink (mask));
  (void) c2;
}

TEST_F (DrawableTest, ConfigureRefusesUnknownTypesAndImpossibleSizes)
{
  vesk_test::LogCapture log;
  EXPECT_EQ (layer_new (nullptr, 4, 4, 6, "x", 255, NORMAL_MODE), nullptr);
  EXPECT_TRUE (log.contains ("Layer type 6 not supported."));
  EXPECT_EQ (layer_new (nullptr, 4, 4, -1, "x", 255, NORMAL_MODE), nullptr);
  EXPECT_TRUE (log.contains ("Layer type -1 not supported."));

  // Cleared so that the next check cannot be satisfied by messages from the type tests above.
  log.clear ();
  EXPECT_EQ (layer_new (nullptr, 0, 4, RGB_IMAGE, "x", 255, NORMAL_MODE), nullptr);
  EXPECT_TRUE (log.contains ("Zero width or height layers not allowed."));
  EXPECT_EQ (layer_new (nullptr, -4, 4, RGB_IMAGE, "x", 255, NORMAL_MODE), nullptr);
  // The remaining refusals go one step past a limit or outside a list: size, opacity 256, an
  // unknown mode, an image area that would overflow an int, and base type 3.
  EXPECT_EQ (layer_new (nullptr, VESK_MAX_IMAGE_SIZE + 1, 4, RGB_IMAGE, "x", 255, NORMAL_MODE),
             nullptr);
  EXPECT_EQ (layer_new (nullptr, 4, 4, RGB_IMAGE, "x", 256, NORMAL_MODE), nullptr);
  EXPECT_EQ (layer_new (nullptr, 4, 4, RGB_IMAGE, "x", 255, 19), nullptr);
  EXPECT_EQ (vesk_image_new (G_MAXINT, G_MAXINT, RGB), nullptr);
  EXPECT_EQ (vesk_image_new (10, 10, 3), nullptr);

  // A layer may exist without an image or a name. It gets a placeholder name and still knows its
  // pixel format.
  VeskLayer *unnamed = layer_ref (layer_new (nullptr, 3, 2, GRAYA_IMAGE, nullptr, 255, 0));
  EXPECT_STREQ (layer_get_name (unnamed), "unnamed");
  EXPECT_EQ (vesk_drawable_bytes (D (unnamed)), 2);
  EXPECT_TRUE (vesk_drawable_has_alpha (D (unnamed)));
  EXPECT_EQ (vesk_drawable_type_with_alpha (D (unnamed)), GRAYA_IMAGE);
  layer_unref (unnamed);

  EXPECT_EQ (vesk_drawable_type (nullptr), -1);
  EXPECT_EQ (vesk_drawable_bytes (nullptr), -1);
  EXPECT_EQ (vesk_drawable_width (nullptr), -1);
  EXPECT_EQ (vesk_drawable_data (nullptr), nullptr);
  EXPECT_FALSE (vesk_drawable_color (nullptr));
  // Preset to 7 to prove that a null drawable still writes zeros into both offsets.
  int ox = 7, oy = 7;
  vesk_drawable_offsets (nullptr, &ox, &oy);
  EXPECT_EQ (ox, 0);
  EXPECT_EQ (oy, 0);
}

TEST_F (DrawableTest, FillTypesInEveryPixelFormat)
{
  // The three bytes of each colour differ so that mixed-up channels show. They also tell red from
  // luminance in the grey cases: taking red gives 10, whereas a weighted grey would be about 18.
  palette_set_foreground (10, 20, 30);
  palette_set_background (200, 100, 50);

  struct Case
  {
    int type;
    int fill;
    std::vector<guchar> expected;
  };
  const Case cases[] = {
    { RGBA_IMAGE, FG_IMAGE_FILL, { 10, 20, 30, 255 } },
    { RGBA_IMAGE, BG_IMAGE_FILL, { 200, 100, 50, 255 } },
    { RGBA_IMAGE, WHITE_IMAGE_FILL, { 255, 255, 255, 255 } },
    { RGBA_IMAGE, TRANS_IMAGE_FILL, { 0, 0, 0, 0 } },
    { RGB_IMAGE, BG_IMAGE_FILL, { 200, 100, 50 } },
    { RGB_IMAGE, TRANS_IMAGE_FILL, { 0, 0, 0 } },
    // Grey takes the red byte alone.
    { GRAY_IMAGE, FG_IMAGE_FILL, { 10 } },
    { GRAYA_IMAGE, BG_IMAGE_FILL, { 200, 255 } },
    { GRAYA_IMAGE, TRANS_IMAGE_FILL, { 0, 0 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << "type " << c.type << " fill " << c.fill);
      // The image must have the base type that matches the layer. The comparison relies on the two
      // RGB layer types coming first in the numbering.
      VeskImage *img = image (8, 8, (c.type <= RGBA_IMAGE) ? RGB : GRAY);
      VeskLayer *layer = add_layer (img, 5, 3, c.type, "l");
      drawable_fill (D (layer), c.fill);
      EXPECT_EQ (pixel (D (layer), 0, 0), c.expected);
      // Checking the last pixel as well as the first shows that the fill reached the whole 5 by 3
      // area.
      EXPECT_EQ (pixel (D (layer), 4, 2), c.expected);
    }

  // No fill leaves the pixels; an unknown one warns and fills transparent.
  VeskImage *img = image (8, 8, RGB);
  VeskLayer *layer = add_layer (img, 5, 3, RGBA_IMAGE, "l", { 1, 2, 3, 4 });
  // Set by hand as a marker: a fill that does run clears it, as the unknown types below show.
  D (layer)->preview_valid = TRUE;
  drawable_fill (D (layer), NO_IMAGE_FILL);
  EXPECT_EQ (pixel (D (layer), 2, 1), (std::vector<guchar>{ 1, 2, 3, 4 }));
  EXPECT_TRUE (D (layer)->preview_valid);   // nothing queued either
  for (int unknown : { 5, -1 })
    {
      // Refilled on each pass, since the previous unknown fill has left the pixels at zero and
      // would hide a fill that does nothing.
      fill (D (layer), { 1, 2, 3, 4 });
      vesk_test::LogCapture log;
      drawable_fill (D (layer), unknown);
      EXPECT_TRUE (log.contains ("drawable_fill called with unknown fill type"));
      EXPECT_EQ (pixel (D (layer), 2, 1), (std::vector<guchar>{ 0, 0, 0, 0 }));
      EXPECT_FALSE (D (layer)->preview_valid);
    }
  // The palette colours are global, so they are put back for the tests that follow.
  palette_set_default_colors ();
}

TEST_F (DrawableTest, IndexedFillsTakeTheNearestColormapEntry)
{
  VeskImage *img = image (4, 4, INDEXED);
  const guchar cmap[] = { 0, 0, 0, 255, 255, 255, 250, 10, 10 };
  std::memcpy (img->cmap, cmap, sizeof cmap);
  // Sets how many entries are in use; the search for the nearest colour must know that the third
  // one counts.
  img->num_cols = 3;

  VeskLayer *layer = add_layer (img, 4, 4, INDEXEDA_IMAGE, "l");
  vesk_drawable_fill (D (layer), 240, 0, 0, 99);
  // (240, 0, 0) differs from entry 2 by 10 in each channel and is far from black and white, so
  // index 2 is stored. The alpha of 99 is written as given.
  EXPECT_EQ (pixel (D (layer), 3, 3), (std::vector<guchar>{ 2, 99 }));

  guchar *c = vesk_drawable_get_color_at (D (layer), 1, 1);
  ASSERT_NE (c, nullptr);
  // The answer is five bytes: red, green, blue, alpha and the colormap index. The colour is that
  // of the entry and not the 240, 0, 0 asked for. The caller frees the buffer.
  EXPECT_EQ (std::vector<guchar> (c, c + 5), (std::vector<guchar>{ 250, 10, 10, 99, 2 }));
  g_free (c);
}

TEST_F (DrawableTest, ColourAtAPoint)
{
  VeskImage *img = image (8, 8, RGB);
  VeskLayer *rgb = add_layer (img, 6, 4, RGB_IMAGE, "rgb", { 7, 8, 9 });
  guchar *c = vesk_drawable_get_color_at (D (rgb), 5, 3);
  ASSERT_NE (c, nullptr);
  // Without an alpha channel the fourth byte reads as opaque, and outside indexed images the fifth
  // is 0.
  EXPECT_EQ (std::vector<guchar> (c, c + 5), (std::vector<guchar>{ 7, 8, 9, 255, 0 }));
  g_free (c);
  // (5, 3) above is the last pixel of the 6 by 4 layer, so these points lie just past each edge.
  // The answer is null, which leaves nothing to free.
  EXPECT_EQ (vesk_drawable_get_color_at (D (rgb), 6, 0), nullptr);
  EXPECT_EQ (vesk_drawable_get_color_at (D (rgb), 0, 4), nullptr);
  EXPECT_EQ (vesk_drawable_get_color_at (D (rgb), -1, 0), nullptr);
  EXPECT_EQ (vesk_drawable_get_color_at (nullptr, 0, 0), nullptr);

  VeskImage *grey = image (8, 8, GRAY);
  VeskLayer *ga = add_layer (grey, 2, 2, GRAYA_IMAGE, "ga", { 40, 50 });
  c = vesk_drawable_get_color_at (D (ga), 1, 1);
  EXPECT_EQ (std::vector<guchar> (c, c + 5), (std::vector<guchar>{ 40, 40, 40, 50, 0 }));
  g_free (c);

  // An indexed drawable without an image has no colours.
  VeskLayer *loose = layer_ref (layer_new (nullptr, 2, 2, INDEXED_IMAGE, "i", 255, 0));
  // The colormap belongs to the image, so without one an index cannot be turned into a colour.
  EXPECT_EQ (vesk_drawable_get_color_at (D (loose), 0, 0), nullptr);
  layer_unref (loose);
}

TEST_F (DrawableTest, DirtyAndCleanCounts)
{
  VeskImage *img = image ();
  VeskDrawable *d = D (add_layer (img, 2, 2, RGB_IMAGE, "l"));
  // A negative count is not simply raised by one: −3 gives 2, not −2. The second call answers 3,
  // which shows that the new value was stored.
  d->dirty = -3;
  EXPECT_EQ (vesk_drawable_dirty (d), 2);
  EXPECT_EQ (vesk_drawable_dirty (d), 3);
  EXPECT_EQ (vesk_drawable_clean (d), 2);
  d->dirty = 0;
  // Cleaning stops at zero, so the count does not become negative this way.
  EXPECT_EQ (vesk_drawable_clean (d), 0);
}

TEST_F (DrawableTest, MaskBoundsInDrawableCoordinates)
{
  VeskImage *img = image (100, 100);
  VeskLayer *layer = add_layer (img, 40, 30, RGBA_IMAGE, "l");
  layer_translate_no_undo (layer, 20, 10);

  int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  // FALSE means nothing is selected, and the outputs then cover the whole drawable. They start at
  // −1 to show that they are written even so.
  EXPECT_FALSE (vesk_drawable_mask_bounds (D (layer), &x1, &y1, &x2, &y2));
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 0, 0, 40, 30 }));

  // A selection partly outside the layer is clamped to it.
  VeskChannel *mask = img->selection;
  fill_rect (D (mask), 10, 30, 30, 50, { 255 });
  // The pixels were written behind the mask's back, so its remembered bounds must be dropped or
  // the new selection would go unnoticed.
  channel_invalidate_bounds (mask);
  EXPECT_TRUE (vesk_drawable_mask_bounds (D (layer), &x1, &y1, &x2, &y2));
  // The selection spans x 10 to 40 and y 30 to 80 in the image. Less the layer offset of (20, 10)
  // that is −10 to 20 and 20 to 70, which the 40 by 30 layer cuts to 0 to 20 and 20 to 30.
  EXPECT_EQ ((std::vector<int>{ x1, y1, x2, y2 }), (std::vector<int>{ 0, 20, 20, 30 }));

  // Without an image the outputs stay as they were.
  VeskLayer *loose = layer_ref (layer_new (nullptr, 2, 2, RGB_IMAGE, "i", 255, 0));
  // A marker value, as this failure leaves the outputs alone, unlike the empty selection above.
  // Callers must not read them when there is no image.
  x1 = 77;
  EXPECT_FALSE (vesk_drawable_mask_bounds (D (loose), &x1, &y1, &x2, &y2));
  EXPECT_EQ (x1, 77);
  layer_unref (loose);
}

TEST_F (DrawableTest, MergeShadowWritesThroughTheSelection)
{
  VeskImage *img = image (8, 8, GRAY);
  VeskLayer *layer = add_layer (img, 8, 8, GRAY_IMAGE, "l", { 10 });
  TileManager *shadow = vesk_drawable_shadow (D (layer));
  ASSERT_NE (shadow, nullptr);
  EXPECT_EQ (vesk_drawable_shadow (D (layer)), shadow);   // same size: the same buffer
  // The whole shadow is filled, so it is the selection alone that decides which pixels reach the
  // layer.
  fill_rect (shadow, 0, 0, 8, 8, { 200 });

  fill_rect (D (img->selection), 2, 2, 3, 3, { 255 });
  channel_invalidate_bounds (img->selection);
  vesk_drawable_merge_shadow (D (layer), FALSE);
  // The selection covers columns and rows 2 to 4. (3, 3) lies inside and takes the shadow value,
  // while (1, 1) and (5, 5) are just outside and keep 10.
  EXPECT_EQ (byte_at (D (layer), 3, 3), 200);
  EXPECT_EQ (byte_at (D (layer), 1, 1), 10);
  EXPECT_EQ (byte_at (D (layer), 5, 5), 10);
}

TEST_F (DrawableTest, ParasitesPassTheirParentBytesUp)
{
  // The global parasite list outlives a test, so it is emptied before and after to keep the
  // look-ups independent.
  vesk_free_parasites ();
  vesk_init_parasites ();
  VeskImage *img = image ();
  VeskDrawable *d = D (add_layer (img, 2, 2, RGB_IMAGE, "l"));

  Parasite *p = parasite_new ("p", 0, 1, "x");
  // Each byte of the flags belongs to one level. The drawable keeps the low byte, 0x03, and the
  // next byte, 0x81, moves down to become the flags of the copy on the image.
  p->flags = 0x8103;
  vesk_drawable_attach_parasite (d, p);
  EXPECT_EQ (vesk_drawable_find_parasite (d, "p")->flags, 3u);
  ASSERT_NE (vesk_image_find_parasite (img, "p"), nullptr);
  EXPECT_EQ (vesk_image_find_parasite (img, "p")->flags, 0x81u);
  // Attaching changes the caller's parasite too: its flags are left shifted to the parent's byte.
  // The caller still owns it and frees it.
  EXPECT_EQ (p->flags, 0x81u);
  EXPECT_EQ (vesk_find_parasite ("p"), nullptr);
  parasite_free (p);

  Parasite *g = parasite_new ("g", 0, 0, nullptr);
  // The middle byte is zero, so the image is passed over, and the third byte puts a copy with
  // flags 0x80 on the global list.
  g->flags = 0x800001;
  vesk_drawable_attach_parasite (d, g);
  EXPECT_EQ (vesk_drawable_find_parasite (d, "g")->flags, 1u);
  EXPECT_EQ (vesk_image_find_parasite (img, "g"), nullptr);
  ASSERT_NE (vesk_find_parasite ("g"), nullptr);
  EXPECT_EQ (vesk_find_parasite ("g")->flags, 0x80u);
  parasite_free (g);

  gint count = 0;
  char **names = vesk_drawable_parasite_list (d, &count);
  EXPECT_EQ (count, 2);
  g_strfreev (names);
  // Detaching works on one level at a time, so the copy on the image stays until it is removed
  // separately. An unknown name is ignored.
  vesk_drawable_detach_parasite (d, "p");
  vesk_drawable_detach_parasite (d, "missing");
  EXPECT_EQ (vesk_drawable_find_parasite (d, "p"), nullptr);
  vesk_image_detach_parasite (img, "p");
  EXPECT_EQ (vesk_image_find_parasite (img, "p"), nullptr);
  vesk_free_parasites ();
}

TEST_F (DrawableTest, ApplyImageClipsToTheDrawableAndRefusesWrongFormats)
{
  VeskImage *img = image (100, 10, GRAY);
  VeskLayer *layer = add_layer (img, 100, 10, GRAY_IMAGE, "l", { 0 });

  // A 20-wide source at x = -10 changes columns 0..9 from its column 10 on.
  std::vector<guchar> src (20 * 10);
  // Each source pixel holds its column plus one, so a value in the layer tells which source column
  // it came from. Column 10 lands on layer column 0 and gives 11.
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++)
      src[size_t (y) * 20 + x] = guchar (x + 1);
  PixelRegion srcPR;
  pixel_region_init_data (&srcPR, src.data (), 1, 20, 0, 0, 20, 10);
  vesk_image_apply_image (img, D (layer), &srcPR, FALSE, 255, NORMAL_MODE, nullptr, -10, 0);
  EXPECT_EQ (byte_at (D (layer), 0, 5), 11);
  EXPECT_EQ (byte_at (D (layer), 9, 5), 20);
  EXPECT_EQ (byte_at (D (layer), 10, 5), 0);

  // Wholly outside: nothing at all.
  pixel_region_init_data (&srcPR, src.data (), 1, 20, 0, 0, 20, 10);
  // Column 100 is the first one past the right edge of the layer, so no part of the source
  // overlaps it.
  vesk_image_apply_image (img, D (layer), &srcPR, TRUE, 255, NORMAL_MODE, nullptr, 100, 0);

  std::vector<guchar> rgb (4 * 4 * 3, 200);
  PixelRegion rgbPR;
  pixel_region_init_data (&rgbPR, rgb.data (), 3, 12, 0, 0, 4, 4);
  vesk_test::LogCapture log;
  // Three bytes per pixel do not fit a grey drawable. The call must log this and leave the pixels
  // alone; the zero checked afterwards lies inside the target area, where a write would have left
  // 200.
  vesk_image_apply_image (img, D (layer), &rgbPR, FALSE, 255, NORMAL_MODE, nullptr, 20, 0);
  EXPECT_TRUE (log.contains ("vesk_image_apply_image sent illegal parameters"));
  EXPECT_EQ (byte_at (D (layer), 21, 1), 0);
}
