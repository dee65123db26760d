// Adding and removing the layers and channels of an image.

#include "model/image_stack.h"

#include "config/intl.h"
#include "config/vesk_check.h"
#include "model/channel.h"
#include "model/floating_sel.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"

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

  LayerUndo *record = g_new (LayerUndo, 1);
  record->layer = layer;
  record->prev_position = 0;
  record->prev_layer = image->active_layer;
  record->kind = STACK_ADDED;
  undo_push_layer (image, record);

  if (layer_is_floating_sel (layer))
    image->floating_sel = layer;

  vesk_drawable_set_vimage (d, image);
  if (layer->mask)
    vesk_drawable_set_vimage (&layer->mask->channel.drawable, image);

  if (position == -1)
    position = vesk_image_get_layer_index (image, image->active_layer);
  if (position == -1)
    position = 0;
  else if (image->floating_sel && image->floating_sel != layer && position == 0)
    position = 1;

  // A position past the end, or below -1, puts the layer at the bottom.
  image->layers = g_slist_insert (image->layers, layer_ref (layer), position);

  image->layer_history = g_slist_prepend (image->layer_history, layer);
  vesk_image_set_active_layer (image, layer);

  drawable_update (d, 0, 0, d->width, d->height);
  vesk_image_invalidate_preview (image);
  return layer;
}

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
