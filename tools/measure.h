#pragma once

// The measure tool: a distance and an angle on the image, from a line or a
// protractor of three points, shown in the status bar and optionally in an
// info window.

#include "tools/tool_options.h"

struct DrawCore;
struct Tool;

enum MeasureFunction
{
  MEASURE_NEW = 0,
  MEASURE_ADD_POINT = 1,
  MEASURE_MOVE_POINT = 2,
  MEASURE_GUIDE = 3,
  MEASURE_DONE = 4
};

struct MeasureOptions
{
  ToolOptions tool_options;

  int use_info_window;
  int use_info_window_d;
  GtkWidget *use_info_window_w;
};

struct MeasureTool
{
  DrawCore *core;            // draws measure_draw
  int function;              // a MeasureFunction
  int last_point;            // the point being dragged
  int num_points;            // 0 … 3
  int x[3], y[3];            // image coordinates; point 0 is the start or the vertex
  double angle1, angle2;     // directions of the two arms, degrees
  unsigned int context_id;   // status-bar context "measure"
};

// None until the first measure tool is made.
extern MeasureOptions *measure_options;

Tool *tools_new_measure_tool ();
void tools_free_measure_tool (Tool *tool);

// The direction of (dx, dy) in degrees, counter-clockwise from the positive
// x axis with image y pointing down, each component divided by its
// resolution first.
double measure_get_angle (int dx, int dy, double xres, double yres);

// Moves point last_point to (x, y) under the modifier state as a drag
// does (the dragged end of a line is always point 1), and measures: the
// distance in pixels and the angle between the arms in degrees, the arms'
// directions taken at the resolutions.
void measure_drag_point (MeasureTool *measure, int x, int y, unsigned int state, double xres,
                         double yres, double *distance, double *angle);
