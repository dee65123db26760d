#pragma once

// Shrinking brush masks and pixmaps for previews: an area-averaging box
// filter in 1/256 source pixels.  Destinations are not larger than their
// sources.

#include "pixels/temp_buf.h"

// A new mask buffer of the destination size; NULL (with the assertion
// message) without a mask or for a size of 0.
MaskBuf *brush_scale_mask (TempBuf *brush_mask, int dest_width, int dest_height);
// A new 3-byte buffer at (0, 0) of the destination size; NULL (with the
// assertion message) unless the pixmap has 3 bytes per pixel.
TempBuf *brush_scale_pixmap (TempBuf *pixmap, int dest_width, int dest_height);
