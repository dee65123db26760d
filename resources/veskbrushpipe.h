#pragma once

// Pixmap and pipe brushes.  A pixmap brush paints the colours of an RGB
// image through its mask.  A pipe brush is made of cells, each a pixmap
// brush, and picks the cell of every dab from the stroke along up to four
// dimensions: in turn, at random, by direction, pressure or tilt.  Every
// pixmap brush the readers make is a pipe; a ".kpb" file gives a pipe of
// one cell.
//
// ".kpb": one brush record (veskbrush.h) and one pattern record
// (patterns.h) of the same size and 3 bytes per pixel.
// ".kih": line 1 the pipe's name, line 2 the number of cells and, after
// white space, the parameters ("dim:2 rank0:4 rank1:3 sel0:angular ...");
// then a brush record and a pattern record per cell.

#include "resources/veskbrush.h"

#include <string>

struct VeskBrushPipe;

struct VeskBrushPixmap
{
  VeskBrush brush;
  TempBuf *pixmap;          // owned; the colours, mask-sized, 3 bytes per pixel
  VeskBrushPipe *pipe;      // the pipe it is a cell of (a pipe's cell 0 is itself)
};

struct VeskBrushPixmapClass
{
  VeskBrushClass parent_class;
};

// Cell-selection modes, by the words of the parameter string.
enum PipeSelectModes
{
  PIPE_SELECT_CONSTANT = 0,      // "constant", and every word not listed
  PIPE_SELECT_INCREMENTAL = 1,   // "incremental": the next one, wrapping round
  PIPE_SELECT_ANGULAR = 2,       // "angular": the stroke's direction
  PIPE_SELECT_VELOCITY = 3,      // "velocity": stays where it is
  PIPE_SELECT_RANDOM = 4,        // "random"
  PIPE_SELECT_PRESSURE = 5,      // "pressure"
  PIPE_SELECT_TILT_X = 6,        // "xtilt"
  PIPE_SELECT_TILT_Y = 7         // "ytilt"
};

struct VeskBrushPipe
{
  VeskBrushPixmap pixmap;
  VeskBrushPixmap *current;     // the cell chosen last
  int dimension;                // 1 to 4
  int *rank;                    // owned; positions in each dimension, at least 1
  int *stride;                  // owned; cells one step in each dimension skips
  int nbrushes;
  VeskBrushPixmap **brushes;    // owned; the cells in file order, [0] the pipe
  int *select;                  // owned; a PipeSelectModes per dimension
  int *index;                   // owned; the current position in each dimension
};

struct VeskBrushPipeClass
{
  VeskBrushPixmapClass parent_class;
};

#define VESK_TYPE_BRUSH_PIXMAP (vesk_brush_pixmap_get_type ())
#define VESK_BRUSH_PIXMAP(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_BRUSH_PIXMAP, VeskBrushPixmap))
#define VESK_IS_BRUSH_PIXMAP(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_BRUSH_PIXMAP))

#define VESK_TYPE_BRUSH_PIPE (vesk_brush_pipe_get_type ())
#define VESK_BRUSH_PIPE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_BRUSH_PIPE, VeskBrushPipe))
#define VESK_IS_BRUSH_PIPE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_BRUSH_PIPE))

GType vesk_brush_pixmap_get_type ();
GType vesk_brush_pipe_get_type ();

// The parsed parameter string of a ".kih" file.
struct PixmapPipeParams
{
  int step;
  int ncells;
  int dim;
  int cols;
  int rows;
  int cellwidth;
  int cellheight;
  std::string placement;
  int rank[4];
  std::string selection[4];
};

// step 100, ncells, dim, cols, rows, cellwidth, cellheight 1, placement
// "constant", rank {1, 0, 0, 0}, every selection "random".
void pixmap_pipe_params_init (PixmapPipeParams *params);
// Words "key:value" split at blanks, carriage returns and line feeds.
// "rankN" and "selN" count only for N below the "dim" parsed so far.
void pixmap_pipe_params_parse (const char *string, PixmapPipeParams *params);

// The ".kpb" reader: a new (floating) pipe of one cell, or NULL.
VeskBrush *vesk_brush_pixmap_load (const char *filename);
// The ".kih" reader: a new (floating) pipe, or NULL.  A file whose cells'
// colours do not match their masks, or whose dimension is not 1 to 4 or
// has a rank below 1, is refused.
VeskBrush *vesk_brush_pipe_load (const char *filename);

TempBuf *vesk_brush_pixmap_pixmap (VeskBrushPixmap *brush);

// The class operations, called through the brush class by the paint core:
// the cell for the next dab (from the core's current and last points),
// and whether motions without movement want dabs (not with an angular
// dimension).
VeskBrush *vesk_brush_pixmap_select_brush (PaintCore *paint_core);
gboolean vesk_brush_pixmap_want_null_motion (PaintCore *paint_core);
