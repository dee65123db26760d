#pragma once

// The marching-ants outline of a display's selection, with the outside
// boundary and the active layer's boundary drawn beside it.

#include <gdk/gdk.h>

struct BoundSeg;
struct VDisplay;

struct Selection
{
  GdkWindow *win;            // the canvas window drawn on
  VDisplay *display;         // the owner; its image gives the boundaries
  GdkGC *gc_in;              // inside boundary (not drawn with)
  GdkGC *gc_out;             // outside boundary: white on grey, stippled
  GdkGC *gc_layer;           // layer boundary: black on yellow, stippled

  GdkSegment *segs_in, *segs_out, *segs_layer;  // canvas coordinates, or none
  int num_segs_in, num_segs_out, num_segs_layer;

  int index_in, index_out, index_layer;         // phases, 0 when marching starts

  int state;                 // 0 no timer, 1 start timer pending, 2 marching
  int paused;                // nesting count of pauses
  int recalc;                // the boundaries must be fetched again
  int speed;                 // period of the marching timer, milliseconds
  int hidden;                // nothing is drawn while set
  guint timer;               // the held timeout, or 0

  int cycle;                 // colour-cycling mode
  GdkPixmap *cycle_pix;      // the shared cycle pixmap in that mode

  GdkPoint *points_in[8];    // inside-boundary points by (x - y) mod 8
  int num_points_in[8];
  int max_points_in[8];      // room in each bucket

  GdkGC *gc_white, *gc_black;
};

// A display has no outline until its canvas has had its first event: the
// operations below do nothing for none.

// A new outline for the canvas window, not yet started.
Selection *selection_create (GdkWindow *win, VDisplay *display, int speed);
void selection_free (Selection *select);

// Starts marching after 15 ms; with recalc the boundaries are fetched
// again first.  While paused only the recalc request is kept.
void selection_start (Selection *select, gboolean recalc);
void selection_pause (Selection *select);
void selection_resume (Selection *select);
// Stops marching and queues the outline's area for repainting.
void selection_invisible (Selection *select);
// Stops marching and repaints the strips under a rectangular layer
// boundary.
void selection_layer_invisible (Selection *select);
// Hides or shows the outline.
void selection_toggle (Selection *select);

// Row r (0..7) of stipple k (0..7): 0xF0 rotated left by (r + k) mod 8.
guchar selection_stipple_row (int k, int r);
// Bucket of a point: (x - y) mod 8 in 0..7.
int selection_point_bucket (int x, int y);
// Walks one segment into the buckets (its end point excluded).
void selection_render_segment_points (Selection *select, int x1, int y1, int x2, int y2);
// Canvas segments (g_free them) of image-space boundary segments; closed
// ones lie one pixel further up or left, ends stay within a pixel of the
// canvas.
GdkSegment *selection_transform_segments (Selection *select, const BoundSeg *src, int count);
// Fetches and converts the three boundaries and fills the buckets.
void selection_generate_segments (Selection *select);
void selection_free_segments (Selection *select);
// One tick of the marching timer (phases advance, two buckets redrawn).
void selection_march_ants (Selection *select);
// Draws what the phases call for.
void selection_draw (Selection *select);
