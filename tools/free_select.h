#pragma once

// Free-hand selection: the pointer path of a drag becomes a polygon, which
// an even-odd scanline filler turns into a mask that is combined into the
// image's selection.  free_select is also the back end of the polygon
// selection procedure.

#include <glib.h>

struct Tool;
struct VeskChannel;
struct VeskImage;

// A polygon vertex in image coordinates.
struct FreeSelectPoint
{
  double x, y;
};

Tool *tools_new_free_select ();
void tools_free_free_select (Tool *tool);

// Stores a canvas point of the drag path at index (growing the shared path
// by 1024 points when index reaches its capacity); always TRUE.
int add_point (int index, int x, int y);

// The polygon of n points, closed, combined into the selection with op (a
// ChannelOp), antialiased and feathered as asked.  REPLACE clears the
// selection first (with undo), the other operations record it for undo;
// fewer than three points then change nothing more.
void free_select (VeskImage *image, int n, const FreeSelectPoint *points, int op,
                  int antialias, int feather, double feather_radius);

// A new selection-mask channel of width x height holding the even-odd fill
// of the closed polygon (3x3 supersampled with antialias), or none for
// fewer than three points.  The caller owns the channel (channel_delete).
VeskChannel *scan_convert_polygon (VeskImage *image, int n, const FreeSelectPoint *points,
                                   int width, int height, int antialias);
