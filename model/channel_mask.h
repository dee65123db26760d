#pragma once

// Operations on a channel used as a mask: 0 = not selected, 255 = fully
// selected, values between partly selected.  Each keeps the channel's
// cached bounds, emptiness and outlines as stated; the operations that
// change pixels as a whole record the old mask for undo first.

#include "model/channel.h"
#include "model/image_enums.h"   // ChannelOp

struct VeskLayer;

// The box of the non-zero pixels (x2, y2 exclusive); FALSE when the mask is
// empty, with the whole channel as box.  Cached until the pixels change.
gboolean channel_bounds (VeskChannel *mask, int *x1, int *y1, int *x2, int *y2);
// TRUE when every pixel is 0; stops at the first non-zero byte.
gboolean channel_is_empty (VeskChannel *mask);
// The pixel value, 0 outside the channel or outside its known bounds.
int channel_value (VeskChannel *mask, int x, int y);
// The cached outlines (the channel keeps the arrays): the outer one of the
// whole mask with (x1, y1)-(x2, y2) left out, the inner one within that
// rectangle.  The rectangle counts only when the outlines are rebuilt.
gboolean channel_boundary (VeskChannel *mask, BoundSeg **segs_in, BoundSeg **segs_out,
                           int *num_segs_in, int *num_segs_out, int x1, int y1, int x2,
                           int y2);

// Saturating add or subtract of value over [x, x + width) of row y.  The
// caches are the caller's business.
void channel_add_segment (VeskChannel *mask, int x, int y, int width, int value);
void channel_sub_segment (VeskChannel *mask, int x, int y, int width, int value);

// Shapes and masks combined into the mask; no undo.  ADD and REPLACE fill
// the shape (255, or the ellipse's values added), SUB clears it; the
// rectangle clears under INTERSECT too, the ellipse draws nothing then.
// A shape added to known bounds extends them, and one drawn on a mask known
// to be empty is its bounds; after anything else they are rescanned.
void channel_combine_rect (VeskChannel *mask, int op, int x, int y, int w, int h);
// The ellipse inscribed in the rectangle, in single precision; with
// antialias its edge pixels are partly selected.
void channel_combine_ellipse (VeskChannel *mask, int op, int x, int y, int w, int h,
                              gboolean antialias);
// The source at (off_x, off_y): ADD and REPLACE add, SUB subtracts,
// INTERSECT keeps the smaller value, over the overlap only.
void channel_combine_mask (VeskChannel *mask, VeskChannel *add_on, int op, int off_x,
                           int off_y);
// Blurs the part of the input that lies over the mask at the offsets; an
// input other than the mask is then combined into it with op.
void channel_feather (VeskChannel *input, VeskChannel *output, double radius_x,
                      double radius_y, int op, int off_x, int off_y);

// Records the mask's pixels for undo (only the part inside its bounds),
// then invalidates the image's selection outline and the preview.
void channel_push_undo (VeskChannel *mask);

// Whole-mask operations, each recorded for undo first.
void channel_clear (VeskChannel *mask);
void channel_all (VeskChannel *mask);
void channel_invert (VeskChannel *mask);
// Values from 128 up become 255, the others 0.
void channel_sharpen (VeskChannel *mask);
// A soft ring of the radii along the mask's edge; nothing for a negative
// radius or an empty mask.
void channel_border (VeskChannel *mask, int radius_x, int radius_y);
// Dilation by the radii; negative radii on both axes shrink instead, one
// negative radius does nothing.
void channel_grow (VeskChannel *mask, int radius_x, int radius_y);
// Erosion by the radii; with edge_lock the channel's edge does not erode
// the mask.  Negative radii on both axes grow instead.
void channel_shrink (VeskChannel *mask, int radius_x, int radius_y, gboolean edge_lock);
// Moves the contents; what leaves the channel is lost.
void channel_translate (VeskChannel *mask, int off_x, int off_y);
// The mask becomes the layer's alpha where the layer lies, 0 elsewhere.
void channel_layer_alpha (VeskChannel *mask, VeskLayer *layer);
// The mask becomes a copy of another channel of the same size.
void channel_load (VeskChannel *mask, VeskChannel *channel);

// The cached bounds no longer describe the pixels.
void channel_invalidate_bounds (VeskChannel *mask);
// The drawable's pixels changed: a channel's cached bounds and outlines no
// longer describe them, the selection's outline on the displays neither.
// Nothing for other drawables.
void channel_pixels_changed (VeskDrawable *drawable);
