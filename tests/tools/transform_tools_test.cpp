// The transform tools' matrices and drags, driven through their transform
// functions without a display, the flip, and the grid.

#include "pixels/pixel_region.h"
#include "pixels/tile_manager.h"
#include "tools/flip_tool.h"
#include "tools/perspective_tool.h"
#include "tools/rotate_tool.h"
#include "tools/scale_tool.h"
#include "tools/shear_tool.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Drives the transform tools through their trans_func with no display. tool_over fills in the area
// and sends INIT and RECALC, drag sends one MOTION, and the tests then read the results from the
// shared TransformCore: the values in transform_values, the matrix in transform, the centre in cx
// and cy. The grid, clip and flip tests call the core's functions directly on small areas or tile
// managers. Tool options and active_tool outlive a test, so whatever a test changes there has to
// be put back at its end.
TransformCore *core (Tool *tool) { return static_cast<TransformCore *> (tool->private_data); }

// A tool over the area (x1, y1)-(x2, y2), initialised as a press would.
Tool *tool_over (Tool *tool, int x1, int y1, int x2, int y2)
{
  TransformCore *tc = core (tool);
  tc->x1 = x1, tc->y1 = y1, tc->x2 = x2, tc->y2 = y2;
  // Whole-number division, so the centre of an odd-sized area is rounded; the tests use areas with
  // an exact centre where it matters.
  tc->cx = (x1 + x2) / 2;
  tc->cy = (y1 + y2) / 2;
  // INIT has to come first: it sets the values from the area, and RECALC builds the matrix from
  // those values.
  tc->trans_func (tool, nullptr, TRANSFORM_INIT);
  tc->trans_func (tool, nullptr, TRANSFORM_RECALC);
  return tool;
}

// One motion from (lastx, lasty) to (curx, cury) with the modifier state.
void drag (Tool *tool, int handle, int fromx, int fromy, int tox, int toy, unsigned state = 0)
{
  TransformCore *tc = core (tool);
  tc->handle = handle;
  tc->lastx = fromx, tc->lasty = fromy;
  tc->curx = tox, tc->cury = toy;
  tc->state = state;
  tc->trans_func (tool, nullptr, TRANSFORM_MOTION);
  // Takes the position as the handler left it, not tox and toy: the shear tool puts curx back
  // while its direction is undecided.
  tc->lastx = tc->curx, tc->lasty = tc->cury;
}

// Owns a tool for the length of a test, so a failed ASSERT that returns early still frees it. It
// must not be copied, since both copies would free the same tool.
struct ToolHolder
{
  Tool *tool;
  explicit ToolHolder (Tool *t) : tool (t) {}
  ~ToolHolder ()
  {
    // Cleared before the tool is freed, so the global never points at freed memory; another active
    // tool is left alone.
    if (active_tool == tool)
      active_tool = nullptr;
    transform_core_free (tool);
    g_free (tool);
  }
};

TEST (PerspectiveFindTransform, MapsTheUnitSquareOntoTheCorners)
{
  // Corners as x, y pairs in the order top left, top right, bottom left, bottom right. In the last
  // case a parallelogram would end at (105, 100); ending at (80, 120) forces a true perspective
  // term.
  const double cases[][8] = {
    { 0, 0, 1, 0, 0, 1, 1, 1 },          // identity
    { 10, 20, 110, 20, 10, 70, 110, 70 },  // affine: scale and move
    { 0, 0, 100, 10, 5, 90, 80, 120 },     // projective
  };
  for (const auto &c : cases)
    {
      VeskMatrix3 m;
      perspective_find_transform (c, &m);
      // Same corner order as the cases, so unit[k] must land on c[2k], c[2k + 1].
      const double unit[4][2] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
      for (int k = 0; k < 4; k++)
        {
          double x, y;
          vesk_matrix3_transform_point (&m, unit[k][0], unit[k][1], &x, &y);
          EXPECT_NEAR (x, c[2 * k], 1e-9) << k;
          EXPECT_NEAR (y, c[2 * k + 1], 1e-9) << k;
        }
    }
}

TEST (PerspectiveTool, CornersNotMovedGiveTheIdentity)
{
  ToolHolder t (tools_new_perspective ());
  // The area starts away from the origin, so the matrix has to cancel the offset and the size to
  // come out as the identity.
  tool_over (t.tool, 10, 20, 110, 70);
  const VeskMatrix3 &m = core (t.tool)->transform;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR (m.m[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << c;

  drag (t.tool, HANDLE_BOTTOM_RIGHT, 110, 70, 130, 75);
  // Slots 6 and 7 hold the bottom-right corner: 110 + 20 and 70 + 5. tx4 is that corner's x after
  // the transform.
  EXPECT_EQ (core (t.tool)->transform_values[6], 130.0);
  EXPECT_EQ (core (t.tool)->transform_values[7], 75.0);
  EXPECT_NEAR (core (t.tool)->tx4, 130.0, 1e-9);
}

TEST (RotateTool, ControlSnapsTheShownAngleToFifteenDegrees)
{
  ToolHolder t (tools_new_rotate ());
  tool_over (t.tool, 0, 0, 200, 200);   // centre (100, 100)
  TransformCore *tc = core (t.tool);
  const double deg = G_PI / 180;

  // From `from` to `to` degrees, measured clockwise on screen (image y
  // points down), which is the direction of a positive angle.
  auto turn = [&] (double from, double to, unsigned state) {
    // Events carry whole pixels. At a radius of 1000 the rounding costs a few hundredths of a
    // degree at most, small enough to tell 7.4 from 7.7.
    const int fx = int (std::lround (100 + 1000 * std::cos (from * deg)));
    const int fy = int (std::lround (100 + 1000 * std::sin (from * deg)));
    const int tx = int (std::lround (100 + 1000 * std::cos (to * deg)));
    const int ty = int (std::lround (100 + 1000 * std::sin (to * deg)));
    drag (t.tool, HANDLE_TOP_LEFT, fx, fy, tx, ty, state);
  };

  // Slot 0 is the shown angle and slot 1 the real one. 7.4 is just under half of 15, so 0 is shown
  // while the real angle is kept.
  turn (0, 7.4, GDK_CONTROL_MASK);
  EXPECT_NEAR (tc->transform_values[0], 0.0, 1e-12);
  EXPECT_NEAR (tc->transform_values[1], 7.4 * deg, 0.01 * deg);
  // A step of 0.3 degrees added to the shown 0 would stay at 0; added to the real 7.4 it gives
  // 7.7, which snaps to 15.
  turn (7.4, 7.7, GDK_CONTROL_MASK);
  EXPECT_NEAR (tc->transform_values[0], 15 * deg, 1e-12);
  turn (7.7, 27.7, GDK_CONTROL_MASK);     // real angle 27.7: nearest is 30
  EXPECT_NEAR (tc->transform_values[0], 30 * deg, 1e-12);
  // The real angle goes back by 47.7 to -20, which is 5 from -15 and 10 from -30.
  turn (27.7, -20, GDK_CONTROL_MASK);     // -20 shows -15
  EXPECT_NEAR (tc->transform_values[0], -15 * deg, 1e-12);
  turn (-20, -20.5, 0);                    // without Control the real angle shows
  EXPECT_NEAR (tc->transform_values[0], tc->transform_values[1], 1e-12);
}

TEST (RotateTool, HalfTurnsKeepTheRealAngleWithinPi)
{
  ToolHolder t (tools_new_rotate ());
  tool_over (t.tool, 0, 0, 200, 200);
  TransformCore *tc = core (t.tool);
  // Around the centre in 60° steps, across the negative x axis twice.
  for (int k = 0; k < 12; k++)
    {
      // Twelve steps make two full turns. Three reach half a turn; the fourth would make 240
      // degrees and has to be kept as 120 the other way. Sine is subtracted, so the pointer runs
      // counter-clockwise on screen.
      const double a = k * G_PI / 3, b = (k + 1) * G_PI / 3;
      drag (t.tool, HANDLE_TOP_LEFT, int (100 + 500 * std::cos (a)), int (100 - 500 * std::sin (a)),
            int (100 + 500 * std::cos (b)), int (100 - 500 * std::sin (b)));
      EXPECT_LE (std::fabs (tc->transform_values[1]), G_PI + 1e-9) << k;
    }

  // Dragging the centre mark moves the centre, not the angle.
  const double angle = tc->transform_values[0];
  drag (t.tool, HANDLE_CENTER, 100, 100, 130, 90);
  EXPECT_EQ (tc->cx, 130);
  EXPECT_EQ (tc->cy, 90);
  EXPECT_EQ (tc->transform_values[0], angle);
}

TEST (ScaleTool, CornersStopOnePixelShortAndControlAltKeepsTheAspect)
{
  ToolHolder t (tools_new_scale ());
  tool_over (t.tool, 0, 0, 200, 100);
  TransformCore *tc = core (t.tool);
  // Points into the tool's own values, so it shows the current state after each drag or new
  // tool_over. Slots 0 and 1 are the top-left corner, 2 and 3 the bottom-right.
  const double *v = tc->transform_values;

  // The bottom-right corner dragged past the top-left one.
  drag (t.tool, HANDLE_BOTTOM_RIGHT, 200, 100, -50, -50);
  // The drag asks for -50, but the corner stops at 1, one pixel past the top-left one, so the box
  // never turns inside out or loses its area.
  EXPECT_EQ (v[2], 1.0);
  EXPECT_EQ (v[3], 1.0);

  // Starting over puts the corners back to the area; otherwise the next drag would go on from the
  // 1 × 1 box.
  tool_over (t.tool, 0, 0, 200, 100);
  drag (t.tool, HANDLE_BOTTOM_RIGHT, 200, 100, 300, 300, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  // The area is 200 × 100, so the height of 300 sets the width to 600, although the pointer
  // stopped at x = 300.
  EXPECT_EQ (v[2] - v[0], 2 * (v[3] - v[1]));
  EXPECT_EQ (v[3], 300.0);

  // Control alone keeps y, Alt alone keeps x.
  tool_over (t.tool, 0, 0, 200, 100);
  drag (t.tool, HANDLE_TOP_LEFT, 0, 0, 10, 20, GDK_CONTROL_MASK);
  EXPECT_EQ (v[0], 10.0);
  EXPECT_EQ (v[1], 0.0);
  // Goes on from (10, 0): the 20 down is taken, the 20 across is dropped.
  drag (t.tool, HANDLE_TOP_LEFT, 10, 0, 30, 20, GDK_MOD1_MASK);
  EXPECT_EQ (v[0], 10.0);
  EXPECT_EQ (v[1], 20.0);
  // The opposite corner is the fixed point.
  double x, y;
  vesk_matrix3_transform_point (&tc->transform, 200, 100, &x, &y);
  EXPECT_NEAR (x, 200, 1e-9);
  EXPECT_NEAR (y, 100, 1e-9);
}

TEST (ShearTool, OrientationWaitsForMoreThanFivePixels)
{
  ToolHolder t (tools_new_shear ());
  tool_over (t.tool, 0, 0, 100, 50);
  TransformCore *tc = core (t.tool);
  const double *v = tc->transform_values;

  // 3 across and 4 down: neither passes five, so no direction is chosen and nothing is sheared.
  drag (t.tool, HANDLE_TOP_RIGHT, 100, 0, 103, 4);
  EXPECT_EQ (tc->curx, 100);    // the drag accumulates from the press point
  EXPECT_EQ (v[1], 0.0);
  EXPECT_EQ (v[2], 0.0);
  drag (t.tool, HANDLE_TOP_RIGHT, 100, 0, 103, 9);
  // 9 down passes five and exceeds the 3 across, so the shear is vertical. Slot 0 holds the
  // direction, slot 1 the horizontal amount and slot 2 the vertical one.
  EXPECT_EQ (v[0], 2.0);        // vertical
  EXPECT_EQ (v[2], 9.0);        // right handles add dy
  // A purely sideways drag of 47 no longer changes the direction, and the horizontal amount stays
  // 0.
  drag (t.tool, HANDLE_TOP_RIGHT, 103, 9, 150, 9);
  EXPECT_EQ (v[0], 2.0);        // decided until applied
  EXPECT_EQ (v[1], 0.0);
}

TEST (TransformGrid, LinesFollowTheSpacing)
{
  ToolHolder t (tools_new_rotate ());
  active_tool = t.tool;
  TransformCore *tc = core (t.tool);
  struct Case { int width, columns; double first; };
  // The three widths fit a spacing of 32: whole cells are width / 32 and the lines between them
  // one fewer. 100 gives three cells, so two lines, the first at a third of the width. A height of
  // 10 leaves no room for a row.
  const Case cases[] = { { 63, 0, 0 }, { 64, 1, 32 }, { 100, 2, 100.0 / 3 } };
  for (const Case &c : cases)
    {
      tc->x1 = 10, tc->x2 = 10 + c.width, tc->y1 = 0, tc->y2 = 10;
      transform_core_grid_recalc (tc);
      ASSERT_NE (tc->grid_points, nullptr);
      EXPECT_EQ (tc->grid_columns, c.columns) << c.width;
      EXPECT_EQ (tc->grid_rows, 0);
      // Without lines there is no point to read, though the array itself exists.
      if (c.columns)
        {
          EXPECT_NEAR (tc->grid_points[0], 10 + c.first, 1e-9);
        }
    }
  transform_options_new ()->show_grid = FALSE;
  transform_core_grid_recalc (tc);
  EXPECT_EQ (tc->grid_points, nullptr);
  EXPECT_EQ (tc->transformed_grid_points, nullptr);
  // The options are shared, so a grid left off would reach the tests that run after this one.
  transform_options_reset ();
}

TEST (TransformClip, KeepsTheResultInTheArea)
{
  ToolHolder t (tools_new_rotate ());
  active_tool = t.tool;
  transform_options_new ()->clip = TRUE;

  TileManager *tiles = tile_manager_new (40, 30, 4);
  tiles->x = 3;
  tiles->y = 4;
  std::vector<guchar> opaque (40 * 4, 255);
  PixelRegion pr;
  pixel_region_init (&pr, tiles, 0, 0, 40, 30, TRUE);
  for (int y = 0; y < 30; y++)
    pixel_region_set_row (&pr, 0, y, 40, opaque.data ());

  VeskMatrix3 m;
  vesk_matrix3_identity (&m);
  // The area is 40 × 30 at (3, 4), so (23, 19) is its centre. The steps apply in the order
  // written: centre to the origin, turn by 0.7 radians, back again.
  vesk_matrix3_translate (&m, -23, -19);
  vesk_matrix3_rotate (&m, 0.7);
  vesk_matrix3_translate (&m, 23, 19);
  TileManager *result = transform_core_do (nullptr, nullptr, tiles, FALSE, &m, nullptr, nullptr);
  ASSERT_NE (result, nullptr);
  EXPECT_EQ (result->x, 3);
  EXPECT_EQ (result->y, 4);
  EXPECT_EQ (result->width, 40);
  EXPECT_EQ (result->height, 30);
  // A corner's source lies outside: transparent background.
  std::vector<guchar> px (4);
  pixel_region_init (&pr, result, 0, 0, 40, 30, FALSE);
  // The corner is 20 across and 15 up from the centre; turned back by 0.7 it falls more than 24
  // pixels away along one axis, outside the source.
  pixel_region_get_row (&pr, 0, 0, 1, px.data (), 1);
  EXPECT_EQ (px[3], 0);

  // The procedures' entry ignores the option.
  TileManager *plain = transform_core_do_plain (nullptr, nullptr, tiles, FALSE, &m, nullptr,
                                                nullptr);
  // Unclipped, the turned area needs 40 cos 0.7 + 30 sin 0.7, close to 50 pixels of width.
  EXPECT_GT (plain->width, 40);

  tile_manager_destroy (plain);
  tile_manager_destroy (result);
  // The source is still the caller's after both transforms, so it is freed here along with the two
  // results.
  tile_manager_destroy (tiles);
  transform_options_reset ();
}

TEST (FlipToolFlip, MirrorsColumnsOrRowsInPlace)
{
  struct Case { int w, h, orientation; };
  const Case cases[] = { { 1, 5, ORIENTATION_HORIZONTAL }, { 5, 3, ORIENTATION_HORIZONTAL },
                         { 70, 66, ORIENTATION_HORIZONTAL }, { 4, 5, ORIENTATION_VERTICAL },
                         { 3, 1, ORIENTATION_VERTICAL } };
  for (const Case &c : cases)
    {
      TileManager *tiles = tile_manager_new (c.w, c.h, 2);
      tiles->x = -7;
      tiles->y = 12;
      PixelRegion pr;
      pixel_region_init (&pr, tiles, 0, 0, c.w, c.h, TRUE);
      std::vector<guchar> row (size_t (c.w) * 2);
      for (int y = 0; y < c.h; y++)
        {
          // Each pixel carries its own column and row, so a flipped pixel tells where it came
          // from. The sizes stay far below 256, so both fit in a byte.
          for (int x = 0; x < c.w; x++)
            row[2 * x] = guchar (x), row[2 * x + 1] = guchar (y);
          pixel_region_set_row (&pr, 0, y, c.w, row.data ());
        }

      TileManager *flipped = flip_tool_flip (nullptr, nullptr, tiles, -1, c.orientation);
      ASSERT_NE (flipped, nullptr);
      // The flip mirrors within the area, so the offset stays, even a negative one.
      EXPECT_EQ (flipped->x, -7);
      EXPECT_EQ (flipped->y, 12);
      pixel_region_init (&pr, flipped, 0, 0, c.w, c.h, FALSE);
      for (int y = 0; y < c.h; y++)
        {
          pixel_region_get_row (&pr, 0, y, c.w, row.data (), 1);
          for (int x = 0; x < c.w; x++)
            {
              const bool h = c.orientation == ORIENTATION_HORIZONTAL;
              // Mirrored column x comes from w - 1 - x: with 5 columns, 0 holds 4 and the middle
              // one stays. A single column or row maps onto itself.
              ASSERT_EQ (row[2 * x], h ? c.w - 1 - x : x) << c.w << "x" << c.h;
              ASSERT_EQ (row[2 * x + 1], h ? y : c.h - 1 - y) << c.w << "x" << c.h;
            }
        }
      tile_manager_destroy (flipped);
      tile_manager_destroy (tiles);
    }
  // No tiles in gives no tiles out, so a caller can pass on a failed cut.
  EXPECT_EQ (flip_tool_flip (nullptr, nullptr, nullptr, -1, ORIENTATION_HORIZONTAL), nullptr);
}

} // namespace
