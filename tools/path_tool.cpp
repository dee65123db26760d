// The Path tool: anchors added, selected, joined, deleted and dragged.

#include "tools/path_tool.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

#include <cmath>
#include <utility>
#include <vector>

// Edits a path of straight-line curves with the mouse and draws it on the canvas. A path owns a
// linked list of curves, and a curve owns a doubly linked chain of anchors, called segments, which
// is a ring when the curve is closed. A press finds the nearest anchor, then selects, joins,
// deletes or adds; motion drags the active anchors. Selection changes go through
// path_tool_set_flags, which keeps the active count in step. Changes to a shown path sit between
// draw_core_pause and draw_core_resume.
static constexpr guint32 DOUBLE_CLICK_MS = 250;
static constexpr int TCROSS_CURSOR = 130;
static constexpr int PATH_CANVAS_CURSOR = 161;

static ToolOptions *path_options = nullptr;
// Event time of the previous press on an anchor, for telling a double click.
static guint32 last_anchor_click = 0;
// The offset the current drag has already applied, so that a motion adds only the difference.
// These are shared by the Path tools, not kept per record.
static int drag_dx = 0, drag_dy = 0;

// ---------------------------------------------------------------------------
// Path structure.

static std::uintptr_t identity (const PathToolSegment *segment)
{
  return reinterpret_cast<std::uintptr_t> (segment);
}

// True for an anchor with a free side, including the sole anchor of an open curve, which is both
// ends at once. Null and anchors of a ring give false.
static bool open_end (const PathToolSegment *s)
{
  return s && (!s->next || !s->prev);
}

static PathToolSegment *segment_new (PathToolCurve *curve, int kind, double x, double y)
{
  PathToolSegment *s = g_new0 (PathToolSegment, 1);
  s->kind = kind;
  s->x = x;
  s->y = y;
  s->curve = curve;
  return s;
}

// Stops at a null link in an open chain or just before the first anchor in a ring. An empty curve
// gives null.
static PathToolSegment *last_segment (PathToolCurve *curve)
{
  PathToolSegment *s = curve->segments;
  while (s && s->next && s->next != curve->segments)
    s = s->next;
  return s;
}

// The first anchor of an open chain has no predecessor, so a prev link there means a ring. This
// holds only while curve->segments is the true first anchor of an open chain, which the editing
// functions must maintain.
static bool curve_closed (const PathToolCurve *curve)
{
  return curve->segments && curve->segments->prev;
}

// Takes the curve out of its path's list without freeing it. The parent pointer stays, because
// curve_free still needs it to reach the tool.
static void unlink_curve (PathToolCurve *curve)
{
  PathToolPath *path = curve->parent;
  if (curve->prev)
    curve->prev->next = curve->next;
  else if (path)
    path->curves = curve->next;
  if (curve->next)
    curve->next->prev = curve->prev;
  curve->next = curve->prev = nullptr;
}

// Clears the active flag first, so that active_count and single_active_segment forget the address
// before it is freed. The segment's curve and path must therefore still exist. A path whose
// path_tool is null skips this step.
static void segment_free (PathToolSegment *segment)
{
  PathTool *tool = segment->curve && segment->curve->parent ? segment->curve->parent->path_tool
                                                            : nullptr;
  if (tool)
    path_tool_set_flags (tool, segment->curve->parent, segment->curve, segment, 0,
                         SEGMENT_ACTIVE);
  g_free (segment->data);
  g_free (segment);
}

static void curve_free (PathToolCurve *curve)
{
  // Open the chain first, then free it.
  if (curve->segments && curve->segments->prev)
    {
      curve->segments->prev->next = nullptr;
      curve->segments->prev = nullptr;
    }
  PathToolSegment *s = curve->segments;
  while (s)
    {
      PathToolSegment *next = s->next;
      segment_free (s);
      s = next;
    }
  curve->segments = nullptr;
  g_free (curve);
}

// The new curve goes to the front of the path's list and starts with one anchor, so a curve is not
// left empty.
PathToolCurve *path_tool_add_curve (PathToolPath *path, double x, double y)
{
  PathToolCurve *curve = g_new0 (PathToolCurve, 1);
  curve->parent = path;
  curve->next = path->curves;
  if (path->curves)
    path->curves->prev = curve;
  path->curves = curve;
  curve->segments = segment_new (curve, 0, x, y);
  return curve;
}

// Returns null for a closed curve, which has no end to extend. The new anchor is inactive; the
// caller selects it.
PathToolSegment *path_tool_append_segment (PathToolPath *, PathToolCurve *curve, int kind,
                                           double x, double y)
{
  if (curve_closed (curve))
    return nullptr;
  PathToolSegment *s = segment_new (curve, kind, x, y);
  if (PathToolSegment *last = last_segment (curve))
    {
      last->next = s;
      s->prev = last;
    }
  else
    curve->segments = s;
  return s;
}

PathToolSegment *path_tool_prepend_segment (PathToolPath *, PathToolCurve *curve, int kind,
                                            double x, double y)
{
  if (curve_closed (curve))
    return nullptr;
  PathToolSegment *s = segment_new (curve, kind, x, y);
  s->next = curve->segments;
  if (curve->segments)
    curve->segments->prev = s;
  curve->segments = s;
  return s;
}

// Swaps the two links of every anchor. The kind and data of an anchor describe the line to its
// successor, so they shift by one to stay with the same line: A(k1) B(k2) C(k3) becomes C(k2)
// B(k1) A(k3), and the line between B and C keeps k2.
void path_tool_reverse_curve (PathToolCurve *curve)
{
  std::vector<PathToolSegment *> chain;
  for (PathToolSegment *seg = curve->segments; seg;
       seg = seg->next == curve->segments ? nullptr : seg->next)
    chain.push_back (seg);
  if (chain.empty ())
    return;
  // Each segment takes its former predecessor's kind and data; the new
  // last (the former first) takes those of the former last.
  const std::size_t n = chain.size ();
  int last_kind = chain[n - 1]->kind;
  gpointer last_data = chain[n - 1]->data;
  // Runs from the end down, so that a value is read before it is overwritten.
  for (std::size_t i = n - 1; i > 0; i--)
    {
      chain[i]->kind = chain[i - 1]->kind;
      chain[i]->data = chain[i - 1]->data;
    }
  chain[0]->kind = last_kind;
  chain[0]->data = last_data;
  for (PathToolSegment *seg : chain)
    std::swap (seg->next, seg->prev);
  curve->segments = chain[n - 1];
}

// Links two open ends. Ends of one curve close it into a ring; ends of different curves merge b's
// curve into a's, and b's curve is freed, so callers must not use that curve afterwards. Anything
// but two open ends is ignored.
void path_tool_join_curves (PathToolSegment *a, PathToolSegment *b)
{
  if (!open_end (a) || !open_end (b))
    return;
  if (a->curve == b->curve)
    {
      if (!b->prev)
        {
          b->prev = a;
          a->next = b;
        }
      else
        {
          b->next = a;
          a->prev = b;
        }
      return;
    }
  PathToolCurve *bc = b->curve;
  // Two tails or two heads cannot be linked directly, so b's curve is turned round. When a is a
  // lone anchor and b a tail, both tests apply: the chain X B becomes B X, then X B again, and the
  // branch below links it as X B A.
  if (!a->next && !b->next)
    path_tool_reverse_curve (bc);
  if (!a->prev && !b->prev)
    path_tool_reverse_curve (bc);
  if (!a->next && !b->prev)
    {
      a->next = b;
      b->prev = a;
    }
  else if (!a->prev && !b->next)
    {
      b->next = a;
      a->prev = b;
      a->curve->segments = bc->segments;
    }
  else
    return;
  // The moved anchors must point to the surviving curve before bc is freed. When b's chain comes
  // first the walk runs on into a's anchors, which already have that value.
  for (PathToolSegment *s = bc->segments; s; s = s->next)
    {
      s->curve = a->curve;
      if (s->next == bc->segments)
        break;
    }
  // The merged chain starts where a's curve starts.
  PathToolSegment *first = a->curve->segments;
  while (first->prev)
    first = first->prev;
  a->curve->segments = first;
  unlink_curve (bc);
  bc->segments = nullptr;
  g_free (bc);
}

// Links the neighbours to each other, so deleting from the middle of a chain leaves one curve, not
// two. Deleting the last anchor frees the curve as well.
void path_tool_delete_segment (PathToolSegment *segment)
{
  PathToolCurve *curve = segment->curve;
  PathToolSegment *next = segment->next, *prev = segment->prev;
  if (next)
    next->prev = prev == segment ? nullptr : prev;
  if (prev)
    prev->next = next == segment ? nullptr : next;
  // A closed curve of one survivor is open.
  if (next && next->next == next)
    next->next = next->prev = nullptr;
  if (curve->segments == segment)
    curve->segments = next != segment ? next : nullptr;
  if (curve->segments == nullptr)
    {
      // The segment goes before the curve, because segment_free reads the curve to find the tool.
      segment_free (segment);
      unlink_curve (curve);
      g_free (curve);
      return;
    }
  segment_free (segment);
}

void path_tool_delete_curve (PathToolCurve *curve)
{
  unlink_curve (curve);
  curve_free (curve);
}

void path_tool_free_path (PathToolPath *path)
{
  if (!path)
    return;
  // Deleting the first curve moves path->curves on to the next, so the loop ends when the list is
  // empty.
  while (path->curves)
    path_tool_delete_curve (path->curves);
  g_free (path->name);
  g_free (path);
}

// Calls curve_func for each curve or, only if that is null, segment_func for each anchor. The next
// curve is read before the callback, so curve_func may delete the curve it is given.
void path_tool_foreach_curve (PathToolPath *path, PathCurveFunc curve_func,
                              PathSegmentFunc segment_func, gpointer data)
{
  if (!path || (!curve_func && !segment_func))
    return;
  PathToolCurve *curve = path->curves;
  while (curve)
    {
      PathToolCurve *next_curve = curve->next;
      if (curve_func)
        curve_func (path, curve, data);
      else
        {
          PathToolSegment *s = curve->segments;
          while (s)
            {
              PathToolSegment *next = s->next;
              segment_func (path, curve, s, data);
              s = next == curve->segments ? nullptr : next;
            }
        }
      curve = next_curve == path->curves ? nullptr : next_curve;
    }
}

// Clears before it sets, so a bit in both masks ends up set. Addresses of active anchors are XORed
// together, which leaves the address itself when one remains: activating A and B and then
// releasing A gives A^B^A = B, with a count of 1. Flags changed elsewhere would break both values.
static void set_segment_flags (PathTool *tool, PathToolSegment *s, int set, int clear)
{
  int old = s->flags;
  s->flags = (s->flags & ~clear) | set;
  if ((old ^ s->flags) & SEGMENT_ACTIVE)
    {
      tool->active_count += (s->flags & SEGMENT_ACTIVE) ? 1 : -1;
      tool->single_active_segment ^= identity (s);
    }
}

// The narrowest argument given decides the scope: one segment, else a whole curve, else the whole
// path.
void path_tool_set_flags (PathTool *tool, PathToolPath *path, PathToolCurve *curve,
                          PathToolSegment *segment, int set, int clear)
{
  if (segment)
    {
      set_segment_flags (tool, segment, set, clear);
      return;
    }
  auto walk = [tool, set, clear] (PathToolCurve *c) {
    PathToolSegment *s = c->segments;
    while (s)
      {
        set_segment_flags (tool, s, set, clear);
        s = s->next == c->segments ? nullptr : s->next;
      }
  };
  if (curve)
    walk (curve);
  else if (path)
    for (PathToolCurve *c = path->curves; c; c = c->next)
      walk (c);
}

void path_tool_offset_active (PathToolPath *path, double dx, double dy)
{
  for (PathToolCurve *c = path->curves; c; c = c->next)
    {
      PathToolSegment *s = c->segments;
      while (s)
        {
          if (s->flags & SEGMENT_ACTIVE)
            {
              s->x += dx;
              s->y += dy;
            }
          s = s->next == c->segments ? nullptr : s->next;
        }
    }
}

// Picks the nearest anchor of the current path within halfwidth, the limit included: with 4, best
// starts at 17, so a squared distance of 16 hits and 17 does not. At equal distance the first one
// found wins. Without a hit the output pointers are not written, so callers must check the result
// first; null outputs are allowed.
int path_tool_cursor_position (PathTool *tool, double x, double y, int halfwidth,
                               PathToolPath **path, PathToolCurve **curve,
                               PathToolSegment **segment)
{
  PathToolPath *p = tool->cur_path;
  if (!p)
    return ON_CANVAS;
  int best = halfwidth * halfwidth + 1;
  PathToolCurve *best_curve = nullptr;
  PathToolSegment *best_segment = nullptr;
  for (PathToolCurve *c = p->curves; c; c = c->next)
    {
      PathToolSegment *s = c->segments;
      while (s)
        {
          int distance = static_cast<int> ((x - s->x) * (x - s->x) + (y - s->y) * (y - s->y));
          if (distance < best)
            {
              best = distance;
              best_curve = c;
              best_segment = s;
            }
          s = s->next == c->segments ? nullptr : s->next;
        }
    }
  if (!best_segment)
    return ON_CANVAS;
  if (path)
    *path = p;
  if (curve)
    *curve = best_curve;
  if (segment)
    *segment = best_segment;
  return ON_ANCHOR;
}

// ---------------------------------------------------------------------------
// Events.

static PathTool *record_of (Tool *tool)
{
  return static_cast<PathTool *> (tool->private_data);
}

// Also gives in h the image distance that 4 screen pixels cover, so the catching range looks the
// same at any zoom: about 2 image pixels at 200%, about 8 at 50%.
static void pointer_position (VDisplay *display, double ex, double ey, int *x, int *y, int *h)
{
  int hx, hy;
  vdisplay_untransform_coords (display, int (ex), int (ey), x, y, TRUE, FALSE);
  vdisplay_untransform_coords (display, int (ex) + 4, int (ey), &hx, &hy, TRUE, FALSE);
  *h = hx - *x;
}

// single_active_segment is an address only while the count is 1; with more it is a mix of several
// and must not be followed.
static PathToolSegment *the_active_segment (PathTool *pt)
{
  return pt->active_count == 1 ? reinterpret_cast<PathToolSegment *> (pt->single_active_segment)
                               : nullptr;
}

// Works by the modifiers of the press: Shift joins and toggles, Control deletes, and neither
// selects. The result tells path_tool_button_press to grab the pointer for a drag.
static bool path_tool_anchor_click (Tool *tool, GdkEventButton *bevent)
{
  PathTool *pt = record_of (tool);
  if (!pt->cur_path)
    return TRUE;
  // Unsigned subtraction keeps the interval right when the event time wraps round.
  guint32 since = bevent->time - last_anchor_click;
  last_anchor_click = bevent->time;
  draw_core_pause (pt->core, tool);
  PathToolSegment *clicked = pt->click_segment;
  if (pt->click_modifier & GDK_SHIFT_MASK)
    {
      PathToolSegment *active = the_active_segment (pt);
      if (active && active != clicked && open_end (active) && open_end (clicked))
        {
          // The clicked anchor goes first so that its curve survives the join. The merged curve is
          // then deselected, and the code below sets the clicked anchor's state anew.
          path_tool_join_curves (clicked, active);
          path_tool_set_flags (pt, pt->cur_path, clicked->curve, nullptr, 0, SEGMENT_ACTIVE);
        }
      if (since < DOUBLE_CLICK_MS)
        {
          // The first click of a pair has already toggled this anchor, so the second spreads its
          // state over the curve: an anchor just made active activates the whole curve, one just
          // released releases it.
          int now = clicked->flags & SEGMENT_ACTIVE;
          path_tool_set_flags (pt, pt->cur_path, clicked->curve, nullptr, now,
                               now ? 0 : SEGMENT_ACTIVE);
        }
      else if (clicked->flags & SEGMENT_ACTIVE)
        path_tool_set_flags (pt, pt->cur_path, clicked->curve, clicked, 0, SEGMENT_ACTIVE);
      else
        path_tool_set_flags (pt, pt->cur_path, clicked->curve, clicked, SEGMENT_ACTIVE, 0);
    }
  else if (pt->click_modifier & GDK_CONTROL_MASK)
    {
      if (clicked->flags & SEGMENT_ACTIVE)
        {
          // A deleted active anchor hands its selection to a neighbour, the previous one if there
          // is one, so that the next canvas click can carry on from there.
          PathToolSegment *neighbour = clicked->prev ? clicked->prev : clicked->next;
          if (neighbour && neighbour != clicked)
            path_tool_set_flags (pt, pt->cur_path, neighbour->curve, neighbour, SEGMENT_ACTIVE, 0);
        }
      path_tool_delete_segment (clicked);
      pt->click_segment = nullptr;
    }
  else if (!(clicked->flags & SEGMENT_ACTIVE))
    {
      path_tool_set_flags (pt, pt->cur_path, nullptr, nullptr, 0, SEGMENT_ACTIVE);
      path_tool_set_flags (pt, pt->cur_path, clicked->curve, clicked, SEGMENT_ACTIVE, 0);
    }
  draw_core_resume (pt->core, tool);
  return TRUE;
}

// Extends the curve when the sole active anchor is an open end, and otherwise starts a new curve.
// The new anchor becomes the only active one, so repeated clicks draw a connected line.
static void path_tool_canvas_click (Tool *tool)
{
  PathTool *pt = record_of (tool);
  if (!pt->cur_path)
    return;
  draw_core_pause (pt->core, tool);
  // Read before the flags are cleared, since afterwards no anchor counts as active.
  PathToolSegment *active = the_active_segment (pt);
  if (active && open_end (active))
    {
      path_tool_set_flags (pt, pt->cur_path, nullptr, nullptr, 0, SEGMENT_ACTIVE);
      PathToolSegment *added = !active->next
                                 ? path_tool_append_segment (pt->cur_path, active->curve, 0,
                                                             pt->click_x, pt->click_y)
                                 : path_tool_prepend_segment (pt->cur_path, active->curve, 0,
                                                              pt->click_x, pt->click_y);
      if (added)
        path_tool_set_flags (pt, pt->cur_path, added->curve, added, SEGMENT_ACTIVE, 0);
    }
  else
    {
      path_tool_set_flags (pt, pt->cur_path, nullptr, nullptr, 0, SEGMENT_ACTIVE);
      PathToolCurve *curve = path_tool_add_curve (pt->cur_path, pt->click_x, pt->click_y);
      path_tool_set_flags (pt, pt->cur_path, curve, curve->segments, SEGMENT_ACTIVE, 0);
    }
  draw_core_resume (pt->core, tool);
}

static void path_tool_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  PathTool *pt = record_of (tool);
  tool->display = display;
  int x, y, h;
  pointer_position (display, bevent->x, bevent->y, &x, &y, &h);
  pt->click_x = x;
  pt->click_y = y;
  pt->click_modifier = bevent->state;
  pt->click_halfwidth = h;
  // Drawing starts on a press that finds the path empty, before path_tool_canvas_click adds the
  // first curve.
  if (pt->cur_path && !pt->cur_path->curves)
    draw_core_start (pt->core, vdisplay_canvas_window (display), tool);
  pt->click_type = path_tool_cursor_position (pt, x, y, h, &pt->click_path, &pt->click_curve,
                                              &pt->click_segment);
  bool grab = false;
  if (pt->click_type == ON_ANCHOR)
    grab = path_tool_anchor_click (tool, bevent);
  else
    path_tool_canvas_click (tool);
  if (grab)
    tools_grab_pointer (display, bevent->time);
  // The release does not reset this; the tool stays ACTIVE until path_tool_control gets HALT, and
  // tools_free_path_tool relies on it to know whether to stop the draw core.
  tool->state = ACTIVE;
}

// Clearing bit 1 ends the drag, so the next one starts with a zero offset.
static void path_tool_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *)
{
  record_of (tool)->state &= ~1;
  gdk_pointer_ungrab (bevent ? bevent->time : GDK_CURRENT_TIME);
  gdk_flush ();
}

static void path_tool_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  PathTool *pt = record_of (tool);
  // A motion may be skipped while more events wait, because offsets are measured from the press
  // point and a later one catches up. A press with Control has deleted its anchor, so it starts no
  // drag.
  if (gdk_events_pending () || pt->click_type != ON_ANCHOR
      || (pt->click_modifier & GDK_CONTROL_MASK))
    return;
  if (!(pt->state & 1))
    {
      pt->state |= 1;
      drag_dx = drag_dy = 0;
    }
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);
  const double ix = x - pt->click_x, iy = y - pt->click_y;
  // The step still to be made: after a press at 100, motion to 105 gives 5, and motion to 108
  // gives 8 - 5 = 3.
  double dx = ix - drag_dx, dy = iy - drag_dy;
  const bool control = mevent->state & GDK_CONTROL_MASK, alt = mevent->state & GDK_MOD1_MASK;
  // Control keeps the drag horizontal and Alt vertical; the negative step takes back what was
  // already applied on the other axis. Both together force a diagonal of the average length:
  // offsets 10 and -4 give 7 and -7.
  if (control && !alt)
    dy = -drag_dy;
  else if (alt && !control)
    dx = -drag_dx;
  else if (alt && control)
    {
      double d = 0.5 * (std::fabs (iy) + std::fabs (ix));
      dx = (x < pt->click_x ? -d : d) - drag_dx;
      dy = (y < pt->click_y ? -d : d) - drag_dy;
    }
  // The bit covers the pause and the resume alike, so both are limited to the same anchors and
  // lines.
  pt->draw |= 2;
  draw_core_pause (pt->core, tool);
  path_tool_offset_active (pt->cur_path, dx, dy);
  drag_dx = static_cast<int> (dx + drag_dx);
  drag_dy = static_cast<int> (dy + drag_dy);
  draw_core_resume (pt->core, tool);
  pt->draw &= ~2;
}

static void path_tool_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y, h;
  pointer_position (display, mevent->x, mevent->y, &x, &y, &h);
  int where = path_tool_cursor_position (record_of (tool), x, y, h, nullptr, nullptr, nullptr);
  vdisplay_install_tool_cursor (display, where == ON_ANCHOR ? TCROSS_CURSOR : PATH_CANVAS_CURSOR);
}

static void path_tool_control (Tool *tool, int action, VDisplay *)
{
  PathTool *pt = record_of (tool);
  draw_core_control (pt->core, tool, action);
  if (action == HALT)
    tool->state = INACTIVE;
}

// Draws the anchors as circles, hollow when active and filled otherwise, with a line to the
// successor; in a ring the last line leads back to the first anchor.
static void path_tool_draw (Tool *tool)
{
  PathTool *pt = record_of (tool);
  DrawCore *core = pt->core;
  VDisplay *display = tool->display;
  if (!core || !core->gc || !core->win || !display || !pt->cur_path)
    return;
  const bool moving_only = pt->draw & 2;
  for (PathToolCurve *c = pt->cur_path->curves; c; c = c->next)
    {
      PathToolSegment *s = c->segments;
      while (s)
        {
          bool active = s->flags & SEGMENT_ACTIVE;
          // In a drag, an inactive anchor is drawn too if its successor is active, because the
          // line between them moves.
          if (!moving_only || active || (s->next && (s->next->flags & SEGMENT_ACTIVE)))
            {
              int sx, sy;
              vdisplay_transform_coords (display, int (s->x), int (s->y), &sx, &sy, FALSE);
              // GDK counts angles in 1/64 degree, so 23040 is a full circle.
              gdk_draw_arc (core->win, core->gc, !active, sx - 4, sy - 4, 8, 8, 0, 23040);
              if (s->next)
                {
                  int nx, ny;
                  vdisplay_transform_coords (display, int (s->next->x), int (s->next->y), &nx,
                                             &ny, FALSE);
                  gdk_draw_line (core->win, core->gc, sx, sy, nx, ny);
                }
            }
          s = s->next == c->segments ? nullptr : s->next;
        }
    }
}

// ---------------------------------------------------------------------------
// The tool.

Tool *tools_new_path_tool ()
{
  if (!path_options)
    {
      path_options = tool_options_new (_("Path Tool Options"));
      tools_register (PATH_TOOL, path_options);
    }
  Tool *tool = tools_new_tool (PATH_TOOL);
  PathTool *pt = g_new0 (PathTool, 1);
  pt->click_type = ON_CANVAS;
  pt->draw = 1;
  pt->core = draw_core_new (path_tool_draw);
  pt->cur_path = g_new0 (PathToolPath, 1);
  pt->cur_path->name = g_strdup ("Path 0");
  // This link lets segment_free reach the selection count.
  pt->cur_path->path_tool = pt;
  tool->private_data = pt;
  tool->button_press_func = path_tool_button_press;
  tool->button_release_func = path_tool_button_release;
  tool->motion_func = path_tool_motion;
  tool->cursor_update_func = path_tool_cursor_update;
  tool->control_func = path_tool_control;
  return tool;
}

void tools_free_path_tool (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  PathTool *pt = record_of (tool);
  // The draw core is stopped while the path still exists, because path_tool_draw reads it.
  if (tool->state == ACTIVE)
    draw_core_stop (pt->core, tool);
  // The segments' flags go with them: no count to keep.
  pt->cur_path->path_tool = nullptr;
  path_tool_free_path (pt->cur_path);
  draw_core_free (pt->core);
  g_free (pt);
  tool->private_data = nullptr;
}
