#pragma once

// Coordinates of a display: image to canvas and back, guides with their
// hit test and snapping, the selection seen from the canvas, the cross
// cursor, the pointer's position in the cursor label, and the image menu's
// sensitivity.

#include <glib.h>

struct Guide;
struct VDisplay;

// Image point (x, y) to canvas, truncating toward zero; with use_offsets
// the point is in the active drawable's coordinates.
void vdisplay_transform_coords (VDisplay *display, int x, int y, int *nx, int *ny,
                                int use_offsets);
// Canvas point to image, truncating toward zero, or rounding to the
// nearest with round.
void vdisplay_untransform_coords (VDisplay *display, int x, int y, int *nx, int *ny,
                                  int round, int use_offsets);
void vdisplay_transform_coords_f (VDisplay *display, double x, double y, double *nx,
                                  double *ny, int use_offsets);
void vdisplay_untransform_coords_f (VDisplay *display, double x, double y, double *nx,
                                    double *ny, int use_offsets);

// Guides.
void vdisplay_draw_guides (VDisplay *display);
void vdisplay_draw_guide (VDisplay *display, Guide *guide, int active);
// Queues the guide's one-pixel canvas line for painting.
void vdisplay_expose_guide (VDisplay *display, Guide *guide);
// The guide within 5 canvas pixels of (x, y), or none.
Guide *vdisplay_find_guide (VDisplay *display, int x, int y);
// Snaps canvas point (x, y) to the nearest guide per axis.
void vdisplay_snap_point (VDisplay *display, double x, double y, double *tx, double *ty);
// Snaps a rectangle; answers where its first corner goes.
void vdisplay_snap_rectangle (VDisplay *display, int x1, int y1, int x2, int y2, int *tx1,
                              int *ty1);

// The selection value (0..255) of the image pixel under canvas (x, y).
int vdisplay_mask_value (VDisplay *display, int x, int y);
// FALSE when nothing is selected; else the canvas rectangle of the
// selection (with the floating selection), clamped to the canvas.
gboolean vdisplay_mask_bounds (VDisplay *display, int *x1, int *y1, int *x2, int *y2);

// Cursor and label.
void vdisplay_draw_cursor (VDisplay *display);
// The pointer moved to canvas point (x, y): cross cursor and label.
void vdisplay_update_cursor (VDisplay *display, int x, int y);
// Rebuilds the cursor label's format and sizes the label.
void vdisplay_resize_cursor_label (VDisplay *display);
// The label text for image point (x, y) (already converted to the image's
// unit when the display is not dot for dot); size bytes at most.
void vdisplay_format_cursor_label (VDisplay *display, char *buffer, int size, double x,
                                   double y);
void vdisplay_set_dot_for_dot (VDisplay *display, int value);

// Menus: the "<Image>" items follow the display's image (none: no image).
void vdisplay_set_menu_sensitivity (VDisplay *display);
