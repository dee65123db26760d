#pragma once

// The scale tool: maps the area onto a target box by its corners.

#include <glib.h>

struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskMatrix3;

Tool *tools_new_scale ();
void tools_free_scale (Tool *tool);
void *scale_tool_transform (Tool *tool, VDisplay *display, int action);

// As rotate_tool_rotate; values (the target box) are not used.
TileManager *scale_tool_scale (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                               const double *values, TileManager *float_tiles,
                               gboolean interpolation, const VeskMatrix3 *matrix);
