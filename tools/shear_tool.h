#pragma once

// The shear tool: slants the area horizontally or vertically about its
// centre.

#include <glib.h>

struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskMatrix3;

// Values of the orientation (transform value 0).
inline constexpr double ORIENTATION_UNKNOWN_VALUE = 0.0;

Tool *tools_new_shear ();
void tools_free_shear (Tool *tool);
void *shear_tool_transform (Tool *tool, VDisplay *display, int action);

// As rotate_tool_rotate.
TileManager *shear_tool_shear (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                               TileManager *float_tiles, gboolean interpolation,
                               const VeskMatrix3 *matrix);
