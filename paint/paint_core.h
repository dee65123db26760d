#pragma once

// The stroke state of the brush tools.  Only what the brushes read of it
// stands here yet: the brush a stroke paints with and the points that a
// pipe brush chooses its cells from.

struct VeskBrush;

struct PaintCore
{
  VeskBrush *brush;          // the brush the core paints with

  double startx, starty;     // where the stroke began
  double curpressure;        // pressure at the current point, 0..1
  double curxtilt;           // tilt at the current point, -1..1
  double curytilt;
  double curx, cury;         // the current point, drawable coordinates
  double lastx, lasty;       // the point of the previous dab
};
