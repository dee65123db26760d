#pragma once

// The tablet airbrush: a stamp of spokes whose shape follows the pen's
// tilt, repeated along the line between samples into a coverage mask laid
// over the pixels as they were before the stroke.

#include "tools/tool_options.h"

#include <glib.h>

struct DrawCore;
struct Tool;
struct VeskDrawable;

struct XinputAirbrushOptions
{
  PaintOptions paint_options;

  double size;
  double size_d;
  GtkObject *size_w;

  double sensitivity;
  double sensitivity_d;
  GtkObject *sensitivity_w;

  double tilt_sensitivity;
  double tilt_sensitivity_d;
  GtkObject *tilt_sensitivity_w;

  double vel_sensitivity;
  double vel_sensitivity_d;
  GtkObject *vel_sensitivity_w;

  double tilt_angle;          // degrees
  double tilt_angle_d;
  GtkObject *tilt_angle_w;
};

// One pen sample; reaches, widths and offsets in 1/8 pixel.
struct AirPen
{
  double d;                   // direction, radians, -pi..pi
  double cy, cx;              // centre
  double F, K;                // forward and backward reach
  double w1, o1;              // front width and offset
  double w2, o2;              // back width and offset
};

// The stamp's outline in pixels.
struct AirOutline
{
  int cx, cy;
  int x[8], y[8];
  int count;                  // 6 or 8; 0 for a direction out of range
  int x1, y1, x2, y2;         // box of the points and the centre
  int width, height;
};

struct XinputAirbrushTool
{
  DrawCore *core;             // the outline; it draws nothing
  AirPen last_pen;
  int have_last_pen;
  int x1, y1, x2, y2;         // dirty bounds, drawable coordinates
  double xcur, ycur;          // the current tilted centre, pixels
  double lastx, lasty;        // the last point
};

Tool *xinput_airbrush_tool_new ();
void xinput_airbrush_tool_free (Tool *tool);

// The pen of a sample at (x, y) of the drawable with those tilts (-1..1);
// the tilted centre goes into the tool record.
AirPen xinput_airbrush_pen (XinputAirbrushTool *tool, double x, double y, double xtilt,
                            double ytilt);
AirOutline create_air_line (const AirPen &pen);
// a moved towards b by t (the direction the short way round, front and back
// crossed for nearly opposite pens), centred on pixel (x, y).
AirPen xinput_airbrush_interpolate (const AirPen &a, const AirPen &b, double t, int x, int y);
// The outline's spokes into a mask of its box (width × height bytes, rows
// packed), value v at the centre fading to 0 at each point.
void xinput_airbrush_spokes (const AirOutline &outline, guchar *mask, int v);

// A stroke without events, as the handlers run it.
void xinput_airbrush_stroke_start (XinputAirbrushTool *tool, VeskDrawable *drawable, double x,
                                   double y);
// Pastes the pen's stamp at its box; nothing for a pen that is not finite.
void xinput_airbrush_stamp (XinputAirbrushTool *tool, VeskDrawable *drawable, const AirPen &pen);
void xinput_airbrush_stroke_finish (XinputAirbrushTool *tool, VeskDrawable *drawable);
void xinput_airbrush_cleanup ();
