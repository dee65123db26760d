// The tablet airbrush: tilt-shaped spoke stamps along the pointer's path.

#include "paint/xinput_airbrush.h"

#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/context.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "paint/ink.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/tile_manager.h"
#include "tools/draw_core.h"
#include "tools/paint_options.h"
#include "tools/tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Turns tablet samples into airbrush strokes: position and tilt become an AirPen, the pen an
// outline of points, the outline a mask of fading spokes, and the mask is pasted through the
// stroke buffers. A press starts the buffers and stamps once, motion stamps interpolated pens
// along the path of the tilted centre, and release finishes the stroke over the dirty box gathered
// in the tool record. Pens are held in 1/SUBSAMPLE pixel until create_air_line cuts them to whole
// pixels. The options and buffers are shared across the tools made here, so strokes must run one
// at a time, each begun with xinput_airbrush_stroke_start.
static constexpr int SUBSAMPLE = 8;
static constexpr int SPOKE_VALUE = 150;
static constexpr double TILT_DISTANCE = 50.0;   // pixels from the pen to the tilted centre
// Added to and taken from the tilt angle on each axis; the distances from the centre to the two
// resulting points are the pen's reaches.
static constexpr double SPREAD = G_PI / 24.0;   // 7.5 degrees
// About 9 degrees: direction differences between roughly 171 and 189 degrees take the crossed
// branch of xinput_airbrush_interpolate.
static constexpr double NEARLY_OPPOSITE = 0.1571;

static XinputAirbrushOptions *the_options = nullptr;

// One set for whichever tool is stroking. Freeing a tool or halting it releases these, not a copy
// of its own.
static StrokeBuffers buffers {};

// ---------------------------------------------------------------------------
// Pen geometry.

static double hyp (double p, double q)
{
  return std::sqrt (p * p + q * q);
}

// The growth of a reach with the eccentricity, damped for large values.
static double grow (double e)
{
  return e * std::pow (0.999, e);
}

// A pen whose reaches differ on both axes.  Y1 and X1 are the larger
// reaches, which set the angle; Y2 and X2 the others.  The width mixes the
// vertical reaches as Ym cos θ + Yp sin θ and the horizontal ones as
// Xc cos θ + Xs sin θ.
struct Lean
{
  double W, e, L;
};

// The diagonal form of the one-axis case in make_pen: e is larger² / smaller − larger, taken on
// the lengths of the two reach pairs. Lengths of 10 and 5 give 100 / 5 − 10 = 10, and equal
// lengths give 0. A zero smaller pair makes e infinite, which pen_finite catches later.
static Lean leaning_reaches (double Y1, double X1, double Y2, double X2, double Ym, double Yp,
                             double Xc, double Xs)
{
  const double theta = std::atan (Y1 / X1);
  Lean lean;
  lean.W = 0.5 * hyp (Ym * std::cos (theta) + Yp * std::sin (theta),
                      Xc * std::cos (theta) + Xs * std::sin (theta));
  lean.e = (Y1 * Y1 + X1 * X1) / hyp (Y2, X2) - hyp (Y1, X1);
  lean.L = 0.5 * hyp (Y2, X2);
  return lean;
}

static AirPen make_pen (double xc, double yc, double Yp, double Xp, double Ym, double Xm, double d)
{
  AirPen pen {};
  pen.d = d;
  pen.cx = xc;
  pen.cy = yc;
  // An upright pen: opposite reaches match on both axes, so the offsets stay 0 and front and back
  // are alike. With no tilt each reach is 50 · tan 7.5° ≈ 6.58 pixels, or about 52.7 units.
  if (Yp == Ym && Xp == Xm && Yp == Xp)
    {
      pen.F = pen.K = Yp;
      pen.w1 = pen.w2 = 2 * Yp;
      return pen;
    }
  if (Xp == Xm || Yp == Ym)
    {
      // Larger² / smaller − larger on the axis whose reaches differ. Reaches of 121.3 and 93.1
      // units give e of about 36.8, which grow damps to about 35. A smaller reach of 0 divides by
      // zero and leaves the pen not finite.
      double e;
      if (Xp == Xm)
        e = Yp > Ym ? Yp * Yp / Ym - Yp : Ym * Ym / Yp - Ym;
      else
        e = Xp > Xm ? Xp * Xp / Xm - Xp : Xm * Xm / Xp - Xm;
      double g = grow (e);
      double reach = Xp == Xm ? Xm : Yp;
      pen.F = reach + g;
      pen.K = (reach + g) / 2;
      pen.w1 = 2 * Xm;
      pen.o1 = g;
      pen.w2 = Xm / 2;
      pen.o2 = g / 2;
      return pen;
    }

  Lean lean;
  // Ties have returned above, so these four cases cover each combination of larger sides. The
  // first two arguments must be the larger reaches, the next two the smaller.
  if (Yp > Ym && Xp > Xm)
    lean = leaning_reaches (Yp, Xp, Ym, Xm, Ym, Yp, Xm, Xp);
  else if (Yp > Ym && Xm > Xp)
    lean = leaning_reaches (Yp, Xm, Ym, Xp, Ym, Yp, Xp, Xm);
  else if (Ym > Yp && Xm > Xp)
    lean = leaning_reaches (Ym, Xm, Yp, Xp, Ym, Yp, Xm, Xp);
  else
    lean = leaning_reaches (Ym, Xp, Yp, Xm, Ym, Yp, Xp, Xm);
  const double W = lean.W, e = lean.e, L = lean.L;
  double g = grow (e);
  pen.F = W + g;
  pen.K = L + g / 2;
  pen.w1 = 2 * W;
  pen.o1 = g;
  pen.w2 = L;
  pen.o2 = g / 2;
  return pen;
}

// An infinite or NaN member must be stopped before create_air_line, because converting such a
// value to int is undefined.
static bool pen_finite (const AirPen &p)
{
  for (double v : { p.d, p.cx, p.cy, p.F, p.K, p.w1, p.o1, p.w2, p.o2 })
    if (!std::isfinite (v))
      return false;
  return true;
}

// Truncates towards zero: 20 units give pixel 2 and −12 give −1, so −7 to 7 all land on pixel 0.
static int to_pixel (double units)
{
  return static_cast<int> (units / SUBSAMPLE);
}

// Steps from (x0, y0) towards (x1, y1) one pixel along the major axis at a
// time, calling visit (x, y, k) with k = 2, 3, ... for each pixel reached
// (the start itself is not visited).
template <typename Visit>
static void walk_line (int x0, int y0, int x1, int y1, Visit visit)
{
  // Makes exactly `major` visits, none when both ends are the same pixel. The count passed on is
  // major + 1, so k / n is 1 on the last visit and a weight of 1 − k / n ends at exactly 0.
  int dx = x1 - x0, dy = y1 - y0;
  int adx = std::abs (dx), ady = std::abs (dy);
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool x_major = adx >= ady;
  int major = x_major ? adx : ady, minor = x_major ? ady : adx;
  int err = minor;
  int x = x0, y = y0;
  for (int k = 1, step = 0; step < major; step++)
    {
      if (err > major)
        {
          if (x_major)
            y += sy;
          else
            x += sx;
          err -= major;
        }
      else
        err += minor;
      if (x_major)
        x += sx;
      else
        y += sy;
      k++;
      visit (x, y, k, major + 1);
    }
}

// The stamp's spokes from its first pixel inside the drawable.
struct SpokeMask
{
  const guchar *data;
  int rowstride;
};

// Lays the mask from its first byte, so the coverage region must begin at the corner of the
// clipped box that xinput_airbrush_stamp passes. The rowstride stays that of the unclipped mask.
static void combine_spokes (PixelRegion *coverage, const void *data)
{
  const auto *spokes = static_cast<const SpokeMask *> (data);
  PixelRegion mask_pr;
  pixel_region_init_data (&mask_pr, const_cast<guchar *> (spokes->data), 1, spokes->rowstride, 0,
                          0, coverage->w, coverage->h);
  combine_mask_and_region (coverage, &mask_pr, 100);
}

// ---------------------------------------------------------------------------
// Options.

static void xinput_airbrush_options_reset ()
{
  XinputAirbrushOptions *o = the_options;
  paint_options_reset (&o->paint_options);
  stroke_pen_settings_reset (o);
}

static XinputAirbrushOptions *xinput_airbrush_options_new ()
{
  XinputAirbrushOptions *o = g_new0 (XinputAirbrushOptions, 1);
  // Has to come before the table is packed: the record starts zero-filled, and main_vbox is read
  // from it below.
  paint_options_init (&o->paint_options, XINPUT_AIRBRUSH, xinput_airbrush_options_reset);
  o->paint_options.tool_options.title = _("Xinput Airbrush Options");

  GtkWidget *table = gtk_table_new (6, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (o->paint_options.tool_options.main_vbox), table, FALSE, FALSE, 0);
  stroke_pen_settings_new (o, table, 5);
  gtk_widget_show_all (table);
  return o;
}

// ---------------------------------------------------------------------------
// Tool events.

static void event_tilts (GdkEvent *event, double *xtilt, double *ytilt)
{
  *xtilt = *ytilt = 0.0;
  // Motion and button events keep the device in different members, so the type decides which one
  // is read. Without a device or a tilt axis the tilt stays 0, an upright pen.
  GdkDevice *device =
    event->type == GDK_MOTION_NOTIFY ? event->motion.device : event->button.device;
  if (!device)
    return;
  double v;
  if (gdk_event_get_axis (event, GDK_AXIS_XTILT, &v))
    *xtilt = std::clamp (v, -1.0, 1.0);
  if (gdk_event_get_axis (event, GDK_AXIS_YTILT, &v))
    *ytilt = std::clamp (v, -1.0, 1.0);
}

static void xinput_airbrush_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  if (!drawable)
    return;
  auto *air = static_cast<XinputAirbrushTool *> (tool->private_data);
  double x, y;
  vdisplay_untransform_coords_f (display, bevent->x, bevent->y, &x, &y, TRUE);
  // Stamps need the buffers' tiles, so the stroke is started before the first one.
  xinput_airbrush_stroke_start (air, drawable, x, y);
  stroke_tool_begin (tool, bevent, display, drawable);

  double xtilt, ytilt;
  event_tilts (reinterpret_cast<GdkEvent *> (bevent), &xtilt, &ytilt);
  AirPen pen = xinput_airbrush_pen (air, x, y, xtilt, ytilt);
  xinput_airbrush_stamp (air, drawable, pen);
  air->last_pen = pen;
  air->have_last_pen = TRUE;
  // Read only after xinput_airbrush_pen, which stores the tilted centre in xcur and ycur. The path
  // joins these centres, not the pointer positions.
  air->lastx = air->xcur;
  air->lasty = air->ycur;
  vdisplay_flush_now (display);
}

static void xinput_airbrush_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  auto *air = static_cast<XinputAirbrushTool *> (tool->private_data);
  VeskDrawable *drawable = vesk_image_active_drawable (display->image);
  if (tool->state != ACTIVE || !drawable || !air->have_last_pen)
    return;
  double x, y;
  vdisplay_untransform_coords_f (display, mevent->x, mevent->y, &x, &y, TRUE);
  double xtilt, ytilt;
  event_tilts (reinterpret_cast<GdkEvent *> (mevent), &xtilt, &ytilt);
  AirPen pen = xinput_airbrush_pen (air, x, y, xtilt, ytilt);

  // The weight falls from the previous point to 0 on the new one, so the
  // stamps there take the previous pen's shape.
  walk_line (int (air->lastx), int (air->lasty), int (air->xcur), int (air->ycur),
             [&] (int px, int py, int k, int n) {
               // For a path of 4 pixels n is 5, and t runs 0.6, 0.4, 0.2, 0.
               AirPen between = xinput_airbrush_interpolate (air->last_pen, pen,
                                                             1.0 - double (k) / n, px, py);
               xinput_airbrush_stamp (air, drawable, between);
             });
  // Updated even when the centre stayed within its pixel and nothing was stamped, so the next
  // segment starts from the newest sample. The fractions are kept here and dropped only for the
  // walk.
  air->lastx = air->xcur;
  air->lasty = air->ycur;
  air->last_pen = pen;
  vdisplay_flush_now (display);
}

static void xinput_airbrush_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *air = static_cast<XinputAirbrushTool *> (tool->private_data);
  if (!stroke_tool_end (tool, bevent, display))
    return;
  if (VeskDrawable *drawable = vesk_image_active_drawable (display->image))
    xinput_airbrush_stroke_finish (air, drawable);
  vdisplays_flush ();
}

static void xinput_airbrush_control (Tool *tool, int action, VDisplay *)
{
  auto *air = static_cast<XinputAirbrushTool *> (tool->private_data);
  if (action == PAUSE)
    draw_core_pause (air->core, tool);
  else if (action == RESUME)
    draw_core_resume (air->core, tool);
  else if (action == HALT)
    xinput_airbrush_cleanup ();
}

static void outline_draws_nothing (Tool *)
{
}

// ---------------------------------------------------------------------------
// Public functions.

Tool *xinput_airbrush_tool_new ()
{
  if (!the_options)
    {
      // The pointer must be set before the reset below, which reaches the options through it.
      // Later tools reuse the same options.
      the_options = xinput_airbrush_options_new ();
      tools_register (XINPUT_AIRBRUSH, &the_options->paint_options.tool_options);
      xinput_airbrush_options_reset ();
    }
  Tool *tool = tools_new_tool (XINPUT_AIRBRUSH);
  // Zero-filled, so have_last_pen is false and motion before the first press is ignored.
  auto *air = g_new0 (XinputAirbrushTool, 1);
  air->core = draw_core_new (outline_draws_nothing);
  tool->private_data = air;
  tool->button_press_func = xinput_airbrush_button_press;
  tool->button_release_func = xinput_airbrush_button_release;
  tool->motion_func = xinput_airbrush_motion;
  tool->cursor_update_func = stroke_cursor_update;
  tool->control_func = xinput_airbrush_control;
  return tool;
}

void xinput_airbrush_tool_free (Tool *tool)
{
  vesk_return_if_fail (tool != nullptr);
  auto *air = static_cast<XinputAirbrushTool *> (tool->private_data);
  if (air)
    {
      // The core is stopped before it is freed if a stroke is still running.
      if (tool->state == ACTIVE)
        draw_core_stop (air->core, tool);
      draw_core_free (air->core);
    }
  xinput_airbrush_cleanup ();
  g_free (tool->private_data);
  tool->private_data = nullptr;
}

AirPen xinput_airbrush_pen (XinputAirbrushTool *tool, double x, double y, double xtilt,
                            double ytilt)
{
  // A tilt of 1 stands for 90 degrees. With xtilt 0.5, ax is −45 degrees and the centre moves 50
  // pixels left; the angles −37.5 and −52.5 lie at 38.4 and 65.2 pixels, giving reaches rxp ≈ 11.6
  // and rxm ≈ 15.2.
  double ax = -xtilt * G_PI / 2, ay = -ytilt * G_PI / 2;
  double tx = TILT_DISTANCE * std::tan (ax), ty = TILT_DISTANCE * std::tan (ay);
  tool->xcur = x + tx;
  tool->ycur = y + ty;
  auto reach = [] (double angle, double base) {
    return std::fabs (std::fabs (TILT_DISTANCE * std::tan (angle)) - std::fabs (base));
  };
  double rxp = reach (ax + SPREAD, tx), rxm = reach (ax - SPREAD, tx);
  double ryp = reach (ay + SPREAD, ty), rym = reach (ay - SPREAD, ty);
  // Points from the pen towards the tilted centre, with up positive. For zero tilts −xtilt is
  // −0.0, so atan2 answers π rather than 0; create_air_line handles that value exactly.
  double d = std::atan2 (ytilt, -xtilt);
  return make_pen (SUBSAMPLE * tool->xcur, SUBSAMPLE * tool->ycur, SUBSAMPLE * ryp,
                   SUBSAMPLE * rxp, SUBSAMPLE * rym, SUBSAMPLE * rxm, d);
}

AirOutline create_air_line (const AirPen &pen)
{
  AirOutline out {};
  const double xc = pen.cx, yc = pen.cy;
  out.cx = to_pixel (xc);
  out.cy = to_pixel (yc);
  // The box starts at the centre, so it holds the spokes' common start even with no points, when
  // it is 1 × 1. Both corners are inclusive, hence the + 1 in the sizes.
  auto finish_box = [&out] () {
    out.x1 = out.x2 = out.cx;
    out.y1 = out.y2 = out.cy;
    for (int i = 0; i < out.count; i++)
      {
        out.x1 = std::min (out.x1, out.x[i]);
        out.x2 = std::max (out.x2, out.x[i]);
        out.y1 = std::min (out.y1, out.y[i]);
        out.y2 = std::max (out.y2, out.y[i]);
      }
    out.width = out.x2 - out.x1 + 1;
    out.height = out.y2 - out.y1 + 1;
  };
  const double d = pen.d;
  // Written as a negated range test so that NaN is refused too. The outline then has no points,
  // only its centre.
  if (!(d >= -G_PI && d <= G_PI))
    {
      std::printf ("Hmm a bug in the create_air_line\n");
      finish_box ();
      return out;
    }

  // Along the axis and across it; exact on the axis itself.
  double cd = std::cos (d), sd = std::sin (d);
  // sin (G_PI) is about 1.2e-16, not 0. With yc = 80 and F = 100 that would pull the tip just
  // under 80 units, and truncation would give row 9 instead of 10.
  if (d == 0.0)
    cd = 1.0, sd = 0.0;
  else if (d == G_PI || d == -G_PI)
    cd = -1.0, sd = 0.0;
  auto add = [&out, xc, yc, cd, sd] (double along, double across) {
    // Screen y runs down: the direction's sine is negated.
    double px = xc + along * cd - across * sd;
    double py = yc - (along * sd + across * cd);
    out.x[out.count] = to_pixel (px);
    out.y[out.count] = to_pixel (py);
    out.count++;
  };
  add (pen.F, 0);                    // front tip
  add (pen.o1, pen.w1 / 2);          // front sides
  add (pen.o1, -pen.w1 / 2);
  add (-pen.K, 0);                   // back tip
  add (-pen.o2, -pen.w2 / 2);        // back sides
  add (-pen.o2, pen.w2 / 2);
  if ((d > 0 && d < G_PI / 2) || (d > G_PI / 2 && d < G_PI))
    {
      // One more point between the front tip and each front side, halfway in angle and at the mean
      // distance. With F = 100, o1 = 0 and w1 = 120, the sides lie 60 away at 90 degrees, so the
      // new points lie 80 away at ±45 degrees. They fill the last two of the outline's 8 slots.
      double hF = hyp (pen.o1, pen.w1 / 2);
      double alpha = std::atan ((pen.w1 / 2) / pen.o1);
      double m = (pen.F + hF) / 2;
      for (double a : { d + alpha / 2, d - alpha / 2 })
        {
          out.x[out.count] = to_pixel (xc + m * std::cos (a));
          out.y[out.count] = to_pixel (yc - m * std::sin (a));
          out.count++;
        }
    }
  finish_box ();
  return out;
}

AirPen xinput_airbrush_interpolate (const AirPen &a, const AirPen &b, double t, int x, int y)
{
  auto lerp = [t] (double p, double q) { return p + (q - p) * t; };
  // Directions are shifted to 0..2π for the blending and shifted back at the end.
  const double Da = a.d + G_PI, Db = b.d + G_PI, delta = Db - Da;
  AirPen p {};
  double dir;
  if (std::fabs (delta) < G_PI - NEARLY_OPPOSITE || std::fabs (delta) == G_PI - NEARLY_OPPOSITE
      || std::fabs (delta) >= G_PI + NEARLY_OPPOSITE)
    {
      dir = std::fabs (delta) < G_PI - NEARLY_OPPOSITE ? Da + delta * t : Da + (delta - G_PI) * t;
      p.F = lerp (a.F, b.F);
      p.K = lerp (a.K, b.K);
      p.w1 = lerp (a.w1, b.w1);
      p.o1 = lerp (a.o1, b.o1);
      p.w2 = lerp (a.w2, b.w2);
      p.o2 = lerp (a.o2, b.o2);
    }
  else
    {
      // Nearly opposite: the front of one pen meets the back of the other.
      double s = (delta - G_PI) * t;
      dir = s <= (delta - G_PI) / 2 ? Db + s : Db - s;
      p.F = lerp (a.F, b.K);
      p.K = lerp (a.K, b.F);
      p.w1 = lerp (a.w1, b.w2);
      p.o1 = lerp (a.o1, b.o2);
      p.w2 = lerp (a.w2, b.w1);
      p.o2 = lerp (a.o2, b.o1);
    }
  // Brings the angle back into 0..2π, so that p.d lies in the −π..π that create_air_line accepts.
  if (dir > 2 * G_PI)
    dir -= 2 * G_PI;
  else if (dir < 0)
    dir += 2 * G_PI;
  p.d = dir - G_PI;
  // A whole pixel in subsample units, which to_pixel turns back into the same pixel.
  p.cx = SUBSAMPLE * x;
  p.cy = SUBSAMPLE * y;
  return p;
}

void xinput_airbrush_spokes (const AirOutline &outline, guchar *mask, int v)
{
  const int w = outline.width, h = outline.height;
  // Overwrites instead of adding or taking the larger value, so where spokes share a pixel the
  // later one decides. Only spoke pixels are written, so the caller must supply a zeroed mask.
  auto put = [mask, w, h] (int x, int y, int value) {
    if (x >= 0 && x < w && y >= 0 && y < h)
      mask[y * w + x] = static_cast<guchar> (value);
  };
  const int cx = outline.cx - outline.x1, cy = outline.cy - outline.y1;
  for (int i = 0; i < outline.count; i++)
    {
      put (cx, cy, v);
      walk_line (cx, cy, outline.x[i] - outline.x1, outline.y[i] - outline.y1,
                 [&] (int x, int y, int k, int n) {
                   // With v = 150 and a point 3 pixels away, n is 4 and the spoke reads 150, 75,
                   // 37, 0 from the centre outwards.
                   put (x, y, static_cast<int> (v * (1.0 - double (k) / n)));
                 });
    }
  // walk_line never visits its start, so the centre is set separately. For an outline without
  // points this is the only pixel written.
  put (cx, cy, v);
}

void xinput_airbrush_stroke_start (XinputAirbrushTool *tool, VeskDrawable *drawable, double x,
                                   double y)
{
  stroke_buffers_start (&buffers, drawable);
  // The dirty box starts empty at the pointer, not at the tilted centre, and each stamp widens it.
  // It therefore also spans the gap between the pointer and the first stamp.
  tool->x1 = tool->x2 = static_cast<int> (x);
  tool->y1 = tool->y2 = static_cast<int> (y);
}

void xinput_airbrush_stamp (XinputAirbrushTool *tool, VeskDrawable *drawable, const AirPen &pen)
{
  VeskImage *image = vesk_drawable_vimage (drawable);
  // A zero reach or width leaves the pen undefined: no stamp.
  if (!image || !buffers.undo_tiles || !buffers.canvas_tiles || !pen_finite (pen))
    return;
  AirOutline outline = create_air_line (pen);
  const int mw = outline.width, mh = outline.height;
  const int x = outline.x1, y = outline.y1;
  // x2 and y2 are exclusive. A box wholly outside the drawable clamps to an empty one and returns
  // before the mask is allocated.
  int x1 = std::clamp (x, 0, drawable->width), y1 = std::clamp (y, 0, drawable->height);
  int x2 = std::clamp (x + mw, 0, drawable->width), y2 = std::clamp (y + mh, 0, drawable->height);
  if (x2 <= x1 || y2 <= y1)
    return;

  std::vector<guchar> mask (std::size_t (mw) * mh, 0);
  xinput_airbrush_spokes (outline, mask.data (), SPOKE_VALUE);
  // Skips the rows and columns clipped off at the top and left. A stamp 10 wide at x = −3 starts 3
  // bytes into its first row and still steps 10 bytes per row. The pointer is good only while
  // `mask` lives, so the paste must use it within this call.
  const SpokeMask spokes { mask.data () + (y1 - y) * mw + (x1 - x), mw };
  stroke_buffers_paste (&buffers, drawable, x1, y1, x2, y2, combine_spokes, &spokes);

  // Only the clipped box is merged, after the paste; xinput_airbrush_stroke_finish passes the
  // union on to the buffers.
  tool->x1 = std::min (tool->x1, x1);
  tool->y1 = std::min (tool->y1, y1);
  tool->x2 = std::max (tool->x2, x2);
  tool->y2 = std::max (tool->y2, y2);
}

void xinput_airbrush_stroke_finish (XinputAirbrushTool *tool, VeskDrawable *drawable)
{
  stroke_buffers_finish (&buffers, drawable, tool->x1, tool->y1, tool->x2, tool->y2);
}

void xinput_airbrush_cleanup ()
{
  stroke_buffers_free (&buffers);
}
