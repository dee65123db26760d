#pragma once

// Undo and redo of image edits.  Every image keeps an undo and a redo
// stack (newest first).  An editing operation pushes a record of what it is
// about to change before changing it; compound operations bracket their
// records in a group, which undoes and redoes as one step.  The number of
// steps kept follows the "undo-levels" setting; the bytes the records hold
// are counted in the image's undo_bytes.
//
// A push that takes data over from its caller (stated at each) disposes of
// that data when it records nothing, so callers never free what they handed
// over.

#include <glib.h>

#include <cstdint>

struct Guide;
struct Parasite;
struct TileManager;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;
struct VeskLayerMask;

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

// Codes of the image's "undo_event" signal.
enum UndoEvent
{
  UNDO_PUSHED = 0,         // a record outside a group, or a whole group as it closes
  UNDO_EXPIRED = 1,        // the oldest step was dropped
  UNDO_POPPED = 2,         // a step was undone
  UNDO_REDO = 3,           // a step was redone
  UNDO_FREE = 4            // both stacks were emptied
};

// The state a pop or free function is called with: a pop undoes (0) or
// redoes (1); a free empties the undo stack (0) or the redo stack (1),
// which decides whether what the record keeps alive is destroyed.
enum UndoState
{
  UNDO = 0,
  REDO = 1
};

using UndoPopFunc = gboolean (*) (VeskImage *image, int state, int type, void *data);
using UndoFreeFunc = void (*) (int state, void *data);

// One undoable record.  A group occupies the stack as an opening mark, its
// records and a closing mark; marks are entries without a record.
struct Undo
{
  int type;                // an UndoType; inside a group the group's
  void *data;              // the kind's record, owned
  std::int64_t bytes;      // charged: the kind's data and this record
  gboolean dirties_image;
  UndoPopFunc pop_func;
  UndoFreeFunc free_func;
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

// A layer mask attached to or taken off its layer.
struct LayerMaskUndo
{
  VeskLayer *layer;
  int apply_mask;           // the layer's mask flags to restore
  int edit_mask;
  int show_mask;
  VeskLayerMask *mask;
  int mode;                 // a MaskApplyMode, for a removal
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

// A mask's pixels: the part inside its old bounds (none when it was empty)
// and where that part lies.
struct MaskUndo
{
  TileManager *tiles;
  int x, y;
  VeskChannel *channel;     // the channel, or none for the image's selection mask
  int channel_ID;
};

// The state of a transform tool before a transform, filled by the tool.
struct TransformUndo
{
  int tool_ID;                // the tool that transformed
  double trans_info[8];       // its transform values
  TileManager *original;      // the pixels before the transform, or none; owned
  gpointer path_undo;         // the paths copied by the transform, or none; owned
  int tool_type;              // the kind of that tool (a ToolType)
};

// The last point of a paint stroke, filled by the paint core.
struct PaintUndo
{
  int tool_ID;                // the painting tool
  double lastx, lasty;
  double lastpressure;
  double lastxtilt, lastytilt;
};

// Core.

// A new record on the undo stack, or none when nothing is recorded (undo
// off, or an "undo-levels" setting of 0); the caller fills data, pop_func
// and free_func.  A record that dirties the image dirties it even then.
// size: the bytes of the kind's own data.
Undo *undo_push (VeskImage *image, std::int64_t size, int type, gboolean dirties_image);
// Groups nest; only the outermost one is put on the stack.  The depth is
// counted whether or not undo is on, so turning undo off and on inside a
// group cannot leave the image locked in it.  FALSE when nothing was
// opened or closed for the history (undo off, type 0, no group open).
gboolean undo_push_group_start (VeskImage *image, int type);
gboolean undo_push_group_end (VeskImage *image);
// Undoes or redoes one step; FALSE with nothing to do or while a group is
// being pushed.
gboolean undo_pop (VeskImage *vimage);
gboolean undo_redo (VeskImage *vimage);
// The translated name of the step undo or redo would act on, or none.
const char *undo_get_undo_name (VeskImage *image);
const char *undo_get_redo_name (VeskImage *image);
// fn (name, data) for each step, newest first, until it answers TRUE.
using UndoMapFunc = gboolean (*) (const char *name, void *data);
void undo_map_over_undo_stack (VeskImage *image, UndoMapFunc fn, void *data);
void undo_map_over_redo_stack (VeskImage *image, UndoMapFunc fn, void *data);
// Empties both stacks (an image being destroyed, undo switched on again).
void undo_free (VeskImage *image);
// The translated name of an undo type, "" for an unknown one.
const char *undo_type_to_name (int type);
// After the current step, shrink-wrap the displays of the image that was
// undone (its size changed).
void undo_request_shrink_wrap ();

// Kinds.  Each answers TRUE when a record was pushed.

// The pixels of (x1, y1)-(x2, y2) of the drawable, saved by the record.
gboolean undo_push_image (VeskImage *image, VeskDrawable *drawable, int x1, int y1, int x2,
                          int y2);
// The same with the pixels already saved in `tiles`, which the record takes
// over; a sparse record keeps only valid tiles of a drawable-sized plane.
gboolean undo_push_image_mod (VeskImage *image, VeskDrawable *drawable, int x1, int y1,
                              int x2, int y2, TileManager *tiles, gboolean sparse);
// A selection mask's pixels; the record takes over `mask` and its tiles.
gboolean undo_push_mask (VeskImage *image, MaskUndo *mask);
// The layer's offsets.
gboolean undo_push_layer_displace (VeskImage *image, VeskLayer *layer);
// A layer added or removed; the record takes over `record`, and for a
// removal the reference the image's list held on the layer.
gboolean undo_push_layer (VeskImage *image, LayerUndo *record);
// The layer's pixels and type: the record takes over the layer's current
// tile manager, which the caller then replaces.
gboolean undo_push_layer_mod (VeskImage *image, VeskLayer *layer);
// A layer mask attached or taken off; the record takes over `record`, and
// for a removal the layer's reference on the mask.
gboolean undo_push_layer_mask (VeskImage *image, LayerMaskUndo *record);
// A channel added or removed; as undo_push_layer.
gboolean undo_push_channel (VeskImage *image, ChannelUndo *record);
// The channel's pixels: the record takes over the channel's current tile
// manager, which the caller then replaces.
gboolean undo_push_channel_mod (VeskImage *image, VeskChannel *channel);
// A floating selection turned into an ordinary layer: undo makes it float
// over the drawable again.  The record keeps the layer alive; the layer's
// backing store goes once the change is final (or nothing was recorded).
gboolean undo_push_fs_to_layer (VeskImage *image, VeskLayer *layer, VeskDrawable *drawable);
// Rigor and relax of the floating selection of that layer ID.
gboolean undo_push_fs_rigor (VeskImage *image, int layer_ID);
gboolean undo_push_fs_relax (VeskImage *image, int layer_ID);
// A transform tool's state; the record takes over `record`, its pixels and
// paths.  Undo and redo exchange it with the active tool's when that is the
// tool of the record.
gboolean undo_push_transform (VeskImage *image, TransformUndo *record);
// A paint tool's last stroke point; the record takes over `record`.
gboolean undo_push_paint (VeskImage *image, PaintUndo *record);
// The image's size and base type.
gboolean undo_push_vimage_mod (VeskImage *image);
// The quick-mask state before it changes.
gboolean undo_push_qmask (VeskImage *image, gboolean qmask_state);
// The layer's current name; undo and redo exchange it with the layer's.
gboolean undo_push_layer_rename (VeskImage *image, VeskLayer *layer);
// A guide's position, orientation and ID; the record counts itself in the
// guide's undo_refs while it lives.
gboolean undo_push_guide (VeskImage *image, Guide *guide);

// Parasites: each keeps a copy of the owner's current parasite of that
// name (or none), which undo puts back.
gboolean undo_push_image_parasite (VeskImage *image, const Parasite *parasite);
gboolean undo_push_image_parasite_remove (VeskImage *image, const char *name);
gboolean undo_push_drawable_parasite (VeskImage *image, VeskDrawable *drawable,
                                      const Parasite *parasite);
gboolean undo_push_drawable_parasite_remove (VeskImage *image, VeskDrawable *drawable,
                                             const char *name);

// A change that cannot be undone: it marks the image changed, and undoing
// it only says so ("Can't undo %s" with the action text, which the record
// copies).
gboolean undo_push_cantundo (VeskImage *image, const char *action);
