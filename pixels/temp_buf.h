#pragma once

// Plain, untiled pixel buffers with a position (previews, brush masks and
// pixmaps, pattern tiles, the paint canvas, undo data), and mask buffers of
// one byte per pixel.  A buffer not in use can be parked in a file of the
// user's private folder under the "temp-path" setting and comes back when
// its pixels are asked for; the buffer parked last stays in memory unless
// "stingy-memory-use" is set.
//
// Every access to the pixels goes through temp_buf_data (mask_buf_data): a
// pointer kept across a call that may park the buffer must be fetched
// again.  A buffer is seen as a pixel region through pixel_region_init_data
// (pixels/pixel_region.h).

#include <glib.h>

struct TempBuf
{
  int bytes;                 // bytes per pixel, 1 to 4
  int width, height;
  int x, y;                  // the origin in the caller's coordinates
  gboolean swapped;          // parked
  gchar *filename;           // the parking file while the pixels are on disk
  guchar *data;              // width·height·bytes bytes, row after row; none
                             // while parked on disk
  guint64 serial;            // never the same for two buffers of the process,
                             // so caches can recognise a buffer whose address
                             // was reused; a resize gives a new one
};

// A buffer of one byte per pixel.
using MaskBuf = TempBuf;

// The caller owns the result (temp_buf_free).  With a colour (bytes bytes)
// every pixel is that colour; without, the pixels are undefined.
TempBuf *temp_buf_new (int width, int height, int bytes, int x, int y, const guchar *colour);
// Gives `buf` the new fields; when its size in bytes changes it is brought
// back first and its block reallocated (contents past the old size
// undefined).  Without a buffer, a new one without fill.
TempBuf *temp_buf_resize (TempBuf *buf, int bytes, int x, int y, int width, int height);
// Copies src's pixels into dest (a new buffer of src's size and bytes at
// (0, 0) when none) and answers dest.  Between 4 and 2 bytes per pixel the
// grey is 0.30·R + 0.59·G + 0.11·B (and RGB the grey) with the alpha kept;
// other byte counts that differ are refused.
TempBuf *temp_buf_copy (TempBuf *src, TempBuf *dest);
// Copies the rectangle (x, y, width, height) of src, clipped to src, to
// (border, border) of dest (a new buffer of the clipped size plus border on
// every side, filled with 0, when none); dest's place becomes that of the
// rectangle less the border.  What would fall outside dest is left out.
TempBuf *temp_buf_copy_area (TempBuf *src, TempBuf *dest, int x, int y, int width, int height,
                             int border);
// Frees the pixels, the parking file and the record; nothing for none.
void temp_buf_free (TempBuf *buf);
// The pixels, brought back first when parked.
guchar *temp_buf_data (TempBuf *buf);

// A zero-filled one-byte buffer at (0, 0).
MaskBuf *mask_buf_new (int width, int height);
void mask_buf_free (MaskBuf *mask);
guchar *mask_buf_data (MaskBuf *mask);

// Parks the buffer (nothing for none or a parked buffer).
void temp_buf_swap (TempBuf *buf);
// Brings a parked buffer back.
void temp_buf_unswap (TempBuf *buf);
// Forgets a buffer's parking without reading it back.
void temp_buf_swap_free (TempBuf *buf);
// At exit: the buffer held parked in memory leaves the cache with its
// pixels (its owner frees it later, like every other buffer).
void temp_buf_cache_free ();
