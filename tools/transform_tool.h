#pragma once

// The options shared by the rotate, scale, shear and perspective tools,
// and the toolbox entry that makes the tool of the chosen type.

#include "tools/tool_options.h"

struct Tool;

struct TransformOptions
{
  ToolOptions tool_options;

  int type;                 // ROTATE, SCALE, SHEAR or PERSPECTIVE
  int type_d;
  GtkWidget *type_w[4];

  int smoothing;
  int smoothing_d;
  GtkWidget *smoothing_w;

  int direction;            // 0 traditional, 1 corrective
  int direction_d;
  GtkWidget *direction_w[2];

  int show_grid;
  int show_grid_d;
  GtkWidget *show_grid_w;

  int grid_size;            // pixels between grid lines
  int grid_size_d;
  GtkObject *grid_size_w;

  int clip;
  int clip_d;
  GtkWidget *clip_w;

  int show_path;
  int show_path_d;
  GtkWidget *show_path_w;
};

// None until the first transform tool is made; then for the whole program.
extern TransformOptions *transform_options;

// The options with every value at its default (no widgets), made once.
TransformOptions *transform_options_new ();

Tool *tools_new_transform_tool ();
void tools_free_transform_tool (Tool *tool);

// Stores the type and selects its tool when it changed.
void transform_options_set_type (int type);
void transform_options_reset ();
