// The layer and channel stacks of an image: adding, removing and
// reordering layers and channels, layer masks at the image level, merging.

#include "model/image_stack.h"

#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/display_hooks.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "pixels/combine_regions.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "platform/intl.h"

#include <algorithm>
#include <vector>

// Edits an image's ordered layer and channel lists, top entry first, and composites several layers
// into one. Adding takes a reference for the list, removing hands it to the undo record, and
// reordering leaves it alone. Adding and removing also update the active layer or channel, the
// layer history and the floating selection. A merge settles its extent and type first, then paints
// the layers bottom up into a new one, removes them and adds the result inside one undo group.
static void emit_repaint (VeskImage *image, int x, int y, int w, int h)
{
  g_signal_emit_by_name (image, "repaint", x, y, w, h);
}

static void emit_repaint_layer (VeskImage *image, VeskLayer *layer)
{
  const VeskDrawable *d = &layer->drawable;
  emit_repaint (image, d->offset_x, d->offset_y, d->width, d->height);
}

// A layer's place changed: the composite changes where it lies.
static void layer_moved (VeskImage *image, VeskLayer *layer, const char *action)
{
  emit_repaint_layer (image, layer);
  vesk_image_invalidate_preview (image);
  undo_push_cantundo (image, action);
}

// Two neighbours swapped: only where both lie can the composite change.
static void layers_swapped (VeskImage *image, VeskLayer *a, VeskLayer *b, const char *action)
{
  const VeskDrawable *da = &a->drawable;
  const VeskDrawable *db = &b->drawable;
  // The overlap runs from the larger start to the smaller end: layers at x 0 to 100 and 60 to 160
  // share 60 to 100. Layers that lie apart give an end at or before the start.
  const int x1 = std::max (da->offset_x, db->offset_x);
  const int y1 = std::max (da->offset_y, db->offset_y);
  const int x2 = std::min (da->offset_x + da->width, db->offset_x + db->width);
  const int y2 = std::min (da->offset_y + da->height, db->offset_y + db->height);
  if (x2 > x1 && y2 > y1)
    emit_repaint (image, x1, y1, x2 - x1, y2 - y1);
  vesk_image_invalidate_preview (image);
  undo_push_cantundo (image, action);
}

// Inserts at the given index, or above the active layer for -1, and makes the new layer active.
// The layer may have no image yet or already name this one, but it must not be in the list.
VeskLayer *vesk_image_add_layer (VeskImage *image, VeskLayer *layer, int position)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);

  VeskDrawable *d = &layer->drawable;
  if (d->image && d->image != image)
    {
      g_message ("%s", _("vesk_image_add_layer: attempt to add layer to wrong image"));
      return nullptr;
    }
  if (g_slist_find (image->layers, layer))
    {
      g_message ("%s", _("vesk_image_add_layer: trying to add layer to image twice"));
      return nullptr;
    }

  // Filled before anything changes, because prev_layer has to name the layer that was active
  // before this call.
  LayerUndo *record = g_new (LayerUndo, 1);
  record->layer = layer;
  record->prev_position = 0;
  record->prev_layer = image->active_layer;
  record->kind = STACK_ADDED;
  undo_push_layer (image, record);

  // Registered before the position is worked out, so that the test for another float below exempts
  // this layer and lets it take index 0.
  if (layer_is_floating_sel (layer))
    image->floating_sel = layer;

  vesk_drawable_set_vimage (d, image);
  if (layer->mask)
    vesk_drawable_set_vimage (&layer->mask->channel.drawable, image);

  // Taking over the active layer's index puts the new layer directly above it: with the active
  // layer at 2, the new one becomes 2 and the active one 3.
  if (position == -1)
    position = vesk_image_get_layer_index (image, image->active_layer);
  // Still -1 means the lookup gave no index, and the layer goes first. Otherwise an ordinary layer
  // asked for index 0 goes to 1 while another layer floats, which leaves the float on top.
  if (position == -1)
    position = 0;
  else if (image->floating_sel && image->floating_sel != layer && position == 0)
    position = 1;

  // A position past the end, or below -1, puts the layer at the bottom.
  image->layers = g_slist_insert (image->layers, layer_ref (layer), position);

  // The history holds bare pointers without a reference, so a layer that leaves the list has to be
  // taken out of the history too.
  image->layer_history = g_slist_prepend (image->layer_history, layer);
  vesk_image_set_active_layer (image, layer);

  drawable_update (d, 0, 0, d->width, d->height);
  vesk_image_invalidate_preview (image);
  return layer;
}

// Takes the layer out of the stack and leaves its life to the undo record. The result is null in
// every case, so it tells the caller nothing about success.
VeskLayer *vesk_image_remove_layer (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (!layer)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (g_slist_find (image->layers, layer) != NULL, nullptr);

  LayerUndo *record = g_new (LayerUndo, 1);
  record->layer = layer;
  record->prev_position = vesk_image_get_layer_index (image, layer);
  record->prev_layer = layer;
  record->kind = STACK_REMOVED;

  image->layers = g_slist_remove (image->layers, layer);
  image->layer_history = g_slist_remove (image->layer_history, layer);

  if (image->floating_sel == layer)
    {
      image->floating_sel = nullptr;
      floating_sel_reset (layer);
    }

  // The layer has already left the history, so the head cannot be the layer being removed. The
  // test follows the float's reset, which may itself have changed the active layer.
  if (image->active_layer == layer)
    image->active_layer =
      image->layer_history ? static_cast<VeskLayer *> (image->layer_history->data) : nullptr;

  VeskDrawable *d = &layer->drawable;
  g_signal_emit_by_name (image, "repaint", d->offset_x, d->offset_y, d->width, d->height);
  layer_removed (layer, image);

  // The record keeps the reference the layer list held.
  undo_push_layer (image, record);
  vesk_image_invalidate_preview (image);
  return nullptr;
}

// The last argument has no name and no effect: a channel goes to the front of the list. It becomes
// the active channel, and its area is redrawn only when it is visible.
VeskChannel *vesk_image_add_channel (VeskImage *image, VeskChannel *channel, int)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);

  VeskDrawable *d = &channel->drawable;
  if (d->image && d->image != image)
    {
      g_message ("%s", _("vesk_image_add_channel: attempt to add channel to wrong image"));
      return nullptr;
    }
  if (g_slist_find (image->channels, channel))
    {
      g_message ("%s", _("vesk_image_add_channel: trying to add channel to image twice"));
      return nullptr;
    }

  ChannelUndo *record = g_new (ChannelUndo, 1);
  record->channel = channel;
  record->prev_position = 0;
  record->prev_channel = image->active_channel;
  record->kind = STACK_ADDED;
  undo_push_channel (image, record);

  if (!d->image)
    vesk_drawable_set_vimage (d, image);

  image->channels = g_slist_prepend (image->channels, channel_ref (channel));
  vesk_image_set_active_channel (image, channel);

  if (d->visible)
    drawable_update (d, 0, 0, d->width, d->height);
  return channel;
}

// Returns null in every case, as for layers. Channels have no history, so when the active one
// goes, the first channel left takes its place, or none.
VeskChannel *vesk_image_remove_channel (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (!channel)
    return nullptr;
  vesk_return_val_if_fail (VESK_IS_CHANNEL (channel), nullptr);
  vesk_return_val_if_fail (g_slist_find (image->channels, channel) != NULL, nullptr);

  ChannelUndo *record = g_new (ChannelUndo, 1);
  record->channel = channel;
  record->prev_position = vesk_image_get_channel_index (image, channel);
  record->prev_channel = image->active_channel;
  record->kind = STACK_REMOVED;

  image->channels = g_slist_remove (image->channels, channel);

  if (image->active_channel == channel)
    image->active_channel =
      image->channels ? static_cast<VeskChannel *> (image->channels->data) : nullptr;

  VeskDrawable *d = &channel->drawable;
  if (d->visible)
    drawable_update (d, 0, 0, d->width, d->height);

  // The record keeps the reference the channel list held.
  undo_push_channel (image, record);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Reordering layers.

VeskLayer *vesk_image_raise_layer (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  const int index = g_slist_index (image->layers, layer);
  if (index < 0)
    return nullptr;

  GSList *above = index > 0 ? g_slist_nth (image->layers, guint (index - 1)) : nullptr;
  VeskLayer *other = above ? static_cast<VeskLayer *> (above->data) : nullptr;
  // A layer without alpha is not swapped in either direction, so it keeps its place relative to
  // its neighbours. The top layer fails the same test because it has no other.
  if (!other || !layer_has_alpha (layer) || !layer_has_alpha (other))
    {
      g_message ("%s", _("Layer cannot be raised any further"));
      return nullptr;
    }

  // Swapping the data of two links changes the order without relinking: raising C in A, B, C puts
  // C in B's link and B in C's, giving A, C, B.
  above->data = layer;
  above->next->data = other;
  layers_swapped (image, layer, other, _("raise layer"));
  return other;
}

VeskLayer *vesk_image_lower_layer (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  GSList *here = g_slist_find (image->layers, layer);
  if (!here)
    return nullptr;

  VeskLayer *other = here->next ? static_cast<VeskLayer *> (here->next->data) : nullptr;
  if (!other || !layer_has_alpha (layer) || !layer_has_alpha (other))
    {
      g_message ("%s", _("Layer cannot be lowered any further"));
      return nullptr;
    }

  here->data = other;
  here->next->data = layer;
  layers_swapped (image, layer, other, _("lower layer"));
  return other;
}

VeskLayer *vesk_image_raise_layer_to_top (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  const int index = g_slist_index (image->layers, layer);
  if (index < 0)
    return nullptr;
  if (index == 0)
    {
      g_message ("%s", _("Layer is already on top"));
      return nullptr;
    }
  if (!layer_has_alpha (layer))
    {
      g_message ("%s", _("Can't raise Layer without alpha"));
      return nullptr;
    }

  // Between these two lines no link holds the layer although the list's reference still counts, so
  // nothing may return here.
  image->layers = g_slist_remove (image->layers, layer);
  image->layers = g_slist_prepend (image->layers, layer);
  layer_moved (image, layer, _("raise layer to top"));
  return layer;
}

// Moves the layer down past those that have alpha and stops above the first one without. It is
// returned even when it could not move.
VeskLayer *vesk_image_lower_layer_to_bottom (VeskImage *image, VeskLayer *layer)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  GSList *here = g_slist_find (image->layers, layer);
  if (!here)
    return nullptr;
  if (!here->next)
    {
      g_message ("%s", _("Layer is already on bottom"));
      return nullptr;
    }

  const int index = g_slist_position (image->layers, here);
  // Counts the layers passed, which is also the right index once the layer is taken out. In L, A,
  // B, BG with only BG lacking alpha, L passes two layers, 0 to 2, and goes in at 2 of A, B, BG,
  // giving A, B, L, BG.
  int new_index = index;
  for (GSList *l = here->next; l; l = l->next)
    {
      if (!layer_has_alpha (static_cast<VeskLayer *> (l->data)))
        {
          g_message ("%s", _("BG has no alpha, layer was placed above"));
          break;
        }
      new_index++;
    }

  if (new_index != index)
    {
      image->layers = g_slist_remove (image->layers, layer);
      image->layers = g_slist_insert (image->layers, layer, new_index);
      layer_moved (image, layer, _("lower layer to bottom"));
    }
  return layer;
}

VeskLayer *vesk_image_position_layer (VeskImage *image, VeskLayer *layer, int new_index)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  const int index = g_slist_index (image->layers, layer);
  if (index < 0)
    return nullptr;

  const int count = int (g_slist_length (image->layers));
  new_index = std::clamp (new_index, 0, count - 1);
  if (new_index == index)
    return nullptr;

  auto *bottom = static_cast<VeskLayer *> (g_slist_last (image->layers)->data);
  // A bottom layer without alpha keeps the last slot: in a stack of 4, a request for 9 clamps to 3
  // and then becomes 2.
  if (new_index == count - 1 && !layer_has_alpha (bottom))
    {
      g_message ("%s", _("BG has no alpha, layer was placed above"));
      new_index--;
    }

  image->layers = g_slist_remove (image->layers, layer);
  image->layers = g_slist_insert (image->layers, layer, new_index);
  layer_moved (image, layer, _("re-position layer"));
  return layer;
}

// ---------------------------------------------------------------------------
// Layer masks.

VeskLayerMask *vesk_image_add_layer_mask (VeskImage *image, VeskLayer *layer,
                                          VeskLayerMask *mask)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
  vesk_return_val_if_fail (VESK_IS_LAYER_MASK (mask), nullptr);

  VeskDrawable *d = &layer->drawable;
  const VeskDrawable *md = &mask->channel.drawable;
  // The first reason that applies is the one shown, and a refusal changes neither layer nor mask.
  // The sizes have to agree because a merge reads the mask at the same coordinates as the layer.
  const char *refusal = nullptr;
  if (layer->mask)
    refusal = _("Unable to add a layer mask since\nthe layer already has one.");
  else if (vesk_drawable_indexed (d))
    refusal = _("Unable to add a layer mask to a\nlayer in an indexed image.");
  else if (!layer_has_alpha (layer))
    refusal = _("Cannot add layer mask to a layer\nwith no alpha channel.");
  else if (md->width != d->width || md->height != d->height)
    refusal = _("Cannot add layer mask of different dimensions than specified layer.");
  if (refusal)
    {
      g_message ("%s", refusal);
      return nullptr;
    }

  layer_add_mask (layer, mask);

  // The flags are read after the mask is on, so the record holds the state the layer has with it.
  LayerMaskUndo *record = g_new (LayerMaskUndo, 1);
  record->layer = layer;
  record->apply_mask = layer->apply_mask;
  record->edit_mask = layer->edit_mask;
  record->show_mask = layer->show_mask;
  record->mask = mask;
  record->mode = APPLY;
  record->kind = STACK_ADDED;
  undo_push_layer_mask (image, record);
  return mask;
}

// Applies or drops the mask inside one undo group, so that a change to the alpha and the loss of
// the mask are undone together. A layer without a mask is left alone silently.
void vesk_image_remove_layer_mask (VeskImage *image, VeskLayer *layer, int mode)
{
  vesk_return_if_fail (VESK_IS_IMAGE (image));
  if (!layer || !layer->mask)
    return;
  vesk_return_if_fail (VESK_IS_LAYER (layer));
  // Only what layer_apply_mask takes off can be recorded as taken off.
  if (!layer_has_alpha (layer) || !mask_apply_mode_is_valid (mode))
    return;

  undo_push_group_start (image, LAYER_APPLY_MASK_UNDO);

  // The mask pointer and flags are copied before layer_apply_mask takes the mask off the layer.
  LayerMaskUndo *record = g_new (LayerMaskUndo, 1);
  record->layer = layer;
  record->apply_mask = layer->apply_mask;
  record->edit_mask = layer->edit_mask;
  record->show_mask = layer->show_mask;
  record->mask = layer->mask;
  record->mode = mode;
  record->kind = STACK_REMOVED;

  // The layer's reference on the mask passes to the record.
  layer_apply_mask (layer, mode);
  undo_push_layer_mask (image, record);

  undo_push_group_end (image);

  if (mode == DISCARD)
    {
      vesk_image_invalidate_preview (image);
      emit_repaint_layer (image, layer);
    }
  if (display_hooks.flush)
    display_hooks.flush ();
}

// Flips the flag rather than setting it, so two calls restore the first state.
// vimage_set_layer_mask_show works the same way.
void vimage_set_layer_mask_apply (VeskImage *image, VeskLayer *layer)
{
  vesk_return_if_fail (image != NULL);
  vesk_return_if_fail (layer != NULL);

  if (!layer->mask)
    return;
  layer->apply_mask = !layer->apply_mask;
  drawable_update (&layer->drawable, 0, 0, layer->drawable.width, layer->drawable.height);
}

void vimage_set_layer_mask_show (VeskImage *image, VeskLayer *layer)
{
  vesk_return_if_fail (image != NULL);
  vesk_return_if_fail (layer != NULL);

  if (!layer->mask)
    return;
  layer->show_mask = !layer->show_mask;
  drawable_update (&layer->drawable, 0, 0, layer->drawable.width, layer->drawable.height);
}

// Stores the value given, unlike the two toggles above, and asks for no repaint.
void vimage_set_layer_mask_edit (VeskImage *image, VeskLayer *layer, int value)
{
  vesk_return_if_fail (image != NULL);
  vesk_return_if_fail (layer != NULL);

  if (layer->mask)
    layer->edit_mask = value;
}

// ---------------------------------------------------------------------------
// Merging.

// The drawable type a merge of these layers produces.
static int merge_layer_type (VeskImage *image, VeskLayer *bottom, bool flatten)
{
  // Without flattening, the type comes from the bottom layer with alpha added, so parts no layer
  // covers can stay transparent. An INDEXED_IMAGE bottom is the exception: it takes the image's
  // base type, as a flatten does, and the result has no alpha.
  if (!flatten && bottom && bottom->drawable.type != INDEXED_IMAGE)
    return vesk_drawable_type_with_alpha (&bottom->drawable);
  switch (image->base_type)
    {
    case GRAY:
      return GRAY_IMAGE;
    case INDEXED:
      return INDEXED_IMAGE;
    default:
      return RGB_IMAGE;
    }
}

// The list runs top to bottom, its entries must be in the image, and it stays the caller's to
// free. The returns of null all come before the undo group opens. FLATTEN_IMAGE also accepts an
// empty list and then gives a canvas of plain background colour.
VeskLayer *vesk_image_merge_layers (VeskImage *image, GSList *merge_list, int merge_type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (merge_type >= EXPAND_AS_NECESSARY && merge_type <= FLATTEN_IMAGE,
                           nullptr);

  const bool flatten = merge_type == FLATTEN_IMAGE;

  // The extent, and the bottom layer (the last of the list).
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  VeskLayer *bottom = nullptr;
  for (GSList *l = merge_list; l; l = l->next)
    {
      auto *layer = static_cast<VeskLayer *> (l->data);
      vesk_return_val_if_fail (VESK_IS_LAYER (layer), nullptr);
      vesk_return_val_if_fail (g_slist_find (image->layers, layer) != NULL, nullptr);

      const VeskDrawable *d = &layer->drawable;
      const int lx2 = d->offset_x + d->width;
      const int ly2 = d->offset_y + d->height;
      switch (merge_type)
        {
        case EXPAND_AS_NECESSARY:
        case CLIP_TO_IMAGE:
          // The first layer sets the box by itself, since a union with the initial zeros would
          // pull the canvas origin into it.
          if (!bottom)
            {
              x1 = d->offset_x;
              y1 = d->offset_y;
              x2 = lx2;
              y2 = ly2;
            }
          else
            {
              x1 = std::min (x1, d->offset_x);
              y1 = std::min (y1, d->offset_y);
              x2 = std::max (x2, lx2);
              y2 = std::max (y2, ly2);
            }
          // Clamping after each layer gives the same box as clamping once at the end. On a canvas
          // 100 wide, layers at -20 to 50 and 30 to 140 give 0 to 50 and then 0 to 100.
          if (merge_type == CLIP_TO_IMAGE)
            {
              x1 = std::clamp (x1, 0, image->width);
              y1 = std::clamp (y1, 0, image->height);
              x2 = std::clamp (x2, 0, image->width);
              y2 = std::clamp (y2, 0, image->height);
            }
          break;
        case CLIP_TO_BOTTOM_LAYER:
          if (!l->next)
            {
              x1 = d->offset_x;
              y1 = d->offset_y;
              x2 = lx2;
              y2 = ly2;
            }
          break;
        default:
          break;
        }
      bottom = layer;
    }
  if (flatten)
    {
      x1 = 0;
      y1 = 0;
      x2 = image->width;
      y2 = image->height;
    }
  // The box is empty when the layers all lie off the canvas under CLIP_TO_IMAGE, or when the list
  // is empty without flattening. No message is shown.
  if (x2 <= x1 || y2 <= y1)
    return nullptr;

  // Every layer is checked before any is taken out: a refused merge
  // changes nothing.
  const int type = merge_layer_type (image, bottom, flatten);
  for (GSList *l = merge_list; l; l = l->next)
    {
      const int bytes = static_cast<VeskLayer *> (l->data)->drawable.bytes;
      // The byte count is an index into the table, so its range is tested first; a table entry of
      // -1 marks a pair that cannot be combined.
      if (bytes < 0 || bytes > MAX_CHANNELS || valid_combinations[type][bytes] == -1)
        {
          g_message ("%s", _("vesk_image_merge_layers attempting to merge incompatible layers\n"));
          return nullptr;
        }
    }

  // Over the background colour when the result has no alpha; the bottom
  // layer is copied, not blended, onto a transparent one.
  const bool opaque = flatten || type == INDEXED_IMAGE;
  // With nothing visible to flatten, the result is named after the bottom
  // layer all the same.
  VeskLayer *namesake = bottom;
  if (!namesake && image->layers)
    namesake = static_cast<VeskLayer *> (g_slist_last (image->layers)->data);
  const char *name = namesake ? namesake->drawable.name : nullptr;
  VeskLayer *merge_layer = layer_new (image, x2 - x1, y2 - y1, type, name, 255, NORMAL_MODE);
  if (!merge_layer)
    {
      g_message ("%s", _("vesk_image_merge_layers: could not allocate merge layer"));
      return nullptr;
    }
  // Held for the time its pixels are built: removing the merged layers
  // must not be what decides its life.
  layer_ref (merge_layer);

  VeskDrawable *md = &merge_layer->drawable;
  md->offset_x = x1;
  md->offset_y = y1;
  {
    // All zeros is a transparent pixel, the start for a result with alpha. An opaque result starts
    // from the background colour, which remains wherever the layers leave gaps.
    guchar colour[MAX_CHANNELS] = { 0, 0, 0, 0 };
    if (opaque)
      vesk_image_get_background (image, md, colour);
    PixelRegion destPR;
    pixel_region_init (&destPR, md->tiles, 0, 0, md->width, md->height, TRUE);
    color_region (&destPR, colour);
  }
  // Counts the bottom layer and those below it, before removals change the list. With 5 layers and
  // the bottom one at index 3 this is 2; merging indexes 1 and 3 leaves 3 layers, and the insert
  // index 3 - 2 + 1 = 2 lies just above the layer that was below. For an opaque result, 0 gives an
  // index past the end, which means the bottom.
  const int position =
    opaque ? 0 : int (g_slist_length (image->layers)) - vesk_image_get_layer_index (image, bottom);

  undo_push_group_start (image, LAYER_MERGE_UNDO);

  std::vector<VeskLayer *> bottom_up;
  for (GSList *l = merge_list; l; l = l->next)
    bottom_up.push_back (static_cast<VeskLayer *> (l->data));
  // The list is top first, but painting has to start at the bottom, as each layer is blended over
  // what lies beneath it.
  std::reverse (bottom_up.begin (), bottom_up.end ());

  static const int affect[MAX_CHANNELS] = { 1, 1, 1, 1 };
  const guchar *cmap = (type == INDEXED_IMAGE || type == INDEXEDA_IMAGE) ? image->cmap : nullptr;
  for (VeskLayer *layer : bottom_up)
    {
      const VeskDrawable *d = &layer->drawable;
      // Cuts the layer to the merged box. One wholly outside collapses to zero size: 60 to 90
      // against a box of 10 to 50 becomes 50 to 50. It is then not painted, but still removed.
      const int lx1 = std::clamp (d->offset_x, x1, x2);
      const int ly1 = std::clamp (d->offset_y, y1, y2);
      const int lx2 = std::clamp (d->offset_x + d->width, x1, x2);
      const int ly2 = std::clamp (d->offset_y + d->height, y1, y2);
      // Behind an opaque plane a layer shows nowhere.
      const bool hidden = layer->mode == BEHIND_MODE && !drawable_type_alpha[type];
      if (lx2 > lx1 && ly2 > ly1 && !hidden)
        {
          const int w = lx2 - lx1;
          const int h = ly2 - ly1;
          PixelRegion src1PR, src2PR, destPR, maskPR;
          // Source one and destination are the same tiles, so each pass blends onto the result so
          // far. Each region counts from its own drawable's corner: with the box at 10 and a layer
          // at -5, painting starts at column 0 of the result and column 15 of the layer.
          pixel_region_init (&src1PR, md->tiles, lx1 - x1, ly1 - y1, w, h, FALSE);
          pixel_region_init (&destPR, md->tiles, lx1 - x1, ly1 - y1, w, h, TRUE);
          pixel_region_init (&src2PR, d->tiles, lx1 - d->offset_x, ly1 - d->offset_y, w, h,
                             FALSE);
          if (layer->mask)
            pixel_region_init (&maskPR, layer->mask->channel.drawable.tiles, lx1 - d->offset_x,
                               ly1 - d->offset_y, w, h, FALSE);

          // Onto the transparent merge layer the bottom layer goes as it
          // is, whatever its mode; the layer itself keeps its mode.
          const int mode = (layer == bottom && !opaque) ? int (NORMAL_MODE) : layer->mode;
          combine_regions (&src1PR, &src2PR, &destPR, layer->mask ? &maskPR : nullptr, cmap,
                           layer->opacity, LayerMode (mode), affect,
                           CombinationMode (valid_combinations[type][d->bytes]));
        }
      vesk_image_remove_layer (image, layer);
    }

  if (flatten)
    {
      // Hidden layers were not in the list when flattening visible ones, so they are still here;
      // the flattened image keeps none of them.
      while (image->layers)
        vesk_image_remove_layer (image, static_cast<VeskLayer *> (image->layers->data));
      vesk_image_add_layer (image, merge_layer, 0);
    }
  else
    vesk_image_add_layer (image, merge_layer,
                          int (g_slist_length (image->layers)) - position + 1);

  undo_push_group_end (image);

  md->visible = TRUE;
  g_signal_emit_by_name (image, "restructure");
  drawable_update (md, 0, 0, md->width, md->height);

  // Gives back the hold taken before the pixels were built. The reference of the image's layer
  // list keeps the returned layer alive.
  layer_unref (merge_layer);
  return merge_layer;
}

// Refuses FLATTEN_IMAGE, which merge_type_is_valid leaves out, and fewer than two visible layers.
// Hidden layers stay in the stack.
VeskLayer *vesk_image_merge_visible_layers (VeskImage *image, int merge_type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (merge_type_is_valid (merge_type), nullptr);

  GSList *visible = nullptr;
  for (GSList *l = image->layers; l; l = l->next)
    if (static_cast<VeskLayer *> (l->data)->drawable.visible)
      visible = g_slist_append (visible, l->data);

  if (g_slist_length (visible) < 2)
    {
      g_slist_free (visible);
      g_message ("%s", _("There are not enough visible layers for a merge.\n"
                         "There must be at least two."));
      return nullptr;
    }

  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();
  VeskLayer *merged = vesk_image_merge_layers (image, visible, merge_type);
  g_slist_free (visible);
  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return merged;
}

// Merges the layer with the nearest visible one below it. Hidden layers in between stay and end up
// above the result: in A, H, B with H hidden, merging A down leaves H and then the merged layer.
VeskLayer *vesk_image_merge_down (VeskImage *image, VeskLayer *layer, int merge_type)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  vesk_return_val_if_fail (merge_type_is_valid (merge_type), nullptr);

  GSList *here = g_slist_find (image->layers, layer);
  // A layer that is not in the list leaves both pointers null and ends in the same message as one
  // with nothing visible below.
  GSList *below = here ? here->next : nullptr;
  while (below && !static_cast<VeskLayer *> (below->data)->drawable.visible)
    below = below->next;
  if (!below)
    {
      g_message ("%s", _("There are not enough visible layers for a merge down."));
      return nullptr;
    }

  GSList *pair = g_slist_append (g_slist_append (nullptr, layer), below->data);
  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();
  VeskLayer *merged = vesk_image_merge_layers (image, pair, merge_type);
  g_slist_free (pair);
  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return merged;
}

// Needs no visible layer, unlike the other merges: with none, the canvas is filled with the
// background colour. An image without layers gives null.
VeskLayer *vesk_image_flatten (VeskImage *image)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);
  if (!image->layers)
    return nullptr;

  GSList *visible = nullptr;
  for (GSList *l = image->layers; l; l = l->next)
    if (static_cast<VeskLayer *> (l->data)->drawable.visible)
      visible = g_slist_append (visible, l->data);

  if (display_hooks.add_busy_cursors)
    display_hooks.add_busy_cursors ();
  VeskLayer *flat = vesk_image_merge_layers (image, visible, FLATTEN_IMAGE);
  g_slist_free (visible);
  if (display_hooks.remove_busy_cursors)
    display_hooks.remove_busy_cursors ();
  return flat;
}

// ---------------------------------------------------------------------------
// Reordering channels.

VeskChannel *vesk_image_raise_channel (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  const int index = g_slist_index (image->channels, channel);
  if (index < 0)
    return nullptr;
  // Only the first place in the list stops a raise; alpha plays no part here as it does for
  // layers.
  if (index == 0)
    {
      g_message ("%s", _("Channel cannot be raised any further"));
      return nullptr;
    }

  GSList *above = g_slist_nth (image->channels, guint (index - 1));
  auto *other = static_cast<VeskChannel *> (above->data);
  above->data = channel;
  above->next->data = other;
  drawable_update (&channel->drawable, 0, 0, channel->drawable.width, channel->drawable.height);
  return other;
}

VeskChannel *vesk_image_lower_channel (VeskImage *image, VeskChannel *channel)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  GSList *here = g_slist_find (image->channels, channel);
  if (!here)
    return nullptr;
  if (!here->next)
    {
      g_message ("%s", _("Channel cannot be lowered any further"));
      return nullptr;
    }

  auto *other = static_cast<VeskChannel *> (here->next->data);
  here->data = other;
  here->next->data = channel;
  drawable_update (&channel->drawable, 0, 0, channel->drawable.width, channel->drawable.height);
  return other;
}

// Clamps the index like the layer version, but an unchanged position does not end the call early:
// the channel is still taken out, put back, redrawn and returned.
VeskChannel *vesk_image_position_channel (VeskImage *image, VeskChannel *channel, int position)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), nullptr);

  if (!g_slist_find (image->channels, channel))
    return nullptr;

  const int count = int (g_slist_length (image->channels));
  position = std::clamp (position, 0, count - 1);
  image->channels = g_slist_remove (image->channels, channel);
  image->channels = g_slist_insert (image->channels, channel, position);
  drawable_update (&channel->drawable, 0, 0, channel->drawable.width, channel->drawable.height);
  return channel;
}
