#pragma once

// Smudge: drags the pixels under the brush along the stroke through an
// accumulator taken at the start of the stroke.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

struct SmudgeOptions
{
  PaintOptions paint_options;

  double pressure;
  double pressure_d;
  GtkObject *pressure_w;
};

Tool *smudge_tool_new ();
void smudge_tool_free (Tool *tool);
void *smudge_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
void smudge_start (PaintCore *core, VeskDrawable *drawable);
void smudge_finish (PaintCore *core, VeskDrawable *drawable);
gboolean smudge_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
gboolean smudge_non_gui (VeskDrawable *drawable, double pressure, int num_points,
                         double *points);
