// Stroking a selection with the paint core.

#include "paint/selection_stroke.h"

#include "config/settings.h"
#include "model/context.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_mask.h"
#include "paint/paint_core.h"
#include "pixels/boundary.h"
#include "pixels/paint_funcs.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "tools/tools.h"

constexpr int OPAQUE = 255;

// The separator sort_boundary puts after each closed group; no real
// segment has length 0.
static bool is_separator (const BoundSeg &seg)
{
  return seg.x1 == -1 && seg.y1 == -1 && seg.x2 == -1 && seg.y2 == -1;
}

// The context a selection stroke paints with: the paintbrush's own while
// the user paints with per-tool options.
static VeskContext *stroke_context ()
{
  VeskContext *context = vesk_context_get_current ();
  if (context == vesk_context_get_user () && !global_paint_options)
    if (VeskContext *paintbrush = tool_info[PAINTBRUSH].context)
      return paintbrush;
  return context;
}

// One dab of the stroke: the foreground colour through the brush.
static void *selection_stroke_paint_func (PaintCore *core, VeskDrawable *drawable, int)
{
  guchar col[MAX_CHANNELS] = { 0, 0, 0, 0 };
  vesk_image_get_foreground (drawable->image, drawable, col);

  TempBuf *area = paint_core_get_paint_area (core, drawable, 1.0);
  if (!area)
    return nullptr;

  col[area->bytes - 1] = OPAQUE;
  color_pixels (temp_buf_data (area), col, area->width * area->height, area->bytes);

  VeskContext *context = stroke_context ();
  paint_core_paste_canvas (core, drawable, OPAQUE,
                           int (vesk_context_get_opacity (context) * 255),
                           vesk_context_get_paint_mode (context), SOFT, 1.0, CONTINUOUS);
  return nullptr;
}

gboolean selection_stroke_paint (VeskDrawable *drawable, const BoundSeg *segs, int num_segs,
                                 int num_strokes)
{
  const double offx = drawable->offset_x;
  const double offy = drawable->offset_y;
  PaintCore *core = &static_paint_core;
  if (!paint_core_init (core, drawable, segs[0].x1 - offx, segs[0].y1 - offy))
    return FALSE;

  core->paint_func = selection_stroke_paint_func;
  vimage_mask_stroking = TRUE;

  // The strokes follow one another, each closed by a separator segment.
  int seg = 0;
  for (int stroke = 0; stroke < num_strokes && seg < num_segs; stroke++)
    {
      core->start_x = core->last_x = segs[seg].x1 - offx;
      core->start_y = core->last_y = segs[seg].y1 - offy;
      for (; seg < num_segs && !is_separator (segs[seg]); seg++)
        {
          core->cur_x = segs[seg].x2 - offx;
          core->cur_y = segs[seg].y2 - offy;
          paint_core_interpolate (core, drawable);
          core->last_x = core->cur_x;
          core->last_y = core->cur_y;
        }
      seg++;   // past the separator
    }

  paint_core_finish (core, drawable, -1);
  vimage_mask_stroking = FALSE;
  paint_core_cleanup ();
  return TRUE;
}
