#pragma once

// Dodge and burn: lighten or darken the pre-stroke pixels under the brush
// through a per-channel table made at the start of the stroke.

#include "tools/tool_options.h"

#include <glib.h>

struct PaintCore;
struct Tool;
struct VeskDrawable;
struct VeskLut;

enum DodgeBurnType
{
  DODGE = 0,
  BURN = 1
};

enum DodgeBurnMode
{
  DODGEBURN_HIGHLIGHTS = 0,
  DODGEBURN_MIDTONES = 1,
  DODGEBURN_SHADOWS = 2
};

struct DodgeBurnOptions
{
  PaintOptions paint_options;

  int type;                         // a DodgeBurnType
  int type_d;
  GtkWidget *type_w[2];

  int mode;                         // a DodgeBurnMode
  int mode_d;
  GtkWidget *mode_w[3];

  double exposure;
  double exposure_d;
  GtkObject *exposure_w;

  VeskLut *lut;                     // the table of the stroke in progress
};

Tool *dodgeburn_tool_new ();
void dodgeburn_tool_free (Tool *tool);
void *dodgeburn_paint_func (PaintCore *core, VeskDrawable *drawable, int state);
// Fills the table for as many channels as the drawable has bytes.
void dodgeburn_make_luts (double exposure, int type, int mode, VeskLut *lut,
                          VeskDrawable *drawable);
gboolean dodgeburn_non_gui_default (VeskDrawable *drawable, int num_points, double *points);
gboolean dodgeburn_non_gui (VeskDrawable *drawable, double exposure, int type, int mode,
                            int num_points, double *points);
