#pragma once

// The eraser: the background colour with the erase (or anti-erase) layer
// mode.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;

struct EraserOptions
{
  PaintOptions paint_options;

  int hard;
  int hard_d;
  GtkWidget *hard_w;

  int anti_erase;
  int anti_erase_d;
  GtkWidget *anti_erase_w;
};

Tool *eraser_tool_new ();
void eraser_tool_free (Tool *tool);
void *eraser_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Strokes with the tool's hard, incremental and anti-erase options (all off
// when the tool was never made).
gboolean eraser_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
// hardness not 0: the hard mask; method: an ApplicationMode.
gboolean eraser_non_gui (VeskDrawable *drawable, int num_points, double *points, int hardness,
                         int method, gboolean anti_erase);
