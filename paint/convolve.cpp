// The convolve tool and its non-interactive stroke.

#include "paint/convolve.h"

#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "paint/paint_core.h"
#include "pixels/paint_funcs.h"
#include "pixels/pixel_region.h"
#include "pixels/region_ops.h"
#include "pixels/temp_buf.h"
#include "tools/tools.h"
#include "paint/tool_widgets.h"
#include "tools/paint_options.h"
#include "platform/intl.h"

#include <numeric>
#include <vector>

namespace {

// Blurs or sharpens the drawable under each dab with a small integer kernel. Interactive and
// non-interactive strokes both end in convolve_motion, which takes the kernel from
// convolve_calculate_matrix, filters a copy of the drawable's pixels into the paint area and has
// the paint core put the result in place. The tool reads its settings from the shared options,
// while a non-interactive stroke leaves them in statics for its paint function. Pressure changes
// the kernel, not the opacity of the dab.
ConvolveOptions *convolve_options;

// Nothing here writes to this, so the tool's pressure settings do not affect non-interactive
// strokes.
PressureOptions non_gui_pressure_options;
double non_gui_rate;
int non_gui_type;

// Side of the kernel, and also the smallest area side that gets filtered.
constexpr int matrix_size = 5;

// The inner 3×3 of the 5×5 kernels is used; its centre follows the
// strength of the dab.
void kernel_with_centre (float *kernel, float centre)
{
  for (int i = 0; i < 25; i++)
    kernel[i] = 0.0f;
  for (int r = 1; r <= 3; r++)
    for (int c = 1; c <= 3; c++)
      kernel[r * 5 + c] = 1.0f;
  // Row 2, column 2 of five columns is cell 2 * 5 + 2 = 12. The eight cells around it stay at 1.
  kernel[12] = centre;
}

// The temporary buffer with alpha of a dab, reused between dabs.
std::vector<guchar> work;

void convolve_motion (PaintCore *core, VeskDrawable *drawable, PressureOptions *pressure_options,
                      int type, double rate)
{
  VeskImage *image = drawable->image;
  // Indexed pixels hold colormap positions, and averaging those would give unrelated colours.
  if (!image || drawable->type == INDEXED_IMAGE || drawable->type == INDEXEDA_IMAGE)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;

  int matrix[25], divisor;
  convolve_calculate_matrix (type, rate, core->cur_pressure, matrix, &divisor);

  PixelRegion srcPR, destPR;
  // Reads the drawable's own tiles, unlike a clone within one drawable, which asks for the
  // original image.
  pixel_region_init (&srcPR, drawable->tiles, area->x, area->y, area->width, area->height,
                     FALSE);
  pixel_region_init_data (&destPR, temp_buf_data (area), area->bytes, area->width * area->bytes,
                          0, 0, area->width, area->height);

  // An area smaller than the kernel on either side is copied unfiltered. It must still be filled,
  // because the paint core puts it back into the drawable below.
  if (area->width < matrix_size || area->height < matrix_size)
    {
      if (drawable->has_alpha)
        copy_region (&srcPR, &destPR);
      else
        add_alpha_region (&srcPR, &destPR);
    }
  else
    {
      const int bytes = area->bytes;
      // Filtering needs a separate input buffer: written in place, pixels already filtered would
      // feed into their neighbours.
      work.resize (size_t (area->width) * size_t (area->height) * size_t (bytes));
      PixelRegion workPR;
      pixel_region_init_data (&workPR, work.data (), bytes, area->width * bytes, 0, 0,
                              area->width, area->height);
      if (drawable->has_alpha)
        {
          copy_region (&srcPR, &workPR);
          // Each pass starts from a freshly set up region at (0, 0) of the same buffer, so none
          // relies on the state the previous call left.
          pixel_region_init_data (&workPR, work.data (), bytes, area->width * bytes, 0, 0,
                                  area->width, area->height);
          // Colours are weighted by alpha before filtering, so that hidden colours of transparent
          // pixels do not bleed into visible ones; separate_alpha_region undoes the weighting
          // afterwards.
          multiply_alpha_region (&workPR);
        }
      else
        add_alpha_region (&srcPR, &workPR);
      pixel_region_init_data (&workPR, work.data (), bytes, area->width * bytes, 0, 0,
                              area->width, area->height);
      convolve_region (&workPR, &destPR, matrix, matrix_size, divisor, CONVOLVE_NORMAL);
      if (drawable->has_alpha)
        {
          pixel_region_init_data (&destPR, temp_buf_data (area), bytes, area->width * bytes, 0, 0,
                                  area->width, area->height);
          separate_alpha_region (&destPR);
        }
    }

  // The area already holds finished pixels with their alpha, so it replaces the canvas instead of
  // being painted over it.
  paint_core_replace_canvas (core, drawable, 255, paint_core_context_opacity (), SOFT, scale,
                             INCREMENTAL);
}

void *convolve_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION)
    convolve_motion (core, drawable, &non_gui_pressure_options, non_gui_type, non_gui_rate);
  return nullptr;
}

} // namespace

void *convolve_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION && convolve_options)
    convolve_motion (core, drawable, convolve_options->paint_options.pressure_options,
                     convolve_options->type, convolve_options->pressure);
  return nullptr;
}

// The centre weight sets the strength and the divisor normalises the sum. Blur at rate 50 and
// pressure 1 gives percent 0.5 and centre 32.125, so cells of 321250 and eight times 10000 sum to
// 401250: about 80% of the pixel stays. Sharpen with the same input gives centre -288 and sum
// -2800000; the signs cancel to a centre weight of about 1.03 with slightly negative neighbours.
void convolve_calculate_matrix (int type, double rate, double pressure, int *matrix,
                                int *divisor)
{
  const float percent = float ((rate / 100.0) * pressure);
  float kernel[25];
  if (type == SHARPEN_CONVOLVE)
    kernel_with_centre (kernel, float (448.0 * percent - 512.0));
  else
    kernel_with_centre (kernel, float (64.0 - 63.75 * percent));
  // Cells are scaled by 10000 to keep four decimals as integers. The sum is zero when the centre
  // is -8, as for sharpen at percent 1.125, and the divisor then becomes 1 to avoid dividing by
  // zero.
  int sum = 0;
  for (int i = 0; i < 25; i++)
    {
      matrix[i] = int (kernel[i] * 10000.0);
      sum += matrix[i];
    }
  *divisor = sum != 0 ? sum : 1;
}

gboolean convolve_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  // The fallbacks match the defaults in convolve_options_new, so a stroke acts alike before and
  // after the tool is first made with untouched settings.
  const ConvolveOptions *o = convolve_options;
  return convolve_non_gui (drawable, o ? o->pressure : 50.0, o ? o->type : BLUR_CONVOLVE,
                           num_points, points);
}

gboolean convolve_non_gui (VeskDrawable *drawable, double pressure, int type, int num_points,
                           double *points)
{
  if (num_points < 1
      || !paint_core_non_gui_begin (drawable, points, convolve_non_gui_paint_func))
    return FALSE;
  // Must be set before the stroke runs, as the paint function reads them at each dab.
  non_gui_rate = pressure;
  non_gui_type = type;
  paint_core_non_gui_stroke (drawable, num_points, points, TRUE);
  return TRUE;
}

namespace {

// Reads the global, so it can run only after convolve_options is assigned. type_w is indexed by
// the ConvolveType value.
void convolve_options_reset ()
{
  ConvolveOptions *o = convolve_options;
  paint_options_reset (&o->paint_options);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->pressure_w), o->pressure_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->type_w[o->type_d]), TRUE);
}

ConvolveOptions *convolve_options_new ()
{
  auto *o = g_new0 (ConvolveOptions, 1);
  paint_options_init (&o->paint_options, CONVOLVE, convolve_options_reset);
  o->paint_options.tool_options.title = _("Convolver Options");
  o->type = o->type_d = BLUR_CONVOLVE;
  o->pressure = o->pressure_d = 50.0;
  GtkWidget *vbox = o->paint_options.tool_options.main_vbox;
  // The slider runs from 0 to 100; convolve_calculate_matrix divides by 100.
  o->pressure_w
    = paint_options_labelled_slider (vbox, _("Pressure:"), &o->pressure, 0.0, 100.0, 1.0, 1.0);
  // N_ only marks the strings for translation; the lookup happens in the next line, when the
  // options are built.
  static const char *labels[] = { N_("Blur"), N_("Sharpen") };
  const char *translated[] = { _(labels[0]), _(labels[1]) };
  static int values[] = { BLUR_CONVOLVE, SHARPEN_CONVOLVE };
  GtkWidget *frame = tool_options_radio_buttons_new (_("Convolve Type"), &o->type, o->type_w,
                                                     translated, values, 2);
  gtk_box_pack_start (GTK_BOX (vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  return o;
}

// Control switches between blur and sharpen while it is held.
void convolve_modifier_key (Tool *, GdkEventKey *kevent, VDisplay *)
{
  if (!paint_core_is_control_key (kevent->keyval))
    return;
  // Every Control event flips the type, so a press and its release cancel out: blur, sharpen,
  // blur. Going through the button keeps the dialog in step with the type.
  const int other = convolve_options->type == BLUR_CONVOLVE ? SHARPEN_CONVOLVE : BLUR_CONVOLVE;
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (convolve_options->type_w[other]), TRUE);
}

} // namespace

Tool *convolve_tool_new ()
{
  // Built once for all convolve tools, and before the key handler is installed, since that handler
  // uses the options without a null test.
  if (!convolve_options)
    {
      convolve_options = convolve_options_new ();
      tools_register (CONVOLVE, &convolve_options->paint_options.tool_options);
      convolve_options_reset ();
    }
  Tool *tool = paint_core_new (CONVOLVE);
  static_cast<PaintCore *> (tool->private_data)->paint_func = convolve_paint_func;
  tool->modifier_key_func = convolve_modifier_key;
  return tool;
}

// The options stay for the next tool.
void convolve_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
