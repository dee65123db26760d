#pragma once

// The enumerations of the image model whose values are also those of the
// procedure database and the native file, with range checks for values that
// come from outside (plug-ins, files), and the limits on sizes and offsets.

#include "pixels/combine_regions.h"   // DrawableType, N_DRAWABLE_TYPES

#include <cstdint>

// Base type of an image.
enum ImageBaseType
{
  RGB = 0,
  GRAY = 1,
  INDEXED = 2
};

// An image colour component.  5 is accepted by the component setter and
// changes nothing.
enum ChannelType
{
  RED_CHANNEL = 0,
  GREEN_CHANNEL = 1,
  BLUE_CHANNEL = 2,
  GRAY_CHANNEL = 3,
  INDEXED_CHANNEL = 4,
  AUXILLARY_CHANNEL = 5
};

// What drawable_fill fills with.
enum FillType
{
  FG_IMAGE_FILL = 0,      // the foreground colour
  BG_IMAGE_FILL = 1,      // the background colour
  WHITE_IMAGE_FILL = 2,
  TRANS_IMAGE_FILL = 3,   // transparent
  NO_IMAGE_FILL = 4       // the pixels stay as they are
};

// The first content of a new layer mask.
enum MaskType
{
  WHITE_MASK = 0,   // all 255: the layer shows
  BLACK_MASK = 1,   // all 0: the layer is hidden
  ALPHA_MASK = 2    // a copy of the layer's alpha
};

// What happens to a layer mask that is taken off its layer.
enum MaskApplyMode
{
  APPLY = 0,        // the mask is multiplied into the alpha
  DISCARD = 1       // the mask is dropped
};

// The extent of a merge of layers.
enum MergeType
{
  EXPAND_AS_NECESSARY = 0,    // covers every merged layer
  CLIP_TO_IMAGE = 1,          // that, clipped to the canvas
  CLIP_TO_BOTTOM_LAYER = 2,   // the bottom merged layer's rectangle
  FLATTEN_IMAGE = 3           // internal: the whole canvas, no alpha
};

// How a shape or another mask is combined into a selection mask.
enum ChannelOp
{
  ADD = 0,
  SUB = 1,
  REPLACE = 2,      // the pixels of ADD; only the cached bounds differ
  INTERSECT = 3
};

constexpr bool drawable_type_is_valid (int type)
{
  return type >= RGB_IMAGE && type <= INDEXEDA_IMAGE;
}
constexpr bool image_base_type_is_valid (int type) { return type >= RGB && type <= INDEXED; }
constexpr bool channel_type_is_valid (int type)
{
  return type >= RED_CHANNEL && type <= INDEXED_CHANNEL;
}
constexpr bool fill_type_is_valid (int type)
{
  return type >= FG_IMAGE_FILL && type <= NO_IMAGE_FILL;
}
constexpr bool mask_type_is_valid (int type) { return type >= WHITE_MASK && type <= ALPHA_MASK; }
constexpr bool mask_apply_mode_is_valid (int mode) { return mode == APPLY || mode == DISCARD; }
constexpr bool merge_type_is_valid (int type)
{
  return type >= EXPAND_AS_NECESSARY && type <= CLIP_TO_BOTTOM_LAYER;
}
constexpr bool channel_op_is_valid (int op) { return op >= ADD && op <= INTERSECT; }

// The largest width or height of an image or drawable, and the largest
// distance of a drawable's offsets from the canvas origin.  Within them
// every coordinate sum of the model (offset + size, twice over) fits an
// int, and a tile grid fits memory.
inline constexpr int VESK_MAX_IMAGE_SIZE = 262144;
inline constexpr int VESK_MAX_OFFSET = 1 << 28;

constexpr bool vesk_size_is_valid (int width, int height)
{
  return width > 0 && height > 0 && width <= VESK_MAX_IMAGE_SIZE
         && height <= VESK_MAX_IMAGE_SIZE;
}
constexpr bool vesk_offset_is_valid (std::int64_t offset)
{
  return offset >= -VESK_MAX_OFFSET && offset <= VESK_MAX_OFFSET;
}

// Bytes per pixel and alpha of each drawable type.
inline constexpr int drawable_type_bytes[N_DRAWABLE_TYPES] = { 3, 4, 1, 2, 1, 2 };
inline constexpr bool drawable_type_alpha[N_DRAWABLE_TYPES] = { false, true, false,
                                                                true,  false, true };
