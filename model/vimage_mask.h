#pragma once

// Operations on an image's selection mask.  So far: what drawables, layers
// and the image need; the selection operations join them here.

#include <glib.h>

struct VeskImage;

// channel_bounds of the selection mask.
gboolean vimage_mask_bounds (VeskImage *image, int *x1, int *y1, int *x2, int *y2);
// channel_is_empty of the selection mask (TRUE while a selection stroke is
// being painted).
gboolean vimage_mask_is_empty (VeskImage *image);
int vimage_mask_value (VeskImage *image, int x, int y);
// The displays stop showing the selection outline, the mask's outline is
// rebuilt at the next request, and a floating selection is redrawn.
void vimage_mask_invalidate (VeskImage *image);
