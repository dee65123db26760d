// Image projection storage, compositing into drawables and the composite
// preview flags.

#include "model/vimage_projection.h"

#include "config/intl.h"
#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstring>

// The projection's tiles are filled when first read.  Until the layers are
// composited into them they come out transparent black.
static void vesk_image_validate (TileManager *, Tile *tile)
{
  std::memset (tile->data, 0, size_t (tile_size (tile)));
}

void vesk_image_allocate_projection (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  vesk_image_free_projection (image);

  switch (image->base_type)
    {
    case RGB:
    case INDEXED:
      image->projection_type = RGBA_IMAGE;
      image->projection_bytes = 4;
      break;
    case GRAY:
      image->projection_type = GRAYA_IMAGE;
      image->projection_bytes = 2;
      break;
    default:
      vesk_not_reached ();
    }

  image->projection = tile_manager_new (image->width, image->height, image->projection_bytes);
  tile_manager_set_user_data (image->projection, image);
  tile_manager_set_validate_proc (image->projection, vesk_image_validate);
}

void vesk_image_free_projection (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (image->projection)
    tile_manager_destroy (image->projection);
  image->projection = nullptr;
}

void vesk_image_projection_realloc (VeskImage *image)
{
  vesk_image_allocate_projection (image);
}

TileManager *vesk_image_projection (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  if (!image->projection || tile_manager_width (image->projection) != image->width
      || tile_manager_height (image->projection) != image->height)
    vesk_image_allocate_projection (image);
  return image->projection;
}

TileManager *vesk_image_composite (VeskImage *image)
{
  return vesk_image_projection (image);
}

int vesk_image_projection_type (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return image->projection_type;
}

int vesk_image_composite_type (VeskImage *image)
{
  return vesk_image_projection_type (image);
}

int vesk_image_projection_bytes (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), -1);
  return image->projection_bytes;
}

int vesk_image_composite_bytes (VeskImage *image)
{
  return vesk_image_projection_bytes (image);
}

int vesk_image_projection_opacity (VeskImage *)
{
  return 255;
}

void vesk_image_apply_image (VeskImage *image, VeskDrawable *drawable, PixelRegion *src2PR,
                             gboolean undo, int opacity, int mode, TileManager *src1_tiles,
                             int x, int y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  vesk_return_if_fail (src2PR != NULL);
  vesk_return_if_fail (layer_mode_is_valid (mode));

  VeskChannel *mask = vimage_mask_is_empty (image) ? nullptr : image->selection;

  int active[MAX_CHANNELS];
  vesk_image_get_active_channels (image, drawable, active);

  int operation = -1;
  if (drawable_type_is_valid (drawable->type) && src2PR->bytes >= 0
      && src2PR->bytes <= MAX_CHANNELS)
    operation = valid_combinations[drawable->type][src2PR->bytes];
  if (operation == -1)
    {
      g_message ("%s", _("vesk_image_apply_image sent illegal parameters"));
      return;
    }

  const int w = drawable->width;
  const int h = drawable->height;
  int x1 = std::clamp (x, 0, w);
  int y1 = std::clamp (y, 0, h);
  int x2 = std::clamp (x + src2PR->w, 0, w);
  int y2 = std::clamp (y + src2PR->h, 0, h);

  if (mask)
    {
      const int mw = mask->drawable.width;
      const int mh = mask->drawable.height;
      const int ox = drawable->offset_x;
      const int oy = drawable->offset_y;
      x1 = std::clamp (x1, -ox, mw - ox);
      y1 = std::clamp (y1, -oy, mh - oy);
      x2 = std::clamp (x2, -ox, mw - ox);
      y2 = std::clamp (y2, -oy, mh - oy);
    }

  // Nothing of the source lands on the drawable: nothing to record or
  // combine.
  if (x2 <= x1 || y2 <= y1)
    return;

  if (undo)
    drawable_push_undo (drawable, x1, y1, x2, y2, nullptr, FALSE);

  PixelRegion src1PR, destPR, maskPR;
  pixel_region_init (&src1PR, src1_tiles ? src1_tiles : drawable->tiles, x1, y1, x2 - x1,
                     y2 - y1, FALSE);
  pixel_region_init (&destPR, drawable->tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
  pixel_region_resize (src2PR, src2PR->x + (x1 - x), src2PR->y + (y1 - y), x2 - x1, y2 - y1);

  if (mask)
    pixel_region_init (&maskPR, mask->drawable.tiles, x1 + drawable->offset_x,
                       y1 + drawable->offset_y, x2 - x1, y2 - y1, FALSE);

  combine_regions (&src1PR, src2PR, &destPR, mask ? &maskPR : nullptr, nullptr, opacity,
                   LayerMode (mode), active, CombinationMode (operation));
}

// Component slots: red, grey and indexed share slot 0.
static int preview_slot (int type)
{
  switch (type)
    {
    case GREEN_CHANNEL:
      return 1;
    case BLUE_CHANNEL:
      return 2;
    default:
      return 0;
    }
}

gboolean vesk_image_preview_valid (VeskImage *image, int type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  if (!channel_type_is_valid (type))
    return TRUE;
  return image->composite_preview_valid[preview_slot (type)];
}

void vesk_image_invalidate_preview (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (VeskLayer *layer = vesk_image_floating_sel (image))
    floating_sel_invalidate (layer);

  image->composite_preview_valid[0] = FALSE;
  image->composite_preview_valid[1] = FALSE;
  image->composite_preview_valid[2] = FALSE;
}
