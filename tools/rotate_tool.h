#pragma once

// The rotate tool: turns the area about its centre by an angle.

#include <glib.h>

struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskMatrix3;

Tool *tools_new_rotate ();
void tools_free_rotate (Tool *tool);
void *rotate_tool_transform (Tool *tool, VDisplay *display, int action);

// Resamples float_tiles through matrix, with a progress on the display when
// one is given.  The angle is not used: the matrix carries the transform.
// A new buffer, or none.  Without a display (the procedures) the result
// does not depend on the options of the transform tools.
TileManager *rotate_tool_rotate (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                                 double angle, TileManager *float_tiles, gboolean interpolation,
                                 const VeskMatrix3 *matrix);
