#pragma once

// Floating selections: a layer that floats over a drawable of its image
// (its target), composited into it while it floats and kept apart from it
// by a backing store of the target's pixels under the float.
//
// So far: what the image, its stacks, its layers and its projection need of
// a float.  Making, anchoring and outlining floats join them here.

#include <glib.h>

struct VeskLayer;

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
