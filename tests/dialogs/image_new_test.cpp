// New images: the memory estimate and its text, and the image that a
// values record makes.

#include "dialogs/image_new.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "model/image_enums.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/veskset.h"
#include "pixels/combine_regions.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a values record becomes a memory estimate, a size text and a real image. Records from
// values_of go to the size calculation or to image_new_create_image, and pixel reads the resulting
// layer back. The creation tests replace the global palette colours and restore them afterwards.
// Creating an image also updates the remembered values from which later records start, so that
// state outlasts a single call.
NewImageValues values_of (int width, int height, int type, int fill_type)
{
  NewImageValues v = {};
  v.width = width;
  v.height = height;
  v.unit = 2;
  v.xresolution = 100.0;
  v.yresolution = 50.0;
  v.res_unit = 3;
  v.type = type;
  v.fill_type = fill_type;
  return v;
}

// Copies the bytes out before the tile is released, since the pointer is good only while the tile
// is held. The vector is as long as the tile's bytes per pixel, so comparing it also checks the
// number of channels.
std::vector<guchar> pixel (VeskDrawable *d, int x, int y)
{
  Tile *tile = tile_manager_get_tile (d->tiles, x, y, TRUE, FALSE);
  const guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  std::vector<guchar> out (p, p + tile_bpp (tile));
  tile_release (tile, FALSE);
  return out;
}

TEST (ImageNewSize, BytesPerPixelFollowTypeAndTransparency)
{
  struct Case
  {
    int type, fill_type;
    // 256 by 256 is 65536 pixels. RGB takes three bytes for each and gray one, and a transparent
    // fill adds an alpha byte: 65536 * 4 = 262144.
    double bytes;
  } cases[] = {
    { RGB, WHITE_IMAGE_FILL, 196608 },
    { RGB, TRANS_IMAGE_FILL, 262144 },
    { GRAY, BG_IMAGE_FILL, 65536 },
    { GRAY, TRANS_IMAGE_FILL, 131072 },
  };
  for (const Case &c : cases)
    {
      NewImageValues v = values_of (256, 256, c.type, c.fill_type);
      EXPECT_EQ (image_new_calculate_size (&v), c.bytes) << c.type << " " << c.fill_type;
    }
  // No integer overflow at the largest sizes the dialog allows.
  NewImageValues huge = values_of (16777216, 16777216, RGB, TRANS_IMAGE_FILL);
  // The product is 2 to the power 50, far beyond 32 bits but exact in a double, so plain equality
  // works.
  EXPECT_EQ (image_new_calculate_size (&huge), 16777216.0 * 16777216.0 * 4);
}

TEST (ImageNewSize, TextSwitchesFormatAtEachThreshold)
{
  // Plain bytes end at 4096. KB then show two decimals below 10240, one below 102400 and none up
  // to 1 MB; MB drop to one decimal at 10485760. The size picks the format before rounding, so
  // 10239 gives "10.00 KB". Without decimals the value is cut, not rounded: 1048575 is 1023.999 KB
  // and gives "1023 KB".
  struct Case
  {
    double size;
    const char *text;
  } cases[] = {
    { 0, "0 Bytes" },           { 4095, "4095 Bytes" },     { 4096, "4.00 KB" },
    { 10239, "10.00 KB" },      { 10240, "10.0 KB" },       { 102399, "100.0 KB" },
    { 102400, "100 KB" },       { 196608, "192 KB" },       { 1048575, "1023 KB" },
    { 1048576, "1.00 MB" },     { 10485759, "10.00 MB" },   { 10485760, "10.0 MB" },
    { 33554432, "32.0 MB" },    { 50331648, "48.0 MB" },
  };
  for (const Case &c : cases)
    {
      // The string is newly allocated and belongs to the caller.
      gchar *text = image_new_get_size_string (c.size);
      EXPECT_STREQ (text, c.text) << c.size;
      g_free (text);
    }
}

TEST (ImageNewValues, ChoiceListsInOrder)
{
  // Comparing whole vectors fixes the order of the choices as well as their values, and an extra
  // entry would fail.
  std::vector<std::pair<int, std::string>> types, fills;
  for (const GSList *l = image_new_get_image_types (); l; l = l->next)
    {
      auto *c = static_cast<const NewImageChoice *> (l->data);
      types.emplace_back (c->value, c->label);
    }
  for (const GSList *l = image_new_get_fill_types (); l; l = l->next)
    {
      auto *c = static_cast<const NewImageChoice *> (l->data);
      fills.emplace_back (c->value, c->label);
    }
  EXPECT_EQ (types, (std::vector<std::pair<int, std::string>>{ { 0, "RGB" }, { 1, "Grayscale" } }));
  EXPECT_EQ (fills, (std::vector<std::pair<int, std::string>>{
                      { 0, "Foreground" }, { 1, "Background" }, { 2, "White" },
                      { 3, "Transparent" } }));
}

TEST (ImageNewValues, MissingRecordsAreRefused)
{
  image_new_init ();
  // This copy shows that the refused attempt to set defaults left the remembered width alone.
  NewImageValues before = image_new_last_values;
  vesk_test::LogCapture log;
  image_new_values_free (nullptr);
  image_new_set_default_values (nullptr);
  EXPECT_EQ (image_new_create_image (nullptr), nullptr);
  // Each of the three calls must log the assertion once; only messages with that text are counted.
  int refused = 0;
  for (const std::string &m : log.messages ())
    refused += m.find ("assertion `values != NULL' failed.") != std::string::npos;
  EXPECT_EQ (refused, 3);
  EXPECT_EQ (image_new_last_values.width, before.width);
}

class ImageNewCreate : public ::testing::Test
{
protected:
  void SetUp () override
  {
    // Keeps creation from opening a display, so the tests need no window and release the images
    // themselves.
    run_without_interface = TRUE;
    vimage_init ();
    // The current colours must be saved before they are replaced, or TearDown would restore the
    // test colours.
    palette_get_foreground (&fg_[0], &fg_[1], &fg_[2]);
    palette_get_background (&bg_[0], &bg_[1], &bg_[2]);
    palette_set_foreground (10, 20, 30);
    palette_set_background (200, 150, 100);
  }
  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
    palette_set_foreground (fg_[0], fg_[1], fg_[2]);
    palette_set_background (bg_[0], bg_[1], bg_[2]);
  }
  // Tests make images through here so that TearDown releases them even when an assertion ends the
  // test early. A null result is not recorded, as g_object_unref needs an object.
  VeskImage *create (const NewImageValues &v)
  {
    VeskImage *image = image_new_create_image (&v);
    if (image)
      images_.push_back (image);
    return image;
  }
  std::vector<VeskImage *> images_;
  guchar fg_[3], bg_[3];
};

TEST_F (ImageNewCreate, LayerTypeAndFillFollowTheValues)
{
  struct Case
  {
    int type, fill_type, layer_type;
    // One byte per channel. A transparent fill clears the colour channels as well as alpha.
    std::vector<guchar> pixel;
  } cases[] = {
    { RGB, FG_IMAGE_FILL, RGB_IMAGE, { 10, 20, 30 } },
    { RGB, BG_IMAGE_FILL, RGB_IMAGE, { 200, 150, 100 } },
    { RGB, WHITE_IMAGE_FILL, RGB_IMAGE, { 255, 255, 255 } },
    { RGB, TRANS_IMAGE_FILL, RGBA_IMAGE, { 0, 0, 0, 0 } },
    { GRAY, WHITE_IMAGE_FILL, GRAY_IMAGE, { 255 } },
    { GRAY, TRANS_IMAGE_FILL, GRAYA_IMAGE, { 0, 0 } },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.type << " " << c.fill_type);
      // Width and height differ, so swapping them would be noticed.
      VeskImage *image = create (values_of (70, 40, c.type, c.fill_type));
      ASSERT_NE (image, nullptr);
      EXPECT_EQ (vesk_image_base_type (image), c.type);
      ASSERT_EQ (g_slist_length (image->layers), 1u);
      VeskDrawable *layer = VESK_DRAWABLE (image->layers->data);
      EXPECT_EQ (layer->type, c.layer_type);
      EXPECT_EQ (layer->width, 70);
      EXPECT_EQ (layer->height, 40);
      EXPECT_STREQ (layer->name, "Background");
      // The bottom right corner shows that the fill reaches the far edges.
      EXPECT_EQ (pixel (layer, 69, 39), c.pixel);
    }
}

TEST_F (ImageNewCreate, ImageIsCleanWithoutUndoAndBecomesTheRemembered)
{
  // Sets the pending flag so that the check further down can show creation clearing it.
  image_new_use_cut_buffer_size ();
  NewImageValues v = values_of (33, 44, GRAY, TRANS_IMAGE_FILL);
  VeskImage *image = create (v);
  ASSERT_NE (image, nullptr);

  EXPECT_EQ (image->dirty, 0);
  EXPECT_EQ (image->undo_stack, nullptr);
  EXPECT_EQ (image->redo_stack, nullptr);
  double xres, yres;
  // The record holds 100 across and 50 down, so mixed-up axes would show.
  vesk_image_get_resolution (image, &xres, &yres);
  EXPECT_EQ (xres, 100.0);
  EXPECT_EQ (yres, 50.0);
  EXPECT_EQ (vesk_image_get_unit (image), 2);
  // No interface, no display: the image stays open for its owner.
  EXPECT_TRUE (vesk_set_have (open_images, image));

  EXPECT_FALSE (image_new_cut_buffer_size_pending);
  // Given no source record, the new one starts from the remembered values, which are now those of
  // the image just made.
  NewImageValues *next = image_new_values_new (nullptr);
  EXPECT_EQ (next->width, 33);
  EXPECT_EQ (next->height, 44);
  EXPECT_EQ (next->res_unit, 3);
  EXPECT_EQ (next->type, GRAY);
  EXPECT_EQ (next->fill_type, TRANS_IMAGE_FILL);
  image_new_values_free (next);
}

} // namespace
