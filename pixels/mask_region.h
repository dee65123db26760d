#pragma once

// Operations on masks (selection masks and channels, 255 fully selected,
// selected from 128): feathering by a Gaussian blur, growing and shrinking
// by an elliptical element, a soft border ring along the mask's edge, and
// the shapeburst distance map of shaped gradients.  All work in place on a
// region (tiled or a buffer), except the distance map, which goes from a
// mask into a region of floats.

#include <glib.h>

#include <vector>

struct PixelRegion;

// Blurs the last byte of every pixel: a vertical pass with radius ry, then
// a horizontal one with rx, each only when its radius is not 0.  The
// weights fall to 1/255 at the radius.
void gaussian_blur_region (PixelRegion *region, double radius_x, double radius_y);

// The Gaussian weights of sigma: entry i + *length holds the weight at
// distance i, for i from −*length to +*length; 255 at the centre,
// truncated.
std::vector<int> make_curve (double sigma, int *length);

// For each of the `count` bytes (every step-th byte of src): the length of
// the run of equal bytes that starts there, then the byte; two ints per
// position.
void run_length_encode (const guchar *src, int *dest, int count, int step);

// Grows the mask: each pixel the largest value within the ellipse of the
// radii around it; outside the region counts as 0.  Nothing unless both
// radii are above 0.  One-byte regions.
void fatten_region (PixelRegion *region, int radius_x, int radius_y);

// Shrinks the mask: each pixel the smallest value within the ellipse.
// Without edge_lock outside the region counts as 0; with it the region's
// edge rows and columns stand for what lies beyond.  Nothing unless both
// radii are above 0.  One-byte regions.
void thin_region (PixelRegion *region, int radius_x, int radius_y, gboolean edge_lock);

// Replaces the mask by a soft ring along its edge, radius_x and radius_y
// wide.  A radius of 0 empties the mask; a negative one is refused.
// One-byte regions.
void border_region (PixelRegion *region, int radius_x, int radius_y);

// Half-heights of the ellipse of the radii, one per column from −radius_x
// to radius_x: 2·radius_x + 1 entries.
void compute_border (int *table, int radius_x, int radius_y);

// The edge pixels (255) of the middle one of three rows: selected pixels
// with at least one unselected neighbour among the eight.  Neighbours
// beyond the ends of the rows do not count.
void compute_transition (guchar *out, const guchar *const rows[3], int width);

// The distance map of the mask (one byte) into dest (4-byte floats): how
// far each pixel lies inside the selection, in pixels with the mask's
// fraction below them.  Answers the largest distance.
double shapeburst_region (PixelRegion *mask, PixelRegion *dest);
