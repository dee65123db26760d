#pragma once

// Intelligent scissors: an outline through seed points that follows image
// edges, each segment the cheapest path over a cost map of the image's
// gradient.  The outline is not turned into a selection.

#include "tools/tool_options.h"

#include <glib.h>

#include <cstdint>
#include <vector>

struct DrawCore;
struct TempBuf;
struct TileManager;
struct Tool;
struct VeskImage;

// One segment between two seeds; its points run from the end back to the
// start, packed x in the low 16 bits and y in the high 16 bits.
struct ICurve
{
  int x1, y1, x2, y2;
  std::vector<std::uint32_t> *points;  // none until computed
};

struct Iscissors
{
  DrawCore *core;
  int x, y;                  // the pointer seed
  int ix, iy;                // the last placed seed
  int nx, ny;                // the seed being dragged
  TempBuf *dp_buf;           // search table of the last segment
  ICurve *curve1, *curve2;   // around the dragged seed
  GSList *curves;            // of ICurve, in outline order
  int first_point;
  int connected;
  int state;                 // 0 no seed, 1 placing, 2 dragging, 3 waiting
  int draw;                  // 1 pointer seed, 2 outline, 4 dragged seed
  TileManager *gradient_map;
};

struct IscissorsOptions
{
  SelectionOptions selection_options;

  double resolution;
  double resolution_d;
  GtkObject *resolution_w;

  double threshold;
  double threshold_d;
  GtkObject *threshold_w;

  double elasticity;
  double elasticity_d;
  GtkObject *elasticity_w;
};

Tool *tools_new_iscissors ();
void tools_free_iscissors (Tool *tool);
void iscissors_reset (Iscissors *iscissors);
// The gradient map of the image: two bytes a pixel (magnitude, direction
// or 255), filled tile by tile on first use.
TileManager *iscissors_gradient_map_new (VeskImage *image);
// FALSE when the cell cannot be read.
gboolean iscissors_gradient_value (TileManager *map, int x, int y, guchar *magnitude,
                                   guchar *direction);
void calculate_curve (Tool *tool, ICurve *curve);
void find_optimal_path (TileManager *gradient_map, TempBuf *dp_buf, int x1, int y1, int x2,
                        int y2, int xs, int ys);
void find_max_gradient (Iscissors *iscissors, VeskImage *image, int *x, int *y);
