#pragma once

// The airbrush: soft, low-opacity dabs that keep spraying while the pointer
// rests, repeated every 10000 / rate milliseconds.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

struct AirbrushOptions
{
  PaintOptions paint_options;

  double rate;
  double rate_d;
  GtkObject *rate_w;

  double pressure;
  double pressure_d;
  GtkObject *pressure_w;
};

Tool *airbrush_tool_new ();
void airbrush_tool_free (Tool *tool);
void *airbrush_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// The repeat timer: one more dab at the same place.
gboolean airbrush_time_out (gpointer data);
gboolean airbrush_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
// pressure: the brush opacity on the 0..255 scale (0..100 from the
// procedures); no repetition.
gboolean airbrush_non_gui (VeskDrawable *drawable, double pressure, int num_points,
                           double *points);
