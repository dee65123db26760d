// The measure tool's angles, constraints and point rules.

#include "tools/measure.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST (MeasureGetAngle, CountsCounterClockwiseWithYDown)
{
  struct Case { int dx, dy; double want; };
  const Case cases[] = { { 10, 0, 0 }, { 0, -10, 90 }, { -10, 0, 180 }, { 0, 10, -90 },
                         { 0, 0, 0 }, { 5, 5, 315 }, { 5, -5, 45 }, { -5, 5, 225 } };
  for (const Case &c : cases)
    EXPECT_NEAR (measure_get_angle (c.dx, c.dy, 1.0, 1.0), c.want, 1e-9) << c.dx << "," << c.dy;
  // The resolutions stretch each component.
  EXPECT_NEAR (measure_get_angle (10, -10, 72.0, 144.0), 26.565051177, 1e-6);
}

MeasureTool line (int x0, int y0, int x1, int y1)
{
  MeasureTool m {};
  m.num_points = 2;
  m.x[0] = x0, m.y[0] = y0, m.x[1] = x1, m.y[1] = y1;
  m.function = MEASURE_MOVE_POINT;
  m.last_point = 1;
  return m;
}

TEST (MeasureDrag, LinesConstraintsAndAProtractor)
{
  double distance, angle;

  MeasureTool m = line (0, 0, 0, 0);
  measure_drag_point (&m, 10, 0, 0, 1, 1, &distance, &angle);
  EXPECT_DOUBLE_EQ (distance, 10.0);
  EXPECT_DOUBLE_EQ (angle, 0.0);
  measure_drag_point (&m, 0, 10, 0, 1, 1, &distance, &angle);
  EXPECT_DOUBLE_EQ (angle, 90.0);

  // Control keeps the line horizontal; Control with Alt snaps to 45° by the
  // mean of the offsets.
  measure_drag_point (&m, 7, 30, GDK_CONTROL_MASK, 1, 1, &distance, &angle);
  EXPECT_EQ (m.y[1], 0);
  EXPECT_EQ (m.x[1], 7);
  measure_drag_point (&m, 10, -4, GDK_CONTROL_MASK | GDK_MOD1_MASK, 1, 1, &distance, &angle);
  EXPECT_EQ (m.x[1], 7);
  EXPECT_EQ (m.y[1], -7);

  // Dragging the start of a line swaps it to be point 1.
  m = line (0, 0, 10, 0);
  m.last_point = 0;
  measure_drag_point (&m, -5, 0, 0, 1, 1, &distance, &angle);
  EXPECT_EQ (m.x[0], 10);
  EXPECT_EQ (m.x[1], -5);
  EXPECT_EQ (m.last_point, 1);

  // Shift on the end point adds a third point: that end becomes the vertex
  // and the angle is the one between the arms.
  m = line (0, 0, 10, 0);
  m.function = MEASURE_ADD_POINT;
  m.last_point = 1;
  measure_drag_point (&m, 10, -10, 0, 1, 1, &distance, &angle);
  EXPECT_EQ (m.num_points, 3);
  EXPECT_EQ (m.x[0], 10);
  EXPECT_EQ (m.x[1], 0);
  EXPECT_DOUBLE_EQ (angle, 90.0);
  EXPECT_DOUBLE_EQ (distance, std::hypot (10.0, 10.0));
  measure_drag_point (&m, 20, 1, 0, 1, 1, &distance, &angle);   // nearly a straight line
  EXPECT_LE (angle, 180.0);
  EXPECT_GT (angle, 170.0);
}

} // namespace
