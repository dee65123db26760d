#pragma once

// The tables of the colour adjustments.  Each *_setup fills a table for
// nchannels channels (1 to 4; with 2 or 4 the last is alpha, which all but
// levels and equalize leave as it is); each *_new makes a table and sets it
// up (free it with vesk_lut_free).

#include "pixels/vesk_lut.h"

struct Histogram;

// brightness and contrast each in −1..1; 0 and 0 is the identity.
void brightness_contrast_lut_setup (VeskLut *lut, double brightness, double contrast,
                                    int nchannels);
VeskLut *brightness_contrast_lut_new (double brightness, double contrast, int nchannels);

// 1 − v.
void invert_lut_setup (VeskLut *lut, int nchannels);
VeskLut *invert_lut_new (int nchannels);

// v + amount.
void add_lut_setup (VeskLut *lut, double amount, int nchannels);
VeskLut *add_lut_new (double amount, int nchannels);

// v below the limit, else the limit.
void intersect_lut_setup (VeskLut *lut, double limit, int nchannels);
VeskLut *intersect_lut_new (double limit, int nchannels);

// 0 below the threshold, else 1.
void threshold_lut_setup (VeskLut *lut, double threshold, int nchannels);
VeskLut *threshold_lut_new (double threshold, int nchannels);

// Levels: index 0 of each array is the value curve (all colour channels),
// 1 to 4 the channels' own curves.  A colour channel passes its own curve,
// then the value curve; a single-channel (grey) table only the value curve;
// alpha only its own.
void levels_lut_setup (VeskLut *lut, const double gamma[5], const int low_input[5],
                       const int high_input[5], const int low_output[5],
                       const int high_output[5], int nchannels);
VeskLut *levels_lut_new (const double gamma[5], const int low_input[5],
                         const int high_input[5], const int low_output[5],
                         const int high_output[5], int nchannels);

// rint (v·(L − 1)) / (L − 1) with L = max (levels, 2).
void posterize_lut_setup (VeskLut *lut, int levels, int nchannels);
VeskLut *posterize_lut_new (int levels, int nchannels);

// Spreads the histogram's channels evenly over 0..255 (channel k of the
// table from histogram_get_channel k).  An empty histogram gives the
// identity.
void equalize_lut_setup (VeskLut *lut, Histogram *histogram, int nchannels);
VeskLut *equalize_lut_new (Histogram *histogram, int nchannels);
