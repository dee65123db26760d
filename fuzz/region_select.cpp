// Polygons and seed fills as plug-ins hand them over: a polygon of any
// coordinates (huge, repeated, not numbers) scan-converted with and without
// antialiasing, and a region search on random pixels of one to four bytes
// that must equal a plain flood fill.

#include "fuzz_support.h"

#include "app/app_procs.h"
#include "model/channel.h"
#include "model/layer.h"
#include "model/image_stack.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "tools/free_select.h"
#include "tools/fuzzy_select.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Input = fuzz_support::ByteReader;

// Turns input bytes into one coordinate. Kinds 0 to 3 use one byte and give the extremes; the
// others take a second byte. Kind 6 followed by 81 gives 20.25 + 2 * 0.25 = 20.75. The default
// case ranges from 0 to 64.5, so many points land on or near an image of at most 80 by 80.
double coordinate (Input &in)
{
  uint8_t kind = in.byte ();
  switch (kind % 16)
    {
    case 0: return NAN;
    case 1: return INFINITY;
    case 2: return -1e12;
    case 3: return 1e12;
    case 4: return -in.byte ();
    default: return in.byte () / 4.0 + (kind & 3) * 0.25;
    }
}

// Reads the first byte of the pixel, which is the whole pixel for a mask. The remainders turn
// image coordinates into an offset inside the tile, and the release pairs with the get.
int value (TileManager *tm, int x, int y)
{
  Tile *tile = tile_manager_get_tile (tm, x, y, TRUE, FALSE);
  int v = *tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT);
  tile_release (tile, FALSE);
  return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      fuzz_support::silence ();
      run_without_interface = TRUE;
      vimage_init ();
      ready = true;
    }
  if (size > 4096)
    return 0;
  Input in { data, size };

  const int w = 1 + in.byte () % 80, h = 1 + in.byte () % 80;
  VeskImage *image = vimage_new (w, h, RGB);

  // The polygon.
  std::vector<FreeSelectPoint> points (in.byte () % 64);
  // Braced initialisation evaluates left to right, so the first coordinate always uses the earlier
  // bytes and an input replays identically.
  for (FreeSelectPoint &p : points)
    p = { coordinate (in), coordinate (in) };
  // The same points go through both modes. No mask is an accepted answer, for instance when there
  // are no points.
  for (int aa = 0; aa < 2; aa++)
    if (VeskChannel *mask = scan_convert_polygon (image, int (points.size ()), points.data (),
                                                  w, h, aa))
      channel_delete (mask);

  // The region search against a flood fill.
  static const int types[] = { GRAY_IMAGE, GRAYA_IMAGE, RGB_IMAGE, RGBA_IMAGE };
  const int type = types[in.byte () % 4];
  VeskLayer *layer = layer_new (image, w, h, type, "l", 255, NORMAL_MODE);
  vesk_image_add_layer (image, layer, 0);
  const int bytes = layer->drawable.bytes;
  std::vector<guchar> pixels (size_t (w) * h * bytes);
  // Pixel bytes take at most four values, 0, 20, 40 and 60, so connected areas are common.
  // Thresholds from 0 to 39 lie on both sides of one step of 20.
  const uint8_t levels = 1 + in.byte () % 4;
  for (guchar &b : pixels)
    b = guchar ((in.byte () % levels) * 20);
  PixelRegion pr;
  pixel_region_init (&pr, layer->drawable.tiles, 0, 0, w, h, TRUE);
  for (int y = 0; y < h; y++)
    pixel_region_set_row (&pr, 0, y, w, &pixels[size_t (y) * w * bytes]);
  const int sx = in.byte () % w, sy = in.byte () % h;
  const int threshold = in.byte () % 40, antialias = in.byte () & 1;
  VeskChannel *mask = find_contiguous_region (image, VESK_DRAWABLE (layer), antialias, threshold,
                                              sx, sy, FALSE);

  // A separate seen map is needed because a rejected pixel stays 0 in expected, just like one not
  // yet visited.
  std::vector<guchar> expected (size_t (w) * h), seen (size_t (w) * h);
  std::vector<std::pair<int, int>> stack = { { sx, sy } };
  const guchar *seed = &pixels[(size_t (sy) * w + sx) * bytes];
  while (!stack.empty ())
    {
      auto [x, y] = stack.back ();
      stack.pop_back ();
      // Neighbours are pushed unchecked, so bounds and repeats are sorted out here, before any
      // indexing.
      if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t (y) * w + x])
        continue;
      seen[size_t (y) * w + x] = 1;
      // A threshold of 0 is passed as 1. The last argument is true for two and four bytes, the
      // types with alpha. The result serves both as the membership test and as the expected mask
      // value, which is why it is compared exactly below.
      int v = pixel_difference (seed, &pixels[(size_t (y) * w + x) * bytes], antialias,
                                threshold ? threshold : 1, bytes, bytes % 2 == 0);
      if (!v)
        continue;
      expected[size_t (y) * w + x] = guchar (v);
      stack.push_back ({ x + 1, y });
      stack.push_back ({ x - 1, y });
      stack.push_back ({ x, y + 1 });
      stack.push_back ({ x, y - 1 });
    }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (value (mask->drawable.tiles, x, y) != expected[size_t (y) * w + x])
        abort ();
  channel_delete (mask);
  g_object_unref (image);
  return 0;
}
