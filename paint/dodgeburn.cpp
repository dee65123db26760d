// The dodge-and-burn tool and its non-interactive stroke.

#include "paint/dodgeburn.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "pixels/vesk_lut.h"
#include "tools/tools.h"
#include "paint/tool_widgets.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

#include <cmath>
#include <vector>

namespace {

// One options record serves every dodge-and-burn tool. It stays null until dodgeburn_tool_new
// first runs, so code that can run without a tool tests it first.
DodgeBurnOptions *dodgeburn_options;

// Stands in for the tool's pressure settings in a non-interactive stroke. Static storage starts it
// zeroed and nothing here sets a field.
PressureOptions non_gui_pressure_options;
// The paint callback has no parameter for a table, so dodgeburn_non_gui leaves it here for the
// length of one stroke. It is null at other times, and two such strokes must not overlap.
VeskLut *non_gui_lut;

// Not one third: the tables are pinned to this decimal.
constexpr double k = 0.333333;

// Alpha is the last channel of a 2 or 4 channel pixel. The three table functions return it
// unchanged, so a stroke alters colour but not transparency.
bool is_alpha (int nchannels, int channel)
{
  return (nchannels == 2 && channel == 1) || (nchannels == 4 && channel == 3);
}

// Scales the value, so bright pixels move furthest and black stays black. With e = 0.5 the factor
// is about 1.167 and 0.6 becomes 0.7; a negative e gives a factor below 1 and darkens.
float highlights_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  const float e = *static_cast<float *> (data);
  return value * float (1.0 + k * e);
}

float midtones_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  const float e = *static_cast<float *> (data);
  const float p = e >= 0 ? float (1.0 / (1.0 + e)) : float (1.0 - k * e);
  return float (std::pow (value, p));
}

// Moves the dark end and keeps white at 1. With e = 0.5, s is about 0.167, so black rises to
// 0.167.
float shadows_lut_func (void *data, int nchannels, int channel, float value)
{
  if (is_alpha (nchannels, channel))
    return value;
  const float e = *static_cast<float *> (data);
  if (e >= 0)
    {
      const float s = float (k * e);
      return s + value - s * value;
    }
  // Burning stretches the range from s to 1 over 0 to 1. With e = -0.5, 0.5 becomes 0.4, and
  // values below s, such as 0.1, go to 0 instead of negative. As e is at least -1 for exposures up
  // to 100, the divisor stays well above 0.
  const float s = float (-k * e);
  return value >= s ? (value - s) / (1 - s) : 0.0f;
}

// Scratch pixels for the table's output, kept between motions so that its storage can be reused.
std::vector<guchar> mapped;

// Maps the pixels as they were before the stroke and puts the result on the canvas. Since the
// source is not the already painted image, passing over a spot again does not run its pixels
// through the table twice.
void dodgeburn_motion (PaintCore *core, PressureOptions *pressure_options, VeskLut *lut,
                       VeskDrawable *drawable)
{
  VeskImage *image = drawable->image;
  // Indexed pixels are palette positions, so a brightness curve on them would pick unrelated
  // colours.
  if (!image || !lut || drawable->type == INDEXED_IMAGE || drawable->type == INDEXEDA_IMAGE)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;
  const int x1 = area->x, y1 = area->y, x2 = area->x + area->width, y2 = area->y + area->height;
  if (x2 <= x1 || y2 <= y1)
    return;

  TempBuf *orig = paint_core_get_orig_image (core, drawable, x1, y1, x2, y2);
  const int bytes = drawable->bytes;
  const int w = x2 - x1, h = y2 - y1;
  mapped.resize (size_t (w) * size_t (h) * size_t (bytes));
  PixelRegion srcPR, tempPR, destPR;
  pixel_region_init_data (&srcPR, temp_buf_data (orig), bytes, orig->width * bytes, 0, 0, w, h);
  pixel_region_init_data (&tempPR, mapped.data (), bytes, w * bytes, 0, 0, w, h);
  vesk_lut_process (lut, &srcPR, &tempPR);

  // Processing a region moves it along, so tempPR is set up again to be read from its first pixel.
  pixel_region_init_data (&tempPR, mapped.data (), bytes, w * bytes, 0, 0, w, h);
  pixel_region_init_data (&destPR, temp_buf_data (area), area->bytes, area->width * area->bytes,
                          0, 0, w, h);
  // The paint area has an alpha byte even when the drawable has none; in that case the copy must
  // add it.
  if (drawable->has_alpha)
    copy_region (&tempPR, &destPR);
  else
    add_alpha_region (&tempPR, &destPR);

  const int opacity = paint_core_stroke_opacity (core, pressure_options);
  paint_core_replace_canvas (core, drawable, opacity, 255,
                             pressure_options->pressure ? PRESSURE : SOFT, scale, CONTINUOUS);
}

void *dodgeburn_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  // The table is built before the stroke and freed after it by dodgeburn_non_gui, so the other
  // states need no work here.
  if (state == PAINT_MOTION)
    dodgeburn_motion (core, &non_gui_pressure_options, non_gui_lut, drawable);
  return nullptr;
}

} // namespace

void *dodgeburn_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  DodgeBurnOptions *o = dodgeburn_options;
  if (!o)
    return nullptr;
  switch (state)
    {
    // The table is built once per stroke, so exposure, type and mode are fixed from here until
    // PAINT_FINISH. A table left by a stroke that did not finish is freed first.
    case PAINT_INIT:
      if (o->lut)
        vesk_lut_free (o->lut);
      o->lut = vesk_lut_new ();
      dodgeburn_make_luts (o->exposure, o->type, o->mode, o->lut, drawable);
      break;
    case PAINT_MOTION:
      dodgeburn_motion (core, o->paint_options.pressure_options, o->lut, drawable);
      break;
    case PAINT_FINISH:
      if (o->lut)
        vesk_lut_free (o->lut);
      // Cleared so that the next PAINT_INIT does not free the same table again.
      o->lut = nullptr;
      break;
    default:
      break;
    }
  return nullptr;
}

void dodgeburn_make_luts (double exposure, int type, int mode, VeskLut *lut,
                          VeskDrawable *drawable)
{
  // The table functions receive only a pointer, so the signed exposure is kept in static storage,
  // which outlives this call. Each call overwrites it: exposure 50 gives 0.5 for dodge and -0.5
  // for burn.
  static float e;
  e = float (exposure / 100.0);
  if (type == BURN)
    e = -e;
  // An unknown mode falls back to highlights.
  VeskLutFunc func = mode == DODGEBURN_MIDTONES  ? midtones_lut_func
                     : mode == DODGEBURN_SHADOWS ? shadows_lut_func
                                                 : highlights_lut_func;
  vesk_lut_setup (lut, func, &e, drawable->bytes);
}

gboolean dodgeburn_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  // Without a tool the exposure is 0, which makes the highlights factor 1 and so maps each value
  // to itself.
  const DodgeBurnOptions *o = dodgeburn_options;
  return dodgeburn_non_gui (drawable, o ? o->exposure : 0.0, o ? o->type : DODGE,
                            o ? o->mode : DODGEBURN_HIGHLIGHTS, num_points, points);
}

gboolean dodgeburn_non_gui (VeskDrawable *drawable, double exposure, int type, int mode,
                            int num_points, double *points)
{
  // The point count is tested first because begin is handed the points. The table is made only
  // after begin succeeds, so the failure return has nothing to free.
  if (num_points < 1
      || !paint_core_non_gui_begin (drawable, points, dodgeburn_non_gui_paint_func))
    return FALSE;
  non_gui_lut = vesk_lut_new ();
  dodgeburn_make_luts (exposure, type, mode, non_gui_lut, drawable);
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  vesk_lut_free (non_gui_lut);
  non_gui_lut = nullptr;
  return TRUE;
}

namespace {

// Works through the widgets, whose callbacks carry the defaults into the fields. It reads the
// global record, which must therefore be set before this runs.
void dodgeburn_options_reset ()
{
  DodgeBurnOptions *o = dodgeburn_options;
  paint_options_reset (&o->paint_options);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->exposure_w), o->exposure_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->type_w[o->type_d]), TRUE);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->mode_w[o->mode_d]), TRUE);
}

DodgeBurnOptions *dodgeburn_options_new ()
{
  // Zeroed memory leaves lut null, which the first PAINT_INIT relies on.
  auto *o = g_new0 (DodgeBurnOptions, 1);
  paint_options_init (&o->paint_options, DODGEBURN, dodgeburn_options_reset);
  o->paint_options.tool_options.title = _("Dodge or Burn Options");
  o->type = o->type_d = DODGE;
  o->mode = o->mode_d = DODGEBURN_HIGHLIGHTS;
  o->exposure = o->exposure_d = 50.0;
  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  o->exposure_w
    = paint_options_labelled_slider (vbox, _("Exposure:"), &o->exposure, 0.0, 100.0, 1.0, 1.0);
  const char *types[] = { _("Dodge"), _("Burn") };
  // Static because the radio buttons may refer to these values after this function has returned.
  static int type_values[] = { DODGE, BURN };
  GtkWidget *frame = tool_options_radio_buttons_new (_("Type"), &o->type, o->type_w, types,
                                                     type_values, 2);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  const char *modes[] = { _("Highlights"), _("Midtones"), _("Shadows") };
  static int mode_values[] = { DODGEBURN_HIGHLIGHTS, DODGEBURN_MIDTONES, DODGEBURN_SHADOWS };
  frame = tool_options_radio_buttons_new (_("Mode"), &o->mode, o->mode_w, modes, mode_values, 3);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  return o;
}

// Control switches between dodge and burn while it is held.
void dodgeburn_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (!paint_core_is_control_key (kevent->keyval))
    return;
  // Goes through the button so that the dialog and the type field change together. Press and
  // release each flip the type, and the second flip restores the first. A stroke already under way
  // keeps its table.
  const int other = dodgeburn_options->type == DODGE ? BURN : DODGE;
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (dodgeburn_options->type_w[other]), TRUE);
}

} // namespace

Tool *dodgeburn_tool_new ()
{
  // Later tools share the existing record, so making another one does not reset the user's
  // settings.
  if (!dodgeburn_options)
    {
      dodgeburn_options = dodgeburn_options_new ();
      tools_register (DODGEBURN, &dodgeburn_options->paint_options.tool_options);
      dodgeburn_options_reset ();
    }
  Tool *tool = paint_core_new (DODGEBURN);
  static_cast<PaintCore *> (tool->private_data)->paint_func = dodgeburn_paint_func;
  tool->modifier_key_func = dodgeburn_modifier_key;
  return tool;
}

void dodgeburn_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
