#pragma once

// Invert: every colour value v becomes 255 − v; alpha is kept.

struct VeskDrawable;
struct VeskImage;

// The menu entry: refuses an indexed active drawable, else runs the
// "vesk_invert" procedure as a plug-in would.
void image_invert (VeskImage *image);
void invert (VeskDrawable *drawable);
