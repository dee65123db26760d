// Offsetting a drawable's pixels and duplicating an image.

#include "model/channel_ops.h"

#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/guides.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Offset.

// Whole tiles of tile-aligned areas are shared rather than copied.
static void copy_area (TileManager *src, TileManager *dest, int src_x, int src_y, int dest_x,
                       int dest_y, int width, int height)
{
  // Empty spans are normal here: with dx = 0 the second column span in channel_ops_offset has
  // width 0, and its copies must do nothing.
  if (width <= 0 || height <= 0)
    return;
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, src, src_x, src_y, width, height, FALSE);
  pixel_region_init (&destPR, dest, dest_x, dest_y, width, height, TRUE);
  copy_region (&srcPR, &destPR);
}

// colour is raw pixel bytes in dest's own format, so it must hold at least one byte for each byte
// of a pixel in dest.
static void fill_area (TileManager *dest, int x, int y, int width, int height,
                       const guchar *colour)
{
  if (width <= 0 || height <= 0)
    return;
  PixelRegion destPR;
  pixel_region_init (&destPR, dest, x, y, width, height, TRUE);
  color_region (&destPR, colour);
}

void channel_ops_offset (VeskImage *image, VeskDrawable *drawable, int wrap_around,
                         int fill_type, int offset_x, int offset_y)
{
  if (!drawable)
    return;
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable) && drawable->tiles);

  const int width = drawable->width;
  const int height = drawable->height;
  if (width <= 0 || height <= 0)
    return;

  // The % operator keeps the sign: with a width of 100, an offset of -130 becomes -30 here and is
  // turned into 70 further down.
  if (wrap_around)
    {
      offset_x %= width;
      offset_y %= height;
    }
  else
    {
      // Past the full size no pixel stays, so clamping changes nothing visible. It keeps copy_w
      // and copy_h from going negative and std::abs away from INT_MIN, whose absolute value does
      // not fit an int.
      offset_x = std::clamp (offset_x, -width, width);
      offset_y = std::clamp (offset_y, -height, height);
    }
  // Tested only after the reduction, so that wrapping by exactly the width or height also counts
  // as no move and leaves no undo record.
  if (offset_x == 0 && offset_y == 0)
    return;

  // The shift goes into a second tile manager because source and destination areas overlap, and
  // because the old one is needed intact for undo.
  TileManager *new_tiles = tile_manager_new (width, height, drawable->bytes);

  if (wrap_around)
    {
      // Every pixel lands at its place plus the offset, modulo the size: two
      // column spans by two row spans.
      const int dx = offset_x < 0 ? offset_x + width : offset_x;
      const int dy = offset_y < 0 ? offset_y + height : offset_y;
      // Each span is source start, destination start, length. With width 100 and dx 30, columns 0
      // to 69 go to 30 to 99, and columns 70 to 99 come back at 0 to 29.
      const int xs[2][3] = { { 0, dx, width - dx }, { width - dx, 0, dx } };
      const int ys[2][3] = { { 0, dy, height - dy }, { height - dy, 0, dy } };
      for (const auto &col : xs)
        for (const auto &row : ys)
          copy_area (drawable->tiles, new_tiles, col[0], row[0], col[1], row[1], col[2],
                     row[2]);
    }
  else
    {
      // A negative offset moves the start in the source, a positive one the start in the
      // destination. With width 100 and offset_x -30, 70 columns are read from 30 on and written
      // from 0 on.
      const int copy_w = width - std::abs (offset_x);
      const int copy_h = height - std::abs (offset_y);
      const int dest_x = std::max (offset_x, 0);
      const int dest_y = std::max (offset_y, 0);
      copy_area (drawable->tiles, new_tiles, std::max (-offset_x, 0), std::max (-offset_y, 0),
                 dest_x, dest_y, copy_w, copy_h);

      guchar fill[4] = { 0, 0, 0, 0 };
      // Any other fill type leaves the zero bytes set above, which is transparent only where the
      // drawable has an alpha channel.
      if (fill_type == OFFSET_BACKGROUND)
        {
          vesk_image_get_background (image ? image : drawable->image, drawable, fill);
          // Alpha is the last byte of a pixel, so the background fill is made opaque there. The
          // index relies on a pixel having at most the four bytes of fill.
          if (drawable->has_alpha)
            fill[drawable->bytes - 1] = 255;
        }

      // The vacated frame around the part that stayed: full rows above and
      // below it, and the two sides of its own rows.
      if (copy_w <= 0 || copy_h <= 0)
        fill_area (new_tiles, 0, 0, width, height, fill);
      else
        {
          // For 100 x 80 pixels moved by (30, -20), the 70 x 60 part lands at (30, 0). The strip
          // above has height 0, the one below covers rows 60 to 79, the left one is 30 wide, and
          // the right one has width 0.
          fill_area (new_tiles, 0, 0, width, dest_y, fill);
          fill_area (new_tiles, 0, dest_y + copy_h, width, height - dest_y - copy_h, fill);
          fill_area (new_tiles, 0, dest_y, dest_x, copy_h, fill);
          fill_area (new_tiles, dest_x + copy_w, dest_y, width - dest_x - copy_w, copy_h, fill);
        }
    }

  // The record takes over the old pixels whole; nothing reads them after.
  TileManager *old_tiles = drawable->tiles;
  // The new tiles are in place before the record, the cache reset and the update, so whatever
  // these calls read from the drawable is the shifted state.
  drawable->tiles = new_tiles;
  drawable_push_undo (drawable, 0, 0, width, height, old_tiles, FALSE);

  // Swapping the tiles bypasses the mask operations, so a shifted channel would otherwise keep the
  // bounds and outlines of its old position.
  channel_pixels_changed (drawable);
  drawable_update (drawable, 0, 0, width, height);
}

// ---------------------------------------------------------------------------
// Duplication.

// The projection's built tiles are shared with the copy, whose own
// construction fills the rest when they are read.
static void duplicate_projection (VeskImage *image, VeskImage *copy)
{
  if (display_hooks.finish_draw)
    display_hooks.finish_draw ();

  copy->projection_started = image->projection_started;
  if (!image->projection)
    return;

  TileManager *src = vesk_image_projection (image);
  TileManager *dest = vesk_image_projection (copy);
  copy->projection_type = image->projection_type;
  copy->projection_bytes = image->projection_bytes;
  // Tiles are shared by index, which works only between grids of equal size and pixel depth. On a
  // mismatch none are shared.
  if (tile_manager_bpp (src) != tile_manager_bpp (dest)
      || tile_manager_width (src) != tile_manager_width (dest)
      || tile_manager_height (src) != tile_manager_height (dest))
    return;

  const int ntiles = src->ntile_rows * src->ntile_cols;
  tile_manager_get (dest, 0, FALSE, FALSE);   // makes the grid the tiles go into
  for (int n = 0; n < ntiles; n++)
    {
      // Only valid tiles are mapped; one that is not yet built stays unmapped, so that the copy
      // constructs it from its own layers.
      Tile *tile = tile_manager_get (src, n, FALSE, FALSE);
      if (tile && tile_is_valid (tile))
        tile_manager_map (dest, n, tile);
    }
}

// The copy takes the original's name in its new image (copies are
// otherwise named "... copy").
static void adopt (VeskDrawable *copy, VeskImage *image, const char *name)
{
  vesk_drawable_set_vimage (copy, image);
  vesk_drawable_set_name (copy, name);
}

VeskImage *channel_ops_duplicate (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  if (display_hooks.add_busy_cursors_until_idle)
    display_hooks.add_busy_cursors_until_idle ();

  VeskImage *copy = vimage_new (image->width, image->height, image->base_type);
  if (!copy)
    return nullptr;
  // Undo stays off until the copy is complete, so that adding layers and channels and attaching
  // the float leave no steps in its history.
  vesk_image_disable_undo (copy);

  // A copy would be a poorer one at another resolution.
  copy->xresolution = image->xresolution;
  copy->yresolution = image->yresolution;
  copy->unit = image->unit;

  duplicate_projection (image, copy);

  // The float is copied apart from the pixels it covers in its target.
  VeskLayer *floating = image->floating_sel;
  // The drawable the float is attached to. Its address is compared with each original as that is
  // copied, which is how new_target comes to name the counterpart in the copy.
  VeskDrawable *target = nullptr;
  if (floating)
    {
      floating_sel_relax (floating, FALSE);
      target = floating->fs.drawable;
    }

  VeskLayer *new_active_layer = nullptr;
  VeskLayer *new_floating = nullptr;
  VeskDrawable *new_target = nullptr;
  // The selection is handled here because neither of the loops below visits it.
  if (target == &image->selection->drawable)
    new_target = &copy->selection->drawable;

  // Counts only the layers really added, so a failed copy or the float leaves no gap: with the
  // float at the head of the list, the next layer still gets position 0.
  int position = 0;
  for (GSList *l = image->layers; l; l = l->next)
    {
      VeskLayer *layer = VESK_LAYER (l->data);
      VeskLayer *layer_dup = layer_copy (layer, FALSE);
      if (!layer_dup)
        continue;

      adopt (&layer_dup->drawable, copy, layer->drawable.name);
      if (layer->mask && layer_dup->mask)
        {
          adopt (&layer_dup->mask->channel.drawable, copy, layer->mask->channel.drawable.name);
          if (target == &layer->mask->channel.drawable)
            new_target = &layer_dup->mask->channel.drawable;
        }

      if (layer == image->active_layer)
        new_active_layer = layer_dup;
      if (target == &layer->drawable)
        new_target = &layer_dup->drawable;

      // The float's copy is held back because its target may be a channel, and channels are copied
      // only after this loop.
      if (layer == floating)
        new_floating = layer_dup;
      else
        vesk_image_add_layer (copy, layer_dup, position++);
    }

  // Each channel goes on top as it is added: from the bottom up the copy
  // keeps the original's order.
  VeskChannel *new_active_channel = nullptr;
  // g_slist_reverse works in place, so it is given a copy of the list to leave the image's own
  // order alone. For A, B, C, adding C, B and then A at position 0 gives A, B, C again.
  GSList *bottom_up = g_slist_reverse (g_slist_copy (image->channels));
  for (GSList *l = bottom_up; l; l = l->next)
    {
      VeskChannel *channel = VESK_CHANNEL (l->data);
      VeskChannel *channel_dup = channel_copy (channel);
      if (!channel_dup)
        continue;

      adopt (&channel_dup->drawable, copy, channel->drawable.name);
      if (channel == image->active_channel)
        new_active_channel = channel_dup;
      if (target == &channel->drawable)
        new_target = &channel_dup->drawable;
      vesk_image_add_channel (copy, channel_dup, 0);
    }
  g_slist_free (bottom_up);

  copy_area (image->selection->drawable.tiles, copy->selection->drawable.tiles, 0, 0, 0, 0,
             image->width, image->height);
  // copy_area writes the tiles without touching the caches, so both flags are cleared to have
  // bounds and outlines worked out from the copied pixels.
  copy->selection->bounds_known = FALSE;
  copy->selection->boundary_known = FALSE;

  // The float was not added in the loop, so it cannot be made active here; its attachment follows
  // below.
  if (new_active_layer && new_active_layer != new_floating)
    vesk_image_set_active_layer (copy, new_active_layer);
  if (new_active_channel)
    vesk_image_set_active_channel (copy, new_active_channel);
  else
    vesk_image_unset_active_channel (copy);

  if (new_floating)
    {
      // There is no new target when copying the original one failed. The float's copy is then in
      // no layer list, and taking and dropping a reference disposes of it.
      if (new_target)
        floating_sel_attach (new_floating, new_target);
      else
        layer_unref (layer_ref (new_floating));
    }

  if (image->base_type == INDEXED && image->cmap && copy->cmap)
    {
      // An entry takes three bytes, so the clamp limits the memcpy to COLORMAP_SIZE bytes even if
      // the original's count is out of range.
      copy->num_cols = std::clamp (image->num_cols, 0, COLORMAP_SIZE / 3);
      std::memcpy (copy->cmap, image->cmap, std::size_t (copy->num_cols) * 3);
    }

  std::copy (image->component_visible, image->component_visible + 4, copy->component_visible);
  std::copy (image->component_active, image->component_active + 4, copy->component_active);

  // Each guide goes to the front, so the copy lists them in reverse.
  for (GList *l = image->guides; l; l = l->next)
    {
      const Guide *guide = static_cast<const Guide *> (l->data);
      Guide *guide_dup = nullptr;
      // A guide with neither orientation is not copied.
      if (guide->orientation == GUIDE_HORIZONTAL)
        guide_dup = vesk_image_add_hguide (copy);
      else if (guide->orientation == GUIDE_VERTICAL)
        guide_dup = vesk_image_add_vguide (copy);
      if (guide_dup)
        guide_dup->position = guide->position;
    }

  copy->quick_mask_on = image->quick_mask_on;
  std::copy (image->quick_mask_colour, image->quick_mask_colour + 3, copy->quick_mask_colour);
  copy->quick_mask_opacity = image->quick_mask_opacity;

  vesk_image_enable_undo (copy);
  return copy;
}

VDisplay *channel_ops_duplicate_and_display (VeskImage *image)
{
  VeskImage *copy = channel_ops_duplicate (image);
  if (!copy)
    return nullptr;
  // A null result can mean a failed copy or a missing open hook; in the second case the copy
  // exists but is not returned.
  return display_hooks.open ? display_hooks.open (copy, 0x0101) : nullptr;
}
