#pragma once

// The ink tool: calligraphic strokes with a pen nib whose size and
// direction follow pressure, tilt and speed.  Each pen position is a span
// blob in 1/8-pixel units; consecutive blobs are joined by their convex
// hull and rasterised with antialiasing into a coverage mask that only
// grows during the stroke.  The stroke keeps its own undo tiles instead of
// the paint core's.

#include "platform/intl.h"
#include "paint/blob.h"
#include "tools/tool_options.h"

#include <glib.h>

struct DrawCore;
struct PixelRegion;
struct TempBuf;
struct TileManager;
struct Tool;
struct VDisplay;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventMotion GdkEventMotion;
struct VeskDrawable;

// The drawing area that edits the nib's aspect and angle.
struct BlobEditor
{
  GtkWidget *preview;
  int active;                 // a handle drag is on
};

struct InkOptions
{
  PaintOptions paint_options;

  double size;
  double size_d;
  GtkObject *size_w;

  double sensitivity;
  double sensitivity_d;
  GtkObject *sensitivity_w;

  double tilt_sensitivity;
  double tilt_sensitivity_d;
  GtkObject *tilt_sensitivity_w;

  double vel_sensitivity;
  double vel_sensitivity_d;
  GtkObject *vel_sensitivity_w;

  double tilt_angle;          // degrees
  double tilt_angle_d;
  GtkObject *tilt_angle_w;

  BlobFunc function;
  BlobFunc function_d;
  GtkWidget *function_w[3];   // ellipse, square, diamond

  double aspect;
  double aspect_d;
  double angle;               // radians
  double angle_d;

  BlobEditor *blob_editor;
};

// The tool's private record.
struct InkTool
{
  DrawCore *core;             // the outline; it draws nothing
  InkBlob *last_blob;         // the previous pen position's blob, or none
  int x1, y1, x2, y2;         // dirty bounds, drawable coordinates

  double dt_buffer[10];       // distance smoother
  int dt_index;
  guint32 ts_buffer[10];      // time smoother
  int ts_index;

  double last_time;           // milliseconds
  double lastx, lasty;        // drawable coordinates
  int init_velocity;
};

Tool *ink_tool_new ();
void ink_tool_free (Tool *tool);

// The options of every ink tool, made by the first one.
InkOptions *ink_options ();

// The nib at (x, y) of the drawable for that pressure (0..1), tilt and
// velocity, in blob units; a new blob.
InkBlob *ink_pen_blob (const InkOptions *options, double x, double y, double pressure,
                       double xtilt, double ytilt, double velocity);

// A stroke without events: start on the drawable, paste blobs, finish with
// one undo step.  The press and motion handlers run these.
void ink_stroke_start (InkTool *ink_tool, VeskDrawable *drawable, double x, double y);
void ink_paste (InkTool *ink_tool, VeskDrawable *drawable, const InkBlob *blob);
void ink_stroke_finish (InkTool *ink_tool, VeskDrawable *drawable);
// Frees the stroke's undo tiles, coverage mask and paint buffer.
void ink_cleanup ();

// Coverage of pixel row y, columns x .. x + width - 1, combined into dest
// by maximum: each pixel's share of its 8 × 8 sub-cells inside the blob.
void ink_render_blob_line (const InkBlob *blob, guchar *dest, int x, int y, int width);

// Strokes that keep their own undo tiles (ink, the tablet airbrush): the
// drawable's tiles under (x, y, w, h) mapped into the undo tiles where not
// yet there, and the coverage tiles there cleared on first touch.
void stroke_map_undo_tiles (TileManager *undo_tiles, VeskDrawable *drawable, int x, int y,
                            int w, int h);
void stroke_clear_canvas_tiles (TileManager *canvas_tiles, int x, int y, int w, int h);

// Such a stroke's state, one per tool kind.
struct StrokeBuffers
{
  TileManager *undo_tiles;    // the drawable's tiles before the stroke
  TileManager *canvas_tiles;  // the stroke's coverage, one byte
  TempBuf *canvas_buf;        // the colour laid on, alpha from the coverage
};
// Adds one stamp to the coverage: a writable region of the coverage tiles.
using StrokeRenderFunc = void (*) (PixelRegion *coverage, const void *data);
// Fresh undo and coverage tiles of the drawable's size.
void stroke_buffers_start (StrokeBuffers *buffers, VeskDrawable *drawable);
// Lays the foreground on (x1, y1)-(x2, y2) (inside the drawable, not empty)
// through the coverage after render has added the stamp there, and updates
// the displays.  The drawable has an image and the stroke has started.
void stroke_buffers_paste (StrokeBuffers *buffers, VeskDrawable *drawable, int x1, int y1,
                           int x2, int y2, StrokeRenderFunc render, const void *data);
// One undo step of (x1, y1)-(x2, y2) that takes the undo tiles; nothing
// without a started stroke.
void stroke_buffers_finish (StrokeBuffers *buffers, VeskDrawable *drawable, int x1, int y1,
                            int x2, int y2);
void stroke_buffers_free (StrokeBuffers *buffers);
// A press makes the tool active on the display, pauses the selection and
// grabs the pointer (motion hints unless perfect-mouse, Alt inverting);
// the release undoes that, FALSE when the tool was not active.
void stroke_tool_begin (Tool *tool, GdkEventButton *bevent, VDisplay *display,
                        VeskDrawable *drawable);
gboolean stroke_tool_end (Tool *tool, GdkEventButton *bevent, VDisplay *display);
// A delayed-update scale bound to the double, labelled in column 0 of the
// table's row (with a title, over two rows: the title above the label).
GtkObject *stroke_options_scale (GtkWidget *table, int row, const char *title,
                                const char *label, double *value, double lower, double upper,
                                double step, double page);
// The pen settings the ink tool and the tablet airbrush both carry (size,
// the pressure, tilt and speed sensitivities, the tilt angle): their
// defaults and their scales in rows 0 to 7 of the table; the size scale
// pages by size_page.  Reset puts the scales back to the defaults.
template <typename PenOptions>
void stroke_pen_settings_new (PenOptions *o, GtkWidget *table, double size_page)
{
  o->size = o->size_d = 4.4;
  o->sensitivity = o->sensitivity_d = 1.0;
  o->tilt_sensitivity = o->tilt_sensitivity_d = 0.4;
  o->vel_sensitivity = o->vel_sensitivity_d = 0.8;
  o->tilt_angle = o->tilt_angle_d = 0.0;
  o->size_w = stroke_options_scale (table, 0, nullptr, _("Size:"), &o->size, 0, 20, 1, size_page);
  o->sensitivity_w = stroke_options_scale (table, 1, nullptr, _("Sensitivity:"), &o->sensitivity,
                                           0, 1, 0.01, 0.1);
  o->tilt_sensitivity_w = stroke_options_scale (table, 2, _("Tilt"), _("Sensitivity:"),
                                                &o->tilt_sensitivity, 0, 1, 0.01, 0.1);
  o->vel_sensitivity_w = stroke_options_scale (table, 4, _("Speed"), _("Sensitivity:"),
                                               &o->vel_sensitivity, 0, 1, 0.01, 0.1);
  o->tilt_angle_w = stroke_options_scale (table, 6, _("Angle"), _("Adjust:"), &o->tilt_angle,
                                          -90, 90, 1, 10);
}

template <typename PenOptions>
void stroke_pen_settings_reset (const PenOptions *o)
{
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->size_w), o->size_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->sensitivity_w), o->sensitivity_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->tilt_sensitivity_w), o->tilt_sensitivity_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->vel_sensitivity_w), o->vel_sensitivity_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->tilt_angle_w), o->tilt_angle_d);
}
// The pencil over the active layer where the selection lets paint through,
// else the top-left arrow.
void stroke_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
