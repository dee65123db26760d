#pragma once

// Clone: dabs copy pixels from a source drawable at an offset, or from the
// active pattern tiled over the drawable.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

enum CloneType
{
  IMAGE_CLONE = 0,
  PATTERN_CLONE = 1
};

enum CloneAlignment
{
  NON_ALIGNED = 0,
  ALIGNED = 1,
  REGISTERED = 2
};

struct CloneOptions
{
  PaintOptions paint_options;

  int type;                         // a CloneType
  int type_d;
  GtkWidget *type_w[2];

  int aligned;                      // a CloneAlignment
  int aligned_d;
  GtkWidget *aligned_w[3];
};

Tool *clone_tool_new ();
void clone_tool_free (Tool *tool);
void *clone_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Strokes with the tool's current source, type and source point (none,
// IMAGE_CLONE and (0, 0) when the tool was never made).
gboolean clone_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
gboolean clone_non_gui (VeskDrawable *drawable, VeskDrawable *src_drawable, int clone_type,
                        double src_x, double src_y, int num_points, double *points);
