#pragma once

// The paint core's side of stroking a selection: dabs of the foreground
// colour along the selection's outline, on the static paint core.

#include <glib.h>

struct BoundSeg;
struct VeskDrawable;

// Paints the num_strokes closed strokes of segs (num_segs segments in
// image coordinates, each stroke ended by a separator of -1 coordinates) on
// the drawable, as the stroke's undo step, with vimage_mask_stroking set
// while the dabs are painted.  FALSE when the paint core starts no stroke
// (no brush).
gboolean selection_stroke_paint (VeskDrawable *drawable, const BoundSeg *segs, int num_segs,
                                 int num_strokes);
