#pragma once

// Helpers of the image, drawable, layer and channel tests: a fixture that
// runs headless with the set of open images, and pixel access that reads
// and writes tiles directly.

#include "app/app_procs.h"
#include "config/settings.h"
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

// Every byte of the plane, row after row.
inline std::vector<guchar> pixels_of (TileManager *tm)
{
  std::vector<guchar> out (size_t (tm->width) * tm->height * tm->bpp);
  PixelRegion pr;
  pixel_region_init (&pr, tm, 0, 0, tm->width, tm->height, FALSE);
  for (int y = 0; y < tm->height; y++)
    pixel_region_get_row (&pr, 0, y, tm->width, out.data () + size_t (y) * tm->width * tm->bpp,
                          1);
  return out;
}

inline std::vector<guchar> pixels_of (VeskDrawable *d)
{
  return pixels_of (d->tiles);
}

// A byte pattern that differs from pixel to pixel, byte to byte and seed to
// seed.
inline guchar pattern_byte (int x, int y, int b, int seed)
{
  return guchar ((x * 7 + y * 13 + b * 31 + seed * 57 + ((x ^ y) & 5) * 11) & 0xff);
}

// Writes the pattern into (x, y, w, h) of the plane.
inline void pattern_rect (TileManager *tm, int x, int y, int w, int h, int seed)
{
  PixelRegion pr;
  pixel_region_init (&pr, tm, x, y, w, h, TRUE);
  std::vector<guchar> row (size_t (w) * tm->bpp);
  for (int j = 0; j < h; j++)
    {
      for (int i = 0; i < w; i++)
        for (int b = 0; b < tm->bpp; b++)
          row[size_t (i) * tm->bpp + b] = pattern_byte (x + i, y + j, b, seed);
      pixel_region_set_row (&pr, x, y + j, w, row.data ());
    }
}

inline void pattern (VeskDrawable *d, int seed)
{
  pattern_rect (d->tiles, 0, 0, d->width, d->height, seed);
}

// Size, place and format of a drawable.
struct Geometry
{
  int width, height, offset_x, offset_y, bytes, type;
  bool operator== (const Geometry &) const = default;
};

inline Geometry geometry (VeskDrawable *d)
{
  return { d->width, d->height, d->offset_x, d->offset_y, d->bytes, d->type };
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

// An ImageTest that keeps this many levels of undo; the setting comes back
// when the test ends.
class UndoImageTest : public ImageTest
{
protected:
  explicit UndoImageTest (int levels) : levels_ (levels) {}

  void SetUp () override
  {
    ImageTest::SetUp ();
    saved_levels_ = levels_of_undo;
    levels_of_undo = levels_;
  }

  void TearDown () override
  {
    ImageTest::TearDown ();
    levels_of_undo = saved_levels_;
  }

private:
  int levels_;
  int saved_levels_ = 2;
};

} // namespace image_test
