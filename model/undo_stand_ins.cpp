// Stand-ins for the undo pushes that take data over from their callers.
// Until the undo stacks exist nothing is recorded, so each disposes of what
// it was handed exactly as a push that cannot be recorded does.  The undo
// stacks replace this file.

#include "model/undo.h"

#include "model/channel.h"
#include "model/layer.h"
#include "pixels/tile_manager.h"

gboolean undo_push_image_mod (VeskImage *, VeskDrawable *, int, int, int, int,
                              TileManager *tiles, gboolean)
{
  tile_manager_destroy (tiles);
  return FALSE;
}

gboolean undo_push_mask (VeskImage *, MaskUndo *mask)
{
  if (mask)
    tile_manager_destroy (mask->tiles);
  g_free (mask);
  return FALSE;
}

gboolean undo_push_layer (VeskImage *, LayerUndo *record)
{
  if (record && record->kind == STACK_REMOVED)
    layer_unref (record->layer);
  g_free (record);
  return FALSE;
}

gboolean undo_push_layer_mod (VeskImage *, VeskLayer *layer)
{
  tile_manager_destroy (layer->drawable.tiles);
  layer->drawable.tiles = nullptr;
  return FALSE;
}

gboolean undo_push_channel (VeskImage *, ChannelUndo *record)
{
  if (record && record->kind == STACK_REMOVED)
    channel_unref (record->channel);
  g_free (record);
  return FALSE;
}

gboolean undo_push_channel_mod (VeskImage *, VeskChannel *channel)
{
  tile_manager_destroy (channel->drawable.tiles);
  channel->drawable.tiles = nullptr;
  return FALSE;
}
