// Floating selections: attaching, anchoring, removing and turning floats
// into layers; the backing store, rigor and relax, compositing, the
// float's outline.

#include "model/floating_sel.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "model/vimage_projection.h"
#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/tile_manager.h"

#include <algorithm>

// The part of (x, y, w, h) that lies both in the float and in its target.
static bool floating_sel_clip (VeskLayer *layer, int x, int y, int w, int h, int *x1,
                               int *y1, int *x2, int *y2)
{
  // The target must be set, as it is read without a test; callers check it first. All coordinates
  // are in image space. With a float spanning x 10 to 60 and a target spanning 30 to 130, the
  // overlap is 30 to 60, and a request for x = 0, w = 40 is clamped to 30 to 40.
  VeskDrawable *fl = &layer->drawable;
  VeskDrawable *target = layer->fs.drawable;
  const int ox = target->offset_x;
  const int oy = target->offset_y;

  int cx1 = std::max (fl->offset_x, ox);
  int cy1 = std::max (fl->offset_y, oy);
  int cx2 = std::min (fl->offset_x + fl->width, ox + target->width);
  int cy2 = std::min (fl->offset_y + fl->height, oy + target->height);
  // std::clamp needs its lower bound not above its upper one, so disjoint rectangles must leave
  // here. The outputs are then unset, and callers may use them only after a true return.
  if (cx2 < cx1 || cy2 < cy1)
    return false;

  *x1 = std::clamp (x, cx1, cx2);
  *y1 = std::clamp (y, cy1, cy2);
  *x2 = std::clamp (x + w, *x1, cx2);
  *y2 = std::clamp (y + h, *y1, cy2);
  return *x2 - *x1 > 0 && *y2 - *y1 > 0;
}

// Keeps fs.drawable as a weak pointer: it holds no reference, and GObject sets it to null when the
// target goes away. Assigning the field directly would leave the old target's registration behind,
// which could later clear a pointer to a different drawable.
void floating_sel_set_target (VeskLayer *layer, VeskDrawable *target)
{
  VeskDrawable *old = layer->fs.drawable;
  if (old == target)
    return;
  auto *slot = reinterpret_cast<gpointer *> (&layer->fs.drawable);
  if (old)
    g_object_remove_weak_pointer (G_OBJECT (old), slot);
  layer->fs.drawable = target;
  if (target)
    g_object_add_weak_pointer (G_OBJECT (target), slot);
}

void floating_sel_attach (VeskLayer *layer, VeskDrawable *drawable)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  vesk_return_if_fail (VESK_IS_DRAWABLE (drawable));
  VeskImage *image = drawable->image;
  if (!image)
    return;

  // One float per image: the old one goes into its target first.  A layer
  // in no stack may live only in the undo history, and the steps anchoring
  // records can push that step out: hold the layer until the image does.
  g_object_ref (layer);
  if (VeskLayer *floating = vesk_image_floating_sel (image))
    {
      floating_sel_anchor (floating);
      // The caller may have named the old float itself as the target. It has just been merged
      // away, so the drawable now active takes its place.
      if (drawable == &floating->drawable)
        drawable = vesk_image_active_drawable (image);
      if (!drawable)
        {
          g_object_unref (layer);
          return;
        }
    }

  VeskDrawable *fl = &layer->drawable;
  layer->preserve_trans = TRUE;
  floating_sel_set_target (layer, drawable);
  tile_manager_destroy (layer->fs.backing_store);
  // The store has the float's size but the target's byte count, since it keeps the target's pixels
  // that the float covers.
  layer->fs.backing_store = tile_manager_new (fl->width, fl->height, drawable->bytes);
  layer->fs.boundary_known = FALSE;
  // Registered before the insertion, so that code run by it already finds the image's float.
  image->floating_sel = layer;

  vesk_image_add_layer (image, layer, 0);
  // Fills the new backing store from the target and marks the float as not yet composited, with an
  // undo step.
  floating_sel_rigor (layer, TRUE);
  g_object_unref (layer);
}

void floating_sel_anchor (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *fl = &layer->drawable;
  VeskImage *image = fl->image;
  if (!image)
    return;
  if (!layer_is_floating_sel (layer))
    {
      g_message ("%s", _("Cannot anchor this layer because\nit is not a floating selection."));
      return;
    }

  undo_push_group_start (image, FS_ANCHOR_UNDO);

  vesk_drawable_invalidate_preview (layer->fs.drawable);
  // Relaxing first puts the target's own pixels back, so the composite starts from a clean target
  // and is recorded against it. Blending over pixels that already show the float would apply a
  // half-opaque float twice. The layer goes last, since the composite reads its tiles.
  floating_sel_relax (layer, TRUE);
  floating_sel_composite (layer, fl->offset_x, fl->offset_y, fl->width, fl->height, TRUE);
  vesk_image_remove_layer (image, layer);

  undo_push_group_end (image);
  vimage_mask_invalidate (image);
}

void floating_sel_remove (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *target = layer->fs.drawable;
  VeskImage *image = target ? target->image : nullptr;
  if (!image)
    return;

  // Gives the target its covered pixels back while the layer and its backing store still exist.
  // Unlike anchoring, no composite follows, so the float's pixels are dropped.
  floating_sel_relax (layer, TRUE);
  vesk_drawable_invalidate_preview (&layer->drawable);
  vesk_image_remove_layer (image, layer);
}

void floating_sel_to_layer (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *fl = &layer->drawable;
  VeskImage *image = fl->image;
  VeskDrawable *target = layer->fs.drawable;
  if (!image || !target)
    return;

  // Only a float over a layer can become a layer of its own; the refusal comes before anything is
  // changed.
  if (VESK_IS_CHANNEL (target))
    {
      g_message ("%s", _("Cannot create a new layer from the floating\n"
                         "selection because it belongs to a\n"
                         "layer mask or channel."));
      return;
    }

  // The float stops being part of the target's pixels and is shown as a separate layer from now
  // on, so what it covered must come back first.
  floating_sel_restore (layer, fl->offset_x, fl->offset_y, fl->width, fl->height);
  vesk_drawable_invalidate_preview (fl);
  // Recorded while the float still knows its target, because the link is cut just below.
  undo_push_fs_to_layer (image, layer, target);
  layer_invalidate_boundary (layer);

  floating_sel_set_target (layer, nullptr);
  image->floating_sel = nullptr;
  fl->visible = TRUE;
  drawable_update (fl, 0, 0, fl->width, fl->height);
}

// Saves the target's pixels under the given image area into the backing store. The target must not
// show the float there at that moment, or the float would be saved as part of the target.
void floating_sel_store (VeskLayer *layer, int x, int y, int w, int h)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *target = layer->fs.drawable;
  if (!target)
    return;

  VeskDrawable *fl = &layer->drawable;
  TileManager *store = layer->fs.backing_store;
  // Replaced when the float's size or the target's pixel size no longer matches. This happens
  // before clipping, so a float lying wholly outside its target has a store too.
  if (!store || tile_manager_width (store) != fl->width
      || tile_manager_height (store) != fl->height
      || tile_manager_bpp (store) != target->bytes)
    {
      tile_manager_destroy (store);
      store = layer->fs.backing_store = tile_manager_new (fl->width, fl->height, target->bytes);
    }

  int x1, y1, x2, y2;
  if (!floating_sel_clip (layer, x, y, w, h, &x1, &y1, &x2, &y2))
    return;

  PixelRegion srcPR, destPR;
  // The same image area is addressed from two origins. With the target at offset 30, the float at
  // 10 and x1 = 30, column 0 of the target goes to column 20 of the store.
  pixel_region_init (&srcPR, target->tiles, x1 - target->offset_x, y1 - target->offset_y,
                     x2 - x1, y2 - y1, FALSE);
  pixel_region_init (&destPR, store, x1 - fl->offset_x, y1 - fl->offset_y, x2 - x1, y2 - y1,
                     TRUE);
  copy_region (&srcPR, &destPR);
}

// The reverse of floating_sel_store: it writes the saved pixels back into the target and keeps the
// store, so it can be repeated.
void floating_sel_restore (VeskLayer *layer, int x, int y, int w, int h)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *target = layer->fs.drawable;
  if (!target || !layer->fs.backing_store)
    return;

  int x1, y1, x2, y2;
  if (!floating_sel_clip (layer, x, y, w, h, &x1, &y1, &x2, &y2))
    return;

  // A float resized since it was stored gives back only what was stored.
  VeskDrawable *fl = &layer->drawable;
  // With a store 50 wide and a float at offset 10 that has grown to 80, the copy stops at x = 60
  // instead of reading past the store's edge.
  x2 = std::min (x2, fl->offset_x + layer->fs.backing_store->width);
  y2 = std::min (y2, fl->offset_y + layer->fs.backing_store->height);
  if (x2 <= x1 || y2 <= y1 || layer->fs.backing_store->bpp != target->bytes)
    return;

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, layer->fs.backing_store, x1 - fl->offset_x, y1 - fl->offset_y,
                     x2 - x1, y2 - y1, FALSE);
  pixel_region_init (&destPR, target->tiles, x1 - target->offset_x, y1 - target->offset_y,
                     x2 - x1, y2 - y1, TRUE);
  copy_region (&srcPR, &destPR);
}

void floating_sel_rigor (VeskLayer *layer, gboolean undo)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *fl = &layer->drawable;

  floating_sel_store (layer, fl->offset_x, fl->offset_y, fl->width, fl->height);
  // TRUE means the target does not show the float yet, so the next composite need not restore
  // anything first.
  layer->fs.initial = TRUE;
  if (undo && fl->image)
    undo_push_fs_rigor (fl->image, fl->ID);
}

// Takes the float's image out of the target. When nothing was composited since the last rigor or
// relax, the target is already clean and the copy is skipped, so a repeated call does no harm to
// the pixels.
void floating_sel_relax (VeskLayer *layer, gboolean undo)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *fl = &layer->drawable;

  if (!layer->fs.initial)
    floating_sel_restore (layer, fl->offset_x, fl->offset_y, fl->width, fl->height);
  layer->fs.initial = TRUE;
  if (undo && fl->image)
    undo_push_fs_relax (fl->image, fl->ID);
}

void floating_sel_composite (VeskLayer *layer, int x, int y, int w, int h, gboolean undo)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskDrawable *fl = &layer->drawable;
  VeskDrawable *target = layer->fs.drawable;
  VeskImage *image = fl->image;
  if (!image || !target)
    return;

  // Compositing again over an area starts from the target's true pixels.
  if (!layer->fs.initial)
    floating_sel_restore (layer, x, y, w, h);
  else if (fl->visible)
    layer->fs.initial = FALSE;
  // Tested after the restore, so that hiding a float uncovers the target's pixels. A hidden float
  // leaves the initial flag as it was.
  if (!fl->visible)
    return;

  int x1, y1, x2, y2;
  if (!floating_sel_clip (layer, x, y, w, h, &x1, &y1, &x2, &y2))
    return;

  // The float goes into every component of the target, also over its
  // transparent pixels.
  VeskLayer *target_layer = VESK_IS_LAYER (target) ? VESK_LAYER (target) : nullptr;
  // With transparency preserved, the target would keep the float out of its transparent parts, so
  // the flag is lifted for this one operation.
  const int preserve_trans = target_layer ? target_layer->preserve_trans : FALSE;
  if (target_layer)
    target_layer->preserve_trans = FALSE;
  // The image's own component choice is saved here and put back at the end; a return added in
  // between would leave all components switched on.
  int active[4];
  std::copy (image->component_active, image->component_active + 4, active);
  std::fill (image->component_active, image->component_active + 4, TRUE);

  PixelRegion fsPR;
  pixel_region_init (&fsPR, fl->tiles, x1 - fl->offset_x, y1 - fl->offset_y, x2 - x1, y2 - y1,
                     FALSE);
  // The area moves from image to target coordinates. The float's opacity and mode apply here, and
  // the undo flag lets a caller composite without recording a step.
  vesk_image_apply_image (image, target, &fsPR, undo, layer->opacity, layer->mode, nullptr,
                          x1 - target->offset_x, y1 - target->offset_y);

  if (target_layer)
    target_layer->preserve_trans = preserve_trans;
  std::copy (active, active + 4, image->component_active);
}

// Moves the active state from the float to what it was attached to: the layer itself, the layer
// that owns a mask, or a channel.
void floating_sel_reset (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  VeskImage *image = layer->drawable.image;
  VeskDrawable *target = layer->fs.drawable;
  if (!image || !target)
    return;

  if (VESK_IS_LAYER (target))
    vesk_image_set_active_layer (image, VESK_LAYER (target));
  else if (VESK_IS_LAYER_MASK (target))
    vesk_image_set_active_layer (image, VESK_LAYER_MASK (target)->layer);
  else if (VESK_IS_CHANNEL (target))
    {
      vesk_image_set_active_channel (image, VESK_CHANNEL (target));
      // Takes the first entry of the layer history, or none when it is empty. Writing the field
      // directly leaves the channel activated above untouched.
      image->active_layer =
        image->layer_history ? static_cast<VeskLayer *> (image->layer_history->data) : nullptr;
    }
}

// Needed whenever the float's pixels or position change, because the cached outline depends on
// both.
void floating_sel_invalidate (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));

  if (layer->fs.drawable)
    vesk_drawable_invalidate_preview (layer->fs.drawable);
  layer->fs.boundary_known = FALSE;
}

// The segments are computed on the first call and cached until the float is invalidated. They
// belong to the layer: callers must not free them or keep them past a recomputation.
BoundSeg *floating_sel_boundary (VeskLayer *layer, int *num_segs)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (num_segs != NULL, nullptr);

  FloatingSelState *fs = &layer->fs;
  if (!fs->boundary_known)
    {
      VeskDrawable *fl = &layer->drawable;
      g_free (fs->segs);
      fs->segs = nullptr;
      fs->num_segs = 0;

      PixelRegion bPR;
      pixel_region_init (&bPR, fl->tiles, 0, 0, fl->width, fl->height, FALSE);
      fs->segs = find_mask_boundary (&bPR, &fs->num_segs, BOUNDARY_WITHIN_BOUNDS, 0, 0,
                                     fl->width, fl->height);
      // The outline was traced in the float's own coordinates and is shifted into image space
      // once, before caching. For a float at offset 10, a segment from x = 0 to 5 becomes 10 to
      // 15.
      for (int i = 0; i < fs->num_segs; i++)
        {
          fs->segs[i].x1 += fl->offset_x;
          fs->segs[i].y1 += fl->offset_y;
          fs->segs[i].x2 += fl->offset_x;
          fs->segs[i].y2 += fl->offset_y;
        }
      fs->boundary_known = TRUE;
    }

  *num_segs = fs->num_segs;
  return fs->segs;
}
