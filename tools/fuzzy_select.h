#pragma once

// Fuzzy selection: the region of similar colour connected to a pixel.
// find_contiguous_region is also the region search of the bucket fill and
// of the fuzzy-select procedure.

#include <glib.h>

struct TileManager;
struct Tool;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;

// The region mask of the last computation (one reference held here), or
// none.  fuzzy_select consumes it.
extern VeskChannel *fuzzy_mask;

Tool *tools_new_fuzzy_select ();
void tools_free_fuzzy_select (Tool *tool);

// Membership (0..255) of a pixel in the region of the seed colour: the
// largest difference over all bytes (alpha included) against the
// threshold, softened up to 1.5 x threshold with antialias (threshold > 0).
// A pixel with alpha 0 is never a member.
int pixel_difference (const guchar *seed, const guchar *pixel, int antialias, int threshold,
                      int bytes, int has_alpha);
// The membership of a pixel whose largest byte difference is d, as above.
int select_membership (int d, int antialias, int threshold);

// The pixels a colour search reads: the drawable's, or with sample_merged
// the image's composite (its tiles may be none).
struct SelectSource
{
  TileManager *tiles;
  int type, bytes, has_alpha, indexed;
  int width, height;
};
// The drawable must be one unless sample_merged.
SelectSource select_source (VeskImage *image, VeskDrawable *drawable, int sample_merged);

// A new selection-mask channel (the caller owns it) with the membership
// values of the 4-connected region around (x, y): on the drawable, in its
// coordinates and size, or with sample_merged on the image's composite, in
// image coordinates and size.  Empty when (x, y) lies outside; none
// without a source.
VeskChannel *find_contiguous_region (VeskImage *image, VeskDrawable *drawable, int antialias,
                                     int threshold, int x, int y, int sample_merged);

// Combines fuzzy_mask into the selection with op at the drawable's offsets
// ((0, 0) for none), feathered as asked, then deletes it.  REPLACE clears
// the selection first (with undo), the other operations record it.
void fuzzy_select (VeskImage *image, VeskDrawable *drawable, int op, int feather,
                   double feather_radius);
