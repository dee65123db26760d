#pragma once

// Editing the segments of a gradient: the operations behind the gradient
// editor's control strip and its segment menu, as plain functions on a
// gradient and a selection.  Each edit marks the gradient dirty; redrawing
// is the caller's.  Operations that free or replace segments clear the
// gradient's search hint.

#include "resources/gradient.h"

// A run of consecutive segments of one gradient, in chain order; both ends
// are the same segment when one is selected.
struct SegmentSelection
{
  GradSegment *left;
  GradSegment *right;
};

// The kinds of handles on the strip.
enum
{
  GRAD_HANDLE_ENDPOINT = 1,   // the boundary at a segment's left (or the end at 1)
  GRAD_HANDLE_MIDPOINT = 2
};

SegmentSelection segment_selection_single (GradSegment *seg);
// Moves the selection's nearer end to `seg`: its right end when pos is at
// least as close to the selection's right as to its left, else its left.
void segment_selection_extend (SegmentSelection *sel, GradSegment *seg, double pos);
int segment_selection_count (SegmentSelection sel);

// The handle nearest to pos: the endpoint handle of a segment (kind 1; the
// segment is NULL for the end at 1) or its midpoint handle (kind 2).
void control_closest_handle (Gradient *grad, double pos, GradSegment **seg, int *kind);

// Drags the midpoint of seg to pos, kept 1e-10 inside the segment; answers
// the new midpoint.
double control_drag_midpoint (Gradient *grad, GradSegment *seg, double pos);
// Drags the boundary at seg's left (seg has a predecessor) to pos, kept
// 1e-10 inside the two midpoints around it; answers the new boundary.
double control_drag_endpoint (Gradient *grad, GradSegment *seg, double pos);
// The same drag with compression: the segments of the range on either side
// of the boundary are rescaled instead (range as for control_move; it
// becomes seg alone when seg's boundary is not inside or at its ends).
void control_compress_left (Gradient *grad, SegmentSelection range, GradSegment *seg, double pos);
// Moves the run by delta as far as its neighbours allow (without compress
// up to their midpoints, with compress up to their far ends, the neighbours
// then being rescaled); the gradient's own ends stay at 0 and 1.  Answers
// the delta applied.
double control_move (Gradient *grad, SegmentSelection range, double delta, bool compress);
// Maps every position of first .. last linearly from [first.left,
// last.right] onto [new_l, new_r].
void control_compress_range (GradSegment *first, GradSegment *last, double new_l, double new_r);
// Re-blends the selection's endpoint colours (r, g, b with colors, a with
// opacity) linearly from start at its left to end at its right, by
// position.  start and end are r, g, b, a.
void control_blend (Gradient *grad, SegmentSelection sel, const double start[4],
                    const double end[4], bool colors, bool opacity);

// Blending function and colouring type of every selected segment.
void gradient_segments_set_blending (Gradient *grad, SegmentSelection sel, int type);
void gradient_segments_set_coloring (Gradient *grad, SegmentSelection sel, int color);
// The common value of the selected segments, or -1 when they differ.
int gradient_segments_common_blending (SegmentSelection sel);
int gradient_segments_common_coloring (SegmentSelection sel);

// The colour beside the selection, wrapping around the gradient's ends:
// the left neighbour's right colour (the last segment's for a selection
// that starts the gradient) and the right neighbour's left colour.
void gradient_segments_left_neighbor_color (Gradient *grad, SegmentSelection sel, double rgba[4]);
void gradient_segments_right_neighbor_color (Gradient *grad, SegmentSelection sel, double rgba[4]);
// Puts a colour at the selection's left (or right) end, keeps the other
// end and re-blends the selection in between, colours and opacity.
void gradient_segments_load_left (Gradient *grad, SegmentSelection sel, const double rgba[4]);
void gradient_segments_load_right (Gradient *grad, SegmentSelection sel, const double rgba[4]);
// Re-blends between the selection's two end colours: colours only, or
// opacity only.
void gradient_segments_blend_colors (Gradient *grad, SegmentSelection sel);
void gradient_segments_blend_opacity (Gradient *grad, SegmentSelection sel);

// Splits every selected segment at its midpoint; the selection then ends at
// the last new segment.
void gradient_segments_split_midpoint (Gradient *grad, SegmentSelection *sel);
// Splits every selected segment into `parts` equal pieces (at least 1);
// the selection then spans all the pieces.
void gradient_segments_split_uniform (Gradient *grad, SegmentSelection *sel, int parts);
// Deletes the selection, stretching its neighbours to meet in its middle
// (or at the gradient's end); the selection becomes the right neighbour,
// else the left.  FALSE (nothing changes) for the whole gradient.
gboolean gradient_segments_delete (Gradient *grad, SegmentSelection *sel);
// Puts every selected midpoint in the middle of its segment.
void gradient_segments_recenter (Gradient *grad, SegmentSelection sel);
// Gives the selected segments equal widths over the selection's span.
void gradient_segments_redistribute (Gradient *grad, SegmentSelection sel);
// Mirrors the selection within its span (end colours exchanged, spherical
// increasing and decreasing exchanged, the hue directions exchanged); the
// selection becomes the mirrored run.
void gradient_segments_flip (Gradient *grad, SegmentSelection *sel);
// Fits `times` copies (at least 1) of the selection into its span; the
// selection becomes the new run.
void gradient_segments_replicate (Gradient *grad, SegmentSelection *sel, int times);

// A new chain holding copies of the selected segments.
GradSegment *gradient_segments_copy (SegmentSelection sel);
// Puts the chain in place of the selection, frees the selected segments
// and makes the chain the selection (what an endpoint colour dialog's
// Cancel does with its copy).
void gradient_segments_replace (Gradient *grad, SegmentSelection *sel, GradSegment *chain);
