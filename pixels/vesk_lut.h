#pragma once

// Look-up tables: one 256-entry table per channel, filled from a function
// of the normalised value and applied to regions byte by byte.  Most colour
// adjustments are one table each (the builders are in pixels/lut_funcs.h).
// Channel c of a pixel is its byte c; with 2 or 4 channels the last is
// alpha.

#include "pixels/paint_funcs.h"

#include <glib.h>

struct PixelRegion;

struct VeskLut
{
  guchar luts[MAX_CHANNELS][256];  // tables 0..nchannels − 1 are set up
  int nchannels;                   // 1 to 4; 0 until set up
};

// (user data, nchannels, channel, value in 0..1) → value in 0..1.
using VeskLutFunc = float (*) (void *user_data, int nchannels, int channel, float value);

// The caller owns the result and frees it with vesk_lut_free.
VeskLut *vesk_lut_new ();
void vesk_lut_free (VeskLut *lut);

// Rebuilds every table: entry v of channel c is func (v / 255)·255 + 0.5
// clamped to 0..255 and truncated.  nchannels is 1 to 4.
void vesk_lut_setup (VeskLut *lut, VeskLutFunc func, void *user_data, int nchannels);
// The same; kept for callers that ask for a forward table by name.
void vesk_lut_setup_forward (VeskLut *lut, VeskLutFunc func, void *user_data, int nchannels);

// dest = table (src), for one portion of a region walk (a region-processor
// function).  Both regions must have the table's channel count as bytes
// per pixel; otherwise "vesklut: Error: nchannels = %d" goes to standard
// error and nothing is mapped.
void vesk_lut_process (VeskLut *lut, PixelRegion *srcPR, PixelRegion *destPR);
void vesk_lut_process_in_place (VeskLut *lut, PixelRegion *PR);
// vesk_lut_process with the table given last.
void vesk_lut_process_swapped (PixelRegion *srcPR, PixelRegion *destPR, VeskLut *lut);
