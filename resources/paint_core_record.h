#pragma once

// The stroke state of the brush tools: the paint core fills it as a stroke
// goes on, and a brush chooses the cell of its next dab by it (a pipe by
// the direction, pressure or tilt of the pointer).

#include <glib.h>

struct DrawCore;
struct PaintCore;
struct VeskBrush;
struct VeskDrawable;

// Called with the core, the drawable and a PaintState; the result is not
// used.
using PaintFunc = void *(*) (PaintCore *core, VeskDrawable *drawable, int state);

// Bit of PaintCore::flags: ask the brush for its cell before every dab.
inline constexpr int PAINT_CORE_SELECT_BRUSH = 1;

// A brush tool's private_data, and static_paint_core.  Coordinates are
// drawable coordinates.
struct PaintCore
{
  DrawCore *draw_core;       // Shift-line preview; none in static_paint_core

  double start_x, start_y;   // where the stroke began
  double start_pressure, start_xtilt, start_ytilt;
  double cur_x, cur_y;       // the event's, or the dab's, position
  double cur_pressure, cur_xtilt, cur_ytilt;
  double last_x, last_y;     // the previous event's
  double last_pressure, last_xtilt, last_ytilt;

  int state;                 // modifier mask of the last press or motion
  double distance;           // stroke length so far, in brush units
  double spacing;            // dab spacing in brush units
  int x1, y1, x2, y2;        // dirty box, x2 and y2 exclusive
  VeskBrush *brush;          // brush of this stroke (a pipe's current cell)
  PaintFunc paint_func;
  gboolean pick_colors;      // Control- or Alt-click picks colours
  gboolean picking;          // this press is a colour pick
  int flags;                 // PAINT_CORE_SELECT_BRUSH
  int context_id;            // status-bar context "paint"; 0 before a press
};
