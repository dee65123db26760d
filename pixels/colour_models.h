#pragma once

// Conversions between RGB and the hue-based colour models that the hue,
// saturation, colour and value modes and the colour tools use.  Every value
// is an integer 0..255; hue runs 0..255 around the circle (red 0, yellow
// 42.5, green 85, cyan 127.5, blue 170, magenta 212.5), so 255 and 0 are
// both red.  The arithmetic is pinned: single precision where marked, and
// every result truncated toward zero.

// (r, g, b) → (h, s, v) in place; single precision.
void rgb_to_hsv (int *r, int *g, int *b);

// (h, s, v) → (r, g, b) in place; single precision.  Hue 255 is red, like
// hue 0; a hue outside 0..255 leaves the three values as they are.
void hsv_to_rgb (int *h, int *s, int *v);

// (r, g, b) → (h, l, s) in place; single precision.
void rgb_to_hls (int *r, int *g, int *b);

// The lightness of rgb_to_hls alone: (max + min)/2, truncated.
int rgb_to_l (int r, int g, int b);

// (h, l, s) → (r, g, b) in place; double precision.
void hls_to_rgb (int *h, int *l, int *s);

// One component of hls_to_rgb: 255 times the piecewise-linear hue curve
// between m1 and m2 at hue, truncated.
int hls_value (double m1, double m2, double hue);
