#pragma once

// The layer and channel stacks of an image (top first): adding, removing
// and reordering layers and channels, layer masks at the image level, and
// merging layers.  Refusals the user can cause are messages that leave the
// image as it was.

#include <glib.h>

struct VeskChannel;
struct VeskImage;
struct VeskLayer;
struct VeskLayerMask;

// Adding and removing layers.
// Puts the layer into the image at the position (-1: just above the active
// layer; past the end: at the bottom), takes a reference on it and makes it
// active.  None, after a message, for a layer of another image or one that
// is there already.
VeskLayer *vesk_image_add_layer (VeskImage *image, VeskLayer *layer, int position);
// Takes the layer out; the undo record keeps the image's reference.
VeskLayer *vesk_image_remove_layer (VeskImage *image, VeskLayer *layer);

// Reordering layers.  A layer without alpha never moves one step, nor does
// a layer move one step past it.  Each move is recorded as a change that
// cannot be undone.
// The layer it swapped places with, or none.
VeskLayer *vesk_image_raise_layer (VeskImage *image, VeskLayer *layer);
VeskLayer *vesk_image_lower_layer (VeskImage *image, VeskLayer *layer);
// The layer, or none when it did not move.
VeskLayer *vesk_image_raise_layer_to_top (VeskImage *image, VeskLayer *layer);
// Down past the layers with alpha below it, stopping above one without;
// the layer, or none when it is already at the bottom.
VeskLayer *vesk_image_lower_layer_to_bottom (VeskImage *image, VeskLayer *layer);
// To the position (clamped; never below a bottom layer without alpha); the
// layer, or none when it is not in the image or already there.
VeskLayer *vesk_image_position_layer (VeskImage *image, VeskLayer *layer, int new_index);

// Layer masks at the image level.
// Attaches the mask to the layer (one undo record); the mask, or none after
// a message when the layer already has one, is indexed or has no alpha, or
// the mask's size differs.
VeskLayerMask *vesk_image_add_layer_mask (VeskImage *image, VeskLayer *layer,
                                          VeskLayerMask *mask);
// Takes the layer's mask off as one undo step: APPLY multiplies it into the
// alpha first, DISCARD drops it.
void vesk_image_remove_layer_mask (VeskImage *image, VeskLayer *layer, int mode);
// Toggle the mask's effect and its display; set whether edits go to it.
void vimage_set_layer_mask_apply (VeskImage *image, VeskLayer *layer);
void vimage_set_layer_mask_show (VeskImage *image, VeskLayer *layer);
void vimage_set_layer_mask_edit (VeskImage *image, VeskLayer *layer, int value);

// Merging, each as one undo step.  merge_type is a MergeType.
// The visible layers; none after a message when fewer than two are visible.
VeskLayer *vesk_image_merge_visible_layers (VeskImage *image, int merge_type);
// The layer and the first visible layer below it.
VeskLayer *vesk_image_merge_down (VeskImage *image, VeskLayer *layer, int merge_type);
// Every visible layer into one layer without alpha over the background
// colour; the other layers go.  None for an image without layers.
VeskLayer *vesk_image_flatten (VeskImage *image);
// The layers of the list (top first) into a new layer at the bottom one's
// place.  None, with nothing changed, for an empty extent or a layer that
// cannot be merged into the result.
VeskLayer *vesk_image_merge_layers (VeskImage *image, GSList *merge_list, int merge_type);

// Channels.  Channels always go on top (the position is not used).
VeskChannel *vesk_image_add_channel (VeskImage *image, VeskChannel *channel, int position);
VeskChannel *vesk_image_remove_channel (VeskImage *image, VeskChannel *channel);
// The channel it swapped places with, or none.  No undo.
VeskChannel *vesk_image_raise_channel (VeskImage *image, VeskChannel *channel);
VeskChannel *vesk_image_lower_channel (VeskImage *image, VeskChannel *channel);
// To the position (clamped); the channel, or none when it is not in the
// image.  No undo.
VeskChannel *vesk_image_position_channel (VeskImage *image, VeskChannel *channel,
                                          int position);
