#pragma once

// The layer and channel stacks of an image (top first): adding and
// removing layers and channels with their undo records.  Reordering,
// image-level masks and merging join them here.

struct VeskChannel;
struct VeskImage;
struct VeskLayer;

// Puts the layer into the image at the position (-1: just above the active
// layer; past the end: at the bottom), takes a reference on it and makes it
// active.  None, after a message, for a layer of another image or one that
// is there already.
VeskLayer *vesk_image_add_layer (VeskImage *image, VeskLayer *layer, int position);
// Takes the layer out; the undo record keeps the image's reference.
VeskLayer *vesk_image_remove_layer (VeskImage *image, VeskLayer *layer);
// Channels always go on top (the position is not used).
VeskChannel *vesk_image_add_channel (VeskImage *image, VeskChannel *channel, int position);
VeskChannel *vesk_image_remove_channel (VeskImage *image, VeskChannel *channel);
