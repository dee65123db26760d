#pragma once

// Bezier selection: chains of cubic segments placed and edited on a
// display, turned into (antialiased) selections, stroked with a paint
// procedure and measured along their length.  The curve record also serves
// the paths dialog on its own.

#include <glib.h>

struct DrawCore;
struct Tool;
struct VDisplay;
struct VeskChannel;

enum BezierPointType
{
  BEZIER_ANCHOR = 1,
  BEZIER_CONTROL = 2,
  BEZIER_MOVE = 3            // an argument only: an anchor starting a further curve
};

// States of the curve record; BEZIER_DRAG is or-ed in while dragging.
enum BezierState
{
  BEZIER_START = 1,
  BEZIER_ADD = 2,
  BEZIER_EDIT = 4,
  BEZIER_DRAG = 8
};

// Draw flags.
enum BezierDraw
{
  BEZIER_DRAW_CURVE = 1,
  BEZIER_DRAW_CURRENT = 2,
  BEZIER_DRAW_HANDLES = 4,
  BEZIER_DRAW_ALL = 5
};

// Coordinate spaces of the segment walks.
enum BezierSpace
{
  SUBDIVIDE = 1000,
  IMAGE_COORDS = 1,
  AA_IMAGE_COORDS = 2,       // image coordinates × 3
  SCREEN_COORDS = 3
};

// Edit modes of the paths dialog's point buttons.
enum BezierEditMode
{
  EXTEND_EDIT = 0,
  EXTEND_ADD = 1,
  EXTEND_REMOVE = 2,
  EXTEND_NEW = 3
};

struct BezierPoint
{
  int type;                  // BEZIER_ANCHOR or BEZIER_CONTROL
  double x, y;               // image coordinates
  int sx, sy;                // screen position, refreshed by bezier_draw
  BezierPoint *next;         // in a closed curve the last point's next is the first
  BezierPoint *prev;
  BezierPoint *next_curve;   // on a curve's last point only: the next curve's first point
  int pointflags;            // 1: draw this anchor filled once
};

struct BezierSelect
{
  int state;
  int draw;                  // BezierDraw flags of the next drawing pass
  int closed;
  DrawCore *core;
  BezierPoint *points;       // first point of the first curve
  BezierPoint *cur_anchor;
  BezierPoint *cur_control;
  BezierPoint *last_point;
  int num_points;
  VeskChannel *mask;         // the filled closed curve, or none
};

// A whole-pixel point of a segment walk.
struct BezierXY
{
  int x, y;
};

// Called with batches of up to 256 points of a segment.
using BezierPointsFunc = void (*) (BezierSelect *bezier, const BezierXY *points, int n,
                                   gpointer data);

Tool *tools_new_bezier_select ();
void tools_free_bezier_select (Tool *tool);

// A new record in the start state.
BezierSelect *bezier_select_new ();
void bezier_select_free (BezierSelect *bezier);
void bezier_select_reset (BezierSelect *bezier);
void bezier_add_point (BezierSelect *bezier, int type, double x, double y);
void bezier_draw_segment (BezierSelect *bezier, BezierPoint *points, int subdivisions,
                          int space, BezierPointsFunc func, gpointer data);
void bezier_draw_curve (BezierSelect *bezier, BezierPointsFunc func, int space, gpointer data);
// Draws what the record's draw flags ask for with its outline's inverting GC.
void bezier_draw (VDisplay *display, BezierSelect *bezier);
// Fills the record's mask from its closed curve over the display's image.
void bezier_convert (BezierSelect *bezier, VDisplay *display, int subdivisions, int antialias);
// The curve into the image's selection: op a ChannelOp, after clearing the
// selection when asked (else one selection undo step).
void bezier_apply_to_selection (BezierSelect *bezier, VDisplay *display, int op,
                                gboolean clear_first);
gboolean bezier_tool_selected ();
void bezier_select_load (VDisplay *display, BezierSelect *source);
void bezier_select_mode (int mode);
void bezier_to_selection (BezierSelect *bezier, VDisplay *display);
void bezier_stroke (BezierSelect *bezier, VDisplay *display, int subdivisions, int open);
// The point at that distance along the curve and the gradient there; FALSE
// (outputs untouched) when the curve is shorter.
gboolean bezier_distance_along_curve (BezierSelect *bezier, double distance, int *x, int *y,
                                      double *gradient);
