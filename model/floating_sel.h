#pragma once

// Floating selections: a layer that floats over a drawable of its image
// (its target), composited into it while it floats and kept apart from it
// by a backing store of the target's pixels under the float.
//
// At most one float exists per image.  It stays at the top of the layer
// stack until it is anchored into its target, removed, or turned into an
// ordinary layer.  Rectangles are in image coordinates.

#include <glib.h>

struct BoundSeg;
struct VeskDrawable;
struct VeskLayer;

// Points the float at its target.  The float watches it: a target taken out
// of its image (by undo, say) and freed leaves the float with none, never
// with a stale pointer.  None stops watching the old one.
void floating_sel_set_target (VeskLayer *layer, VeskDrawable *target);
// Makes the layer (not yet in the image) the floating selection over the
// drawable: the image's float, if any, is anchored first; the layer keeps
// its transparency, goes to the top of the stack and is rigored, all with
// undo.  Nothing for a drawable without an image.
void floating_sel_attach (VeskLayer *layer, VeskDrawable *drawable);
// Composites the float into its target for good and removes it, as one
// "FS anchor" step.  A layer that is not floating is refused with a message.
void floating_sel_anchor (VeskLayer *layer);
// Removes the float (with undo), leaving the target's true pixels.
void floating_sel_remove (VeskLayer *layer);
// The float becomes an ordinary layer where it lies; refused with a message
// for a float over a channel or a layer mask.
void floating_sel_to_layer (VeskLayer *layer);

// Copies the target's pixels under the float, within (x, y, w, h) in image
// coordinates, into the backing store, and back.
void floating_sel_store (VeskLayer *layer, int x, int y, int w, int h);
void floating_sel_restore (VeskLayer *layer, int x, int y, int w, int h);
// Stores the whole float area and marks the float initial; with undo an
// "FS rigor" record.
void floating_sel_rigor (VeskLayer *layer, gboolean undo);
// Restores the whole float area unless the float is initial, then marks it
// initial; with undo an "FS relax" record.
void floating_sel_relax (VeskLayer *layer, gboolean undo);
// Composites the float into its target over (x, y, w, h), in image
// coordinates, through the selection at the float's opacity and mode; the
// target's true pixels there are restored first when the float was
// composited before.  An invisible float only restores them.
void floating_sel_composite (VeskLayer *layer, int x, int y, int w, int h, gboolean undo);
// Makes the float's target the active drawable again.
void floating_sel_reset (VeskLayer *layer);
// Drops the target's preview and the float's outline.
void floating_sel_invalidate (VeskLayer *layer);
// The float's outline in image coordinates, cached until invalidated; the
// float keeps the array.
BoundSeg *floating_sel_boundary (VeskLayer *layer, int *num_segs);
