#pragma once

// Helpers of the image, drawable, layer and channel tests: a fixture that
// runs headless with the set of open images, and pixel access that reads
// and writes tiles directly.

#include "app/app_procs.h"
#include "model/channel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace image_test {

inline std::vector<guchar> pixel (TileManager *tm, int x, int y)
{
  Tile *tile = tile_manager_get_tile (tm, x, y, TRUE, FALSE);
  const guchar *p = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  std::vector<guchar> out (p, p + tile_bpp (tile));
  tile_release (tile, FALSE);
  return out;
}

inline std::vector<guchar> pixel (VeskDrawable *d, int x, int y)
{
  return pixel (d->tiles, x, y);
}

inline int byte_at (VeskDrawable *d, int x, int y, int b = 0)
{
  return pixel (d, x, y)[size_t (b)];
}

// Sets (x, y, w, h) of the plane to the colour, without touching caches.
inline void fill_rect (TileManager *tm, int x, int y, int w, int h,
                       std::vector<guchar> colour)
{
  PixelRegion pr;
  pixel_region_init (&pr, tm, x, y, w, h, TRUE);
  color_region (&pr, colour.data ());
}

inline void fill_rect (VeskDrawable *d, int x, int y, int w, int h, std::vector<guchar> colour)
{
  fill_rect (d->tiles, x, y, w, h, std::move (colour));
}

inline void fill (VeskDrawable *d, std::vector<guchar> colour)
{
  fill_rect (d, 0, 0, d->width, d->height, std::move (colour));
}

inline VeskDrawable *D (gpointer p)
{
  return VESK_DRAWABLE (p);
}

// Every test starts without an interface and with the set of open images.
class ImageTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    run_without_interface = TRUE;
    vimage_init ();
  }

  void TearDown () override
  {
    for (VeskImage *image : images_)
      g_object_unref (image);
    images_.clear ();
  }

  // An image the fixture drops at the end.
  VeskImage *image (int width = 100, int height = 100, int base_type = RGB)
  {
    VeskImage *image = vimage_new (width, height, base_type);
    images_.push_back (image);
    return image;
  }

  // A layer added to the image, filled with the colour when one is given.
  VeskLayer *add_layer (VeskImage *image, int width, int height, int type, const char *name,
                        std::vector<guchar> colour = {})
  {
    VeskLayer *layer = layer_new (image, width, height, type, name, 255, NORMAL_MODE);
    if (!colour.empty ())
      fill (D (layer), colour);
    vesk_image_add_layer (image, layer, -1);
    return layer;
  }

  VeskChannel *add_channel (VeskImage *image, const char *name, guchar value = 0)
  {
    static const guchar red[3] = { 255, 0, 0 };
    VeskChannel *channel = channel_new (image, image->width, image->height, name, 128, red);
    fill (D (channel), { value });
    channel->bounds_known = (value == 0);
    vesk_image_add_channel (image, channel, 0);
    return channel;
  }

private:
  std::vector<VeskImage *> images_;
};

} // namespace image_test
