#pragma once

// The paintbrush: soft dabs that can fade out along the stroke and take
// their colour from the current gradient.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

struct PaintbrushOptions
{
  PaintOptions paint_options;

  double fade_out;
  double fade_out_d;
  GtkObject *fade_out_w;

  int use_gradient;
  int use_gradient_d;
  GtkWidget *use_gradient_w;

  double gradient_length;
  double gradient_length_d;
  GtkObject *gradient_length_w;

  int gradient_type;                // a GradientMode
  int gradient_type_d;
  GtkWidget *gradient_type_w;
};

Tool *paintbrush_tool_new ();
void paintbrush_tool_free (Tool *tool);
void *paintbrush_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Strokes through the points (x, y pairs) with the tool's options, or the
// defaults when the tool was never made; FALSE without a brush.
gboolean paintbrush_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
// method: an ApplicationMode.  The first point gets a dab of its own only
// when it is the only point.
gboolean paintbrush_non_gui (VeskDrawable *drawable, int num_points, double *points,
                             double fade_out, int method, double gradient_length);
