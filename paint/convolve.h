#pragma once

// Blur and sharpen under the brush with a 5×5 kernel.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

enum ConvolveType
{
  BLUR_CONVOLVE = 0,
  SHARPEN_CONVOLVE = 1
};

struct ConvolveOptions
{
  PaintOptions paint_options;

  int type;                         // a ConvolveType
  int type_d;
  GtkWidget *type_w[2];

  double pressure;
  double pressure_d;
  GtkObject *pressure_w;
};

Tool *convolve_tool_new ();
void convolve_tool_free (Tool *tool);
void *convolve_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Builds the integer kernel of a dab into matrix (25 cells) and its divisor.
void convolve_calculate_matrix (int type, double rate, double pressure, int *matrix,
                                int *divisor);
gboolean convolve_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
gboolean convolve_non_gui (VeskDrawable *drawable, double pressure, int type, int num_points,
                           double *points);
