// The airbrush tool, its repeat timer and its non-interactive stroke.

#include "paint/airbrush.h"

#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "resources/gradient.h"
#include "resources/veskbrushpipe.h"
#include "tools/tools.h"
#include "paint/tool_widgets.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

namespace {

// Null until the first airbrush_tool_new, and one object for all airbrush tools after that. The
// paint callback, the timer and the default stroke therefore test it before use.
AirbrushOptions *airbrush_options;

PressureOptions non_gui_pressure_options;
// The paint callback has no parameter for the pressure, so airbrush_non_gui leaves it here for
// airbrush_non_gui_paint_func to pick up at each motion.
double non_gui_pressure;

// The repeat timer and the dab it repeats.
int timer_state;
// The GLib source ID, where 0 means that no timer is pending. Whoever ends the timer must zero it,
// or remove_timer would later remove a source that no longer exists.
guint timer;
PaintCore *timer_core;
// An ID and not a pointer: the drawable can be deleted between two ticks, and the lookup in
// airbrush_time_out then finds nothing instead of following a dangling pointer.
int timer_drawable_ID;

void remove_timer ()
{
  if (timer)
    g_source_remove (timer);
  timer = 0;
}

// Puts down one dab, for pointer motion, timer ticks and non-interactive strokes alike. Pressure
// can act three times: on the dab's scale, on its colour and on its opacity.
void airbrush_motion (PaintCore *core, VeskDrawable *drawable, PressureOptions *pressure_options,
                      double pressure, gboolean incremental)
{
  if (!drawable || !drawable->image)
    return;
  VeskImage *image = drawable->image;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;
  const int mode = paint_core_color_area (core, image, drawable, area, scale, SOFT,
                                          pressure_options->color,
                                          incremental ? INCREMENTAL : CONTINUOUS);

  // The factor 2 makes a pen pressure of 0.5 neutral: a setting of 10 gives 2 * 10 * 0.5 = 10, and
  // full pressure gives 20. The result is capped at 255 before it becomes the brush opacity.
  double p = pressure;
  if (pressure_options->pressure)
    p = 2.0 * pressure * core->cur_pressure;
  const int brush_opacity = p < 255 ? int (p) : 255;
  paint_core_paste_canvas (core, drawable, brush_opacity, paint_core_context_opacity (),
                           paint_core_context_paint_mode (), SOFT, scale, mode);
}

void *airbrush_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  // Only motion paints here, and no timer is started, so the result depends on the given points
  // and not on elapsed time.
  if (state == PAINT_MOTION)
    airbrush_motion (core, drawable, &non_gui_pressure_options, non_gui_pressure, FALSE);
  return nullptr;
}

} // namespace

void *airbrush_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (!drawable)
    return nullptr;
  switch (state)
    {
    // timer_state alone does not prove a live timer: airbrush_time_out zeroes timer when it ends
    // itself but leaves the state at PAINT_MOTION. Hence both are tested.
    case PAINT_INIT:
      if (timer_state == PAINT_MOTION && timer)
        {
          g_warning ("airbrush: killing a stray repeat timer");
          remove_timer ();
        }
      timer_state = PAINT_INIT;
      break;
    case PAINT_MOTION:
      // The old timer goes before the new dab is painted, so at most one is ever pending and the
      // waiting time counts from the latest motion.
      remove_timer ();
      timer_state = 0;
      if (!airbrush_options)
        break;
      airbrush_motion (core, drawable, airbrush_options->paint_options.pressure_options,
                       airbrush_options->pressure, airbrush_options->paint_options.incremental);
      if (airbrush_options->rate != 0)
        {
          // The core and drawable are recorded before the timer is added, since the tick reads
          // them. A rate of 80 gives 10000 / 80 = 125 ms; a rate of 0 would divide by zero and
          // means no repetition.
          timer_core = core;
          timer_drawable_ID = drawable->ID;
          timer = g_timeout_add (guint (10000.0 / airbrush_options->rate), airbrush_time_out,
                                 nullptr);
          timer_state = PAINT_MOTION;
        }
      break;
    case PAINT_FINISH:
      remove_timer ();
      timer_state = 0;
      break;
    default:
      break;
    }
  return nullptr;
}

gboolean airbrush_time_out (gpointer)
{
  // The stroke's drawable may have gone, or the tool been halted elsewhere:
  // the timer then ends itself rather than paint into nothing.
  VeskDrawable *drawable = vesk_drawable_get_by_ID (timer_drawable_ID);
  if (!drawable || !airbrush_options || !timer_core || !active_tool
      || active_tool->private_data != timer_core || active_tool->state != ACTIVE)
    {
      timer = 0;
      return FALSE;
    }
  airbrush_motion (timer_core, drawable, airbrush_options->paint_options.pressure_options,
                   airbrush_options->pressure, airbrush_options->paint_options.incremental);
  vdisplays_flush ();
  // Returning TRUE keeps the source at its old interval, so a changed rate takes effect at the
  // next motion. A rate set to 0 ends the repetition here.
  if (airbrush_options->rate != 0)
    return TRUE;
  timer = 0;
  return FALSE;
}

gboolean airbrush_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  return airbrush_non_gui (drawable, airbrush_options ? airbrush_options->pressure : 10.0,
                           num_points, points);
}

gboolean airbrush_non_gui (VeskDrawable *drawable, double pressure, int num_points,
                           double *points)
{
  // At least one point is needed because the start of the stroke is taken from points before the
  // stroke itself runs.
  if (num_points < 1
      || !paint_core_non_gui_begin (drawable, points, airbrush_non_gui_paint_func))
    return FALSE;
  non_gui_pressure = pressure;
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  return TRUE;
}

namespace {

void airbrush_options_reset ()
{
  AirbrushOptions *o = airbrush_options;
  paint_options_reset (&o->paint_options);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->rate_w), o->rate_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->pressure_w), o->pressure_d);
}

AirbrushOptions *airbrush_options_new ()
{
  auto *o = g_new0 (AirbrushOptions, 1);
  paint_options_init (&o->paint_options, AIRBRUSH, airbrush_options_reset);
  o->paint_options.tool_options.title = _("Airbrush Options");
  o->rate = o->rate_d = 80.0;
  o->pressure = o->pressure_d = 10.0;
  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  o->rate_w = paint_options_labelled_slider (vbox, _("Rate:"), &o->rate, 0.0, 150.0, 1.0, 1.0);
  o->pressure_w
    = paint_options_labelled_slider (vbox, _("Pressure:"), &o->pressure, 0.0, 100.0, 1.0, 1.0);
  return o;
}

} // namespace

Tool *airbrush_tool_new ()
{
  if (!airbrush_options)
    {
      airbrush_options = airbrush_options_new ();
      tools_register (AIRBRUSH, &airbrush_options->paint_options.tool_options);
    }
  return paint_core_new_picking (AIRBRUSH, airbrush_paint_func);
}

void airbrush_tool_free (Tool *tool)
{
  // The timer must go before the core is freed, because timer_core would otherwise lead a later
  // tick to freed memory.
  remove_timer ();
  timer_state = 0;
  timer_core = nullptr;
  paint_core_free (tool);
}
