#pragma once

// The transform core: what rotate, scale, shear, perspective and flip
// share.  The interaction on the canvas (handles, outline, grid), applying
// a transform as one undo step, and the resampler that maps cut pixels
// through a 3×3 matrix.  The procedures use the cut, resample and paste
// entries without a tool or display.

#include "pixels/vesk_matrix.h"

#include <glib.h>

struct DrawCore;
struct TileManager;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskImage;
struct VeskLayer;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventMotion GdkEventMotion;

// Number of transform values a transform tool keeps.
inline constexpr int TRAN_INFO_SIZE = 8;

// Actions of a tool's transform function.
enum TransformAction
{
  TRANSFORM_INIT = 0,      // values from the bounds; set up the info dialog
  TRANSFORM_MOTION = 1,    // values from the drag
  TRANSFORM_RECALC = 2,    // matrix from the values; TRUE on success
  TRANSFORM_FINISH = 3     // resample cut_tiles: the new buffer, or none
};

enum TransformHandle
{
  HANDLE_NONE = 0,
  HANDLE_TOP_LEFT = 1,
  HANDLE_TOP_RIGHT = 2,
  HANDLE_BOTTOM_LEFT = 3,
  HANDLE_BOTTOM_RIGHT = 4,
  HANDLE_CENTER = 5        // rotate only
};

// The answer of a transform function: a TileManager for TRANSFORM_FINISH,
// GINT_TO_POINTER (TRUE/FALSE) for TRANSFORM_RECALC, none otherwise.
using TransformFunc = void *(*) (Tool *tool, VDisplay *display, int action);

// Reports the rows done of a resampling: min ≤ current < max.
using TransformProgressFunc = void (*) (int min, int max, int current, void *data);

// The private record of a transform tool.
struct TransformCore
{
  DrawCore *core;            // draws transform_core_draw (empty for flip)

  int startx, starty;        // image position of the press that picked a handle
  int curx, cury;            // image position of the latest motion
  int lastx, lasty;          // image position before the latest motion
  unsigned int state;        // modifier and button state of the latest motion

  int x1, y1, x2, y2;        // the area to transform; x2, y2 exclusive
  int cx, cy;                // its centre; the rotate tool moves it

  double tx1, ty1, tx2, ty2, tx3, ty3, tx4, ty4;   // the corners mapped
  double tcx, tcy;           // the centre mapped (rotate)

  int sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4;      // canvas positions of the handles
  int scx, scy;              // canvas position of the centre mark (rotate)

  VeskMatrix3 transform;     // the area before the transform → the result
  double transform_values[TRAN_INFO_SIZE];         // the tool's own parameters

  TileManager *cut_tiles;    // the pixels being transformed; none outside doit

  TransformFunc trans_func;

  int handle;                // a TransformHandle
  int interactive;           // FALSE for flip
  int button_pressed;

  int grid_columns, grid_rows;
  double *grid_points;             // 4 per line: x1 y1 x2 y2, columns first
  double *transformed_grid_points; // the same through transform
};

// The record of the undo step "transform" is TransformUndo (model/undo.h).

// Options read by the core; each has its fallback while the transform
// options do not exist yet.
gboolean transform_tool_smoothing ();
gboolean transform_tool_show_path ();
gboolean transform_tool_clip ();
int transform_tool_direction ();   // 0 traditional, 1 corrective
int transform_tool_grid_size ();
gboolean transform_tool_show_grid ();

// Tool construction; the caller sets trans_func, transform and the values.
Tool *transform_core_new (int tool_type, gboolean interactive);
// An interactive transform tool running trans_func, its matrix the identity.
Tool *transform_core_new_tool (int tool_type, TransformFunc trans_func);
void transform_core_free (Tool *tool);

void transform_core_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display);
void transform_core_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display);
void transform_core_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
void transform_core_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
void transform_core_control (Tool *tool, int action, VDisplay *display);

// The outline; data is the Tool.
void transform_core_draw (Tool *tool);

// Applies the transform on the image of the tool's display as one undo
// group "transform core".
void transform_core_doit (Tool *tool, VDisplay *display);
void transform_core_reset (Tool *tool, VDisplay *display);
gboolean transform_core_recalc (Tool *tool, VDisplay *display);
gboolean transform_core_bounds (Tool *tool, VDisplay *display);
void transform_core_transform_bounding_box (Tool *tool);
// Rebuilds the grid arrays of the tool from its bounds and the options.
void transform_core_grid_recalc (TransformCore *transform_core);
void transform_core_grid_density_changed ();
void transform_core_showpath_changed (gboolean pause);

// The selected pixels of the drawable, cut (new_layer TRUE), or the whole
// drawable copied (new_layer FALSE); indexed drawables keep their indices.
// The caller owns the buffer; its x, y hold the area's image position.
// None when there is nothing to transform.
TileManager *transform_core_cut (VeskImage *image, VeskDrawable *drawable, gboolean *new_layer);
// Puts the transformed pixels back: a floating layer "Transformation", or
// the layer's own pixels replaced.  Takes over tiles.  The layer, or none
// (nothing pasted) when the drawable is not a layer or carries a mask.
VeskLayer *transform_core_paste (VeskImage *image, VeskDrawable *drawable, TileManager *tiles,
                                 gboolean new_layer);
// The resampler.  float_tiles holds pixels with alpha and their image
// position; the answer is a new buffer (the caller owns it) with its own
// position, or none for a matrix without a finite inverse or a result too
// large to hold.  The options of the transform tools (clip, direction)
// apply.
TileManager *transform_core_do (VeskImage *image, VeskDrawable *drawable,
                                TileManager *float_tiles, gboolean interpolation,
                                const VeskMatrix3 *matrix,
                                TransformProgressFunc progress_callback, void *progress_data);
// The same for callers outside the tools (the procedures): traditional
// direction and no clip, whatever the options say.
TileManager *transform_core_do_plain (VeskImage *image, VeskDrawable *drawable,
                                      TileManager *float_tiles, gboolean interpolation,
                                      const VeskMatrix3 *matrix,
                                      TransformProgressFunc progress_callback,
                                      void *progress_data);

// Catmull–Rom through s1 and s2 at d in 0..1.
double transform_cubic (double d, int s0, int s1, int s2, int s3);

// The resampling of the four tools' entries: with a display, a progress
// there with the message and the options applied; without one (the
// procedures), no progress and no options.
TileManager *transform_core_do_with_progress (VeskImage *image, VeskDrawable *drawable,
                                              VDisplay *display, const char *message,
                                              TileManager *float_tiles, gboolean interpolation,
                                              const VeskMatrix3 *matrix);

struct InfoDialog;

// The info dialog shared by the transform tools: made by a tool's
// TRANSFORM_INIT when it needs one, freed with the tool.
extern InfoDialog *transform_info;
// Its button row has been built.
extern gboolean transform_info_inited;
// The dialog, when there is one, showing its values again (and popped up),
// or made sensitive or insensitive.
void transform_core_info_update ();
void transform_core_info_sensitive (gboolean sensitive);
// The tool's values when the current interaction began.
extern double initial_transform_values[TRAN_INFO_SIZE];

// Whether the matrix can be applied to the area (x1, y1)-(x2, y2): finite,
// invertible, with a result of a size the model can hold.  Checked before
// anything is cut, so that a refused transform changes nothing.
gboolean transform_core_matrix_ok (const VeskMatrix3 *matrix, int x1, int y1, int x2, int y2);
