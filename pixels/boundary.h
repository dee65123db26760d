#pragma once

// Outlines of masks: the axis-aligned segments along the pixel edges
// between inside and outside pixels (the animated selection outline, layer
// and floating-selection outlines, the path a selection stroke follows).
// find_mask_boundary gives them unordered; sort_boundary chains them into
// closed groups in drawing order.
//
// A pixel is inside when the last byte of the pixel (the mask byte, or the
// alpha of a drawable) is at least 128.  Coordinates are pixel edges: the
// pixel (x, y) is the square from (x, y) to (x + 1, y + 1).
//
// The working arrays are shared by all calls (main thread only, not
// re-entrant).

struct PixelRegion;

struct BoundSeg
{
  int x1, y1;                // start point
  int x2, y2;                // end point
  // 1 for the top edge of an inside run, 0 for a bottom edge.  A vertical
  // edge closed by a horizontal segment takes the opposite of that
  // segment's flag at the segment's left end and the same flag at its
  // right end.
  int open;
  int visited;               // used by sort_boundary
};

enum BoundaryType
{
  // Only the rectangle x1..x2, y1..y2 of the mask is traced.
  BOUNDARY_WITHIN_BOUNDS = 0,
  // The whole region is traced, and inside the rectangle the mask counts
  // as empty (the outline of a mask with a hole cut out).
  BOUNDARY_IGNORE_BOUNDS = 1
};

// The unordered segments of the mask region (tiled or buffer; only the
// last byte of each pixel is read).  The rectangle is x1 ≤ x < x2,
// y1 ≤ y < y2 in the region's coordinates; with BOUNDARY_WITHIN_BOUNDS it
// is clipped to the region.  Answers a new array of *num_elems segments
// (free it with g_free), or none when there are none.
BoundSeg *find_mask_boundary (PixelRegion *maskPR, int *num_elems, BoundaryType type,
                              int x1, int y1, int x2, int y2);

// Chains the segments into groups: each group starts with the first
// segment in array order not yet used and follows, from each end point,
// the first unused segment in array order with an end there (turned round
// when needed).  Every group is followed by the separator (-1, -1, -1, -1,
// open 0).  Sets every visited flag of `segs`.  Answers a new array (free
// it with g_free) and the number of groups, or none when there are no
// segments.  A group that does not return to its start is reported and
// kept.
BoundSeg *sort_boundary (BoundSeg *segs, int num_segs, int *num_groups);
