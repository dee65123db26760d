// The image's selection mask as the image, its drawables and layers use it:
// outlines for the displays, the channel operations on the mask, and the
// pixels under it extracted, floated and stroked.

#include "model/vimage_mask.h"

#include "config/vesk_check.h"
#include "model/channel_mask.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/tool_hooks.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "pixels/boundary.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>

// Works on image->selection, the channel that serves as the image's mask. The simple operations
// check the image and pass on to a channel function. Beyond these, vimage_mask_boundary picks the
// outline to show or stroke, vimage_mask_extract copies or cuts the pixels under the mask, and
// vimage_mask_float turns such a cut into a floating layer. The mask is read in image coordinates
// but a drawable's bounds are relative to it, so its offsets are added in between. Setting
// vimage_mask_stroking makes vimage_mask_is_empty answer TRUE whatever the mask holds.
gboolean vimage_mask_stroking = FALSE;

gboolean vimage_mask_boundary (VeskImage *image, BoundSeg **segs_in, BoundSeg **segs_out,
                               int *num_segs_in, int *num_segs_out)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (segs_in && segs_out && num_segs_in && num_segs_out, FALSE);

  VeskChannel *mask = image->selection;
  if (VeskLayer *floating = vesk_image_floating_sel (image))
    {
      // The float shows its own outline in place of the inner one.
      channel_boundary (mask, segs_in, segs_out, num_segs_in, num_segs_out, 0, 0, 0, 0);
      *segs_in = floating_sel_boundary (floating, num_segs_in);
      // TRUE is returned whatever channel_boundary answered, so vimage_mask_stroke tests the mask
      // itself as well. The float's outline is stored last because channel_boundary fills the same
      // outputs.
      return TRUE;
    }

  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (drawable && VESK_IS_CHANNEL (drawable))
    return channel_boundary (mask, segs_in, segs_out, num_segs_in, num_segs_out, 0, 0,
                             image->width, image->height);

  if (VeskLayer *layer = vesk_image_get_active_layer (image))
    {
      const VeskDrawable *d = &layer->drawable;
      // The layer's rectangle is cut to the image. In an image 100 wide, a layer at -20 with width
      // 50 gives 0 to 30; one at 120 gives 100 to 100, an empty span.
      const int x1 = std::clamp (d->offset_x, 0, image->width);
      const int y1 = std::clamp (d->offset_y, 0, image->height);
      const int x2 = std::clamp (d->offset_x + d->width, 0, image->width);
      const int y2 = std::clamp (d->offset_y + d->height, 0, image->height);
      return channel_boundary (mask, segs_in, segs_out, num_segs_in, num_segs_out, x1, y1, x2,
                               y2);
    }

  *segs_in = *segs_out = nullptr;
  *num_segs_in = *num_segs_out = 0;
  // With nothing active the outputs are null and 0, not unset; the two checks at the top return
  // FALSE without touching them.
  return FALSE;
}

gboolean vimage_mask_bounds (VeskImage *image, int *x1, int *y1, int *x2, int *y2)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  return channel_bounds (image->selection, x1, y1, x2, y2);
}

void vimage_mask_invalidate (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));

  if (display_hooks.selection_visibility)
    display_hooks.selection_visibility (image, SELECTION_OFF);
  if (image->selection)
    image->selection->boundary_known = FALSE;

  VeskLayer *layer = image->active_layer;
  // A float shows its own outline, so its whole area is redrawn, given in the layer's own
  // coordinates.
  if (layer && layer_is_floating_sel (layer))
    drawable_update (&layer->drawable, 0, 0, layer->drawable.width, layer->drawable.height);
}

int vimage_mask_value (VeskImage *image, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), 0);
  return channel_value (image->selection, x, y);
}

gboolean vimage_mask_is_empty (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), TRUE);
  // A stroke along the selection paints outside it too.
  if (vimage_mask_stroking)
    return TRUE;
  return channel_is_empty (image->selection);
}

void vimage_mask_translate (VeskImage *image, int off_x, int off_y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_translate (image->selection, off_x, off_y);
}

void vimage_mask_clear (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_clear (image->selection);
}

void vimage_mask_none (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_clear (image->selection);
}

void vimage_mask_undo (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_push_undo (image->selection);
}

void vimage_mask_invert (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_invert (image->selection);
}

void vimage_mask_sharpen (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_sharpen (image->selection);
}

void vimage_mask_all (VeskImage *image)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_all (image->selection);
}

void vimage_mask_feather (VeskImage *image, double feather_radius_x, double feather_radius_y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  VeskChannel *mask = image->selection;
  // The undo step has to come first: the mask is both source and result, so its old values are
  // lost once it is feathered.
  channel_push_undo (mask);
  channel_feather (mask, mask, feather_radius_x, feather_radius_y, REPLACE, 0, 0);
}

void vimage_mask_border (VeskImage *image, int border_radius_x, int border_radius_y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_border (image->selection, border_radius_x, border_radius_y);
}

void vimage_mask_grow (VeskImage *image, int grow_pixels_x, int grow_pixels_y)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_grow (image->selection, grow_pixels_x, grow_pixels_y);
}

void vimage_mask_shrink (VeskImage *image, int shrink_pixels_x, int shrink_pixels_y,
                         gboolean edge_lock)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  channel_shrink (image->selection, shrink_pixels_x, shrink_pixels_y, edge_lock);
}

void vimage_mask_layer_alpha (VeskImage *image, VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  if (layer && layer_has_alpha (layer))
    channel_layer_alpha (image->selection, layer);
  else
    g_message ("%s", _("The active layer has no alpha channel\nto convert to a selection."));
}

void vimage_mask_layer_mask (VeskImage *image, VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  if (layer && layer_get_mask (layer))
    channel_layer_mask (image->selection, layer);
  else
    g_message ("%s", _("The active layer has no mask\nto convert to a selection."));
}

void vimage_mask_load (VeskImage *image, VeskChannel *channel)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  channel_load (image->selection, channel);
}

VeskChannel *vimage_mask_save (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  VeskChannel *copy = channel_copy (image->selection);
  if (!copy)
    return nullptr;
  // The copy is hidden before it joins the image, so saving a selection does not lay it over the
  // picture.
  copy->drawable.visible = FALSE;
  vesk_image_add_channel (image, copy, -1);
  return copy;
}

// ---------------------------------------------------------------------------
// Extraction, floating and stroking.

// The buffer format of extraction for a drawable type: bytes per pixel and
// the conversion of extract_from_region.
static void extract_format (int type, gboolean keep_indexed, int *bytes, int *conversion)
{
  switch (type)
    {
    // Room for alpha is kept even when the drawable has none, so partly selected pixels can carry
    // their coverage: RGB grows from 3 to 4 bytes, and gray below from 1 to 2.
    case RGB_IMAGE:
    case RGBA_IMAGE:
      *bytes = 4;
      *conversion = EXTRACT_RGB;
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      *bytes = 2;
      *conversion = EXTRACT_GRAY;
      break;
    // Kept indexes use the gray path, as one value byte plus alpha; otherwise they become three
    // colors plus alpha, 4 bytes.
    case INDEXED_IMAGE:
    case INDEXEDA_IMAGE:
      *bytes = keep_indexed ? 2 : 4;
      *conversion = keep_indexed ? EXTRACT_GRAY : EXTRACT_INDEXED;
      break;
    default:
      *bytes = 3;
      *conversion = EXTRACT_RGB;
      break;
    }
}

// Takes the whole drawable out of its image, with undo.
static void remove_drawable (VeskImage *image, VeskDrawable *drawable)
{
  if (VESK_IS_LAYER (drawable))
    {
      VeskLayer *layer = VESK_LAYER (drawable);
      if (layer_is_floating_sel (layer))
        floating_sel_remove (layer);
      else
        vesk_image_remove_layer (image, layer);
    }
  else if (VESK_IS_LAYER_MASK (drawable))
    {
      VeskLayerMask *mask = VESK_LAYER_MASK (drawable);
      if (mask->layer)
        vesk_image_remove_layer_mask (image, mask->layer, DISCARD);
    }
  else if (VESK_IS_CHANNEL (drawable))
    vesk_image_remove_channel (image, VESK_CHANNEL (drawable));
}

// Returns a new tile buffer that the caller must free with tile_manager_destroy, or null when
// there is nothing to extract. With a selection, a cut changes the selected pixels and clears the
// selection; without one, it removes the whole drawable.
TileManager *vimage_mask_extract (VeskImage *image, VeskDrawable *drawable, gboolean cut,
                                  gboolean keep_indexed)
{
  if (!drawable)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);

  int x1, y1, x2, y2;
  // The bounds are relative to the drawable. FALSE means no selection applies, and the bounds are
  // then taken as the area to copy.
  const gboolean selection = vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2);
  if (selection && (x2 - x1 <= 0 || y2 - y1 <= 0))
    {
      g_message ("%s", _("Unable to cut/copy because the selected\nregion is empty."));
      return nullptr;
    }

  int bytes, conversion;
  extract_format (drawable->type, keep_indexed, &bytes, &conversion);

  guchar bg[MAX_CHANNELS] = { 0, 0, 0, 0 };
  vesk_image_get_background (image, drawable, bg);

  // Saved before extract_from_region writes to the drawable. Without a selection the pixels are
  // not altered, and undo is left to remove_drawable.
  if (selection && cut)
    drawable_push_undo (drawable, x1, y1, x2, y2, nullptr, FALSE);

  const int w = x2 - x1;
  const int h = y2 - y1;
  TileManager *tiles = tile_manager_new (w, h, bytes);
  // Records where the buffer lies in the image: x1 = 10 in a drawable at offset 30 gives 40. The
  // mask is read from the same position below, and vimage_mask_float places its layer by it.
  tiles->x = x1 + drawable->offset_x;
  tiles->y = y1 + drawable->offset_y;

  const guchar *cmap = vesk_drawable_cmap (drawable);
  PixelRegion srcPR, destPR;
  pixel_region_init (&destPR, tiles, 0, 0, w, h, TRUE);

  if (selection)
    {
      PixelRegion maskPR;
      pixel_region_init (&srcPR, drawable->tiles, x1, y1, w, h, cut);
      pixel_region_init (&maskPR, image->selection->drawable.tiles, tiles->x, tiles->y, w, h,
                         FALSE);
      extract_from_region (&srcPR, &destPR, &maskPR, cmap, bg, conversion,
                           drawable->has_alpha, cut);
      if (cut)
        {
          // The mask can be cleared only now, after extract_from_region has read it.
          vimage_mask_clear (image);
          drawable_update (drawable, x1, y1, w, h);
          vesk_drawable_invalidate_preview (drawable);
        }
      return tiles;
    }

  pixel_region_init (&srcPR, drawable->tiles, x1, y1, w, h, FALSE);
  // Without a mask, indexed pixels are converted to colors, pixels lacking alpha get it added,
  // such as RGB with 3 bytes against 4, and those of equal size are copied unchanged.
  if (conversion == EXTRACT_INDEXED)
    extract_from_region (&srcPR, &destPR, nullptr, cmap, bg, conversion, drawable->has_alpha,
                         FALSE);
  else if (drawable->bytes < bytes)
    add_alpha_region (&srcPR, &destPR);
  else
    copy_region (&srcPR, &destPR);

  // Removal waits until the pixels have been copied out of the drawable's tiles.
  if (cut)
    remove_drawable (image, drawable);
  return tiles;
}

VeskLayer *vimage_mask_float (VeskImage *image, VeskDrawable *drawable, int off_x, int off_y)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);

  int x1, y1, x2, y2;
  // A missing selection is refused here, since extracting with cut would then remove the whole
  // drawable instead of part of it.
  if (!vesk_drawable_mask_bounds (drawable, &x1, &y1, &x2, &y2) || x2 - x1 <= 0
      || y2 - y1 <= 0)
    {
      g_message ("%s", _("Float Selection: No selection to float."));
      return nullptr;
    }
  // The float's offsets must stay where every coordinate sum fits an int.
  if (!vesk_offset_is_valid (std::int64_t (drawable->offset_x) + x1 + off_x)
      || !vesk_offset_is_valid (std::int64_t (drawable->offset_y) + y1 + off_y))
    return nullptr;

  // Makes the cut and the new layer one undo step. It is opened after the last early return, so
  // the matching end below is reached on every path.
  undo_push_group_start (image, FLOAT_MASK_UNDO);

  TileManager *tiles = vimage_mask_extract (image, drawable, TRUE, FALSE);
  VeskLayer *layer = !tiles ? nullptr :
    layer_from_tiles (image, drawable, tiles, _("Floated Layer"), 255, NORMAL_MODE);
  if (layer)
    {
      // Set from the buffer's image position, before the tiles are freed: offset 30, x1 10 and
      // off_x 5 put the layer at 45.
      layer->drawable.offset_x = tiles->x + off_x;
      layer->drawable.offset_y = tiles->y + off_y;
    }
  if (tiles)
    tile_manager_destroy (tiles);
  if (layer)
    floating_sel_attach (layer, drawable);

  undo_push_group_end (image);
  image->selection->boundary_known = FALSE;
  return layer;
}

gboolean vimage_mask_stroke (VeskImage *image, VeskDrawable *drawable)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), FALSE);

  BoundSeg *bs_in, *bs_out;
  int num_segs_in, num_segs_out;
  // The mask is tested with channel_is_empty because vimage_mask_is_empty answers TRUE for any
  // mask while vimage_mask_stroking is set.
  if (!vimage_mask_boundary (image, &bs_in, &bs_out, &num_segs_in, &num_segs_out)
      || channel_is_empty (image->selection))
    {
      g_message ("%s", _("No selection to stroke!"));
      return FALSE;
    }

  int num_strokes = 0;
  // Orders the inner segments into num_strokes runs. The count passed on has one extra entry per
  // run: 8 segments in 2 runs make 10 entries. The array is owned here and freed on both paths.
  BoundSeg *stroke_segs = sort_boundary (bs_in, num_segs_in, &num_strokes);
  // A mask that has no inner outline in this area counts as done, not as a failure.
  if (num_strokes == 0)
    {
      g_free (stroke_segs);
      return TRUE;
    }

  // Without a paint core no stroke starts.
  const gboolean painted =
    tool_hooks.stroke_selection
    && tool_hooks.stroke_selection (drawable, stroke_segs, num_segs_in + num_strokes, num_strokes);
  g_free (stroke_segs);
  return painted;
}
