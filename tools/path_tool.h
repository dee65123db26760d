#pragma once

// The Path tool: polylines of anchors edited on a display.  The path
// belongs to the tool instance and lives as long as it.

#include <glib.h>

#include <cstdint>

struct DrawCore;
struct Tool;
struct PathToolCurve;
struct PathToolPath;
struct PathTool;

// Segment flags.
enum
{
  SEGMENT_ACTIVE = 1
};

// Results of the position test.
enum
{
  ON_ANCHOR = 0,
  ON_CANVAS = 3
};

struct PathToolSegment
{
  int kind;                  // 0 for every segment the tool makes
  double x, y;               // anchor, image coordinates
  gpointer data;             // the kind's data, freed with the segment
  int flags;
  PathToolCurve *curve;
  PathToolSegment *next, *prev;
};

struct PathToolCurve
{
  PathToolSegment *segments;
  PathToolPath *parent;
  PathToolCurve *next, *prev;
};

struct PathToolPath
{
  PathToolCurve *curves;
  char *name;
  PathTool *path_tool;
};

struct PathTool
{
  int click_type;
  int click_x, click_y;
  int click_halfwidth;
  guint click_modifier;
  PathToolPath *click_path;
  PathToolCurve *click_curve;
  PathToolSegment *click_segment;

  int active_count;
  std::uintptr_t single_active_segment;   // identities combined by exclusive-or
  int state;                 // bit 0: dragging
  int draw;                  // bit 1: draw only what a drag moves
  DrawCore *core;
  PathToolPath *cur_path;
};

Tool *tools_new_path_tool ();
void tools_free_path_tool (Tool *tool);

using PathCurveFunc = void (*) (PathToolPath *path, PathToolCurve *curve, gpointer data);
using PathSegmentFunc = void (*) (PathToolPath *path, PathToolCurve *curve,
                                  PathToolSegment *segment, gpointer data);

PathToolCurve *path_tool_add_curve (PathToolPath *path, double x, double y);
PathToolSegment *path_tool_append_segment (PathToolPath *path, PathToolCurve *curve, int kind,
                                           double x, double y);
PathToolSegment *path_tool_prepend_segment (PathToolPath *path, PathToolCurve *curve, int kind,
                                            double x, double y);
void path_tool_join_curves (PathToolSegment *a, PathToolSegment *b);
void path_tool_reverse_curve (PathToolCurve *curve);
void path_tool_delete_segment (PathToolSegment *segment);
void path_tool_delete_curve (PathToolCurve *curve);
void path_tool_free_path (PathToolPath *path);
void path_tool_foreach_curve (PathToolPath *path, PathCurveFunc curve_func,
                              PathSegmentFunc segment_func, gpointer data);
void path_tool_set_flags (PathTool *tool, PathToolPath *path, PathToolCurve *curve,
                          PathToolSegment *segment, int set, int clear);
void path_tool_offset_active (PathToolPath *path, double dx, double dy);
int path_tool_cursor_position (PathTool *tool, double x, double y, int halfwidth,
                               PathToolPath **path, PathToolCurve **curve,
                               PathToolSegment **segment);
