#pragma once

// The perspective tool: maps the area's corners onto four free points.

#include <glib.h>

struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskMatrix3;

Tool *tools_new_perspective ();
void tools_free_perspective (Tool *tool);
void *perspective_tool_transform (Tool *tool, VDisplay *display, int action);

// As rotate_tool_rotate.
TileManager *perspective_tool_perspective (VeskImage *image, VeskDrawable *drawable,
                                           VDisplay *display, TileManager *float_tiles,
                                           gboolean interpolation, const VeskMatrix3 *matrix);

// The projective matrix that takes the unit square's corners (0, 0),
// (1, 0), (0, 1), (1, 1) to the points (x0, y0) … (x3, y3) of coords.
void perspective_find_transform (const double coords[8], VeskMatrix3 *matrix);
