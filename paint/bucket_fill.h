#pragma once

// Bucket fill: the connected area of similar colour around a pixel, or the
// whole selection when there is one, filled with the foreground or
// background colour or the active pattern.

#include <glib.h>

struct PixelRegion;
struct TempBuf;
struct Tool;
struct VeskDrawable;
struct VeskImage;

enum BucketFillMode
{
  FG_BUCKET_FILL = 0,
  BG_BUCKET_FILL = 1,
  PATTERN_BUCKET_FILL = 2
};

Tool *bucket_fill_tool_new ();
void bucket_fill_tool_free (Tool *tool);

// Fills and composites with undo at opacity (percent) in the paint mode.
// x, y are drawable coordinates, or image coordinates with sample_merged;
// they count only without a selection.
void bucket_fill (VeskImage *image, VeskDrawable *drawable, int fill_mode, int paint_mode,
                  double opacity, double threshold, int sample_merged, double x, double y);

// Writes every row of dest: the colour (colour bytes only) for the colour
// modes, the pattern tiled from drawable position (0, 0) for the pattern
// mode, given that dest's (0, 0) lies at drawable position (off_x, off_y).
// With has_alpha the last byte is the mask byte (255 without a mask).
// Other modes write nothing.
void bucket_fill_region (int fill_mode, PixelRegion *bufPR, PixelRegion *maskPR,
                         const guchar *col, TempBuf *pattern, int off_x, int off_y,
                         int has_alpha);
