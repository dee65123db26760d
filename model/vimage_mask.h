#pragma once

// Operations on an image's selection: the channel operations applied to
// the image's selection mask, its outline as the displays show it, and the
// pixels under it extracted, floated and stroked.  Coordinates are image
// coordinates (the mask has the size of the image).

#include <glib.h>

struct BoundSeg;
struct TileManager;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;

// Set only while a selection stroke is being painted; the selection then
// counts as empty.
extern gboolean vimage_mask_stroking;

// The outlines for the displays (the mask keeps the arrays): the inner one
// limited to the active layer (or the whole image for a channel), replaced
// by the float's own outline while a float exists.  FALSE, with no
// outlines, when there is no active drawable.
gboolean vimage_mask_boundary (VeskImage *image, BoundSeg **segs_in, BoundSeg **segs_out,
                               int *num_segs_in, int *num_segs_out);
// channel_bounds of the selection mask.
gboolean vimage_mask_bounds (VeskImage *image, int *x1, int *y1, int *x2, int *y2);
// The displays stop showing the selection outline, the mask's outline is
// rebuilt at the next request, and a floating selection is redrawn.
void vimage_mask_invalidate (VeskImage *image);
int vimage_mask_value (VeskImage *image, int x, int y);
// channel_is_empty of the selection mask (TRUE while a selection stroke is
// being painted).
gboolean vimage_mask_is_empty (VeskImage *image);

// The channel operations on the selection mask, each with undo.
void vimage_mask_translate (VeskImage *image, int off_x, int off_y);
void vimage_mask_clear (VeskImage *image);
void vimage_mask_none (VeskImage *image);
void vimage_mask_undo (VeskImage *image);
void vimage_mask_invert (VeskImage *image);
void vimage_mask_sharpen (VeskImage *image);
void vimage_mask_all (VeskImage *image);
// Blurs the selection into itself.
void vimage_mask_feather (VeskImage *image, double feather_radius_x, double feather_radius_y);
void vimage_mask_border (VeskImage *image, int border_radius_x, int border_radius_y);
void vimage_mask_grow (VeskImage *image, int grow_pixels_x, int grow_pixels_y);
void vimage_mask_shrink (VeskImage *image, int shrink_pixels_x, int shrink_pixels_y,
                         gboolean edge_lock);
// The selection from the layer's alpha or mask; a message when it has none.
void vimage_mask_layer_alpha (VeskImage *image, VeskLayer *layer);
void vimage_mask_layer_mask (VeskImage *image, VeskLayer *layer);
void vimage_mask_load (VeskImage *image, VeskChannel *channel);
// A copy of the selection, invisible, added at the top of the channels.
VeskChannel *vimage_mask_save (VeskImage *image);

// Extraction, floating and stroking.
// The selected pixels of the drawable in a new buffer (the caller owns it)
// whose x and y hold the area's image position: RGBA for RGB drawables,
// grey with alpha for grey ones, for indexed ones the indices with alpha
// when keep_indexed, else RGBA through the colormap.  With cut the
// selected pixels leave the drawable and the selection is cleared; without
// a selection a cut removes the whole drawable from the image.  None, after
// a message, when the selected area of the drawable is empty.
TileManager *vimage_mask_extract (VeskImage *image, VeskDrawable *drawable, gboolean cut,
                                  gboolean keep_indexed);
// Cuts the selected pixels into a new floating selection over the drawable,
// moved by the offsets, as one "float selection" step; none, after a
// message, without a selection over the drawable.
VeskLayer *vimage_mask_float (VeskImage *image, VeskDrawable *drawable, int off_x, int off_y);
// Paints along the selection outline with the paint core, in the
// foreground colour; FALSE when there is no selection or no stroke could
// be started.
gboolean vimage_mask_stroke (VeskImage *image, VeskDrawable *drawable);
