// Layers and layer masks.

#include "model/layer.h"

#include "config/vesk_check.h"
#include "model/channel_mask.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/palette_hooks.h"
#include "model/parasite_list.h"
#include "model/preview_cache.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/boundary.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/scale_region.h"
#include "pixels/temp_buf.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/intl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Creates, copies, edits and previews layers and the masks attached to them; the two are GObject
// types, one derived from the drawable, the other from the channel. A new object carries a
// floating reference that its first layer_ref or layer_mask_ref takes over. A layer holds a
// reference on its mask, while the mask points back without one. Changes of size or format build
// new tiles beside the old ones; layer_install_tiles then swaps them in and hands the old ones to
// undo, and after that the offsets and the mask follow. Previews come from a cache in the drawable
// or, on a miss, from layer_preview_scale.
enum
{
  REMOVED,
  LAST_SIGNAL
};

static guint layer_signals[LAST_SIGNAL];

static void vesk_layer_class_init (VeskLayerClass *klass);
static void vesk_layer_init (VeskLayer *layer);
static void vesk_layer_mask_class_init (VeskLayerMaskClass *klass);
static void vesk_layer_mask_init (VeskLayerMask *mask);

G_DEFINE_TYPE (VeskLayer, vesk_layer, VESK_TYPE_DRAWABLE)
G_DEFINE_TYPE (VeskLayerMask, vesk_layer_mask, VESK_TYPE_CHANNEL)

// ---------------------------------------------------------------------------
// Classes.

static void layer_invalidate_preview (VeskDrawable *drawable)
{
  // Installed as the drawable class's invalidate_preview hook; an ordinary layer has nothing more
  // to do here, but a floating selection must pass the change on.
  VeskLayer *layer = VESK_LAYER (drawable);
  if (layer_is_floating_sel (layer))
    floating_sel_invalidate (layer);
}

// Destroy may run more than once: everything goes on the first run.
static void vesk_layer_destroy (GtkObject *object)
{
  vesk_return_if_fail (object != NULL);
  vesk_return_if_fail (VESK_IS_LAYER (object));

  VeskLayer *layer = VESK_LAYER (object);
  if (layer->mask)
    {
      // The field is cleared before the reference is dropped, so a second run of destroy finds no
      // mask and cannot release it twice.
      VeskLayerMask *mask = layer->mask;
      layer->mask = nullptr;
      layer_mask_unref (mask);
    }

  // g_free accepts null, so this needs no test on a repeated run; the count goes to zero with the
  // pointer to keep the two in step.
  g_free (layer->fs.segs);
  layer->fs.segs = nullptr;
  layer->fs.num_segs = 0;
  floating_sel_set_target (layer, nullptr);

  if (layer->fs.backing_store)
    {
      tile_manager_destroy (layer->fs.backing_store);
      layer->fs.backing_store = nullptr;
    }

  // The parent's destroy comes last, once the layer has let go of what it added to the drawable.
  GTK_OBJECT_CLASS (vesk_layer_parent_class)->destroy (object);
}

static void vesk_layer_class_init (VeskLayerClass *klass)
{
  GtkObjectClass *object_class = GTK_OBJECT_CLASS (klass);
  // The cast relies on the GObject layout rule that a class structure starts with its parent's
  // structure.
  VeskDrawableClass *drawable_class = reinterpret_cast<VeskDrawableClass *> (klass);

  object_class->destroy = vesk_layer_destroy;
  drawable_class->invalidate_preview = layer_invalidate_preview;

  // The offset 0 means that the class has no default handler; layer_removed emits the signal.
  layer_signals[REMOVED] =
    vesk_signal_new ("removed", G_SIGNAL_RUN_FIRST, G_TYPE_FROM_CLASS (klass), 0,
                     vesk_sigtype_none);
}

// Nothing to set: GObject hands out zero-filled instances, so a layer dropped by layer_new before
// its fields are filled in still has null mask, segs and backing_store when it is destroyed.
static void vesk_layer_init (VeskLayer *)
{
}

static void vesk_layer_mask_destroy (GtkObject *object)
{
  // The pointer to the layer holds no reference, so a mask has nothing of its own to release
  // before the parent runs.
  GTK_OBJECT_CLASS (vesk_layer_mask_parent_class)->destroy (object);
}

static void vesk_layer_mask_class_init (VeskLayerMaskClass *klass)
{
  GTK_OBJECT_CLASS (klass)->destroy = vesk_layer_mask_destroy;
}

static void vesk_layer_mask_init (VeskLayerMask *mask)
{
  mask->layer = nullptr;
}

// ---------------------------------------------------------------------------
// Classes and references.

VeskLayer *layer_new (VeskImage *image, int width, int height, int type, const char *name,
                      int opacity, int mode)
{
  // A zero size can come from the user and gets a message; the other bad arguments are treated as
  // caller errors by the checks below.
  if (width == 0 || height == 0)
    {
      g_message ("%s", _("Zero width or height layers not allowed."));
      return nullptr;
    }
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);
  vesk_return_val_if_fail (opacity >= 0 && opacity <= 255, nullptr);
  vesk_return_val_if_fail (layer_mode_is_valid (mode), nullptr);

  VeskLayer *layer = VESK_LAYER (g_object_new (VESK_TYPE_LAYER, nullptr));
  if (!vesk_drawable_configure (&layer->drawable, image, width, height, type, name))
    {
      // The object still has its floating reference here: sinking makes it an ordinary one, and
      // dropping that destroys the half-made layer.
      g_object_unref (g_object_ref_sink (layer));
      return nullptr;
    }

  layer->linked = FALSE;
  layer->preserve_trans = FALSE;
  layer->mask = nullptr;
  layer->apply_mask = FALSE;
  layer->edit_mask = FALSE;
  layer->show_mask = FALSE;
  layer->opacity = opacity;
  layer->mode = mode;

  layer->fs.backing_store = nullptr;
  // A null drawable is what marks an ordinary layer: layer_is_floating_sel tests just this field.
  layer->fs.drawable = nullptr;
  layer->fs.initial = TRUE;
  layer->fs.boundary_known = FALSE;
  layer->fs.segs = nullptr;
  layer->fs.num_segs = 0;
  return layer;
}

VeskLayer *layer_ref (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  // The first call takes over the floating reference and later calls add one. After layer_new and
  // one layer_ref the count is 1, so a single layer_unref frees the layer.
  return VESK_LAYER (g_object_ref_sink (layer));
}

void layer_unref (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  g_object_unref (layer);
}

void layer_delete (VeskLayer *layer)
{
  // This drops one reference and no more; the layer lives on while someone else holds another.
  layer_unref (layer);
}

VeskLayer *layer_get_by_ID (int ID)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (ID);
  // Layers share their IDs with other drawables, so the ID of a channel gives null here rather
  // than a wrong cast.
  return (drawable && VESK_IS_LAYER (drawable)) ? VESK_LAYER (drawable) : nullptr;
}

VeskLayerMask *layer_mask_new (VeskImage *image, int width, int height, const char *name,
                               int opacity, const guchar *col)
{
  vesk_return_val_if_fail (vesk_size_is_valid (width, height), nullptr);
  vesk_return_val_if_fail (opacity >= 0 && opacity <= 255, nullptr);
  // The colour must have at least three bytes, as that many are copied below.
  vesk_return_val_if_fail (col != NULL, nullptr);

  VeskLayerMask *mask = VESK_LAYER_MASK (g_object_new (VESK_TYPE_LAYER_MASK, nullptr));
  VeskChannel *channel = &mask->channel;
  if (!vesk_drawable_configure (&channel->drawable, image, width, height, GRAY_IMAGE, name))
    {
      // As in layer_new, sinking and then dropping the floating reference destroys the unfinished
      // mask.
      g_object_unref (g_object_ref_sink (mask));
      return nullptr;
    }

  std::memcpy (channel->colour, col, 3);
  channel->opacity = opacity;
  channel->show_masked = TRUE;
  // These caches describe an empty channel: no boundary segments, and bounds that span the whole
  // extent. Code that then writes other pixels into the mask has to correct them, as
  // layer_mask_copy and layer_create_mask do.
  channel->boundary_known = TRUE;
  channel->segs_in = channel->segs_out = nullptr;
  channel->num_segs_in = channel->num_segs_out = 0;
  channel->empty = TRUE;
  channel->bounds_known = TRUE;
  channel->x1 = 0;
  channel->y1 = 0;
  channel->x2 = width;
  channel->y2 = height;
  mask->layer = nullptr;
  return mask;
}

// A new channel has the "empty" caches; these say what the pixels are.
static void channel_copy_caches (VeskChannel *dest, const VeskChannel *src)
{
  dest->bounds_known = src->bounds_known;
  dest->empty = src->empty;
  dest->x1 = src->x1;
  dest->y1 = src->y1;
  dest->x2 = src->x2;
  dest->y2 = src->y2;
  // The segment arrays are not copied, so the boundary is marked unknown and has to be worked out
  // again from the pixels.
  dest->boundary_known = FALSE;
}

VeskLayerMask *layer_mask_copy (VeskLayerMask *mask)
{
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (mask), nullptr);

  VeskChannel *src = &mask->channel;
  VeskDrawable *d = &src->drawable;
  char *name = g_strdup_printf (_("%s copy"), d->name);
  // The copy belongs to no layer yet: its layer pointer stays null until the caller attaches it,
  // and its reference is still floating.
  VeskLayerMask *copy = layer_mask_new (d->image, d->width, d->height, name, src->opacity,
                                        src->colour);
  g_free (name);
  if (!copy)
    return nullptr;

  VeskDrawable *cd = &copy->channel.drawable;
  cd->visible = d->visible;
  cd->offset_x = d->offset_x;
  cd->offset_y = d->offset_y;
  copy->channel.show_masked = src->show_masked;

  // One size serves both regions because the copy was made with the source's width and height. The
  // last argument is TRUE for the region that is written to.
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init (&destPR, cd->tiles, 0, 0, d->width, d->height, TRUE);
  copy_region (&srcPR, &destPR);
  channel_copy_caches (&copy->channel, src);
  return copy;
}

VeskLayerMask *layer_mask_ref (VeskLayerMask *mask)
{
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (mask), nullptr);
  return VESK_LAYER_MASK (g_object_ref_sink (mask));
}

void layer_mask_unref (VeskLayerMask *mask)
{
  vesk_return_if_fail (VESK_IS_LAYER_MASK (mask));
  g_object_unref (mask);
}

void layer_mask_delete (VeskLayerMask *mask)
{
  layer_mask_unref (mask);
}

VeskLayerMask *layer_mask_get_by_ID (int ID)
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (ID);
  return (drawable && VESK_IS_LAYER_MASK (drawable)) ? VESK_LAYER_MASK (drawable) : nullptr;
}

void layer_mask_set_layer (VeskLayerMask *mask, VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER_MASK (mask));
  // No reference is taken: the layer already holds one on the mask, and a counted pointer back
  // would form a cycle that kept both alive.
  mask->layer = layer;
}

VeskLayer *layer_mask_get_layer (VeskLayerMask *mask)
{
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (mask), nullptr);
  return mask->layer;
}

void layer_removed (VeskLayer *layer, VeskImage *)
{
  vesk_return_if_fail (layer != NULL);
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  g_signal_emit (layer, layer_signals[REMOVED], 0);
}

// ---------------------------------------------------------------------------
// Properties.

void layer_set_name (VeskLayer *layer, const char *name)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  vesk_drawable_set_name (&layer->drawable, name);
}

const char *layer_get_name (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  return vesk_drawable_get_name (&layer->drawable);
}

VeskLayerMask *layer_get_mask (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  return layer->mask;
}

gboolean layer_has_alpha (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);
  int type = layer->drawable.type;
  // The answer comes from the type, not from the drawable's has_alpha flag; layer_install_tiles
  // sets the two together so that they agree.
  return type == RGBA_IMAGE || type == GRAYA_IMAGE || type == INDEXEDA_IMAGE;
}

gboolean layer_is_floating_sel (VeskLayer *layer)
{
  // Null is accepted and counts as not floating, so callers need no test of their own.
  return layer && layer->fs.drawable != nullptr;
}

gboolean layer_linked (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);
  return layer->linked;
}

int layer_get_tattoo (VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), 0);
  return vesk_drawable_get_tattoo (&layer->drawable);
}

// ---------------------------------------------------------------------------
// Copying.

VeskLayer *layer_copy (VeskLayer *layer, gboolean add_alpha)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);

  VeskDrawable *src = &layer->drawable;
  // A name that already counts as a copy is kept as it is, so copying a copy does not pile up
  // suffixes.
  char *name = vesk_drawable_name_is_copy (src->name) ? g_strdup (src->name)
                                                      : g_strdup_printf (_("%s copy"), src->name);
  int type = add_alpha ? vesk_drawable_type_with_alpha (src) : src->type;

  VeskLayer *copy =
    layer_new (src->image, src->width, src->height, type, name, layer->opacity, layer->mode);
  g_free (name);
  if (!copy)
    {
      g_message ("%s", _("layer_copy: could not allocate new layer"));
      return nullptr;
    }

  // The fs fields keep the values from layer_new, so the copy of a floating selection is an
  // ordinary layer.
  VeskDrawable *dest = &copy->drawable;
  dest->offset_x = src->offset_x;
  dest->offset_y = src->offset_y;
  dest->visible = src->visible;
  copy->linked = layer->linked;
  copy->preserve_trans = layer->preserve_trans;

  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, src->tiles, 0, 0, src->width, src->height, FALSE);
  pixel_region_init (&destPR, dest->tiles, 0, 0, src->width, src->height, TRUE);
  // The type differs just when alpha was added. The pixels are then one byte wider than the
  // source's, and a plain copy would not fit.
  if (type != src->type)
    add_alpha_region (&srcPR, &destPR);
  else
    copy_region (&srcPR, &destPR);

  if (layer->mask)
    {
      VeskLayerMask *mask_copy = layer_mask_copy (layer->mask);
      // When the mask cannot be copied, the layer copy is still returned, without a mask and with
      // its mask flags FALSE.
      if (mask_copy)
        {
          // The mask is attached by hand because layer_add_mask would force apply and edit on and
          // show off; here the flags have to match those of the source layer. layer_mask_ref takes
          // over the floating reference, which vesk_layer_destroy later drops.
          copy->mask = layer_mask_ref (mask_copy);
          copy->apply_mask = layer->apply_mask;
          copy->edit_mask = layer->edit_mask;
          copy->show_mask = layer->show_mask;
          layer_mask_set_layer (copy->mask, copy);
        }
    }

  // The copied list replaces the one the new layer came with, so that one is released first; the
  // copy's floating reference is sunk to make the layer its owner.
  g_object_unref (dest->parasites);
  dest->parasites = PARASITE_LIST (g_object_ref_sink (parasite_list_copy (src->parasites)));
  return copy;
}

VeskLayer *layer_from_tiles (VeskImage *image, VeskDrawable *drawable, TileManager *tiles,
                             const char *name, int opacity, int mode)
{
  // Missing tiles are an ordinary case and give null without a message.
  if (!tiles)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_DRAWABLE (drawable), nullptr);
  // The tiles must end in an alpha byte: two bytes are gray with alpha, four are RGB with alpha.
  vesk_return_val_if_fail (tiles->bpp == 2 || tiles->bpp == 4, nullptr);

  int type = vesk_drawable_type_with_alpha (drawable);
  // The layer takes its type from the drawable but is made without an image; the image argument
  // serves just for the colour conversion below.
  VeskLayer *layer = layer_new (nullptr, tiles->width, tiles->height, type, name, opacity, mode);
  if (!layer)
    {
      g_message ("%s", _("layer_from_tiles: could not allocate new layer"));
      return nullptr;
    }

  VeskDrawable *dest = &layer->drawable;
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, tiles, 0, 0, tiles->width, tiles->height, FALSE);
  pixel_region_init (&destPR, dest->tiles, 0, 0, tiles->width, tiles->height, TRUE);

  // With the same pixel format on both sides the tiles can be copied as they are.
  if ((tiles->bpp == 4 && type == RGBA_IMAGE) || (tiles->bpp == 2 && type == GRAYA_IMAGE))
    {
      copy_region (&srcPR, &destPR);
      return layer;
    }

  // The tiles' format differs from the drawable's, for example RGBA tiles for a gray drawable, so
  // the pixels are converted one at a time.
  const int color_type = (tiles->bpp == 4) ? COLOR_RGB : COLOR_GRAY;
  for (PixelRegionIterator *pr = pixel_regions_register (2, &srcPR, &destPR); pr;
       pr = pixel_regions_process (pr))
    {
      // Both regions advance together, portion by portion, so the data pointers and sizes must be
      // read afresh on each round.
      const guchar *s_row = srcPR.data;
      guchar *d_row = destPR.data;
      for (int y = 0; y < srcPR.h; y++, s_row += srcPR.rowstride, d_row += destPR.rowstride)
        {
          const guchar *s = s_row;
          guchar *d = d_row;
          for (int x = 0; x < srcPR.w; x++, s += srcPR.bytes, d += destPR.bytes)
            {
              vesk_image_transform_color (image, drawable, s, d, color_type);
              // Alpha is the last byte in both formats, whatever their widths. From four-byte RGBA
              // to two-byte gray with alpha, s[3] goes to d[1].
              d[destPR.bytes - 1] = s[srcPR.bytes - 1];
            }
        }
    }
  return layer;
}

// ---------------------------------------------------------------------------
// Masks.

VeskLayerMask *layer_create_mask (VeskLayer *layer, int mask_type)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (mask_type_is_valid (mask_type), nullptr);

  static const guchar black[3] = { 0, 0, 0 };
  VeskDrawable *d = &layer->drawable;
  char *name = g_strdup_printf (_("%s mask"), d->name);
  VeskLayerMask *mask = layer_mask_new (d->image, d->width, d->height, name, 255, black);
  g_free (name);
  if (!mask)
    return nullptr;

  VeskChannel *channel = &mask->channel;
  VeskDrawable *md = &channel->drawable;
  // The mask has to lie exactly over the layer in the image, so it takes the layer's offsets along
  // with its size.
  md->offset_x = d->offset_x;
  md->offset_y = d->offset_y;

  PixelRegion maskPR;
  pixel_region_init (&maskPR, md->tiles, 0, 0, md->width, md->height, TRUE);

  // A layer without alpha is opaque everywhere: its alpha mask is white.
  if (mask_type == ALPHA_MASK && !d->has_alpha)
    mask_type = WHITE_MASK;

  switch (mask_type)
    {
    case WHITE_MASK:
      {
        // The bounds set by layer_mask_new, the whole extent, are right for a fully white mask;
        // what has to change is the empty flag and the boundary.
        static const guchar white[1] = { 255 };
        color_region (&maskPR, white);
        channel->empty = FALSE;
        channel->bounds_known = TRUE;
        channel->boundary_known = FALSE;
      }
      break;
    case BLACK_MASK:
      {
        // The caches need no change here, since layer_mask_new already describes an empty channel.
        static const guchar zero[1] = { 0 };
        color_region (&maskPR, zero);
      }
      break;
    case ALPHA_MASK:
      {
        PixelRegion layerPR;
        pixel_region_init (&layerPR, d->tiles, 0, 0, d->width, d->height, FALSE);
        // The layer's alpha can have any shape, so bounds and boundary are left to be worked out
        // from the pixels when they are needed.
        extract_alpha_region (&layerPR, nullptr, &maskPR);
        channel->bounds_known = FALSE;
        channel->boundary_known = FALSE;
      }
      break;
    default:
      break;
    }
  return mask;
}

VeskLayerMask *layer_add_mask (VeskLayer *layer, VeskLayerMask *mask)
{
  // The mask must have the layer's size, because layer_apply_mask and layer_pick_correlate read it
  // with the layer's own coordinates. No undo is recorded here.
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (mask), nullptr);

  // A layer holds one mask at most. On refusal no reference is taken, so the mask remains the
  // caller's to release.
  if (layer->mask)
    return nullptr;

  layer->mask = layer_mask_ref (mask);
  mask->layer = layer;
  // A newly attached mask takes effect and receives the edits at once, but the layer's own pixels
  // stay on display.
  layer->apply_mask = TRUE;
  layer->edit_mask = TRUE;
  layer->show_mask = FALSE;

  drawable_update (&layer->drawable, 0, 0, layer->drawable.width, layer->drawable.height);
  return mask;
}

void layer_apply_mask (VeskLayer *layer, int mode)
{
  // A caller who has to release or keep the mask must fetch it with layer_get_mask beforehand,
  // since the function clears the pointer and returns nothing.
  vesk_return_if_fail (VESK_IS_LAYER (layer));

  // This holds for DISCARD too: without alpha, or with an unknown mode, the mask stays attached.
  if (!layer->mask || !layer_has_alpha (layer) || !mask_apply_mode_is_valid (mode))
    return;

  VeskDrawable *d = &layer->drawable;
  if (mode == APPLY)
    {
      // The undo copy has to be taken before the multiplication below overwrites the pixels.
      drawable_push_undo (d, 0, 0, d->width, d->height, nullptr, FALSE);

      VeskDrawable *md = &layer->mask->channel.drawable;
      PixelRegion srcPR, maskPR;
      // Despite its name this region is written as well: the mask is multiplied into the layer's
      // alpha in place. Alpha 200 under a mask value of 128 becomes about 100.
      pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, TRUE);
      pixel_region_init (&maskPR, md->tiles, 0, 0, d->width, d->height, FALSE);
      apply_mask_to_region (&srcPR, &maskPR, 255);
      vesk_drawable_invalidate_preview (d);
    }

  // The layer's reference on the mask passes to the caller.
  layer->mask = nullptr;
  layer->apply_mask = FALSE;
  layer->edit_mask = FALSE;
  layer->show_mask = FALSE;
}

void channel_layer_mask (VeskChannel *channel, VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_CHANNEL (channel));
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  vesk_return_if_fail (layer->mask != NULL);

  // The old pixels must be saved first, as the whole channel is overwritten.
  channel_push_undo (channel);

  VeskDrawable *cd = &channel->drawable;
  PixelRegion destPR;
  static const guchar zero[1] = { 0 };
  pixel_region_init (&destPR, cd->tiles, 0, 0, cd->width, cd->height, TRUE);
  // The channel is cleared everywhere first, so the parts that the layer does not cover end up as
  // zero.
  color_region (&destPR, zero);

  VeskDrawable *ld = &layer->drawable;
  // The layer's rectangle is cut to the channel. With a channel 100 wide and a layer 50 wide at
  // offset -20, x1 is 0 and x2 is 30; the mask is then read from column 0 - (-20) = 20 for 30
  // columns.
  const int x1 = std::clamp (ld->offset_x, 0, cd->width);
  const int y1 = std::clamp (ld->offset_y, 0, cd->height);
  const int x2 = std::clamp (ld->offset_x + ld->width, 0, cd->width);
  const int y2 = std::clamp (ld->offset_y + ld->height, 0, cd->height);
  // For a layer wholly outside, both ends clamp to the same edge, so nothing is copied and the
  // channel stays zero.
  if (x2 > x1 && y2 > y1)
    {
      PixelRegion srcPR;
      pixel_region_init (&srcPR, layer->mask->channel.drawable.tiles, x1 - ld->offset_x,
                         y1 - ld->offset_y, x2 - x1, y2 - y1, FALSE);
      pixel_region_init (&destPR, cd->tiles, x1, y1, x2 - x1, y2 - y1, TRUE);
      copy_region (&srcPR, &destPR);
    }

  // The bounds known for the old contents no longer fit.
  channel->bounds_known = FALSE;
}

// ---------------------------------------------------------------------------
// Geometry.

// Hands the layer's old tiles to a "layer mod" record and installs new
// ones of the given type.
static void layer_install_tiles (VeskLayer *layer, TileManager *tiles, int type)
{
  VeskDrawable *d = &layer->drawable;

  // This must run while the layer still has its old tiles, size and type, because the record is
  // made from the layer. Callers that also move the layer change its offsets after this call for
  // the same reason. A layer without an image has no undo history, so its old tiles are freed
  // here.
  if (d->image)
    undo_push_layer_mod (d->image, layer);
  else
    tile_manager_destroy (d->tiles);

  d->tiles = tiles;
  // Size and pixel width are read from the new tiles so that they cannot disagree with them; the
  // type is the caller's word and must fit that pixel width.
  d->width = tile_manager_width (tiles);
  d->height = tile_manager_height (tiles);
  d->bytes = tile_manager_bpp (tiles);
  d->type = type;
  d->has_alpha = drawable_type_alpha[type];
}

static gboolean layer_translate_lowlevel (VeskLayer *layer, int off_x, int off_y,
                                          gboolean undo)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);

  VeskDrawable *d = &layer->drawable;
  // The sum is made in 64 bits and checked before anything changes. Two values of 2,000,000,000
  // add up to more than an int can hold, and the request is then refused with the layer untouched.
  const std::int64_t new_x = std::int64_t (d->offset_x) + off_x;
  const std::int64_t new_y = std::int64_t (d->offset_y) + off_y;
  vesk_return_val_if_fail (vesk_offset_is_valid (new_x) && vesk_offset_is_valid (new_y),
                           FALSE);

  // The record has to be pushed while the old offsets are still in place.
  if (undo && d->image)
    undo_push_layer_displace (d->image, layer);

  // The update before the move covers the area the layer leaves, and the one after it the area it
  // arrives at; with just one of them stale pixels would stay on the display.
  drawable_update (d, 0, 0, d->width, d->height);
  // The variant without undo skips this and the mask's preview, so it moves the offsets and
  // refreshes the two areas but leaves the selection's caches alone.
  if (undo)
    layer_invalidate_boundary (layer);

  d->offset_x = int (new_x);
  d->offset_y = int (new_y);

  drawable_update (d, 0, 0, d->width, d->height);

  // The mask moves by the same amount, which keeps it over the layer.
  if (layer->mask)
    {
      VeskDrawable *md = &layer->mask->channel.drawable;
      md->offset_x += off_x;
      md->offset_y += off_y;
      if (undo)
        vesk_drawable_invalidate_preview (md);
    }
  return TRUE;
}

gboolean layer_translate (VeskLayer *layer, int off_x, int off_y)
{
  return layer_translate_lowlevel (layer, off_x, off_y, TRUE);
}

gboolean layer_translate_no_undo (VeskLayer *layer, int off_x, int off_y)
{
  return layer_translate_lowlevel (layer, off_x, off_y, FALSE);
}

void layer_add_alpha (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));

  VeskDrawable *d = &layer->drawable;
  if (d->has_alpha)
    return;

  const int type = vesk_drawable_type_with_alpha (d);
  // One more byte per pixel, for example 3 to 4 for RGB, means that the old tiles cannot be
  // changed in place.
  TileManager *new_tiles = tile_manager_new (d->width, d->height, d->bytes + 1);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init (&destPR, new_tiles, 0, 0, d->width, d->height, TRUE);
  add_alpha_region (&srcPR, &destPR);

  // The old tiles were the source of the copy above, so they can be given up no earlier than here.
  layer_install_tiles (layer, new_tiles, type);
  vesk_drawable_invalidate_preview (d);

  // Whether a layer has alpha decides how it may be moved in the stack, so listeners are told once
  // the new type is in place.
  if (d->image)
    g_signal_emit_by_name (d->image, "restructure");
}

gboolean layer_scale (VeskLayer *layer, int new_width, int new_height, gboolean local_origin)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);
  if (new_width == 0 || new_height == 0)
    return FALSE;
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);

  VeskDrawable *d = &layer->drawable;
  std::int64_t new_x, new_y;
  if (local_origin)
    {
      // The layer keeps its centre. At offset 10, going from width 100 to 50 gives 10 + 50 - 25 =
      // 35, and the centre stays at 60. The halves are integers, so an odd size can shift it by a
      // pixel.
      new_x = std::int64_t (d->offset_x) + d->width / 2 - new_width / 2;
      new_y = std::int64_t (d->offset_y) + d->height / 2 - new_height / 2;
    }
  else
    {
      // The offset is scaled by the same ratio as the layer: 10 becomes 5 when the width goes from
      // 100 to 50. The product is made in 64 bits, and the division rounds towards zero.
      new_x = std::int64_t (d->offset_x) * new_width / d->width;
      new_y = std::int64_t (d->offset_y) * new_height / d->height;
    }
  vesk_return_val_if_fail (vesk_offset_is_valid (new_x) && vesk_offset_is_valid (new_y),
                           FALSE);

  // The old area is refreshed while the layer still has its old size and offsets; the call at the
  // end covers the new area.
  drawable_update (d, 0, 0, d->width, d->height);

  TileManager *new_tiles = tile_manager_new (new_width, new_height, d->bytes);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init (&destPR, new_tiles, 0, 0, new_width, new_height, TRUE);
  // Indexed pixels are palette entries, not amounts: blending entries 2 and 10 would give 6, which
  // may be an unrelated colour. They are therefore scaled without resampling.
  if (vesk_drawable_indexed (d))
    scale_region_no_resample (&srcPR, &destPR);
  else
    scale_region (&srcPR, &destPR);

  layer_install_tiles (layer, new_tiles, d->type);
  // The offsets change after the undo record has been pushed, so that it sees the old ones.
  d->offset_x = int (new_x);
  d->offset_y = int (new_y);

  if (layer->mask)
    {
      VeskDrawable *md = &layer->mask->channel.drawable;
      // channel_scale is given just a size, so the mask's position is set here from the layer's.
      md->offset_x = d->offset_x;
      md->offset_y = d->offset_y;
      channel_scale (&layer->mask->channel, new_width, new_height);
    }

  drawable_update (d, 0, 0, d->width, d->height);
  return TRUE;
}

// The colour a layer without alpha is resized with: the background colour
// in the layer's format.
static void layer_background (VeskLayer *layer, guchar *colour)
{
  VeskDrawable *d = &layer->drawable;
  if (d->image)
    {
      // An image supplies the colour already converted to the drawable's format; the code after
      // this is for a layer without an image.
      vesk_image_get_background (d->image, d, colour);
      return;
    }
  guchar rgb[3];
  // The palette gives RGB, which a gray layer reduces to one weighted byte. White gives 255.001
  // and is cut to 255; without the small addend a sum just under 255 would be cut to 254. A layer
  // that is neither colour nor gray gets 0.
  palette_hooks_background (&rgb[0], &rgb[1], &rgb[2]);
  if (vesk_drawable_color (d))
    std::memcpy (colour, rgb, 3);
  else if (vesk_drawable_gray (d))
    colour[0] = guchar (0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] + 0.001);
  else
    colour[0] = 0;
}

gboolean layer_resize (VeskLayer *layer, int new_width, int new_height, int offset_x,
                       int offset_y)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);
  if (new_width == 0 || new_height == 0)
    return FALSE;
  vesk_return_val_if_fail (vesk_size_is_valid (new_width, new_height), FALSE);
  vesk_return_val_if_fail (vesk_offset_is_valid (offset_x) && vesk_offset_is_valid (offset_y),
                           FALSE);

  VeskDrawable *d = &layer->drawable;
  // The overlap of the old contents, placed at the offset, with the new extent. For a layer 100
  // wide resized to 80, offset 30 gives 80 - 30 = 50 columns, read from 0 and written at 30;
  // offset -20 gives 80 columns, read from 20 and written at 0.
  const int w = std::clamp (offset_x + d->width, 0, new_width)
                - std::clamp (offset_x, 0, new_width);
  const int h = std::clamp (offset_y + d->height, 0, new_height)
                - std::clamp (offset_y, 0, new_height);
  const int src_x = offset_x <= 0 ? -offset_x : 0;
  const int src_y = offset_y <= 0 ? -offset_y : 0;
  const int dest_x = offset_x > 0 ? offset_x : 0;
  const int dest_y = offset_y > 0 ? offset_y : 0;

  // This comes to the old position minus the offset, so the kept pixels do not move in the image:
  // contents placed at column 30 of the new extent need a layer that starts 30 further left.
  const std::int64_t new_x = std::int64_t (d->offset_x) + src_x - dest_x;
  const std::int64_t new_y = std::int64_t (d->offset_y) + src_y - dest_y;
  vesk_return_val_if_fail (vesk_offset_is_valid (new_x) && vesk_offset_is_valid (new_y),
                           FALSE);

  drawable_update (d, 0, 0, d->width, d->height);

  TileManager *new_tiles = tile_manager_new (new_width, new_height, d->bytes);
  // Zeros leave the new area of a layer with alpha transparent; a layer without alpha cannot show
  // that and takes the background colour.
  guchar colour[MAX_CHANNELS] = { 0, 0, 0, 0 };
  if (!d->has_alpha)
    layer_background (layer, colour);

  PixelRegion srcPR, destPR;
  // The whole new extent is filled first and the old pixels are laid over it, which spares working
  // out the strips around them.
  pixel_region_init (&destPR, new_tiles, 0, 0, new_width, new_height, TRUE);
  color_region (&destPR, colour);

  // When old and new extents do not meet, the layer consists of the fill alone.
  if (w > 0 && h > 0)
    {
      pixel_region_init (&srcPR, d->tiles, src_x, src_y, w, h, FALSE);
      pixel_region_init (&destPR, new_tiles, dest_x, dest_y, w, h, TRUE);
      copy_region (&srcPR, &destPR);
    }

  layer_install_tiles (layer, new_tiles, d->type);
  d->offset_x = int (new_x);
  d->offset_y = int (new_y);

  if (layer->mask)
    {
      VeskDrawable *md = &layer->mask->channel.drawable;
      md->offset_x = d->offset_x;
      md->offset_y = d->offset_y;
      // The mask gets the same size and offset as the layer, so each kept pixel still has its own
      // mask value.
      channel_resize (&layer->mask->channel, new_width, new_height, offset_x, offset_y);
    }

  drawable_update (d, 0, 0, d->width, d->height);
  return TRUE;
}

BoundSeg *layer_boundary (VeskLayer *layer, int *num_segs)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (num_segs != NULL, nullptr);

  const VeskDrawable *rect = &layer->drawable;
  if (layer_is_floating_sel (layer))
    {
      // A mask is a channel too, so a floating selection on either has no outline to give. On
      // another drawable the outline is that of the drawable it floats over, not its own.
      if (VESK_IS_CHANNEL (layer->fs.drawable))
        {
          *num_segs = 0;
          return nullptr;
        }
      rect = layer->fs.drawable;
    }

  const int x = rect->offset_x, y = rect->offset_y;
  const int w = rect->width, h = rect->height;
  // The caller owns the array and frees it with g_free. The ends are in image coordinates: a 10 by
  // 20 drawable at (5, 5) has its left edge from (5, 5) to (5, 25) and its right edge at x = 15.
  // The fifth value is 1 for the left and top edges and 0 for the other two.
  BoundSeg *segs = g_new0 (BoundSeg, 4);
  segs[0] = { x, y, x, y + h, 1, 0 };
  segs[1] = { x, y, x + w, y, 1, 0 };
  segs[2] = { x + w, y, x + w, y + h, 0, 0 };
  segs[3] = { x, y + h, x + w, y + h, 0, 0 };
  *num_segs = 4;
  return segs;
}

void layer_invalidate_boundary (VeskLayer *layer)
{
  vesk_return_if_fail (VESK_IS_LAYER (layer));

  VeskImage *image = layer->drawable.image;
  // Without an image there is neither a selection nor a display to bring up to date.
  if (!image)
    return;

  // The hook may be unset. When it is there, the outlines are switched off before the selection's
  // caches are marked out of date.
  if (display_hooks.selection_visibility)
    {
      display_hooks.selection_visibility (image, SELECTION_OFF);
      display_hooks.selection_visibility (image, SELECTION_LAYER_OFF);
    }

  // An empty selection has no outline that could have changed, so its caches are kept.
  if (!vimage_mask_is_empty (image))
    {
      VeskChannel *mask = image->selection;
      mask->boundary_known = FALSE;
      mask->bounds_known = FALSE;
    }

  if (layer_is_floating_sel (layer))
    floating_sel_invalidate (layer);
}

gboolean layer_pick_correlate (VeskLayer *layer, int x, int y)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), FALSE);

  const VeskDrawable *d = &layer->drawable;
  // Picks come from plug-ins with any coordinates; wide arithmetic keeps
  // the subtraction of the offset from overflowing.
  const gint64 lx = gint64 (x) - d->offset_x;
  const gint64 ly = gint64 (y) - d->offset_y;
  // A point outside the layer or on an invisible layer is a miss; past this test the coordinates
  // fit an int again and lie inside the tiles.
  if (lx < 0 || ly < 0 || lx >= d->width || ly >= d->height || !d->visible)
    return FALSE;
  x = int (lx);
  y = int (ly);
  // A layer without alpha is opaque, so a point within its rectangle is a hit.
  if (!d->has_alpha)
    return TRUE;

  Tile *tile = tile_manager_get_tile (d->tiles, x, y, TRUE, FALSE);
  // The remainders turn layer coordinates into a place inside the tile, and alpha is the pixel's
  // last byte. The value is copied out before the tile is released, as the pointer must not be
  // used after that.
  int alpha = tile_data_pointer (tile, x % TILE_WIDTH, y % TILE_HEIGHT)[d->bytes - 1];
  tile_release (tile, FALSE);

  if (layer->mask)
    {
      const VeskDrawable *md = &layer->mask->channel.drawable;
      Tile *mtile = tile_manager_get_tile (md->tiles, x, y, TRUE, FALSE);
      if (mtile)
        {
          // The mask scales the alpha, rounding down: 200 under a mask value of 80 gives 16000 /
          // 255 = 62, which is below the limit of 64 and so a miss, although the layer's own alpha
          // would have been a hit.
          alpha = alpha * *tile_data_pointer (mtile, x % TILE_WIDTH, y % TILE_HEIGHT) / 255;
          tile_release (mtile, FALSE);
        }
    }
  return alpha >= 64;
}

// ---------------------------------------------------------------------------
// Previews.

static bool preview_size_is_valid (int width, int height)
{
  // Sizes below 1 are counted as 1, as the preview functions raise them. The limit on the product
  // leaves room for four bytes per pixel: 536,870,911 pixels take 2,147,483,644 bytes, which still
  // fits an int.
  return width <= VESK_MAX_IMAGE_SIZE && height <= VESK_MAX_IMAGE_SIZE
         && std::int64_t (std::max (width, 1)) * std::max (height, 1) <= G_MAXINT / 4;
}

// The subsample step of a preview of a width × height drawable.
static int preview_subsample (int width, int height, int drawable_width, int drawable_height)
{
  // The step grows while the thinned source would stay more than twice the preview's size both
  // ways, so there is enough left to average. For 1000 by 1000 into 100 by 100 it stops at 4,
  // since 5 * 2 * 100 is not below 1000; that leaves 250 samples a side.
  int subsample = 1;
  while (std::int64_t (subsample + 1) * 2 * width < drawable_width
         && std::int64_t (subsample + 1) * 2 * height < drawable_height)
    subsample++;
  return subsample;
}

TempBuf *layer_preview (VeskLayer *layer, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  // When nothing valid is cached and the request is small, a preview of the priming size is
  // rendered first. That fills the cache and sets preview_valid, so the call at the end can ask
  // the cache before it turns to the layer's tiles.
  if (!layer->drawable.preview_valid && width <= PREVIEW_CACHE_PRIME_WIDTH
      && height <= PREVIEW_CACHE_PRIME_HEIGHT)
    {
      TempBuf *prime =
        layer_make_preview (layer, PREVIEW_CACHE_PRIME_WIDTH, PREVIEW_CACHE_PRIME_HEIGHT);
      if (width == PREVIEW_CACHE_PRIME_WIDTH && height == PREVIEW_CACHE_PRIME_HEIGHT)
        return prime;
    }
  return layer_make_preview (layer, width, height);
}

TempBuf *layer_make_preview (VeskLayer *layer, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  VeskDrawable *d = &layer->drawable;
  // Cached previews count just while preview_valid is set. Sizes of zero or less skip the cache
  // and are raised to 1 further down.
  if (d->preview_valid && width > 0 && height > 0)
    if (TempBuf *cached = vesk_preview_cache_get (&d->preview_cache, width, height))
      return cached;

  // Colour and gray previews keep the drawable's pixel width; indexed ones are expanded through
  // the colour map to three bytes, or four with alpha.
  int kind, bytes;
  switch (d->type)
    {
    case RGB_IMAGE:
    case RGBA_IMAGE:
      kind = PREVIEW_RGB;
      bytes = d->bytes;
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      kind = PREVIEW_GRAY;
      bytes = d->bytes;
      break;
    case INDEXED_IMAGE:
      kind = PREVIEW_INDEXED;
      bytes = 3;
      break;
    case INDEXEDA_IMAGE:
      kind = PREVIEW_INDEXED;
      bytes = 4;
      break;
    default:
      return nullptr;
    }

  width = std::max (width, 1);
  height = std::max (height, 1);
  // The step has to be worked out after the sizes were raised to at least 1, or a zero size would
  // never end the loop for that side.
  const int subsample = preview_subsample (width, height, d->width, d->height);

  TempBuf *buf = temp_buf_new (width, height, bytes, 0, 0, nullptr);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, d->tiles, 0, 0, d->width, d->height, FALSE);
  pixel_region_init_data (&destPR, temp_buf_data (buf), bytes, width * bytes, 0, 0, width,
                          height);
  layer_preview_scale (kind, vesk_drawable_cmap (d), &srcPR, &destPR, subsample);

  // Previews from before a change are thrown out here, by the first rendering after it. The flag
  // is then set, so renderings at other sizes join this one in the cache instead of emptying it.
  if (!d->preview_valid)
    vesk_preview_cache_invalidate (&d->preview_cache);
  d->preview_valid = TRUE;
  // The buffer returned is the very one handed to the cache, not a copy.
  vesk_preview_cache_add (&d->preview_cache, buf);
  return buf;
}

TempBuf *layer_mask_preview (VeskLayer *layer, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  if (!layer->mask)
    return nullptr;

  // This primes as layer_preview does, but with the cache and the flag of the mask's own drawable,
  // so layer and mask previews go out of date separately.
  if (!layer->mask->channel.drawable.preview_valid && width <= PREVIEW_CACHE_PRIME_WIDTH
      && height <= PREVIEW_CACHE_PRIME_HEIGHT)
    {
      TempBuf *prime =
        layer_mask_make_preview (layer, PREVIEW_CACHE_PRIME_WIDTH, PREVIEW_CACHE_PRIME_HEIGHT);
      if (width == PREVIEW_CACHE_PRIME_WIDTH && height == PREVIEW_CACHE_PRIME_HEIGHT)
        return prime;
    }
  return layer_mask_make_preview (layer, width, height);
}

TempBuf *layer_mask_make_preview (VeskLayer *layer, int width, int height)
{
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (preview_size_is_valid (width, height), nullptr);

  if (!layer->mask)
    return nullptr;

  VeskDrawable *md = &layer->mask->channel.drawable;
  if (md->preview_valid && width > 0 && height > 0)
    if (TempBuf *cached = vesk_preview_cache_get (&md->preview_cache, width, height))
      return cached;

  width = std::max (width, 1);
  height = std::max (height, 1);
  // The step comes from the layer's size while the region below uses the mask's; this relies on
  // the two being equal.
  const int subsample =
    preview_subsample (width, height, layer->drawable.width, layer->drawable.height);

  TempBuf *buf = temp_buf_new (width, height, 1, 0, 0, nullptr);
  PixelRegion srcPR, destPR;
  pixel_region_init (&srcPR, md->tiles, 0, 0, md->width, md->height, FALSE);
  pixel_region_init_data (&destPR, temp_buf_data (buf), 1, width, 0, 0, width, height);
  layer_preview_scale (PREVIEW_GRAY, nullptr, &srcPR, &destPR, subsample);

  if (!md->preview_valid)
    vesk_preview_cache_invalidate (&md->preview_cache);
  md->preview_valid = TRUE;
  vesk_preview_cache_add (&md->preview_cache, buf);
  return buf;
}

// Shrinks or enlarges by area: each destination pixel is the average of the source samples it
// covers, weighted by how much of each lies under it. The walk cuts both axes wherever a source or
// a destination pixel ends, adds sample times piece area into a row of sums, and writes the row
// out once its last piece is in. srcPR is read through its tiles, destPR is written directly at
// its data pointer.
void layer_preview_scale (int kind, const guchar *cmap, PixelRegion *srcPR,
                          PixelRegion *destPR, int subsample)
{
  constexpr double EPSILON = 0.000001;

  vesk_return_if_fail (srcPR != NULL && destPR != NULL);
  vesk_return_if_fail (subsample >= 1);
  vesk_return_if_fail (kind != PREVIEW_INDEXED || cmap != NULL);

  // With a step of 4, a source 1003 wide gives 250 samples; the columns left over at the end are
  // not read.
  const int orig_width = srcPR->w / subsample;
  const int orig_height = srcPR->h / subsample;
  const int width = destPR->w;
  const int height = destPR->h;
  const int bytes = destPR->bytes;
  const int src_bytes = srcPR->bytes;
  // A source smaller than the step has no samples, and the destination is then left as it was.
  if (orig_width <= 0 || orig_height <= 0 || width <= 0 || height <= 0)
    return;

  // One pixel to spare: rounding at the end of a row must not read past it.
  std::vector<guchar> src (size_t (orig_width + 1) * src_bytes, 0);
  std::vector<double> row (size_t (width) * bytes, 0.0);
  std::vector<double> x_frac (size_t (width) + orig_width);
  guchar *dest = destPR->data;

  // The number of source samples to one destination pixel, below 1 when enlarging.
  const double x_rat = double (orig_width) / double (width);
  const double y_rat = double (orig_height) / double (height);

  // Horizontal coverage: each entry ends a destination or a source column.
  {
    int src_col = 0;
    double x_cum = 0.0;
    double x_last = 0.0;
    // For 3 source columns into 2, x_rat is 1.5 and the entries are 1, 0.5, 0.5, 1: the first two
    // make up destination column 0 and the next two column 1. When both kinds of column end at the
    // same place, the destination's end is entered first, and the source's follows with a width of
    // about zero.
    for (size_t i = 0; i < x_frac.size (); i++)
      {
        // EPSILON absorbs the rounding that repeated adding builds up; without it a column ending
        // exactly on a source edge could be missed and spill into the next sample.
        if (x_cum + x_rat <= src_col + 1 + EPSILON)
          {
            x_cum += x_rat;
            x_frac[i] = x_cum - x_last;
          }
        else
          {
            src_col++;
            x_frac[i] = src_col - x_last;
          }
        x_last += x_frac[i];
      }
  }

  int src_row = 0;
  double y_cum = 0.0;
  double y_last = 0.0;
  // The first source row is loaded before the loop, which afterwards loads a row just when it
  // moves on to the next one.
  pixel_region_get_row (srcPR, srcPR->x, srcPR->y, orig_width * subsample, src.data (),
                        subsample);

  // The pieces of one destination pixel add up to an area of x_rat * y_rat, so dividing by that
  // turns the sum into an average. From 4 by 4 to 2 by 2 the area is 4 and the scale 0.25.
  const double scale = 1.0 / (x_rat * y_rat);
  // The counter moves on just when a destination row is finished; one round handles a slice of a
  // single source row.
  for (int i = 0; i < height;)
    {
      int src_col = 0;
      double x_cum = 0.0;

      double y_frac;
      bool advance_dest;
      // The same division as for the columns, worked out one slice at a time: the slice ends at
      // whichever row, source or destination, ends first.
      if (y_cum + y_rat <= src_row + 1 + EPSILON)
        {
          y_cum += y_rat;
          y_frac = y_cum - y_last;
          advance_dest = true;
        }
      else
        {
          src_row++;
          y_frac = src_row - y_last;
          advance_dest = false;
        }
      y_last += y_frac;

      const guchar *s = src.data ();
      double *r = row.data ();
      size_t frac = 0;
      int j = width;
      while (j)
        {
          const double tot_frac = x_frac[frac++] * y_frac;
          if (kind == PREVIEW_INDEXED)
            {
              // The colours are averaged, not the indexes, so each sample is looked up first. For
              // a source with alpha its second byte is added to the fourth sum.
              const guchar *c = cmap + s[0] * 3;
              r[0] += c[0] * tot_frac;
              r[1] += c[1] * tot_frac;
              r[2] += c[2] * tot_frac;
              if (bytes == 4)
                r[3] += s[1] * tot_frac;
            }
          else
            for (int b = 0; b < bytes; b++)
              r[b] += s[b] * tot_frac;

          // This has to be the same test as the one that built x_frac, because the loop takes the
          // weights in order and must switch columns exactly where the table did.
          if (x_cum + x_rat <= src_col + 1 + EPSILON)
            {
              r += bytes;
              x_cum += x_rat;
              j--;
            }
          else if (src_col < orig_width)
            {
              // The source may step one past the last sample, onto the spare zero pixel that the
              // buffer holds for this.
              s += src_bytes;
              src_col++;
            }
          else
            {
              // Rounding left the last column short: it ends here.
              r += bytes;
              x_cum += x_rat;
              j--;
            }
        }

      // A finished row is written out and the sums start again from zero. Otherwise the next
      // source row is loaded and goes on adding to the same sums.
      if (advance_dest)
        {
          guchar *d = dest;
          // Rounding can carry a sum slightly above 255, so it is capped before the conversion,
          // which drops the fraction.
          for (int k = 0; k < width * bytes; k++)
            d[k] = guchar (std::min (row[k] * scale, 255.0));
          dest += destPR->rowstride;
          std::fill (row.begin (), row.end (), 0.0);
          i++;
        }
      else
        pixel_region_get_row (srcPR, srcPR->x, srcPR->y + src_row * subsample,
                              orig_width * subsample, src.data (), subsample);
    }
}

void layer_invalidate_previews (VeskImage *image)
{
  vesk_return_if_fail (image != NULL);
  // The list's data pointers are used as drawables directly, which relies on the drawable being
  // the first member of a layer.
  for (GSList *l = image->layers; l; l = l->next)
    vesk_drawable_invalidate_preview (static_cast<VeskDrawable *> (l->data));
}
