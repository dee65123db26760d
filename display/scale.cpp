// Zoom of a display: zoom steps and ratios around the canvas centre, the
// fit of the canvas (and so the window) to the scaled image, and the
// scrollbars and rulers that follow the view.

#include "display/scale.h"

#include "config/settings.h"
#include "config/veskunit.h"
#include "display/active_tool.h"
#include "display/nav_window.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"

#include <algorithm>
#include <cmath>

// A display's zoom is one packed integer, destination pixels in the high byte and source pixels in
// the low one, from which the zoom factors and the scaled image size are derived. A zoom change
// computes new offsets around the canvas centre and passes them to vdisplay_resize. That fixes the
// canvas size first, then clamps the offsets to it, then sets scrollbars, rulers and navigator
// from the result. The order matters, since the later steps read the canvas size and offsets left
// in the display by the earlier ones.
static constexpr int MAX_SCALED_SIZE = 65534;
static constexpr int MAX_ZOOM = 16;

// For example 0x0201 is 2:1, twice the size, and 0x0102 is 1:2, half the size.
static int scale_dest (int scale) { return (scale >> 8) & 0xff; }
static int scale_src (int scale) { return scale & 0xff; }

// Truncated to whole pixels; clamping, scrollbars and the canvas fit share this value and so agree
// on the image's edge.
static int
scaled_width (const VDisplay *display)
{
  return int (vdisplay_zoom_factor_x (display) * display->image->width);
}

static int
scaled_height (const VDisplay *display)
{
  return int (vdisplay_zoom_factor_y (display) * display->image->height);
}

// Passes the ruler's current position back in, so that a new range does not move its marker. A
// display without rulers is accepted.
static void
set_ruler (GtkWidget *ruler, double lower, double upper, double max_size)
{
  if (ruler)
    gtk_ruler_set_range (GTK_RULER (ruler), lower, upper, GTK_RULER (ruler)->position, max_size);
}

// Resolutions are stored unchecked by procedures and files; a zero, NaN or
// absurd one must not reach divisions and integer conversions.
static double
sane_resolution (double res)
{
  // NaN fails every comparison and would slip past the lower bound, so it is tested by itself.
  // Zero, negative and infinite values become 72, while a finite 100000 is cut to 65536.
  if (!std::isfinite (res) || res < 1.0 / 65536)
    return 72.0;
  return std::min (res, 65536.0);
}

// Screen pixels per image pixel. Dot for dot it is the bare ratio; otherwise the resolutions enter
// too: 1:2 on a 96 dpi monitor with a 300 dpi image gives 96 / (300 x 2) = 0.16. A zero byte in
// the scale counts as 1, which keeps the division defined.
double
vdisplay_zoom_factor_x (const VDisplay *display)
{
  const int dest = std::max (scale_dest (display->scale), 1);
  const int src = std::max (scale_src (display->scale), 1);
  if (display->dot_for_dot || !display->image)
    return double (dest) / src;
  return dest * sane_resolution (monitor_xres) / (sane_resolution (display->image->xresolution) * src);
}

double
vdisplay_zoom_factor_y (const VDisplay *display)
{
  const int dest = std::max (scale_dest (display->scale), 1);
  const int src = std::max (scale_src (display->scale), 1);
  if (display->dot_for_dot || !display->image)
    return double (dest) / src;
  return dest * sane_resolution (monitor_yres) / (sane_resolution (display->image->yresolution) * src);
}

// Only computes the new packed scale and changes no display. Steps run through 1:3, 1:2, 1:1, 2:1,
// 3:1, changing one side at a time.
int
vdisplay_zoom_request_scale (int scale, int request)
{
  int dest = scale_dest (scale);
  int src = scale_src (scale);
  switch (request)
    {
    case ZOOM_IN:
      if (src == 1)
        dest = std::min (dest + 1, MAX_ZOOM);
      else
        src--;
      break;
    case ZOOM_OUT:
      // A window fitted to the screen can open with a source above 16;
      // zooming out from there must not climb past the packed byte.
      if (dest == 1)
        src = src < MAX_ZOOM ? src + 1 : src;
      else
        dest--;
      break;
    default:
      // Other requests are 100 x destination + source: 201 means 2:1 and 102 means 1:2. The clamp
      // turns a source of 0 into 1, so 1600 is 16:1.
      dest = (request / 100) & 0xff;
      src = (request % 100) & 0xff;
      dest = std::clamp (dest, 1, MAX_ZOOM);
      src = std::clamp (src, 1, MAX_ZOOM);
      break;
    }
  return (dest << 8) | src;
}

void
vdisplay_change_zoom (VDisplay *display, int request)
{
  if (!display || !display->image)
    return;
  const int old_dest = std::max (scale_dest (display->scale), 1);
  const int old_src = std::max (scale_src (display->scale), 1);
  const int scale = vdisplay_zoom_request_scale (display->scale, request);
  const int dest = scale_dest (scale);
  const int src = scale_src (scale);

  // A zoom that would make either side too large is dropped whole, leaving scale and offsets as
  // they were.
  if (long (display->image->width) * dest / src > MAX_SCALED_SIZE
      || long (display->image->height) * dest / src > MAX_SCALED_SIZE)
    return;

  display->scale = scale;
  // New zoom over old zoom; the resolutions are the same in both and cancel out. With a 400 pixel
  // canvas at offset 100, going from 1:1 to 2:1 moves the centre from 300 to 600, so the offset
  // becomes 600 - 200 = 400.
  const double factor = (double (old_src) / old_dest) * (double (dest) / src);
  display->offset_x
    = int ((0.5 * display->canvas_width + display->offset_x) * factor - display->canvas_width / 2);
  display->offset_y = int ((0.5 * display->canvas_height + display->offset_y) * factor
                           - display->canvas_height / 2);
  // The offsets may lie outside the image at this point; the resize clamps them.
  vdisplay_resize (display, allow_resize_windows, TRUE);
}

// The tool is paused while the geometry changes, and no path returns between PAUSE and RESUME, so
// the two stay paired.
void
vdisplay_resize (VDisplay *display, gboolean resize_window, gboolean redraw)
{
  active_tool_control (PAUSE, display);
  if (resize_window)
    vdisplay_shrink_wrap_canvas (display);
  // Needed even after the shrink wrap, which clamps only when the canvas size changed.
  vdisplay_clamp_offsets (display);
  vdisplay_setup_scrollbars (display);
  if (redraw)
    {
      vdisplay_expose_area (display, 0, 0, display->canvas_width, display->canvas_height);
      vdisplays_flush ();
      vdisplay_update_title (display);
    }
  active_tool_control (RESUME, display);
}

void
vdisplay_shrink_wrap (VDisplay *display)
{
  active_tool_control (PAUSE, display);
  vdisplay_shrink_wrap_canvas (display);
  vdisplay_clamp_offsets (display);
  vdisplay_setup_scrollbars (display);
  vdisplay_expose_area (display, 0, 0, display->canvas_width, display->canvas_height);
  vdisplays_flush ();
  active_tool_control (RESUME, display);
}

void
vdisplay_shrink_wrap_canvas (VDisplay *display)
{
  if (!display->image || !display->shell || !display->canvas)
    return;
  const int SW = gdk_screen_width ();
  const int SH = gdk_screen_height ();
  const int sw = scaled_width (display);
  const int sh = scaled_height (display);
  const int dw = display->canvas_width;
  const int dh = display->canvas_height;
  // What the window needs around the canvas, taken from its current allocation.
  const int xoff = display->shell->allocation.width - dw;
  const int yoff = display->shell->allocation.height - dh;
  // The size used for a side that does not fit: on a 1000 pixel screen with 40 pixels around the
  // canvas, 0.75 x 960 = 720.
  const int maxw = int (0.75 * (SW - xoff));
  const int maxh = int (0.75 * (SH - yoff));

  int width = dw, height = dh;
  gboolean fit = FALSE;
  // At least one side fits the screen and the canvas does not match the image yet. Each side is
  // then chosen separately: with the numbers above, a scaled width of 800 is used in full, while
  // 1200 gets 720.
  if ((sw + xoff < SW || sh + yoff < SH) && (sw != dw || sh != dh))
    {
      width = sw + xoff < SW ? sw : maxw;
      height = sh + yoff < SH ? sh : maxh;
      fit = TRUE;
    }
  else if ((dw < sw || dh < sh) && (dw < maxw || dh < maxh))
    {
      width = std::min (sw, maxw);
      height = std::min (sh, maxh);
      fit = TRUE;
    }
  else
    vdisplay_expose_area (display, 0, 0, dw, dh);

  if (fit)
    {
      gtk_widget_set_size_request (display->canvas, width, height);
      gtk_widget_show (display->canvas);
      // The window shrinks to its new contents.
      gtk_window_resize (GTK_WINDOW (display->shell), 1, 1);
      int x, y;
      gdk_window_get_origin (display->shell->window, &x, &y);
      // The furthest left edge at which the new window still fits. The window is only ever moved
      // left or up: at x = 300 with a total width of 840 on a 1000 pixel screen it goes to 160.
      const int right = std::clamp (SW - (width + xoff), xoff, SW);
      const int bottom = std::clamp (SH - (height + yoff), yoff, SH);
      const int nx = std::min (x, right);
      const int ny = std::min (y, bottom);
      if (nx != x || ny != y)
        gtk_window_move (GTK_WINDOW (display->shell), nx, ny);
      // Recorded at once, because the offset correction below and the callers' next steps already
      // work with the new size.
      display->canvas_width = width;
      display->canvas_height = height;
    }

  if (width != dw || height != dh)
    {
      // Keeps the same image point in the centre: shrinking from 400 to 300 turns offset 50 into
      // 100, and the centre stays at 250.
      display->offset_x += (dw - width) / 2;
      display->offset_y += (dh - height) / 2;
      vdisplay_clamp_offsets (display);
    }
}

void
vdisplay_clamp_offsets (VDisplay *display)
{
  if (!display->image)
    return;
  const int sw = scaled_width (display);
  const int sh = scaled_height (display);
  // The inner maximum keeps the upper bound from going below 0, which std::clamp requires; an
  // image smaller than the canvas gets offset 0.
  display->offset_x = std::clamp (display->offset_x, 0, std::max (sw - display->canvas_width, 0));
  display->offset_y
    = std::clamp (display->offset_y, 0, std::max (sh - display->canvas_height, 0));
}

// Expects offsets already clamped, as they go into the adjustments unchecked.
void
vdisplay_setup_scrollbars (VDisplay *display)
{
  if (!display->image)
    return;
  const double fx = vdisplay_zoom_factor_x (display);
  const double fy = vdisplay_zoom_factor_y (display);
  const int sw = scaled_width (display);
  const int sh = scaled_height (display);

  if (GtkAdjustment *h = display->hscroll_adjustment)
    {
      // The fields are set directly and announced by one "changed" signal; "value_changed" is not
      // emitted, so this does not count as a scroll.
      h->value = display->offset_x;
      h->upper = sw;
      h->page_size = std::min (sw, display->canvas_width);
      h->page_increment = display->canvas_width / 2;
      // One step scrolls by one image pixel at the current zoom.
      h->step_increment = float (fx);
      gtk_adjustment_changed (h);
    }
  if (GtkAdjustment *v = display->vscroll_adjustment)
    {
      v->value = display->offset_y;
      v->upper = sh;
      v->page_size = std::min (sh, display->canvas_height);
      v->page_increment = display->canvas_height / 2;
      v->step_increment = float (fy);
      gtk_adjustment_changed (v);
    }

  // Both rulers get the larger image side, so GTK reserves the same room for the numbers on each.
  const double max_size = vdisplay_unit_length (
    display, TRUE, std::max (display->image->width, display->image->height));
  double hlower = 0;
  double hupper = vdisplay_unit_length (display, TRUE, display->canvas_width / fx);
  double vlower = 0;
  double vupper = vdisplay_unit_length (display, FALSE, display->canvas_height / fy);

  if (display->canvas_width > sw)
    {
      // An image narrower than the canvas is centred and the ruler starts below zero: canvas 400,
      // scaled width 200 and factor 2 give a margin of 100, or 50 image pixels, so 0..200 becomes
      // -50..150.
      display->canvas_xoffset = int (0.5 * (display->canvas_width - sw));
      const double d = vdisplay_unit_length (display, TRUE, display->canvas_xoffset / fx);
      hlower -= d;
      hupper -= d;
    }
  else
    {
      display->canvas_xoffset = 0;
      const double d = vdisplay_unit_length (display, TRUE, display->offset_x / fx);
      hlower += d;
      hupper += d;
    }
  if (display->canvas_height > sh)
    {
      display->canvas_yoffset = int (0.5 * (display->canvas_height - sh));
      const double d = vdisplay_unit_length (display, FALSE, display->canvas_yoffset / fy);
      vlower -= d;
      vupper -= d;
    }
  else
    {
      display->canvas_yoffset = 0;
      const double d = vdisplay_unit_length (display, FALSE, display->offset_y / fy);
      vlower += d;
      vupper += d;
    }

  set_ruler (display->hruler, hlower, hupper, max_size);
  set_ruler (display->vruler, vlower, vupper, max_size);
  if (display->hruler)
    gtk_widget_queue_draw (display->hruler);
  if (display->vruler)
    gtk_widget_queue_draw (display->vruler);

  // Comes last, when offsets and margins are final.
  if (display->nav_window)
    nav_window_update_window_marker (display->nav_window);
}

// Takes image pixels, so callers divide screen distances by the zoom factor first. Dot for dot the
// answer stays in pixels; otherwise 150 pixels at 300 dpi with a unit factor of 25.4 give 12.7.
double
vdisplay_unit_length (VDisplay *display, gboolean horizontal, double length)
{
  if (display->dot_for_dot || !display->image)
    return length;
  const double res = horizontal ? display->image->xresolution : display->image->yresolution;
  return length * vesk_unit_get_factor (display->image->unit) / sane_resolution (res);
}
