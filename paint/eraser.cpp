// The eraser tool and its non-interactive strokes.

#include "paint/eraser.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "tools/tools.h"
#include "paint/tool_widgets.h"
#include "model/vimage_mask.h"
#include "model/layer.h"
#include "display/vdisplay_ops.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

namespace {

// Shared by every eraser and null until eraser_tool_new first runs.
EraserOptions *eraser_options;

// Starts zeroed and is not filled in here, so a non-interactive stroke has the pressure flag off
// and uses the soft mask unless the hard one is asked for.
PressureOptions non_gui_pressure_options;

// These three carry the arguments of eraser_non_gui to its paint callback, whose fixed signature
// has no room for them. They keep their values after the stroke, and the next call overwrites
// them.
int non_gui_hard;
int non_gui_incremental;
int non_gui_anti_erase;

// Paints one dab: the paint area is filled with an opaque colour, and the brush mask and the erase
// mode then decide how much of the drawable it affects.
void eraser_motion (PaintCore *core, VeskDrawable *drawable, PressureOptions *pressure_options,
                    gboolean hard, gboolean incremental, gboolean anti_erase)
{
  VeskImage *image = drawable->image;
  if (!image)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;

  guchar col[MAX_CHANNELS] = { 0, 0, 0, 0 };
  vesk_image_get_background (image, drawable, col);
  // The last byte of the paint area is its alpha. It must be full, so that the strength of the
  // erasing comes from the mask and the opacities alone.
  col[area->bytes - 1] = 255;
  color_pixels (temp_buf_data (area), col, area->width * area->height, area->bytes);

  const int opacity = paint_core_stroke_opacity (core, pressure_options);
  // The hard edge takes precedence over pressure: with both switched on the mask is HARD.
  const int mask_mode = hard ? HARD : pressure_options->pressure ? PRESSURE : SOFT;
  // INCREMENTAL lets overlapping dabs of one stroke build up, while CONTINUOUS holds the stroke to
  // its opacity however often it crosses a spot.
  paint_core_paste_canvas (core, drawable, opacity, paint_core_context_opacity (),
                           anti_erase ? ANTI_ERASE_MODE : ERASE_MODE, mask_mode, scale,
                           incremental ? INCREMENTAL : CONTINUOUS);
}

void *eraser_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  // Erasing needs no set-up or clean-up per stroke, so the other states do nothing.
  if (state == PAINT_MOTION)
    eraser_motion (core, drawable, &non_gui_pressure_options, non_gui_hard, non_gui_incremental,
                   non_gui_anti_erase);
  return nullptr;
}

} // namespace

void *eraser_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  // The options are read at every motion, so a change made during a stroke, such as Control
  // flipping the anti-erase setting, takes effect from the next dab.
  if (state == PAINT_MOTION && eraser_options)
    eraser_motion (core, drawable, eraser_options->paint_options.pressure_options,
                   eraser_options->hard, eraser_options->paint_options.incremental,
                   eraser_options->anti_erase);
  return nullptr;
}

gboolean eraser_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  const EraserOptions *o = eraser_options;
  return eraser_non_gui (drawable, num_points, points, o ? o->hard : 0,
                         o ? o->paint_options.incremental : 0, o ? o->anti_erase : 0);
}

gboolean eraser_non_gui (VeskDrawable *drawable, int num_points, double *points, int hardness,
                         int method, gboolean anti_erase)
{
  // The settings are stored only once begin has succeeded and before the stroke starts, because
  // the stroke calls back into the function that reads them.
  if (num_points < 1 || !paint_core_non_gui_begin (drawable, points, eraser_non_gui_paint_func))
    return FALSE;
  non_gui_hard = hardness;
  non_gui_incremental = method;
  non_gui_anti_erase = anti_erase;
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  return TRUE;
}

namespace {

// Setting the check buttons also updates the fields tied to them. The global record must exist
// before this is called.
void eraser_options_reset ()
{
  EraserOptions *o = eraser_options;
  paint_options_reset (&o->paint_options);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->hard_w), o->hard_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->anti_erase_w), o->anti_erase_d);
}

EraserOptions *eraser_options_new ()
{
  // Zeroed memory supplies the defaults: hard edge and anti-erase are both off, in the current
  // values and in the reset values.
  auto *o = g_new0 (EraserOptions, 1);
  paint_options_init (&o->paint_options, ERASER, eraser_options_reset);
  o->paint_options.tool_options.title = _("Erazer Options");
  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  o->hard_w = paint_options_check (vbox, _("Hard edge"), &o->hard);
  o->anti_erase_w = paint_options_check (vbox, _("Anti erase"), &o->anti_erase);
  return o;
}

// Control flips "Anti erase" while it is held.
void eraser_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (!paint_core_is_control_key (kevent->keyval))
    return;
  // Toggling the button keeps the dialog in step with the field. Both the press and the release of
  // Control arrive here, so the release undoes the press.
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (eraser_options->anti_erase_w),
                                !eraser_options->anti_erase);
}

// Shows the painting cursor only where a stroke would have an effect on the active layer, and the
// plain one elsewhere or when there is no image or layer.
void eraser_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  VeskImage *image = display->image;
  VeskLayer *layer = image ? vesk_image_get_active_layer (image) : nullptr;
  int cursor = 132;
  if (layer)
    {
      int x, y;
      vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, FALSE,
                                   FALSE);
      if (paint_core_paints_at (image, VESK_DRAWABLE (layer), x, y))
        cursor = 86;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

} // namespace

Tool *eraser_tool_new ()
{
  // The record is made and registered once, so all erasers share the same settings and a new tool
  // keeps them.
  if (!eraser_options)
    {
      eraser_options = eraser_options_new ();
      tools_register (ERASER, &eraser_options->paint_options.tool_options);
    }
  Tool *tool = paint_core_new (ERASER);
  static_cast<PaintCore *> (tool->private_data)->paint_func = eraser_paint_func;
  tool->modifier_key_func = eraser_modifier_key;
  tool->cursor_update_func = eraser_cursor_update;
  return tool;
}

void eraser_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
