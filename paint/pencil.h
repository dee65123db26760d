#pragma once

// The pencil: hard-edged dabs in the foreground colour.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

struct PencilOptions
{
  PaintOptions paint_options;
};

Tool *pencil_tool_new ();
void pencil_tool_free (Tool *tool);
void *pencil_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Paints a stroke through the points (x, y pairs, drawable coordinates);
// FALSE without a brush.
gboolean pencil_non_gui (VeskDrawable *drawable, int num_points, double *points);
