#pragma once

// Zoom of a display and the fit of its canvas, scrollbars and rulers.

#include <gtk/gtk.h>

struct VDisplay;

// Requests of vdisplay_change_zoom besides n = 100 x destination + source.
enum
{
  ZOOM_IN = 0,
  ZOOM_OUT = 1
};

// Zooms one step in or out, or to the ratio the request spells, keeping the
// image point under the canvas centre.  A zoom whose scaled image would
// exceed 65534 pixels is refused silently.
void vdisplay_change_zoom (VDisplay *display, int request);
// The scale (256 x destination + source) a zoom request gives from the
// scale; the image size is not checked.
int vdisplay_zoom_request_scale (int scale, int request);
// Re-fits after a change of scale, canvas size or image size.
void vdisplay_resize (VDisplay *display, gboolean resize_window, gboolean redraw);
// Fits the canvas to the image and redraws.
void vdisplay_shrink_wrap (VDisplay *display);
// The fitting step alone.
void vdisplay_shrink_wrap_canvas (VDisplay *display);
// Keeps the scroll offsets inside the scaled image.
void vdisplay_clamp_offsets (VDisplay *display);
// Scrollbar adjustments, rulers, canvas offsets and navigation marker.
void vdisplay_setup_scrollbars (VDisplay *display);
// The length in image pixels in the rulers' unit.
double vdisplay_unit_length (VDisplay *display, gboolean horizontal, double length);

// The zoom factors (canvas pixels per image pixel) of the display.
double vdisplay_zoom_factor_x (const VDisplay *display);
double vdisplay_zoom_factor_y (const VDisplay *display);
