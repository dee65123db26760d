// Bezier selection: the curve record, segment evaluation by forward
// differences, scan conversion into a mask, stroking and measuring.

#include "tools/bezier_select.h"

#include "config/errors.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/channel.h"
#include "model/channel_mask.h"
#include "model/image_enums.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "pixels/pixel_region.h"
#include "platform/intl.h"
#include "procedures/procedural_db.h"
#include "tools/draw_core.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

// Keeps one or more cubic curves as linked anchors and controls that the mouse handlers edit, and
// turns closed curves into a selection mask or passes their points to a paint procedure. The next
// and prev links join a curve's points and form a ring once it closes; next_curve on a curve's
// last point leads to the following curve. Drawing, filling, stroking and hit testing share one
// segment evaluator that reports points to a callback. Screen positions have to be refreshed by
// bezier_draw before anything is drawn in screen space, and converting a record not marked closed
// is a fatal error.
static constexpr int POINT_BATCH = 256;
// Used twice: thin_range keeps the points of a range this short without testing them for
// straightness, and bezier_stroke reserves space for this many coordinate pairs per curve.
static constexpr int STROKE_ROOM = 32;

// Shared by the module rather than stored in a record; the press and cursor handlers and
// bezier_edit_point read it, so a change applies from the next event.
static int edit_mode = EXTEND_NEW;
// The record loads use while no Bezier tool exists (no toolbox yet).
static BezierSelect *own_record = nullptr;

static BezierSelect *current_bezier = nullptr;   // the record load and to-selection act on
// Null until tools_new_bezier_select first runs, so code reachable without the tool has to test
// it, as bezier_apply_to_selection does.
static SelectionOptions *bezier_options = nullptr;

// ---------------------------------------------------------------------------
// Points and walks.

// Steps along the curve from its first point: an open curve of n points
// counts n, a closed one n - 1.
static int curve_count (BezierPoint *first)
{
  // Null gives 0. A closed curve of six points gives 5 and passes the callers' test for at least
  // 4, while a closed one of three points gives 2 and fails it.
  int count = 0;
  for (BezierPoint *p = first; p && p->next != first; p = p->next)
    count++;
  return count;
}

// A cubic needs four points. On a closed curve the fourth may be the first point again, reached
// round the ring; on an open curve the trailing anchor and control have too few successors, which
// is what ends the segment walks.
static bool segment_complete (BezierPoint *p)
{
  return p && p->next && p->next->next && p->next->next->next;
}

// The first next-curve link on the curve's points.
static BezierPoint *curve_successor (BezierPoint *first)
{
  BezierPoint *p = first;
  do
    {
      if (p->next_curve)
        return p->next_curve;
      p = p->next;
    }
  while (p && p != first);
  return nullptr;
}

// Calls visit (segment start) for every segment of every curve; with
// count_test, a curve of fewer than four steps ends the walk.
template <typename Visit>
static void walk_segments (BezierSelect *bezier, bool count_test, Visit visit)
{
  // The walk advances three points at a time because neighbouring segments share an anchor. A
  // visitor that returns false stops the walk over the remaining curves too, and one that relinks
  // points has to do so.
  BezierPoint *first = bezier->points;
  while (first)
    {
      if (count_test && curve_count (first) < 4)
        return;
      BezierPoint *p = first;
      while (segment_complete (p))
        {
          if (!visit (p))
            return;
          p = p->next->next->next;
          if (p == first)
            break;
        }
      first = curve_successor (first);
    }
}

// Evaluates the segment from p with forward differences; step (x, y) is
// called with the start point and after every step.
template <typename Step>
static void evaluate_segment (BezierPoint *p, int subdivisions, int space, Step step,
                              const char *bad_segment)
{
  BezierPoint *pts[4] = { p, nullptr, nullptr, nullptr };
  for (int i = 1; i < 4; i++)
    {
      pts[i] = pts[i - 1] ? pts[i - 1]->next : nullptr;
      if (!pts[i])
        vesk_fatal_error ("%s", bad_segment);
    }
  double geometry[4][2];
  for (int i = 0; i < 4; i++)
    switch (space)
      {
      case IMAGE_COORDS:
        geometry[i][0] = pts[i]->x;
        geometry[i][1] = pts[i]->y;
        break;
      case AA_IMAGE_COORDS:
        // Three subpixels per image pixel and axis, matching the 3 by 3 cells that bezier_convert
        // averages and the division by 3.0 in bezier_stroke.
        geometry[i][0] = pts[i]->x * 3.0;
        geometry[i][1] = pts[i]->y * 3.0;
        break;
      case SCREEN_COORDS:
        // These hold whatever bezier_draw stored last, so they are stale after a point moves until
        // it transforms the points again.
        geometry[i][0] = pts[i]->sx;
        geometry[i][1] = pts[i]->sy;
        break;
      default:
        vesk_fatal_error (_("bezier_draw_segment(): Unknown coordinate space: %d"), space);
      }
  static const double basis[4][4] = {
    { -1, 3, -3, 1 }, { 3, -6, 3, 0 }, { -3, 3, 0, 0 }, { 1, 0, 0, 0 }
  };
  // The parameter step and its powers turn polynomial coefficients into differences. For x values
  // 0, 1, 2, 3 the polynomial is 3t; with four subdivisions d is 0.25, the first difference is
  // 0.75 and the others are 0, giving 0, 0.75, 1.5, 2.25, 3.
  const double d = 1.0 / subdivisions, d2 = d * d, d3 = d2 * d;
  const double diff[4][4] = {
    { 0, 0, 0, 1 }, { d3, d2, d, 0 }, { 6 * d3, 2 * d2, 0, 0 }, { 6 * d3, 0, 0, 0 }
  };
  // tmp receives the polynomial coefficients, cubic term first, with one column per axis. r then
  // holds the start value followed by the first, second and third differences.
  double tmp[4][2] = {}, r[4][2] = {};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 4; k++)
        tmp[i][j] += basis[i][k] * geometry[k][j];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 4; k++)
        r[i][j] += diff[i][k] * tmp[k][j];

  double x = r[0][0], y = r[0][1];
  double dx1 = r[1][0], dy1 = r[1][1], dx2 = r[2][0], dy2 = r[2][1], dx3 = r[3][0], dy3 = r[3][1];
  step (x, y, 0);
  for (int i = 1; i <= subdivisions; i++)
    {
      // The order matters: the position takes the old first difference before that is raised by
      // the old second one, and so on. Updating the differences first would shift the curve by a
      // step.
      x += dx1;
      dx1 += dx2;
      dx2 += dx3;
      y += dy1;
      dy1 += dy2;
      dy2 += dy3;
      step (x, y, i);
    }
}

// ---------------------------------------------------------------------------
// Scan conversion.

namespace {

// Collects the edge crossings of one conversion. The sizes are in grid cells, three times the
// image size when antialiasing, and first_batch with last carries the end of one point batch over
// to the next.
struct ScanGrid
{
  int width, height;
  std::vector<std::vector<int>> rows;   // ascending crossings per row
  bool first_batch = true;
  BezierXY last {};
};

} // namespace

// Rows outside the grid are dropped, but x is stored unclamped so that a crossing beyond the left
// or right border still pairs up. Equal values are kept side by side, and such a pair fills
// nothing.
static void record_crossing (ScanGrid &grid, int row, int x)
{
  if (row < 0 || row >= grid.height)
    return;
  std::vector<int> &list = grid.rows[size_t (row)];
  list.insert (std::upper_bound (list.begin (), list.end (), x), x);
}

// Records one crossing for each row from the upper y up to but not including the lower y. Two
// edges meeting at a vertex therefore do not both count its row when the outline passes straight
// through, and horizontal edges add nothing.
static void add_edge (ScanGrid &grid, int x1, int y1, int x2, int y2)
{
  if (y1 == y2)
    return;
  if (y1 > y2)
    {
      std::swap (x1, x2);
      std::swap (y1, y2);
    }
  if (y2 < 0 || y1 >= grid.height)
    return;
  if (y1 < 0)
    {
      // The x at row 0 has to be worked out before y1 is overwritten. An edge from (0, -2) to (4,
      // 2) has a slope of 1 in x per row, so x1 becomes 4 - 2 * 1 = 2.
      if (x1 != x2)
        x1 = static_cast<int> (x2 - y2 * (double (x2 - x1) / (y2 - y1)));
      y1 = 0;
    }
  // y2 may equal the height because it is exclusive. With a height of 10, an edge from (0, 8) to
  // (8, 12) is cut to end at x = 0 + 2 * 2 = 4.
  if (y2 > grid.height)
    {
      if (x1 != x2)
        x2 = static_cast<int> (x1 + (grid.height - y1) * (double (x2 - x1) / (y2 - y1)));
      y2 = grid.height;
    }
  // Clipping can leave an empty edge, for instance one that ended exactly on row 0, and the
  // stepping below would divide no rows among its columns.
  if (y1 == y2)
    return;

  const int dx = x2 - x1, dy = y2 - y1;
  const int adx = std::abs (dx), sx = dx < 0 ? -1 : 1;
  // Flat edges step along x and record when the error turns positive, which happens once per row.
  // From (0, 0) to (4, 2) the error starts at -2, and the crossings are x = 1 in row 0 and x = 3
  // in row 1.
  if (adx > dy)
    {
      int err = -adx / 2;
      int row = y1;
      for (int x = x1; x != x2 && row < y2; x += sx)
        {
          err += dy;
          if (err > 0)
            {
              err -= adx;
              record_crossing (grid, row++, x);
            }
        }
    }
  else
    {
      // Steep edges step along y and record in each row, moving x by at most one. From (0, 0) to
      // (2, 4) rows 0 to 3 get x = 0, 0, 1, 1.
      int err = -dy / 2;
      int x = x1;
      for (int row = y1; row < y2; row++)
        {
          record_crossing (grid, row, x);
          err += adx;
          if (err > 0)
            {
              err -= dy;
              x += sx;
            }
        }
    }
}

static void convert_points (BezierSelect *, const BezierXY *points, int n, gpointer data)
{
  ScanGrid &grid = *static_cast<ScanGrid *> (data);
  if (n <= 0)
    return;
  // Bridges the gap between the previous batch and this one, including the one between two
  // segments. A shared anchor at 2.6 ends one segment rounded to 3 and starts the next truncated
  // to 2, so the two points can differ.
  if (!grid.first_batch)
    add_edge (grid, grid.last.x, grid.last.y, points[0].x, points[0].y);
  for (int i = 0; i + 1 < n; i++)
    add_edge (grid, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
  grid.first_batch = false;
  grid.last = points[n - 1];
}

// ---------------------------------------------------------------------------
// Stroking.

namespace {

// The coordinates are kept flat as x, y, x, y because the array is handed to the paint procedure
// in that form.
struct StrokePoints
{
  std::vector<double> xy;   // pairs
  bool failed = false;
};

} // namespace

// Tells whether two vectors point the same way, not merely along the same line. Zero components
// are settled first, so the later divisions have nonzero divisors; (4, 2) and (2, 1) match at 0.5,
// while (4, 2) and (-4, -2) fail the sign test.
static bool same_direction (double dx1, double dy1, double dx2, double dy2)
{
  if (dx1 == dx2 && dy1 == dy2)
    return true;
  if (dx1 == 0 || dx2 == 0)
    return dx1 == 0 && dx2 == 0 && ((dy1 > 0 && dy2 > 0) || (dy1 < 0 && dy2 < 0));
  if (dy1 == 0 || dy2 == 0)
    return dy1 == 0 && dy2 == 0 && ((dx1 > 0 && dx2 > 0) || (dx1 < 0 && dx2 < 0));
  if ((dx1 > 0) != (dx2 > 0))
    return false;
  // Dividing by the larger component of the first vector keeps its ratio within -1 to 1. The
  // comparison is exact, with no tolerance.
  if (std::fabs (dy1) < std::fabs (dx1))
    return dy1 / dx1 == dy2 / dx2;
  return dx1 / dy1 == dx2 / dy2;
}

// Drops a point equal to the last one stored, so the point shared by two batches or two segments
// appears once when both give the same coordinates.
static void store_point (StrokePoints &s, const BezierXY &p)
{
  std::size_t n = s.xy.size () / 2;
  if (n > 0 && s.xy[2 * n - 2] == p.x && s.xy[2 * n - 1] == p.y)
    return;
  s.xy.push_back (p.x);
  s.xy.push_back (p.y);
}

// Stores the points after start up to and including end; the start point itself is expected to be
// stored already. The two recursive halves can therefore meet at mid without storing it twice.
static void thin_range (StrokePoints &s, const BezierXY *pts, int start, int end)
{
  if (end - start < 2)
    {
      store_point (s, pts[end]);
      return;
    }
  if (end - start <= STROKE_ROOM)
    {
      for (int i = start + 1; i <= end; i++)
        store_point (s, pts[i]);
      return;
    }
  // A long range is judged by its middle point: if both halves run in the direction of the whole,
  // only the end is kept. Otherwise the range is split and each half judged again.
  int mid = (start + end) / 2;
  double vx = pts[end].x - pts[start].x, vy = pts[end].y - pts[start].y;
  if (same_direction (vx, vy, pts[mid].x - pts[start].x, pts[mid].y - pts[start].y)
      && same_direction (vx, vy, pts[end].x - pts[mid].x, pts[end].y - pts[mid].y))
    {
      store_point (s, pts[end]);
      return;
    }
  thin_range (s, pts, start, mid);
  thin_range (s, pts, mid, end);
}

static void stroke_points (BezierSelect *, const BezierXY *points, int n, gpointer data)
{
  if (n < 2)
    return;
  StrokePoints &s = *static_cast<StrokePoints *> (data);
  // The range from 0 to 0 takes the short branch of thin_range and stores the first point, which
  // the second call leaves out.
  thin_range (s, points, 0, 0);
  thin_range (s, points, 0, n - 1);
}

// The paint tool in use decides how the curve is stroked. While the Bezier tool itself or no tool
// is active, the default case selects the paintbrush.
static const char *stroke_procedure ()
{
  switch (active_tool ? active_tool->type : -1)
    {
    case PENCIL: return "vesk_pencil";
    case ERASER: return "vesk_eraser_default";
    case AIRBRUSH: return "vesk_airbrush_default";
    case CLONE: return "vesk_clone_default";
    case CONVOLVE: return "vesk_convolve_default";
    case DODGEBURN: return "vesk_dodgeburn_default";
    case SMUDGE: return "vesk_smudge_default";
    default: return "vesk_paintbrush_default";
    }
}

// ---------------------------------------------------------------------------
// Public functions.

BezierSelect *bezier_select_new ()
{
  // The record has to start zeroed, because bezier_select_reset reads its points and mask before
  // it sets them.
  BezierSelect *bezier = g_new0 (BezierSelect, 1);
  bezier_select_reset (bezier);
  return bezier;
}

// Accepts null. The drawing core is not released here, so its owner frees it first, as
// tools_free_bezier_select does. The module's pointers are cleared so that they do not outlive the
// record.
void bezier_select_free (BezierSelect *bezier)
{
  if (!bezier)
    return;
  bezier_select_reset (bezier);
  if (current_bezier == bezier)
    current_bezier = nullptr;
  if (own_record == bezier)
    own_record = nullptr;
  g_free (bezier);
}

// Frees the points of all curves and the mask and returns the record to its starting state. The
// core is left alone, so a tool can go on using the same record.
void bezier_select_reset (BezierSelect *bezier)
{
  BezierPoint *first = bezier->points;
  while (first)
    {
      BezierPoint *successor = nullptr;
      BezierPoint *p = first;
      do
        {
          // Both links have to be read before the point is freed. The loop then compares the
          // address of first without reading through it.
          BezierPoint *next = p->next;
          if (p->next_curve)
            {
              // A next_curve link belongs on a curve's last point, whose next is null or the
              // curve's first point. Walks that prefer next_curve over next would skip the points
              // behind a misplaced link.
              if (next && next != first)
                g_warning ("Curve points out of sync");
              successor = p->next_curve;
            }
          g_free (p);
          p = next;
        }
      while (p && p != first);
      first = successor;
    }
  if (bezier->mask)
    channel_delete (bezier->mask);
  bezier->mask = nullptr;
  bezier->state = BEZIER_START;
  bezier->draw = BEZIER_DRAW_ALL;
  bezier->closed = 0;
  bezier->points = bezier->cur_anchor = bezier->cur_control = bezier->last_point = nullptr;
  bezier->num_points = 0;
}

// Appends one point after last_point; a type other than control is stored as an anchor. The call
// does not check the anchor and control sequence, so callers have to add points in the right
// order.
void bezier_add_point (BezierSelect *bezier, int type, double x, double y)
{
  BezierPoint *point = g_new0 (BezierPoint, 1);
  point->type = type == BEZIER_CONTROL ? BEZIER_CONTROL : BEZIER_ANCHOR;
  point->x = x;
  point->y = y;
  // A new curve hangs on next_curve alone, with no next or prev link to the old one, so that
  // walking prev stops at its own first anchor. The current anchor and control are not changed
  // here. In an empty record the type acts as a plain anchor.
  if (type == BEZIER_MOVE && bezier->last_point)
    {
      bezier->last_point->next_curve = point;
      bezier->last_point = point;
    }
  else
    {
      if (bezier->last_point)
        {
          bezier->last_point->next = point;
          point->prev = bezier->last_point;
        }
      else
        bezier->points = point;
      bezier->last_point = point;
      if (point->type == BEZIER_ANCHOR)
        bezier->cur_anchor = point;
      else
        bezier->cur_control = point;
    }
  bezier->num_points++;
}

void bezier_draw_segment (BezierSelect *bezier, BezierPoint *points, int subdivisions,
                          int space, BezierPointsFunc func, gpointer data)
{
  // The batch lives on the stack and is refilled, so a callback has to copy the points it wants to
  // keep, as convert_points does with the last one.
  BezierXY buffer[POINT_BATCH];
  int n = 0;
  BezierXY prev {};
  evaluate_segment (points, subdivisions, space,
                    [&] (double x, double y, int i) {
                      // The start point is truncated and later points are rounded by adding 0.5:
                      // 2.6 gives 2 as a start and 3 as an end.
                      BezierXY p = i == 0 ? BezierXY { int (x), int (y) }
                                          : BezierXY { int (x + 0.5), int (y + 0.5) };
                      // Short steps often land on the same whole coordinates; dropping the repeats
                      // spares the callbacks work.
                      if (i > 0 && p.x == prev.x && p.y == prev.y)
                        return;
                      buffer[n++] = p;
                      prev = p;
                      if (n == POINT_BATCH)
                        {
                          func (bezier, buffer, n, data);
                          n = 0;
                        }
                    },
                    _("bezier_draw_segment(): Bad bezier segment"));
  if (n > 0)
    func (bezier, buffer, n, data);
}

void bezier_draw_curve (BezierSelect *bezier, BezierPointsFunc func, int space, gpointer data)
{
  if (bezier->num_points < 4)
    return;
  // When not null, data has to point to an int. It is set to zero and raised after each finished
  // curve, and the callback receives the same pointer, so it can tell which curve it is given.
  int *curve_index = static_cast<int *> (data);
  if (curve_index)
    *curve_index = 0;
  BezierPoint *first = bezier->points;
  while (first)
    {
      // A curve that is too short ends the drawing altogether; curves linked behind it are not
      // visited.
      if (curve_count (first) < 4)
        return;
      BezierPoint *p = first;
      while (segment_complete (p))
        {
          bezier_draw_segment (bezier, p, SUBDIVIDE, space, func, data);
          p = p->next->next->next;
          if (p == first)
            break;
        }
      if (curve_index)
        (*curve_index)++;
      first = curve_successor (first);
    }
}

// Rebuilds the record's mask from its curves. The old mask is deleted first, so without a display
// or image the record is left with no mask.
void bezier_convert (BezierSelect *bezier, VDisplay *display, int subdivisions, int antialias)
{
  if (!bezier->closed)
    vesk_fatal_error (_("bezier_convert(): tried to convert an open bezier curve"));
  if (bezier->mask)
    channel_delete (bezier->mask);
  bezier->mask = nullptr;
  VeskImage *image = display ? display->image : nullptr;
  if (!image)
    return;

  const int w = vesk_image_get_width (image), h = vesk_image_get_height (image);
  const int s = antialias ? 3 : 1;
  ScanGrid grid;
  grid.width = w * s;
  grid.height = h * s;
  grid.rows.resize (size_t (grid.height));
  bezier->mask = channel_ref (channel_new_mask (image, w, h));

  BezierPoint *first = bezier->points;
  while (first)
    {
      // Starting afresh for each curve prevents an edge from the end of one curve to the start of
      // the next.
      grid.first_batch = true;
      BezierPoint *p = first;
      while (segment_complete (p))
        {
          bezier_draw_segment (bezier, p, subdivisions, antialias ? AA_IMAGE_COORDS : IMAGE_COORDS,
                               convert_points, &grid);
          p = p->next->next->next;
          if (p == first)
            break;
        }
      first = curve_successor (first);
    }

  PixelRegion pr;
  pixel_region_init (&pr, VESK_DRAWABLE (bezier->mask)->tiles, 0, 0, w, h, TRUE);
  std::vector<guchar> out (static_cast<std::size_t> (w));
  std::vector<int> sums (antialias ? static_cast<std::size_t> (grid.width) : 0u);
  for (int row = 0; row < grid.height; row++)
    {
      std::vector<int> &list = grid.rows[size_t (row)];
      // The sums collect three grid rows for one image row, so they are cleared on the first of
      // the three and written out on the third.
      if (antialias && row % 3 == 0)
        std::fill (sums.begin (), sums.end (), 0);
      if (!antialias)
        std::fill (out.begin (), out.end (), 0);
      // An unpaired last crossing (a curve not starting on whole pixels)
      // fills nothing.
      for (std::size_t i = 0; i + 1 < list.size (); i += 2)
        {
          // Crossings of all curves share one sorted list and are filled in pairs, so an inner
          // curve cuts a hole: 2, 5, 8, 11 fills 2 to 4 and 8 to 10. Clamping happens after
          // pairing, so -4 and 3 still fill 0 to 2.
          int xa = std::clamp (list[i], 0, grid.width);
          int xb = std::clamp (list[i + 1], 0, grid.width);
          for (int x = xa; x < xb; x++)
            if (antialias)
              sums[size_t (x)] += 255;
            else
              out[size_t (x)] = 255;
        }
      // Swapping with an empty vector gives the row's memory back at once, which clearing it would
      // not do.
      std::vector<int> ().swap (list);
      if (!antialias)
        pixel_region_set_row (&pr, 0, row, w, out.data ());
      else if (row % 3 == 2)
        {
          for (int b = 0; b < w; b++)
            {
              const int *sum = &sums[size_t (3 * b)];
              // Nine cells of 255 make 2295, and a ninth of that is 255 for a fully covered pixel;
              // four covered cells give 1020 / 9 = 113.
              int value = (sum[0] + sum[1] + sum[2]) / 9;
              out[size_t (b)] = static_cast<guchar> (std::min (255, value));
            }
          pixel_region_set_row (&pr, 0, row / 3, w, out.data ());
        }
    }
  channel_invalidate_bounds (bezier->mask);
}

void bezier_apply_to_selection (BezierSelect *bezier, VDisplay *display, int op,
                                gboolean clear_first)
{
  if (!display || !display->image || !bezier->closed)
    return;
  VeskImage *image = display->image;
  const bool antialias = bezier_options ? bezier_options->antialias : true;
  // An antialiased selection is converted anew because the mask left by a button release or a load
  // is made without antialiasing. Otherwise an existing mask is reused.
  if (antialias || !bezier->mask)
    bezier_convert (bezier, display, SUBDIVIDE, antialias);
  if (!bezier->mask)
    return;
  if (clear_first)
    vimage_mask_clear (image);
  else
    vimage_mask_undo (image);
  const bool feather = bezier_options && bezier_options->feather;
  selection_combine_mask (image, bezier->mask, op, feather,
                          feather ? bezier_options->feather_radius : 0.0, 0, 0);
  vdisplays_flush ();
}

gboolean bezier_tool_selected ()
{
  return active_tool && active_tool->type == BEZIER_SELECT && active_tool->state == ACTIVE;
}

void bezier_select_mode (int mode)
{
  edit_mode = mode;
}

// Copies source into the Bezier tool's record, or the module's own, and shows it if there is a
// tool. The receiving record is reset before the copy, so source has to be a different record;
// otherwise its points would be freed before they are read.
void bezier_select_load (VDisplay *display, BezierSelect *source)
{
  if (active_tool && active_tool->type == BEZIER_SELECT && active_tool->state == ACTIVE
      && active_tool->private_data)
    {
      BezierSelect *old = static_cast<BezierSelect *> (active_tool->private_data);
      draw_core_stop (old->core, active_tool);
      bezier_select_reset (old);
    }
  if (tool_info[BEZIER_SELECT].button)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (tool_info[BEZIER_SELECT].button), TRUE);
  tools_select (BEZIER_SELECT);
  // The active tool is looked up again because tools_select may have changed it since the check
  // above.
  Tool *tool = active_tool && active_tool->type == BEZIER_SELECT ? active_tool : nullptr;
  if (tool)
    {
      tool->paused_count = 0;
      tool->display = display;
      tool->drawable = display ? vesk_image_active_drawable (display->image) : nullptr;
      current_bezier = static_cast<BezierSelect *> (tool->private_data);
    }
  // Without a Bezier tool (no toolbox yet) the module keeps a record of its own.
  if (!current_bezier)
    current_bezier = own_record = bezier_select_new ();
  BezierSelect *bezier = current_bezier;
  bezier_select_reset (bezier);
  if (tool && bezier->core)
    {
      draw_core_start (bezier->core, vdisplay_canvas_window (display), tool);
      tool->state = ACTIVE;
    }

  BezierPoint *p = source->points;
  BezierPoint *curve_first = nullptr;
  bool new_curve = true;
  for (int i = 0; i < source->num_points && p; i++)
    {
      // The first point of a later curve is added as a move so that it gets linked through
      // next_curve. The very first point keeps its own type, as there is nothing to link it to.
      bezier_add_point (bezier, new_curve && bezier->last_point ? BEZIER_MOVE : p->type, p->x,
                        p->y);
      if (new_curve)
        curve_first = bezier->last_point;
      new_curve = false;
      if (p->next_curve)
        {
          // A curve followed by another one is closed, so the copy is made into a ring here. The
          // link for the next curve lands on this same last point when the move is added.
          bezier->last_point->next = curve_first;
          curve_first->prev = bezier->last_point;
          bezier->cur_anchor = bezier->cur_control = nullptr;
          new_curve = true;
          p = p->next_curve;
        }
      else
        p = p->next;
    }
  // The last curve has no next_curve link to show that it ended, so the closed flag decides
  // whether it becomes a ring. The loop stops there by the point count, since a ring has no null
  // end.
  if (source->closed && bezier->last_point && curve_first)
    {
      bezier->last_point->next = curve_first;
      curve_first->prev = bezier->last_point;
      bezier->cur_anchor = bezier->points;
      bezier->cur_control = bezier->points->next;
      bezier->closed = 1;
      // The plain mask lets the press and cursor handlers tell whether the pointer is inside the
      // curve.
      if (display)
        bezier_convert (bezier, display, SUBDIVIDE, FALSE);
    }
  if (bezier->num_points == 0)
    {
      bezier->state = BEZIER_START;
      // With draw at zero the next bezier_draw paints nothing and puts BEZIER_DRAW_ALL back, so
      // this suppresses a single drawing.
      bezier->draw = 0;
      if (tool && bezier->core)
        draw_core_stop (bezier->core, tool);
    }
  else
    {
      bezier->state = source->state;
      bezier->draw = BEZIER_DRAW_ALL;
      if (tool && bezier->core)
        draw_core_draw (bezier->core, tool);
    }
}

void bezier_to_selection (BezierSelect *bezier, VDisplay *display)
{
  if (!bezier->closed)
    {
      g_warning ("Curve not closed");
      return;
    }
  bezier_select_load (display, bezier);
  // Works on the loaded copy rather than the argument. Clearing first and then adding makes the
  // curve replace the selection.
  bezier_apply_to_selection (current_bezier, display, ADD, TRUE);
  // Nothing edits the module's own record afterwards.
  if (current_bezier == own_record)
    {
      bezier_select_free (own_record);
      own_record = nullptr;
    }
}

// Strokes each curve with a separate procedure call on the active drawable. The points of all
// curves are gathered before the first call is made.
void bezier_stroke (BezierSelect *bezier, VDisplay *display, int, int)
{
  if (!display || !display->image)
    return;
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  if (!drawable)
    return;
  std::vector<StrokePoints> curves;
  BezierPoint *first = bezier->points;
  while (first && bezier->num_points >= 4)
    {
      if (curve_count (first) < 4)
        break;
      curves.emplace_back ();
      curves.back ().xy.reserve (2 * STROKE_ROOM);
      BezierPoint *p = first;
      while (segment_complete (p))
        {
          // Coordinates at three times image scale keep thirds of a pixel although the segment
          // callback receives whole numbers.
          bezier_draw_segment (bezier, p, SUBDIVIDE, AA_IMAGE_COORDS, stroke_points,
                               &curves.back ());
          p = p->next->next->next;
          if (p == first)
            break;
        }
      first = curve_successor (first);
    }

  int ox, oy;
  vesk_drawable_offsets (drawable, &ox, &oy);
  for (StrokePoints &curve : curves)
    {
      if (curve.xy.empty ())
        continue;
      for (std::size_t i = 0; i < curve.xy.size (); i += 2)
        {
          // Undoes the scaling and moves the point from image to drawable coordinates. A stored 31
          // with an offset of 4 becomes 31 / 3 - 4, about 6.33.
          curve.xy[i] = curve.xy[i] / 3.0 - ox;
          curve.xy[i + 1] = curve.xy[i + 1] / 3.0 - oy;
        }
      // The count passed with the array is the number of values, twice the number of points. The
      // first returned value is the status, which is why nreturn + 1 values are destroyed
      // afterwards.
      int nreturn = 0;
      Argument *ret = procedural_db_run_proc (stroke_procedure (), &nreturn, PDB_DRAWABLE,
                                              drawable_ID (drawable), PDB_INT32,
                                              int (curve.xy.size ()), PDB_FLOATARRAY,
                                              curve.xy.data (), PDB_END);
      if (ret && ret[0].value.pdb_int == PDB_SUCCESS)
        vdisplays_flush ();
      else
        g_message (_("Paintbrush operation failed."));
      if (ret)
        procedural_db_destroy_args (ret, nreturn + 1);
    }
}

// Adds up step lengths until distance is reached and reports the middle of that step with its
// slope. If the curve is too short it returns FALSE and leaves x, y and gradient untouched.
gboolean bezier_distance_along_curve (BezierSelect *bezier, double distance, int *x, int *y,
                                      double *gradient)
{
  if (bezier->num_points < 4)
    return FALSE;
  bool first_step = true, found = false;
  double length = 0.0, px = 0.0, py = 0.0;
  walk_segments (bezier, false, [&] (BezierPoint *p) {
    evaluate_segment (p, SUBDIVIDE, IMAGE_COORDS,
                      [&] (double sx, double sy, int i) {
                        if (i == 0 || found)
                          return;
                        // The first evaluated step sets the point from which lengths are counted.
                        // Step 0 of a segment is skipped above because it repeats the end of the
                        // one before.
                        if (first_step)
                          {
                            first_step = false;
                            px = sx;
                            py = sy;
                            return;
                          }
                        length += std::hypot (sx - px, sy - py);
                        if (length >= distance)
                          {
                            // The differences run back to the previous step. From (10, 5) to (12,
                            // 9) they are -2 and -4, so the result is x = 11, y = 7 and a gradient
                            // of 2; a horizontal difference of 0 gives DBL_MAX instead of
                            // dividing.
                            int ex = int (px - sx), ey = int (py - sy);
                            *x = int (ex * 0.5 + sx + 0.5);
                            *y = int (ey * 0.5 + sy + 0.5);
                            *gradient = ex == 0 ? DBL_MAX : double (ey) / ex;
                            found = true;
                          }
                        px = sx;
                        py = sy;
                      },
                      _("bezier_draw_segment_for_distance(): Bad bezier segment"));
    return !found;
  });
  return found;
}

// ---------------------------------------------------------------------------
// The tool.

static constexpr int SHIFT = GDK_SHIFT_MASK, CONTROL = GDK_CONTROL_MASK, ALT = GDK_MOD1_MASK;

static Tool *current_tool = nullptr;
static VDisplay *current_display = nullptr;
// The pointer's image position at the last motion event of a drag; moves are the difference from
// it.
static double drag_x = 0.0, drag_y = 0.0;

static BezierSelect *record_of (Tool *tool)
{
  return static_cast<BezierSelect *> (tool->private_data);
}

// The pointer's image position and the half width of four screen pixels.
static void pointer_position (VDisplay *display, double ex, double ey, int *x, int *y, int *h)
{
  int hx, hy;
  vdisplay_untransform_coords (display, int (ex), int (ey), x, y, TRUE, FALSE);
  // Converting a second position four screen pixels to the right makes the hit range follow the
  // zoom: at double size it is two image pixels.
  vdisplay_untransform_coords (display, int (ex) + 4, int (ey), &hx, &hy, TRUE, FALSE);
  *h = hx - *x;
}

// Tests a square of h around the point, borders included. Null counts as a miss, so callers can
// pass neighbours that may not exist.
static bool point_hit (const BezierPoint *p, int x, int y, int h)
{
  return p && int (p->x - h) <= x && x <= int (p->x + h) && int (p->y - h) <= y
         && y <= int (p->y + h);
}

// Reports whether anchor starts a curve and gives the point whose next_curve leads to it. For the
// record's first curve the answer is true with a null linker, and callers then have to change
// points instead.
static bool curve_begins_at (BezierSelect *bezier, BezierPoint *anchor, BezierPoint **linker)
{
  *linker = nullptr;
  if (bezier->points == anchor)
    return true;
  BezierPoint *p = bezier->points;
  for (int i = 0; i < bezier->num_points && p; i++)
    {
      if (p->next_curve == anchor)
        {
          *linker = p;
          return true;
        }
      p = p->next_curve ? p->next_curve : p->next;
    }
  return false;
}

// The final point of the count-limited walk.
static BezierPoint *walk_last (BezierSelect *bezier)
{
  // The count limit is needed because a closed last curve has no next_curve, and following next
  // would circle it without end.
  BezierPoint *p = bezier->points, *last = nullptr;
  for (int i = 0; i < bezier->num_points && p; i++)
    {
      last = p;
      p = p->next_curve ? p->next_curve : p->next;
    }
  return last;
}

// Unlinks a curve and frees its points. The successor and the linking point are found first, while
// the ring can still be walked. Pointers into the curve held by the caller are invalid afterwards.
static void bezier_delete_curve (BezierSelect *bezier, BezierPoint *first)
{
  BezierPoint *successor = curve_successor (first);
  BezierPoint *linker = nullptr;
  curve_begins_at (bezier, first, &linker);
  if (linker)
    linker->next_curve = successor;
  if (bezier->points == first)
    bezier->points = successor;

  bool was_open = false, had_last = false;
  BezierPoint *p = first;
  do
    {
      BezierPoint *next = p->next;
      if (!next)
        was_open = true;
      if (p == bezier->last_point)
        had_last = true;
      g_free (p);
      bezier->num_points--;
      p = next;
    }
  while (p && p != first);

  bezier->cur_anchor = bezier->cur_control = nullptr;
  // The pointers are cleared before the reset so that it does not walk the points just freed; the
  // reset is still needed for the mask and the state.
  if (bezier->num_points <= 0 || !bezier->points)
    {
      bezier->points = nullptr;
      bezier->num_points = 0;
      bezier->last_point = nullptr;
      bezier_select_reset (bezier);
      return;
    }
  // Only the last curve can be open. Once it is gone the remaining ones are closed, so the record
  // returns to the editing state.
  if (was_open)
    {
      bezier->closed = 1;
      bezier->state = BEZIER_EDIT;
    }
  if (had_last)
    bezier->last_point = walk_last (bezier);
}

// Removes an anchor with the control on either side and merges its two segments. From A0 C1 C2 A
// C3 C4 A1 the points C2, A and C3 go, leaving A0 C1 C4 A1. Without enough neighbours it does
// nothing.
static void delete_anchor_group (BezierSelect *bezier, BezierPoint *p)
{
  BezierPoint *anchor = p->type == BEZIER_ANCHOR ? p
                        : (p->next && p->next->type == BEZIER_ANCHOR) ? p->next
                                                                       : p->prev;
  BezierPoint *before_ctl = anchor->prev, *after_ctl = anchor->next;
  if (!before_ctl || !after_ctl || !before_ctl->prev || !after_ctl->next
      || !before_ctl->prev->prev)
    return;
  BezierPoint *previous_anchor = before_ctl->prev->prev;
  BezierPoint *before = before_ctl->prev, *after = after_ctl->next;

  BezierPoint *linker = nullptr;
  // If the removed anchor starts its curve, the start moves back to the anchor before it, so
  // whatever led to the old start has to lead there.
  if (curve_begins_at (bezier, anchor, &linker))
    {
      if (linker)
        linker->next_curve = previous_anchor;
      else
        bezier->points = previous_anchor;
    }
  if (before_ctl->next_curve)
    {
      // With the start moved back, the curve now ends at the control before the new start, so the
      // link to the next curve moves there.
      previous_anchor->prev->next_curve = before_ctl->next_curve;
      before_ctl->next_curve = nullptr;
    }
  // Three steps back from the old last point lie the other control, the previous anchor and the
  // control before that, which is the curve's new end.
  if (before_ctl == bezier->last_point)
    bezier->last_point = bezier->last_point->prev->prev->prev;

  before->next = after;
  after->prev = before;
  bezier->num_points -= 3;
  g_free (before_ctl);
  g_free (anchor);
  g_free (after_ctl);
  bezier->cur_anchor = bezier->cur_control = nullptr;
}

static bool bezier_edit_point (BezierSelect *bezier, int x, int y, int h, int state)
{
  BezierPoint *first = bezier->points;
  while (first)
    {
      BezierPoint *p = first, *last_visited = first;
      do
        {
          if (point_hit (p, x, y, h))
            {
              if (edit_mode == EXTEND_REMOVE && (state & SHIFT))
                {
                  bezier_delete_curve (bezier, first);
                  // The walk cannot go on from here, since the points it holds have just been
                  // freed.
                  return true;
                }
              if (edit_mode == EXTEND_REMOVE)
                {
                  // Keeps at least two anchors on a closed curve: nine points count 8 and may lose
                  // three, while six count 5 and are refused.
                  if (curve_count (first) < 8)
                    return false;
                  // While the last curve is still open, its final control, anchor and control are
                  // kept, because further clicks continue from them.
                  bool protected_end = !bezier->closed
                                       && (p == bezier->last_point || p->next == bezier->last_point
                                           || (p->next && p->next->next == bezier->last_point));
                  if (p->prev && p->prev->prev && !protected_end)
                    delete_anchor_group (bezier, p);
                  return true;
                }
              if (p->type == BEZIER_ANCHOR)
                {
                  bezier->cur_anchor = p;
                  bezier->cur_control = p->next;
                }
              else
                {
                  bezier->cur_control = p;
                  // A control stands next to one anchor: the one after it if it leads into an
                  // anchor, otherwise the one before it.
                  bezier->cur_anchor = (p->next && p->next->type == BEZIER_ANCHOR) ? p->next
                                                                                 : p->prev;
                }
              return true;
            }
          last_visited = p;
          p = p->next;
        }
      while (p && p != first);
      first = last_visited->next_curve;
    }
  return false;
}

// Looks for a step of the segment near (x, y) and splits the segment there into two that trace the
// same path apart from whole-pixel truncation of one control. The ratio stays at -1 if no step is
// near.
static bool test_add_point_on_segment (BezierSelect *bezier, BezierPoint *p, int subdivisions,
                                       int space, int x, int y, int h)
{
  if (!segment_complete (p))
    return false;
  if (space != IMAGE_COORDS && space != AA_IMAGE_COORDS && space != SCREEN_COORDS)
    vesk_fatal_error (_("test_add_point_on_segment(): Unknown coordinate space: %d"), space);
  double ratio = -1;
  bool exact = false;
  BezierXY prev {};
  evaluate_segment (p, subdivisions, space,
                    [&] (double sx, double sy, int i) {
                      if (exact)
                        return;
                      BezierXY n = i == 0 ? BezierXY { int (sx), int (sy) }
                                          : BezierXY { int (sx + 0.5), int (sy + 0.5) };
                      if (i > 0 && n.x == prev.x && n.y == prev.y)
                        return;
                      prev = n;
                      if (n.x - h <= x && x <= n.x + h && n.y - h <= y && y <= n.y + h)
                        {
                          // A later step within h replaces an earlier one, until a step that
                          // matches exactly ends the search.
                          ratio = double (i) / subdivisions;
                          exact = n.x == x && n.y == y;
                        }
                    },
                    _("bezier_draw_segment(): Bad bezier segment"));
  if (ratio < 0)
    return false;
  const double t = ratio;
  BezierPoint *P0 = p, *P1 = p->next, *P2 = P1->next, *P3 = P2->next;
  // Repeated interpolation yields the controls of both halves. With t = 0.5 and x values 0, 10,
  // 20, 30, q1 is 5, mx 15 and r2 25, then q2 is 10 and r1 20, and the new anchor lies at 15.
  auto mix = [t] (double a, double b) { return (1 - t) * a + t * b; };
  double q1x = int (mix (P0->x, P1->x)), q1y = int (mix (P0->y, P1->y));
  double mx = mix (P1->x, P2->x), my = mix (P1->y, P2->y);
  double r2x = mix (P2->x, P3->x), r2y = mix (P2->y, P3->y);
  double q2x = mix (q1x, mx), q2y = mix (q1y, my);
  double r1x = mix (mx, r2x), r1y = mix (my, r2y);
  double sx = mix (q2x, r1x), sy = mix (q2y, r1y);

  // The old controls may be overwritten only now that all values derived from them are known. The
  // order becomes P0, P1, c1, a, c2, P2, P3; P2 remains the point before P3, so a curve link or
  // last_point on it needs no change.
  P1->x = q1x;
  P1->y = q1y;
  P2->x = r2x;
  P2->y = r2y;
  BezierPoint *c1 = g_new0 (BezierPoint, 1), *a = g_new0 (BezierPoint, 1),
              *c2 = g_new0 (BezierPoint, 1);
  *c1 = { BEZIER_CONTROL, q2x, q2y, 0, 0, a, P1, nullptr, 0 };
  *a = { BEZIER_ANCHOR, sx, sy, 0, 0, c2, c1, nullptr, 0 };
  *c2 = { BEZIER_CONTROL, r1x, r1y, 0, 0, P2, a, P1->next_curve, 0 };
  P1->next_curve = nullptr;
  P1->next = c1;
  P2->prev = c2;
  if (bezier->last_point == P1)
    bezier->last_point = c2;
  bezier->num_points += 3;
  bezier->cur_anchor = a;
  bezier->cur_control = c1;
  return true;
}

static bool bezier_add_point_on_curve (BezierSelect *bezier, int x, int y, int h)
{
  bool added = false;
  walk_segments (bezier, false, [&] (BezierPoint *p) {
    added = test_add_point_on_segment (bezier, p, SUBDIVIDE, IMAGE_COORDS, x, y, h);
    // The walk has to stop after a split, since three steps from p would now lead to the new
    // anchor instead of the segment's old end.
    return !added;
  });
  return added;
}

// The whole-curve walk keeps its curve count in the data it passes, so the
// drawer is taken from the record.
static void draw_points (BezierSelect *bezier, const BezierXY *points, int n, gpointer)
{
  DrawCore *core = bezier->core;
  for (int i = 0; i < n; i++)
    gdk_draw_point (core->win, core->gc, points[i].x, points[i].y);
}

static void draw_handle (DrawCore *core, const BezierPoint *p, bool filled)
{
  if (p->type == BEZIER_ANCHOR)
    gdk_draw_arc (core->win, core->gc, filled, p->sx - 4, p->sy - 4, 8, 8, 0, 23040);
  else
    gdk_draw_rectangle (core->win, core->gc, filled, p->sx - 4, p->sy - 4, 8, 8);
}

// Draws the current anchor hollow with lines to its controls, and other anchors filled. Unless all
// is set, those others are drawn only when pointflags marks them, and the mark is then cleared.
static void draw_handles (BezierSelect *bezier, DrawCore *core, bool all)
{
  BezierPoint *p = bezier->points;
  for (int left = bezier->num_points; p && left > 0; left -= 3)
    {
      if (p == bezier->cur_anchor)
        {
          draw_handle (core, p, false);
          for (BezierPoint *c : { p->next, p->prev })
            if (c)
              {
                draw_handle (core, c, false);
                gdk_draw_line (core->win, core->gc, p->sx, p->sy, c->sx, c->sy);
              }
        }
      else if (all || p->pointflags)
        {
          draw_handle (core, p, true);
          p->pointflags = 0;
        }
      // Three steps lead from anchor to anchor, also across curves, because a closed curve has a
      // multiple of three points.
      for (int i = 0; i < 3 && p; i++)
        p = p->next_curve ? p->next_curve : p->next;
    }
}

void bezier_draw (VDisplay *display, BezierSelect *bezier)
{
  // A zero flag or an unfinished core means nothing is painted. The flag returns to
  // BEZIER_DRAW_ALL after each call, so a caller wanting a partial redraw has to set it before
  // every pause and resume.
  if (!bezier->draw || !bezier->core || !bezier->core->gc || !bezier->core->win)
    {
      bezier->draw = BEZIER_DRAW_ALL;
      return;
    }
  int flags = bezier->draw;
  bezier->draw = BEZIER_DRAW_ALL;
  BezierPoint *p = bezier->points;
  for (int i = 0; i < bezier->num_points && p; i++)
    {
      int sx, sy;
      vdisplay_transform_coords (display, int (p->x), int (p->y), &sx, &sy, FALSE);
      p->sx = sx;
      p->sy = sy;
      p = p->next_curve ? p->next_curve : p->next;
    }
  DrawCore *core = bezier->core;
  if (flags & BEZIER_DRAW_CURVE)
    {
      bezier_draw_curve (bezier, draw_points, SCREEN_COORDS, nullptr);
      draw_handles (bezier, core, true);
    }
  else if (flags & BEZIER_DRAW_CURRENT)
    {
      BezierPoint *a = bezier->cur_anchor;
      // The anchor three points back starts the segment that ends at the current one. On a closed
      // curve of three points that is the current anchor itself, and the check below then keeps
      // the segment from being drawn twice.
      BezierPoint *back = a && a->prev && a->prev->prev ? a->prev->prev->prev : nullptr;
      if (back)
        bezier_draw_segment (bezier, back, SUBDIVIDE, SCREEN_COORDS, draw_points, nullptr);
      if (a && segment_complete (a) && a != back)
        bezier_draw_segment (bezier, a, SUBDIVIDE, SCREEN_COORDS, draw_points, nullptr);
      draw_handles (bezier, core, false);
    }
  else if (flags & BEZIER_DRAW_HANDLES)
    draw_handles (bezier, core, false);
}

static void bezier_select_draw (Tool *tool)
{
  bezier_draw (tool->display, record_of (tool));
}

static void pause_outline (Tool *tool)
{
  draw_core_pause (record_of (tool)->core, tool);
}

static void resume_outline (Tool *tool)
{
  draw_core_resume (record_of (tool)->core, tool);
}

// The first anchor of the open last curve, or none after a message.
static BezierPoint *closing_anchor (BezierSelect *bezier)
{
  if (bezier->closed)
    {
      g_message (_("Bezier path already closed."));
      return nullptr;
    }
  // Follows prev to the start of the last curve. An open curve ends in null there; coming back to
  // last_point means the points form a ring although the record is marked open.
  BezierPoint *p = bezier->last_point;
  while (p && p->prev)
    {
      p = p->prev;
      if (p == bezier->last_point)
        {
          g_message (_("Corrupt curve"));
          return nullptr;
        }
    }
  if (!p || p->type != BEZIER_ANCHOR)
    {
      g_message (_("Corrupt curve"));
      return nullptr;
    }
  return p;
}

static void apply_by_modifiers (BezierSelect *bezier, VDisplay *display, int state)
{
  bool shift = state & SHIFT, control = state & CONTROL;
  if (shift && control)
    bezier_apply_to_selection (bezier, display, INTERSECT, FALSE);
  else if (shift)
    bezier_apply_to_selection (bezier, display, ADD, FALSE);
  else if (control)
    bezier_apply_to_selection (bezier, display, SUB, FALSE);
  else
    bezier_apply_to_selection (bezier, display, ADD, TRUE);
}

static void bezier_select_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  BezierSelect *bezier = record_of (tool);
  tool->drawable = vesk_image_active_drawable (display->image);
  // A press in another display discards the curve, since its points belong to the image it was
  // drawn on. The reset leaves the state at BEZIER_START, so this press can begin a new curve.
  if (tool->state == ACTIVE && tool->display != display)
    {
      draw_core_stop (bezier->core, tool);
      bezier_select_reset (bezier);
    }
  int x, y, h;
  pointer_position (display, bevent->x, bevent->y, &x, &y, &h);
  current_tool = tool;
  current_bezier = bezier;
  current_display = display;
  tool->display = display;
  bool grab = false;

  switch (bezier->state & ~BEZIER_DRAG)
    {
    case BEZIER_START:
      if (edit_mode != EXTEND_NEW)
        break;
      grab = true;
      tool->state = ACTIVE;
      bezier->state = BEZIER_ADD;
      bezier->draw = BEZIER_DRAW_CURRENT | BEZIER_DRAW_HANDLES;
      // The control starts on top of its anchor, and dragging before the release pulls it out.
      bezier_add_point (bezier, BEZIER_ANCHOR, x, y);
      bezier_add_point (bezier, BEZIER_CONTROL, x, y);
      draw_core_start (bezier->core, vdisplay_canvas_window (display), tool);
      break;

    case BEZIER_ADD:
      grab = true;
      if (edit_mode == EXTEND_EDIT || edit_mode == EXTEND_REMOVE)
        {
          bezier->draw = BEZIER_DRAW_ALL;
          pause_outline (tool);
          bezier->cur_anchor = bezier->cur_control = nullptr;
          bool hit = bezier_edit_point (bezier, x, y, h, bevent->state);
          bezier->draw = BEZIER_DRAW_ALL;
          resume_outline (tool);
          if (hit && edit_mode == EXTEND_EDIT)
            tools_grab_pointer (display, bevent->time);
          return;
        }
      if (edit_mode == EXTEND_ADD)
        {
          // Five points, anchor, control, control, anchor and control, are the least that hold a
          // complete segment to split.
          if (bezier->num_points < 5)
            return;
          bezier->draw = BEZIER_DRAW_ALL;
          pause_outline (tool);
          grab = bezier_add_point_on_curve (bezier, x, y, h);
          bezier->draw = BEZIER_DRAW_ALL;
          resume_outline (tool);
          break;
        }
      // The current anchor and its controls are tested before the start anchor, so a press on one
      // of them drags it rather than closing or extending the curve.
      if (point_hit (bezier->cur_anchor, x, y, h))
        break;
      if (bezier->cur_anchor && point_hit (bezier->cur_anchor->next, x, y, h))
        {
          bezier->cur_control = bezier->cur_anchor->next;
          break;
        }
      if (bezier->cur_anchor && point_hit (bezier->cur_anchor->prev, x, y, h))
        {
          bezier->cur_control = bezier->cur_anchor->prev;
          break;
        }
      if (BezierPoint *start = closing_anchor (bezier); start && point_hit (start, x, y, h))
        {
          bezier->draw = BEZIER_DRAW_ALL;
          pause_outline (tool);
          // Closing adds the one control still missing before the start anchor, which brings five
          // points to six. It has to be added before the ring is linked, because last_point moves
          // to it.
          bezier_add_point (bezier, BEZIER_CONTROL, x, y);
          bezier->last_point->next = start;
          start->prev = bezier->last_point;
          bezier->cur_anchor = start;
          bezier->cur_control = start->next;
          bezier->closed = 1;
          bezier->state = BEZIER_EDIT;
          bezier->draw = BEZIER_DRAW_ALL;
          resume_outline (tool);
          break;
        }
      // The mark makes draw_handles repaint this anchor filled once the new anchor has taken over
      // as the current one.
      if (bezier->cur_anchor)
        bezier->cur_anchor->pointflags = 1;
      bezier->draw = BEZIER_DRAW_HANDLES;
      pause_outline (tool);
      // A new anchor brings the control that leads into it and the one that leaves it, all at the
      // pointer, so an open curve grows from 2 to 5 to 8 points.
      bezier_add_point (bezier, BEZIER_CONTROL, x, y);
      bezier_add_point (bezier, BEZIER_ANCHOR, x, y);
      bezier_add_point (bezier, BEZIER_CONTROL, x, y);
      bezier->draw = BEZIER_DRAW_CURRENT | BEZIER_DRAW_HANDLES;
      resume_outline (tool);
      break;

    case BEZIER_EDIT:
      {
        if (!bezier->closed)
          vesk_fatal_error (_("bezier_select_button_press(): Tried to edit on open bezier curve "
                              "in edit selection"));
        bezier->draw = BEZIER_DRAW_ALL;
        pause_outline (tool);
        bezier->cur_anchor = bezier->cur_control = nullptr;
        grab = edit_mode == EXTEND_ADD ? bezier_add_point_on_curve (bezier, x, y, h)
                                       : bezier_edit_point (bezier, x, y, h, bevent->state);
        if (!grab)
          {
            // A press that hits no point but lies inside the mask turns the curves into a
            // selection, with Shift and Control choosing how it is combined.
            if (bezier->mask && channel_value (bezier->mask, x, y))
              {
                apply_by_modifiers (bezier, display, bevent->state);
                resume_outline (tool);
                break;
              }
            if (bezier->closed)
              {
                // A press outside starts a further curve. The record counts as open again until
                // that one is closed.
                bezier->closed = 0;
                bezier->state = BEZIER_ADD;
                bezier_add_point (bezier, BEZIER_MOVE, x, y);
                bezier_add_point (bezier, BEZIER_CONTROL, x, y);
              }
          }
        bezier->draw = BEZIER_DRAW_ALL;
        resume_outline (tool);
        break;
      }
    }

  if (grab)
    tools_grab_pointer (display, bevent->time);
  if (bezier->num_points > 0 && tool_path_hooks.bezier_store)
    tool_path_hooks.bezier_store (bezier, display);
}

static void bezier_select_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *)
{
  BezierSelect *bezier = record_of (tool);
  // Ending the drag makes the next motion event take a new reference position instead of jumping
  // from the old one.
  bezier->state &= ~BEZIER_DRAG;
  gdk_pointer_ungrab (bevent ? bevent->time : GDK_CURRENT_TIME);
  gdk_flush ();
  // Points may have moved, so the mask is rebuilt for the inside tests of the next press and
  // cursor update.
  if (bezier->closed)
    bezier_convert (bezier, tool->display, SUBDIVIDE, FALSE);
  if (tool_path_hooks.bezier_modified)
    tool_path_hooks.bezier_modified (bezier, tool->display);
}

static void move_point (BezierPoint *p, double dx, double dy)
{
  if (p)
    {
      p->x += dx;
      p->y += dy;
    }
}

static void bezier_select_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  BezierSelect *bezier = record_of (tool);
  if (tool->state != ACTIVE || !bezier->cur_anchor || !bezier->cur_control)
    return;
  const int state = mevent->state;
  // Alt moves whole curves and needs a full redraw; the other drags affect only what lies around
  // the current anchor.
  const int flags = (state & ALT) ? BEZIER_DRAW_ALL : BEZIER_DRAW_CURRENT | BEZIER_DRAW_HANDLES;
  bezier->draw = flags;
  pause_outline (tool);

  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);
  // The first motion of a drag only sets the reference, so its difference is zero.
  if (!(bezier->state & BEZIER_DRAG))
    {
      bezier->state |= BEZIER_DRAG;
      drag_x = x;
      drag_y = y;
    }
  const double dx = x - drag_x, dy = y - drag_y;

  if (!(state & ALT) && !(state & CONTROL))
    {
      BezierPoint *control = bezier->cur_control;
      // Moves by whole pixels and keeps the fraction: a control at 3.5 dragged to 10 moves by 6,
      // to 9.5.
      control->x += int (x - control->x);
      control->y += int (y - control->y);
      if (!(state & SHIFT))
        {
          BezierPoint *anchor = nullptr, *opposite = nullptr;
          if (control->next && control->next->type == BEZIER_ANCHOR)
            {
              anchor = control->next;
              opposite = anchor->next;
            }
          if (control->prev && control->prev->type == BEZIER_ANCHOR)
            {
              anchor = control->prev;
              opposite = anchor->prev;
            }
          if (!anchor)
            vesk_fatal_error (_("bezier_select_motion(): Encountered orphaned bezier control "
                                "point"));
          if (opposite)
            {
              // Mirrors the control through the anchor so that the curve stays smooth there: with
              // the anchor at 10 and the control at 14 the opposite one goes to 6. Shift leaves
              // the opposite control alone, allowing a corner.
              opposite->x = anchor->x - int (control->x - anchor->x);
              opposite->y = anchor->y - int (control->y - anchor->y);
            }
        }
    }
  else if (!(state & ALT))
    {
      // Control moves the anchor with both its controls, which keeps the shape of the curve around
      // it.
      move_point (bezier->cur_anchor, dx, dy);
      move_point (bezier->cur_anchor->next, dx, dy);
      move_point (bezier->cur_anchor->prev, dx, dy);
    }
  else if (!(state & SHIFT))
    {
      BezierPoint *p = bezier->points;
      for (int i = 0; i < bezier->num_points && p; i++)
        {
          move_point (p, dx, dy);
          p = p->next_curve ? p->next_curve : p->next;
        }
    }
  else
    {
      BezierPoint *a = bezier->cur_anchor, *p = a;
      bool ended = false;
      // Alt with Shift moves only the curve holding the current anchor. A ring is covered by going
      // forward once; an open curve ends in null, and the points before the anchor are then moved
      // going backward, so none moves twice.
      do
        {
          move_point (p, dx, dy);
          p = p->next;
          if (!p)
            ended = true;
        }
      while (p && p != a);
      if (ended)
        for (p = a->prev; p; p = p->prev)
          move_point (p, dx, dy);
    }

  // Set again because bezier_draw puts BEZIER_DRAW_ALL back after each drawing.
  bezier->draw = flags;
  resume_outline (tool);
  drag_x = x;
  drag_y = y;
}

// Whether (x, y) lies inside the segment's control polygon.
static bool in_control_polygon (BezierPoint *p, int x, int y)
{
  const BezierPoint *v[4] = { p, p->next, p->next->next, p->next->next->next };
  // If the first control lies on its anchor the polygon loses an edge and may have no area, so the
  // answer is yes and the curve itself decides.
  if ((v[1]->x == v[0]->x || v[3]->x == v[2]->x) && v[1]->y == v[0]->y)
    return true;
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++)
    {
      double yi = v[i]->y, yj = v[j]->y, xi = v[i]->x, xj = v[j]->x;
      // The half-open ranges count a shared corner once and skip horizontal edges, so yj - yi is
      // not zero in the division.
      if (((yi <= y && y < yj) || (yj <= y && y < yi))
          && x < xi + (xj - xi) * (y - yi) / (yj - yi))
        inside = !inside;
    }
  return inside;
}

static bool on_curve (BezierSelect *bezier, int x, int y, int h)
{
  bool hit = false;
  walk_segments (bezier, true, [&] (BezierPoint *p) {
    // The polygon test comes first so that segments failing it need not be evaluated on each
    // pointer move.
    if (in_control_polygon (p, x, y))
      evaluate_segment (p, SUBDIVIDE, IMAGE_COORDS,
                        [&] (double sx, double sy, int) {
                          if (std::fabs (sx - x) <= h && std::fabs (sy - y) <= h)
                            hit = true;
                        },
                        _("bezier_draw_segment(): Bad bezier segment"));
    return !hit;
  });
  return hit;
}

static void bezier_select_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  BezierSelect *bezier = record_of (tool);
  if (tool->display != display || !bezier->core || !bezier->core->visible)
    {
      vdisplay_install_tool_cursor (display, 155);
      return;
    }
  int x, y, h;
  pointer_position (display, mevent->x, mevent->y, &x, &y, &h);
  int on_point = 0;
  BezierPoint *p = bezier->points;
  for (int i = 0; i < bezier->num_points && p && !on_point; i++)
    {
      if (point_hit (p, x, y, h))
        on_point = p->type;
      p = p->next_curve ? p->next_curve : p->next;
    }
  const bool curve = on_curve (bezier, x, y, h);
  const int state = mevent->state;
  int cursor;
  // Being inside the mask takes priority, as a press there makes a selection, unless the pointer
  // is on a point or on the curve in the mode that adds points, where a press edits instead.
  if (bezier->mask && bezier->closed && channel_value (bezier->mask, x, y) && !on_point
      && !(curve && edit_mode == EXTEND_ADD))
    {
      bool shift = state & SHIFT, control = state & CONTROL;
      cursor = shift && control ? 159 : shift ? 164 : control ? 165 : 166;
    }
  else if (state & ALT)
    cursor = 163;
  else
    switch (edit_mode)
      {
      case EXTEND_ADD: cursor = curve ? 156 : 155; break;
      case EXTEND_EDIT: cursor = on_point ? 162 : 155; break;
      case EXTEND_REMOVE: cursor = on_point ? 157 : 155; break;
      default: cursor = on_point && bezier->closed ? 162 : 161; break;
      }
  vdisplay_install_tool_cursor (display, cursor);
}

static void bezier_select_control (Tool *tool, int action, VDisplay *)
{
  BezierSelect *bezier = record_of (tool);
  // The core handles the action before the reset, while the points that its drawing function needs
  // still exist.
  draw_core_control (bezier->core, tool, action);
  if (action == HALT)
    bezier_select_reset (bezier);
}

static void bezier_options_reset ()
{
  selection_options_reset (bezier_options);
}

Tool *tools_new_bezier_select ()
{
  // The options are made once and shared by later Bezier tools, so the settings survive a change
  // of tool.
  if (!bezier_options)
    {
      bezier_options = selection_options_new (BEZIER_SELECT, bezier_options_reset);
      bezier_options->tool_options.title = _("Bezier Selection Options");
      tools_register (BEZIER_SELECT, &bezier_options->tool_options);
    }
  // The tool brings its own record, so the module's spare one is no longer needed. This also
  // clears current_bezier if it pointed there, and null is accepted.
  bezier_select_free (own_record);
  Tool *tool = tools_new_tool (BEZIER_SELECT);
  BezierSelect *bezier = bezier_select_new ();
  bezier->core = draw_core_new (bezier_select_draw);
  tool->private_data = bezier;
  tool->scroll_lock = TRUE;
  tool->preserve = FALSE;
  tool->button_press_func = bezier_select_button_press;
  tool->button_release_func = bezier_select_button_release;
  tool->motion_func = bezier_select_motion;
  tool->cursor_update_func = bezier_select_cursor_update;
  tool->control_func = bezier_select_control;
  current_tool = tool;
  current_bezier = bezier;
  if (tool_path_hooks.clear_selection_flag)
    tool_path_hooks.clear_selection_flag ();
  return tool;
}

void tools_free_bezier_select (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  BezierSelect *bezier = record_of (tool);
  // An active outline has to be stopped while the core and the points are still there. The core is
  // then freed here because bezier_select_free does not do it.
  if (tool->state == ACTIVE)
    draw_core_stop (bezier->core, tool);
  draw_core_free (bezier->core);
  bezier->core = nullptr;
  if (current_tool == tool)
    current_tool = nullptr;
  bezier_select_free (bezier);
  tool->private_data = nullptr;
}
