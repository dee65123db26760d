#pragma once

// The stroke engine of the brush tools: dabs placed at even spacing between
// pointer positions, the brush masks of a dab, the pre-stroke pixels saved
// lazily tile by tile, compositing of a dab, and the stroke's undo step.
// One stroke exists at a time; its tile managers, buffers and mask caches
// live in this module.  Non-interactive strokes (the tools' entries and the
// selection stroke) run on static_paint_core at pressure 0.5 and tilt 0.

#include "resources/paint_core_record.h"

#include <glib.h>

struct PressureOptions;
struct TempBuf;
struct Tool;
struct VeskBrush;
struct VeskDrawable;
struct VeskImage;

// States the paint function is called with.
enum PaintState
{
  PAINT_INIT = 0,    // once per press, before any dab
  PAINT_MOTION = 1,  // one dab at the current position
  PAINT_FINISH = 4   // once at release, and when the tool is halted
};

// How the brush mask of a dab is prepared.
enum BrushMaskMode
{
  HARD = 0,
  SOFT = 1,
  PRESSURE = 2
};

// How a dab is applied.
enum ApplicationMode
{
  CONTINUOUS = 0,    // coverage accumulated over the pre-stroke pixels
  INCREMENTAL = 1    // each dab onto the current pixels
};

// Colour from a gradient along the stroke.
enum GradientMode
{
  ONCE_FORWARD = 0,
  ONCE_BACKWARD = 1,
  LOOP_SAWTOOTH = 2,
  LOOP_TRIANGLE = 3
};

// The record of non-interactive strokes.
extern PaintCore static_paint_core;

// Tool side.  paint_core_new makes the tool record of that type with a new
// core as private_data and the core's handlers installed; paint_core_free
// frees the core (the tool record is freed by its owner).
Tool *paint_core_new (int tool_type);
// The tools that lay colour (pencil, paintbrush, airbrush): paint_core_new
// with their paint function, Control- or Alt-click picking colours and the
// brush asked for its cell before every dab.
Tool *paint_core_new_picking (int tool_type, PaintFunc paint_func);
void paint_core_free (Tool *tool);

// Stroke side.
// Starts a stroke with the active brush at (x, y); FALSE, after the message
// "No brushes available for use with this tool.", without a brush.
gboolean paint_core_init (PaintCore *core, VeskDrawable *drawable, double x, double y);
// Dabs from the last position to the current one at the brush spacing.
void paint_core_interpolate (PaintCore *core, VeskDrawable *drawable);
// Records the stroke's undo step unless nothing was painted; tool_ID is the
// painting tool's, or -1.
void paint_core_finish (PaintCore *core, VeskDrawable *drawable, int tool_ID);
// Frees the stroke's tile managers and buffers.
void paint_core_cleanup ();
// The canvas of the next dab (owned by the core, contents undefined), or
// none when the dab lies outside the drawable.
TempBuf *paint_core_get_paint_area (PaintCore *core, VeskDrawable *drawable, double scale);
// Pre-stroke pixels of (x1, y1)-(x2, y2), owned by the core.
TempBuf *paint_core_get_orig_image (PaintCore *core, VeskDrawable *drawable, int x1, int y1,
                                    int x2, int y2);
// Composites the canvas through the brush mask (opacities 0..255, a
// LayerMode, a BrushMaskMode and an ApplicationMode).
void paint_core_paste_canvas (PaintCore *core, VeskDrawable *drawable, int brush_opacity,
                              int image_opacity, int paint_mode, int brush_mask_mode,
                              double scale, int application_mode);
// Replaces the pixels under the brush mask by the canvas.
void paint_core_replace_canvas (PaintCore *core, VeskDrawable *drawable, int brush_opacity,
                                int image_opacity, int brush_mask_mode, double scale,
                                int application_mode);
// Fills a canvas from the stroke's pixmap brush, tiled around the dab.
void paint_core_color_area_with_pixmap (PaintCore *core, VeskImage *image,
                                        VeskDrawable *drawable, TempBuf *area, double scale,
                                        int brush_mask_mode);
// Fills the canvas of a dab: a pixmap brush's colours (as above), else the
// foreground, or with gradient_colour the current gradient's colour at the
// pen's pressure.  Answers the application mode, INCREMENTAL for a pixmap
// or a gradient colour, else mode.
int paint_core_color_area (PaintCore *core, VeskImage *image, VeskDrawable *drawable,
                           TempBuf *area, double scale, int brush_mask_mode,
                           gboolean gradient_colour, int mode);
// Colour of the current gradient for the stroke's distance (0..1 each).
void paint_core_get_color_from_gradient (PaintCore *core, double gradient_length, double *r,
                                         double *g, double *b, double *a, int mode);
// Size of the brush mask at a scale: the mask's own on the core pointer.
void paint_core_get_brush_size (TempBuf *mask, double scale, int *width, int *height);

// The prepared masks, 2 pixels wider and higher than their source; owned by
// the module's caches.  Exposed for the tools and the tests.
TempBuf *paint_core_subsample_mask (TempBuf *mask, double x, double y);
TempBuf *paint_core_solidify_mask (TempBuf *mask);
TempBuf *paint_core_pressurize_mask (TempBuf *mask, double x, double y, double pressure);

// Non-interactive strokes on static_paint_core.  paint_core_non_gui_begin
// starts the stroke at the first of the points (x, y pairs) with the paint
// function (FALSE without a brush); paint_core_non_gui_stroke paints one dab
// at the first point when asked, interpolates through the others, records
// the undo step and frees the stroke.
gboolean paint_core_non_gui_begin (VeskDrawable *drawable, const double *points,
                                   PaintFunc paint_func);
void paint_core_non_gui_stroke (VeskDrawable *drawable, int num_points, const double *points,
                                gboolean first_dab);

// Whether paint reaches image pixel (x, y) of the layer: inside it, and
// selected or nothing selected.
bool paint_core_paints_at (VeskImage *image, VeskDrawable *layer, int x, int y);
// The opacity (0..255) and paint mode of the context the tools paint with.
int paint_core_context_opacity ();
int paint_core_context_paint_mode ();
// (int)(2 × opacity × pressure), at most 255.
int paint_core_pressure_opacity (int opacity, double pressure);
// The brush scale of the next dab: the pen's pressure when the size switch
// is on, else 1.
double paint_core_pressure_scale (const PaintCore *core, const PressureOptions *pressure_options);
// The context's opacity (0..255), scaled by the pen's pressure when the
// opacity switch is on.
int paint_core_stroke_opacity (const PaintCore *core, const PressureOptions *pressure_options);

// The left or right Control key, whose presses and releases switch the
// eraser, convolve and dodge-and-burn tools while it is held.
inline bool paint_core_is_control_key (guint keyval)
{
  return keyval == 0xFFE3 || keyval == 0xFFE4;
}

// (int) v, truncated toward zero, for coordinates; values far outside any
// plane (or not finite) become ±2^28, so that the conversion stays defined.
inline int paint_core_coord (double v)
{
  constexpr double limit = 1 << 28;
  if (!(v > -limit))
    return -int (limit);
  if (v > limit)
    return int (limit);
  return int (v);
}
