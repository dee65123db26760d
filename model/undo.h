#pragma once

// Undo and redo of image edits.  What is declared here is what editing code
// calls so far; until the undo stacks exist nothing is recorded, so every
// push answers FALSE.  A push that takes data over from its caller (stated
// at each) disposes of that data when it records nothing, exactly as the
// real record does when it cannot be pushed, so callers never free what
// they handed over.

#include <glib.h>

struct Guide;
struct Parasite;
struct TileManager;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;

// Undo types: the kinds of record, then the groups.
enum UndoType
{
  IMAGE_UNDO = 1,          // pixels of a drawable area
  IMAGE_MOD_UNDO = 2,      // pixels of a drawable area, tiles saved by the caller
  MASK_UNDO = 3,           // the selection mask
  LAYER_DISPLACE_UNDO = 4, // layer offsets
  TRANSFORM_UNDO = 5,
  PAINT_UNDO = 6,
  LAYER_UNDO = 7,          // a layer added or removed
  LAYER_MOD_UNDO = 8,      // a layer's pixels and type
  LAYER_MASK_UNDO = 9,
  LAYER_CHANGE_UNDO = 10,  // a layer renamed
  LAYER_POSITION_UNDO = 11,
  CHANNEL_UNDO = 12,       // a channel added or removed
  CHANNEL_MOD_UNDO = 13,   // a channel's pixels
  FS_TO_LAYER_UNDO = 14,
  VIMAGE_UNDO = 15,        // image size and type, quick mask, guides, parasites, can't-undo
  FS_RIGOR_UNDO = 16,
  FS_RELAX_UNDO = 17,
  GUIDE_UNDO = 18,

  FLOAT_MASK_UNDO = 20,    // groups from here on
  EDIT_PASTE_UNDO = 21,
  EDIT_CUT_UNDO = 22,
  TRANSFORM_CORE_UNDO = 23,
  PAINT_CORE_UNDO = 24,
  FLOATING_LAYER_UNDO = 25,
  LINKED_LAYER_UNDO = 26,
  LAYER_APPLY_MASK_UNDO = 27,
  LAYER_MERGE_UNDO = 28,
  FS_ANCHOR_UNDO = 29,
  VIMAGE_MOD_UNDO = 30,    // image resize, scale and colour-mode conversion
  IMAGE_CROP_UNDO = 31,
  LAYER_SCALE_UNDO = 32,
  LAYER_RESIZE_UNDO = 33,
  QMASK_UNDO = 34,
  MISC_UNDO = 100          // parasite attach, tool operations
};

// What happened to a layer or channel in its stack.
enum StackUndoKind
{
  STACK_ADDED = 0,
  STACK_REMOVED = 1
};

// A layer added to or removed from an image.
struct LayerUndo
{
  VeskLayer *layer;
  int prev_position;        // the layer's place before the change
  VeskLayer *prev_layer;    // the active layer before the change
  int kind;                 // a StackUndoKind
};

// A channel added to or removed from an image.
struct ChannelUndo
{
  VeskChannel *channel;
  int prev_position;
  VeskChannel *prev_channel;
  int kind;
};

// A selection mask's pixels: the part inside its old bounds (none when it
// was empty) and where that part lies.
struct MaskUndo
{
  TileManager *tiles;
  int x, y;
};

// Groups: the records pushed between start and end undo as one step.
inline gboolean undo_push_group_start (VeskImage *, int) { return FALSE; }
inline gboolean undo_push_group_end (VeskImage *) { return FALSE; }

// Empties both stacks (an image being destroyed, undo switched on again).
inline void undo_free (VeskImage *) {}

// The pixels of (x1, y1)-(x2, y2) of the drawable, saved by the record.
inline gboolean undo_push_image (VeskImage *, VeskDrawable *, int, int, int, int)
{
  return FALSE;
}
// The same with the pixels already saved in `tiles`, which the record takes
// over; a sparse record keeps only valid tiles of a drawable-sized plane.
gboolean undo_push_image_mod (VeskImage *image, VeskDrawable *drawable, int x1, int y1,
                              int x2, int y2, TileManager *tiles, gboolean sparse);
// A selection mask's pixels; the record takes over `mask` and its tiles.
gboolean undo_push_mask (VeskImage *image, MaskUndo *mask);
// The layer's offsets.
inline gboolean undo_push_layer_displace (VeskImage *, VeskLayer *) { return FALSE; }
// A layer added or removed; the record takes over `record`, and for a
// removal the reference the image's list held on the layer.
gboolean undo_push_layer (VeskImage *image, LayerUndo *record);
// The layer's pixels and type: the record takes over the layer's current
// tile manager, which the caller then replaces.
gboolean undo_push_layer_mod (VeskImage *image, VeskLayer *layer);
// A channel added or removed; as undo_push_layer.
gboolean undo_push_channel (VeskImage *image, ChannelUndo *record);
// The channel's pixels: the record takes over the channel's current tile
// manager, which the caller then replaces.
gboolean undo_push_channel_mod (VeskImage *image, VeskChannel *channel);
// Rigor and relax of the floating selection of that layer ID.
inline gboolean undo_push_fs_rigor (VeskImage *, int) { return FALSE; }
inline gboolean undo_push_fs_relax (VeskImage *, int) { return FALSE; }
// The image's size and base type.
inline gboolean undo_push_vimage_mod (VeskImage *) { return FALSE; }
// A guide's position, orientation and ID; the record counts itself in the
// guide's undo_refs while it lives.
inline gboolean undo_push_guide (VeskImage *, Guide *) { return FALSE; }

// Parasites: each keeps a copy of the owner's current parasite of that
// name (or none), which undo puts back.
inline gboolean undo_push_image_parasite (VeskImage *, const Parasite *) { return FALSE; }
inline gboolean undo_push_image_parasite_remove (VeskImage *, const char *) { return FALSE; }
inline gboolean undo_push_drawable_parasite (VeskImage *, VeskDrawable *, const Parasite *)
{
  return FALSE;
}
inline gboolean undo_push_drawable_parasite_remove (VeskImage *, VeskDrawable *, const char *)
{
  return FALSE;
}

// A change that cannot be undone: it marks the image changed, and undoing
// it only says so ("Can't undo %s" with the action text).
inline gboolean undo_push_cantundo (VeskImage *, const char *) { return FALSE; }
