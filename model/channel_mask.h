#pragma once

// Operations on a channel used as a mask: 0 = not selected, 255 = fully
// selected.  Each keeps the channel's cached bounds, emptiness and outlines
// as stated.  So far: what drawables, layers and the image need of the
// caches; the selection operations join them here.

#include "model/channel.h"

// The box of the non-zero pixels (x2, y2 exclusive); FALSE when the mask is
// empty, with the whole channel as box.  Cached until the pixels change.
gboolean channel_bounds (VeskChannel *mask, int *x1, int *y1, int *x2, int *y2);
// TRUE when every pixel is 0; stops at the first non-zero byte.
gboolean channel_is_empty (VeskChannel *mask);
// The pixel value, 0 outside the channel or outside its known bounds.
int channel_value (VeskChannel *mask, int x, int y);
// The cached bounds no longer describe the pixels.
void channel_invalidate_bounds (VeskChannel *mask);
// Records the mask's pixels for undo (only the part inside its bounds),
// then invalidates the image's selection outline and the preview.
void channel_push_undo (VeskChannel *mask);
