#pragma once

// The flip tool: mirrors the selection, or the whole active layer, with one
// click.

#include "tools/tool_options.h"

struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;

enum
{
  ORIENTATION_HORIZONTAL = 1,
  ORIENTATION_VERTICAL = 2
};

struct FlipOptions
{
  ToolOptions tool_options;

  int type;               // ORIENTATION_HORIZONTAL or ORIENTATION_VERTICAL
  int type_d;
  GtkWidget *type_w[2];
};

// None until the first flip tool is made.
extern FlipOptions *flip_options;

Tool *tools_new_flip ();
void tools_free_flip (Tool *tool);
void *flip_tool_transform (Tool *tool, VDisplay *display, int action);

// A mirrored copy of tiles (same size, bytes and position): columns swapped
// for ORIENTATION_HORIZONTAL, rows for any other orientation.  None for no
// tiles.  The image, drawable and flip arguments are not used.
TileManager *flip_tool_flip (VeskImage *image, VeskDrawable *drawable, TileManager *tiles,
                             int flip, int orientation);
