#pragma once

// Equalize: each channel's values spread so that they are used about
// equally often, from the drawable's own histogram.

struct VeskDrawable;
struct VeskImage;

// The menu entry: refuses an indexed active drawable with a message.
void image_equalize (VeskImage *image);
// Equalizes the drawable's selection bounds; image and mask_only are not
// read (the histogram is always taken through the selection).
void equalize (VeskImage *image, VeskDrawable *drawable, int mask_only);
