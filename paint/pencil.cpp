// The pencil tool and its non-interactive stroke.

#include "paint/pencil.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "resources/gradient.h"
#include "resources/veskbrushpipe.h"
#include "tools/tools.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

namespace {

// Paints hard-edged dabs, with the tool and the non-interactive stroke sharing pencil_motion. The
// tool's callback passes the settings of the options panel, while the other passes fixed ones and
// so works before a tool exists. The options are created with the first tool and shared by later
// ones.
PencilOptions *pencil_options;

// All switches off: the non-interactive strokes.
PressureOptions non_gui_pressure_options;

// Fetches the dab's area, colours it and pastes it. A drawable without an image, or a dab without
// an area, paints nothing.
void pencil_motion (PaintCore *core, VeskDrawable *drawable, PressureOptions *pressure_options,
                    gboolean incremental)
{
  VeskImage *image = drawable->image;
  if (!image)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;

  // The mode returned, not the one passed in, goes on to the paste, so the colouring step has the
  // final say on how dabs build up.
  const int mode = paint_core_color_area (core, image, drawable, area, scale, HARD,
                                          pressure_options->color,
                                          incremental ? INCREMENTAL : CONTINUOUS);

  // Pressure acts on the dab through size, colour and opacity; the paste below stays HARD even
  // when the pressure switch is on.
  const int opacity = paint_core_stroke_opacity (core, pressure_options);
  paint_core_paste_canvas (core, drawable, opacity, paint_core_context_opacity (),
                           paint_core_context_paint_mode (), HARD, scale, mode);
}

// Passing FALSE requests CONTINUOUS dabs, whatever the panel's incremental setting is.
void *pencil_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION)
    pencil_motion (core, drawable, &non_gui_pressure_options, FALSE);
  return nullptr;
}

} // namespace

void *pencil_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION && pencil_options)
    pencil_motion (core, drawable, pencil_options->paint_options.pressure_options,
                   pencil_options->paint_options.incremental);
  return nullptr;
}

// The count is checked before points is handed on, and the stroke starts only if the paint core
// could begin.
gboolean pencil_non_gui (VeskDrawable *drawable, int num_points, double *points)
{
  if (num_points < 1 || !paint_core_non_gui_begin (drawable, points, pencil_non_gui_paint_func))
    return FALSE;
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  return TRUE;
}

namespace {

// Dereferences pencil_options without a test, so it may run only after pencil_tool_new has
// assigned it.
void pencil_options_reset ()
{
  paint_options_reset (&pencil_options->paint_options);
}

} // namespace

Tool *pencil_tool_new ()
{
  if (!pencil_options)
    {
      pencil_options = g_new0 (PencilOptions, 1);
      paint_options_init (&pencil_options->paint_options, PENCIL, pencil_options_reset);
      pencil_options->paint_options.tool_options.title = _("Pencil Options");
      tools_register (PENCIL, &pencil_options->paint_options.tool_options);
      pencil_options_reset ();
    }
  return paint_core_new_picking (PENCIL, pencil_paint_func);
}

void pencil_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
