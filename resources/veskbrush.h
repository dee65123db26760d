#pragma once

// Brushes: a named grey mask that the brush tools stamp along a stroke, one
// dab at a time, `spacing` percent of the brush size apart.  Plain brushes
// come from ".kbr" files; generated, pixmap and pipe brushes derive from
// this class.
//
// Brush record (".kbr"; also every brush record of ".kpb" and ".kih"
// files), unsigned 32-bit big-endian words:
//   version 2: header size, 2, width, height, bytes, "VESK", spacing
//   version 1: header size, 1, width, height, bytes            (spacing 25)
// then header size - 28 (version 1: - 20) bytes of name ending in a zero
// byte, then width × height mask bytes, one per pixel, rows from the top.

#include "model/veskobject.h"
#include "pixels/temp_buf.h"
#include "pixels/vesk_matrix.h"

#include <cstdio>

struct PaintCore;

struct VeskBrush
{
  VeskObject object;
  char *filename;         // owned; the file it was read from, or NULL
  char *name;             // owned
  int spacing;            // percent of the brush size between dabs
  Vector2d x_axis;        // the two spacing axes
  Vector2d y_axis;
  TempBuf *mask;          // owned; one byte per pixel, rows from the top
};

struct VeskBrushClass
{
  VeskObjectClass parent_class;

  // The brush to paint the next dab with.
  VeskBrush *(*choose_brush) (PaintCore *paint_core);
  // Whether dabs are wanted for pointer motions that do not move.
  gboolean (*want_null_motion) (PaintCore *paint_core);
};

#define VESK_TYPE_BRUSH (vesk_brush_get_type ())
#define VESK_BRUSH(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_BRUSH, VeskBrush))
#define VESK_IS_BRUSH(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_BRUSH))
#define VESK_BRUSH_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS ((obj), VESK_TYPE_BRUSH, VeskBrushClass))

GType vesk_brush_get_type ();

// A new (floating) brush read from a brush file, or NULL when the file
// cannot be opened or holds no brush.
VeskBrush *vesk_brush_new (const char *filename);
// Reads the file into the brush (and keeps the file name); FALSE when it
// cannot be opened or read.  With "stingy-memory-use" the mask is parked.
gboolean vesk_brush_load (VeskBrush *brush, const char *filename);
// Reads one brush record at the stream's position; `filename` serves the
// messages only.  Neither closes the stream nor disposes of the brush.
// A mask cut short keeps the brush (the missing pixels are 0).
gboolean vesk_brush_load_brush (VeskBrush *brush, FILE *fp, const char *filename);

TempBuf *vesk_brush_get_mask (VeskBrush *brush);
char *vesk_brush_get_name (VeskBrush *brush);
// Emits "rename" unless the name is the current one.
void vesk_brush_set_name (VeskBrush *brush, const char *name);
int vesk_brush_get_spacing (VeskBrush *brush);
// Stores the spacing as given.  (The readers of brush files keep it at 1
// or more: a spacing of 0 would make the paint core stand still.)
void vesk_brush_set_spacing (VeskBrush *brush, int spacing);
