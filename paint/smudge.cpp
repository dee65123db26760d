// The smudge tool and its non-interactive stroke.

#include "paint/smudge.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "resources/veskbrush.h"
#include "tools/tools.h"
#include "paint/tool_widgets.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

#include <vector>

namespace {

// Smudges by carrying a buffer of pixels along the stroke. smudge_start fills the buffer from
// under the first dab, smudge_motion blends the canvas into it and paints the result back, and
// smudge_finish empties it. The interactive tool gets these calls through its paint states,
// whereas smudge_non_gui makes the start and finish calls itself. There is one buffer for the
// file, so strokes can't overlap.
SmudgeOptions *smudge_options;

PressureOptions non_gui_pressure_options;
// A percentage, like the slider's value; smudge_non_gui sets it before the dabs are painted.
double non_gui_pressure;

// The accumulator of the stroke: (mask width + 2) × (mask height + 2)
// pixels of the drawable's bytes.
std::vector<guchar> accum;
// Fixed by smudge_start for the whole stroke; smudge_motion checks each dab against them.
int accum_width, accum_height, accum_bytes;

// May reach outside the drawable, so x and y can be negative.
struct Rect
{
  int x, y, w, h;
};

// The dab rectangle of the current position, before clipping.
Rect unclipped_rect (PaintCore *core)
{
  // Half the mask is taken off to centre it, and one pixel is added on each side. For a mask 11
  // wide and a centre at 100, x is 100 - 5 - 1 = 94 and w is 13, covering 94 to 106.
  const TempBuf *mask = core->brush->mask;
  return { paint_core_coord (core->cur_x) - mask->width / 2 - 1,
           paint_core_coord (core->cur_y) - mask->height / 2 - 1,
           mask->width + 2, mask->height + 2 };
}

// Indexed pixels are palette positions, and mixing two of those gives no colour in between.
bool smudgeable (VeskDrawable *drawable)
{
  return drawable->image && drawable->type != INDEXED_IMAGE && drawable->type != INDEXEDA_IMAGE;
}

// Describes a w by h part of the accumulator, with x and y counted from its corner. With a width
// of 13 and 4 bytes, (2, 1) starts at byte (13 + 2) * 4 = 60. The region points into the vector,
// so it must not outlive a resize.
void accum_region (PixelRegion *PR, int x, int y, int w, int h)
{
  pixel_region_init_data (PR, accum.data () + (size_t (y) * accum_width + x) * accum_bytes,
                          accum_bytes, accum_width * accum_bytes, 0, 0, w, h);
}

// An empty accumulator means that smudge_start has not run or has refused the drawable, and there
// is nothing to drag.
void smudge_motion (PaintCore *core, PressureOptions *pressure_options, double pressure,
                    VeskDrawable *drawable)
{
  if (!smudgeable (drawable) || accum.empty ())
    return;
  const Rect r = unclipped_rect (core);
  TempBuf *area = paint_core_get_paint_area (core, drawable, 1.0);
  if (!area)
    return;
  // The area may be clipped at the drawable's edge, and its offset in the full rectangle keeps it
  // lined up with the accumulator. With r.x at -3 and the area at 0, ax is 3.
  const int ax = area->x - r.x, ay = area->y - r.y;
  // Guards the raw pointer arithmetic in accum_region, for instance if the dab is now larger than
  // the one the accumulator was sized for.
  if (ax < 0 || ay < 0 || ax + area->width > accum_width || ay + area->height > accum_height)
    return;

  // A slider at 50 gives a rate of 0.5 and a blend of 128. The factor 2 makes a pen at half
  // pressure match the plain slider value.
  double rate = pressure / 100.0;
  if (pressure_options->pressure)
    rate = 2 * (pressure / 100.0) * core->cur_pressure;
  const int blend = int (255.0 * float (rate) + 0.5);

  PixelRegion srcPR, accumPR, destPR;
  pixel_region_init (&srcPR, drawable->tiles, area->x, area->y, area->width, area->height,
                     FALSE);
  accum_region (&accumPR, ax, ay, area->width, area->height);
  // The accumulator is both source and destination of the blend, and each role gets its own region
  // descriptor.
  PixelRegion accumOut = accumPR;
  blend_region (&srcPR, &accumPR, &accumOut, blend);

  // Set up again so that the copy starts at the first pixel, whatever the blend did to the
  // descriptor.
  accum_region (&accumPR, ax, ay, area->width, area->height);
  pixel_region_init_data (&destPR, temp_buf_data (area), area->bytes, area->width * area->bytes,
                          0, 0, area->width, area->height);
  // The paint area carries an alpha byte, so pixels from a drawable without alpha need one added.
  if (drawable->has_alpha)
    copy_region (&accumPR, &destPR);
  else
    add_alpha_region (&accumPR, &destPR);

  const int opacity = paint_core_stroke_opacity (core, pressure_options);
  // The dab holds finished pixels, already mixed with the canvas, so it replaces what is there
  // instead of being painted over it.
  paint_core_replace_canvas (core, drawable, opacity, 255,
                             pressure_options->pressure ? PRESSURE : SOFT, 1.0, INCREMENTAL);
}

// Handles motion alone, because smudge_non_gui brackets the stroke with the start and finish
// calls.
void *smudge_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION)
    smudge_motion (core, &non_gui_pressure_options, non_gui_pressure, drawable);
  return nullptr;
}

} // namespace

void *smudge_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  switch (state)
    {
    case PAINT_INIT:
      smudge_start (core, drawable);
      break;
    case PAINT_MOTION:
      if (smudge_options)
        smudge_motion (core, smudge_options->paint_options.pressure_options,
                       smudge_options->pressure, drawable);
      break;
    case PAINT_FINISH:
      smudge_finish (core, drawable);
      break;
    default:
      break;
    }
  return nullptr;
}

// Reads the brush and the current position from the core, so both must be set before the call.
void smudge_start (PaintCore *core, VeskDrawable *drawable)
{
  const Rect r = unclipped_rect (core);
  if (!smudgeable (drawable))
    return;
  TempBuf *area = paint_core_get_paint_area (core, drawable, 1.0);
  // Zero-filled, so that where the dab was clipped black (or transparent
  // black) is smudged in.
  accum_width = r.w;
  accum_height = r.h;
  accum_bytes = drawable->bytes;
  // Done before the area test, so a stroke that begins off the drawable still has a zeroed
  // accumulator when it moves onto it.
  accum.assign (size_t (r.w) * size_t (r.h) * size_t (accum_bytes), 0);
  if (!area)
    return;
  PixelRegion srcPR, accumPR;
  pixel_region_init (&srcPR, drawable->tiles, area->x, area->y, area->width, area->height,
                     FALSE);
  accum_region (&accumPR, area->x - r.x, area->y - r.y, area->width, area->height);
  copy_region (&srcPR, &accumPR);
}

// Emptying the vector is also what makes smudge_motion refuse to paint until the next start.
void smudge_finish (PaintCore *, VeskDrawable *)
{
  accum.clear ();
  accum.shrink_to_fit ();
}

gboolean smudge_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  return smudge_non_gui (drawable, smudge_options ? smudge_options->pressure : 50.0, num_points,
                         points);
}

// pressure is a percentage. Nothing is touched unless the paint core could begin the stroke.
gboolean smudge_non_gui (VeskDrawable *drawable, double pressure, int num_points,
                         double *points)
{
  if (num_points < 1
      || !paint_core_non_gui_begin (drawable, points, smudge_non_gui_paint_func))
    return FALSE;
  non_gui_pressure = pressure;
  PaintCore *core = &static_paint_core;
  // smudge_start takes its pixels from the current position, so the first point has to be in place
  // before it runs.
  core->cur_x = points[0];
  core->cur_y = points[1];
  smudge_start (core, drawable);
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  smudge_finish (core, drawable);
  return TRUE;
}

namespace {

// The slider's handler writes the default back into pressure. smudge_options must be assigned
// before this runs.
void smudge_options_reset ()
{
  paint_options_reset (&smudge_options->paint_options);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (smudge_options->pressure_w),
                            smudge_options->pressure_d);
}

SmudgeOptions *smudge_options_new ()
{
  auto *o = g_new0 (SmudgeOptions, 1);
  paint_options_init (&o->paint_options, SMUDGE, smudge_options_reset);
  o->paint_options.tool_options.title = _("Smudge Options");
  o->pressure = o->pressure_d = 50.0;
  o->pressure_w = paint_options_labelled_slider (o->paint_options.tool_options.main_vbox,
                                                 _("Pressure:"), &o->pressure, 0.0, 100.0, 1.0,
                                                 1.0);
  return o;
}

} // namespace

// The options are made once and shared, whereas each call makes a new tool.
Tool *smudge_tool_new ()
{
  if (!smudge_options)
    {
      smudge_options = smudge_options_new ();
      tools_register (SMUDGE, &smudge_options->paint_options.tool_options);
      smudge_options_reset ();
    }
  Tool *tool = paint_core_new (SMUDGE);
  // The callback is installed by hand here; without it the tool's strokes would not reach the
  // smudge code.
  static_cast<PaintCore *> (tool->private_data)->paint_func = smudge_paint_func;
  return tool;
}

void smudge_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
