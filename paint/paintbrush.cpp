// The paintbrush tool and its non-interactive strokes.

#include "paint/paintbrush.h"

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

#include <cmath>

namespace {

// Paints soft dabs whose strength can fade with the distance travelled and whose colour can come
// from a gradient, a pixmap brush, pen pressure or the foreground. Both paint callbacks end in
// paintbrush_motion: the tool's callback reads the options panel, the non-interactive one reads
// the non_gui variables, which an entry point fills before it starts the stroke. The options are
// built once, when the first tool is made, and GTK callbacks keep them in step with the widgets.
PaintbrushOptions *paintbrush_options;

// Nothing here assigns it, so static zero-initialisation leaves its switches off and
// non-interactive strokes take neither colour nor paste mode from pressure.
PressureOptions non_gui_pressure_options;

// Settings of the non-interactive stroke in progress.
double non_gui_fade_out;
// Kept on the slider's scale, with 0 for no gradient; effective_length converts it when a dab is
// painted.
double non_gui_gradient_length;
int non_gui_incremental;
int non_gui_gradient_type;

// Colours one dab and pastes it. A fade_out or gradient_length of 0 switches that feature off. The
// gradient length expected here is the already exponentiated one, not the slider's value.
void paintbrush_motion (PaintCore *core, VeskDrawable *drawable,
                        PressureOptions *pressure_options, double fade_out,
                        double gradient_length, gboolean incremental, int gradient_type)
{
  VeskImage *image = drawable->image;
  if (!image)
    return;
  const double scale = paint_core_pressure_scale (core, pressure_options);
  TempBuf *area = paint_core_get_paint_area (core, drawable, scale);
  if (!area)
    return;

  // This is just the starting choice: gradient, pixmap and pressure colours below each force
  // INCREMENTAL, since their colour may differ from dab to dab.
  int mode = incremental ? INCREMENTAL : CONTINUOUS;
  int blend = 255;
  if (fade_out != 0)
    {
      // The fade is a Gaussian of the distance. With fade_out 10, a dab at distance 10 gets int
      // (255 * 0.607) = 154. Past about 3.33 times fade_out the result truncates to 0 and the dab
      // is skipped.
      const double ratio = core->distance / fade_out;
      blend = int (255 * std::exp (-0.5 * ratio * ratio));
      if (blend == 0)
        return;
    }

  guchar col[MAX_CHANNELS] = { 0, 0, 0, 0 };
  guchar rgb[3] = { 0, 0, 0 };
  bool have_rgb = false;
  int alpha = 255;
  if (gradient_length != 0)
    {
      double r = 0, g = 0, b = 0, a = 1;
      paint_core_get_color_from_gradient (core, gradient_length, &r, &g, &b, &a, gradient_type);
      rgb[0] = guchar (r * 255);
      rgb[1] = guchar (g * 255);
      rgb[2] = guchar (b * 255);
      have_rgb = true;
      // The gradient's alpha weakens the whole dab instead of going into its pixels, and it
      // multiplies with the fade: alpha 0.5 on a faded blend of 154 gives 77.
      blend = int (255 * a * blend / 255);
      mode = INCREMENTAL;
    }

  // A gradient takes precedence over the brush's own pixmap colours; without one, the pixmap also
  // takes precedence over the pressure colour below.
  if (VESK_IS_BRUSH_PIXMAP (core->brush) && gradient_length == 0)
    {
      paint_core_color_area_with_pixmap (core, image, drawable, area, scale, SOFT);
      mode = INCREMENTAL;
    }
  else
    {
      // Pressure picks a gradient colour only while the fade is off. Its alpha goes into the dab's
      // pixels through alpha, not into blend.
      if (fade_out == 0 && pressure_options->color)
        {
          double r = 0, g = 0, b = 0, a = 1;
          grad_get_color_at (core->cur_pressure, &r, &g, &b, &a);
          rgb[0] = guchar (r * 255);
          rgb[1] = guchar (g * 255);
          rgb[2] = guchar (b * 255);
          have_rgb = true;
          alpha = int (255 * a);
          mode = INCREMENTAL;
        }
      // Gradient colours are RGB and must be converted to the drawable's own type; the foreground
      // is fetched in that form already.
      if (have_rgb)
        vesk_image_transform_color (image, drawable, rgb, col, COLOR_RGB);
      else
        vesk_image_get_foreground (image, drawable, col);
      // The last byte of a dab pixel is its alpha. It is written after the colour lookup so that
      // the lookup can't overwrite it.
      col[area->bytes - 1] = guchar (alpha);
      color_pixels (temp_buf_data (area), col, area->width * area->height, area->bytes);
    }

  paint_core_paste_canvas (core, drawable, blend, paint_core_context_opacity (),
                           paint_core_context_paint_mode (),
                           pressure_options->pressure ? PRESSURE : SOFT, scale, mode);
}

// Turns a slider value into a gradient length: 10 gives about 2.72. Zero has to be kept apart,
// because exp (0) is 1 and would switch the gradient on.
double effective_length (double length)
{
  return length != 0 ? std::exp (length / 10.0) : 0.0;
}

// The callback has no parameter for stroke settings, so they come from the non_gui variables.
// States other than PAINT_MOTION need no work.
void *paintbrush_non_gui_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state == PAINT_MOTION)
    paintbrush_motion (core, drawable, &non_gui_pressure_options, non_gui_fade_out,
                       effective_length (non_gui_gradient_length), non_gui_incremental,
                       non_gui_gradient_type);
  return nullptr;
}

// The caller must have set the non_gui variables first, as dabs are painted before this returns.
// The count is tested before points is handed on, so an empty stroke never reads it.
gboolean paintbrush_stroke (VeskDrawable *drawable, int num_points, double *points,
                            gboolean first_dab)
{
  if (num_points < 1
      || !paint_core_non_gui_begin (drawable, points, paintbrush_non_gui_paint_func))
    return FALSE;
  static_paint_core.flags |= PAINT_CORE_SELECT_BRUSH;
  paint_core_non_gui_stroke (drawable, num_points, points, first_dab);
  return TRUE;
}

} // namespace

// Reads the options afresh for each dab, so a changed setting takes effect at the next one. It
// paints nothing until a tool has created the options.
void *paintbrush_paint_func (PaintCore *core, VeskDrawable *drawable, int state)
{
  if (state != PAINT_MOTION || !paintbrush_options)
    return nullptr;
  const PaintbrushOptions *o = paintbrush_options;
  paintbrush_motion (core, drawable, o->paint_options.pressure_options, o->fade_out,
                     o->use_gradient ? std::exp (o->gradient_length / 10.0) : 0.0,
                     o->paint_options.incremental, o->gradient_type);
  return nullptr;
}

gboolean paintbrush_non_gui_default (VeskDrawable *drawable, int num_points, double *points)
{
  const PaintbrushOptions *o = paintbrush_options;
  non_gui_incremental = o ? o->paint_options.incremental : 0;
  non_gui_gradient_type = o ? o->gradient_type : LOOP_TRIANGLE;
  non_gui_fade_out = o ? o->fade_out : 0.0;
  non_gui_gradient_length = o ? o->gradient_length : 10.0;
  // The non-interactive settings hold no gradient switch, so a length of 0 stands for "off", both
  // when the box is unticked and when no options exist.
  if (!(o && o->use_gradient))
    non_gui_gradient_length = 0.0;
  return paintbrush_stroke (drawable, num_points, points, TRUE);
}

// gradient_length is on the slider's scale, so 0 paints without a gradient. A nonzero method gives
// INCREMENTAL dabs.
gboolean paintbrush_non_gui (VeskDrawable *drawable, int num_points, double *points,
                             double fade_out, int method, double gradient_length)
{
  non_gui_incremental = method;
  non_gui_gradient_type = LOOP_TRIANGLE;
  non_gui_fade_out = fade_out;
  non_gui_gradient_length = gradient_length;
  return paintbrush_stroke (drawable, num_points, points, num_points == 1);
}

namespace {

// The incremental setting from before the gradient was switched on; gradient_toggled writes it
// then and reads it back when the gradient goes off.
int saved_incremental;

// Works through the widgets: moving a slider or toggling the button fires the handler that stores
// the new value. It needs paintbrush_options to be assigned already.
void paintbrush_options_reset ()
{
  PaintbrushOptions *o = paintbrush_options;
  paint_options_reset (&o->paint_options);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->fade_out_w), o->fade_out_d);
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->use_gradient_w), o->use_gradient_d);
  gtk_adjustment_set_value (GTK_ADJUSTMENT (o->gradient_length_w), o->gradient_length_d);
  gtk_option_menu_set_history (GTK_OPTION_MENU (o->gradient_type_w), guint (o->gradient_type_d));
  // Setting the menu's history does not activate an item, so gradient_type_activated is not run
  // and the field has to be set directly.
  o->gradient_type = o->gradient_type_d;
}

// Switching "Gradient" on forces "Incremental" on; switching it off gives
// back the value it had.
void gradient_toggled (GtkWidget *widget, gpointer data)
{
  auto *o = static_cast<PaintbrushOptions *> (data);
  o->use_gradient = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  gtk_widget_set_sensitive (o->gradient_type_w, o->use_gradient);
  if (GtkWidget *length = static_cast<GtkWidget *> (g_object_get_data (G_OBJECT (widget), "length")))
    gtk_widget_set_sensitive (length, o->use_gradient);
  GtkWidget *incremental = o->paint_options.incremental_w;
  if (o->use_gradient)
    {
      // Must be saved before it is overwritten. If incremental was off, this keeps FALSE, the
      // stroke runs with TRUE, and unticking the gradient brings FALSE back.
      saved_incremental = o->paint_options.incremental;
      o->paint_options.incremental = TRUE;
    }
  else
    o->paint_options.incremental = saved_incremental;
  // The field above is already right at this point; the button, if the panel has one, is made to
  // match and is locked while the gradient is on.
  if (incremental)
    {
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (incremental), o->paint_options.incremental);
      gtk_widget_set_sensitive (incremental, !o->use_gradient);
    }
}

// data carries the menu index rather than the options, which is why the global is used here.
void gradient_type_activated (GtkWidget *item, gpointer data)
{
  paintbrush_options->gradient_type = GPOINTER_TO_INT (data);
  (void) item;
}

// The sliders are bound to the addresses of fields in the struct, so it must stay allocated and in
// place as long as the widgets live.
PaintbrushOptions *paintbrush_options_new ()
{
  auto *o = g_new0 (PaintbrushOptions, 1);
  paint_options_init (&o->paint_options, PAINTBRUSH, paintbrush_options_reset);
  o->paint_options.tool_options.title = _("Paintbrush Options");
  // Current values and defaults are set before the widgets are made, because each slider takes its
  // starting position from the bound field.
  o->fade_out = o->fade_out_d = 0.0;
  o->use_gradient = o->use_gradient_d = FALSE;
  o->gradient_length = o->gradient_length_d = 10.0;
  o->gradient_type = o->gradient_type_d = LOOP_TRIANGLE;

  GtkWidget *table = gtk_table_new (4, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_table_set_row_spacing (GTK_TABLE (table), 0, 2);
  gtk_table_set_row_spacing (GTK_TABLE (table), 2, 3);
  gtk_box_pack_start (GTK_BOX (o->paint_options.tool_options.main_vbox), table, FALSE, FALSE, 0);

  // Makes a right-aligned label in the left column of the given row and returns it, so that the
  // caller can change its state.
  auto label = [table] (const char *text, int row) {
    GtkWidget *l = gtk_label_new (text);
    gtk_misc_set_alignment (GTK_MISC (l), 1.0, 0.5);
    gtk_table_attach (GTK_TABLE (table), l, 0, 1, guint (row), guint (row + 1), GTK_FILL,
                      GTK_FILL, 0, 0);
    gtk_widget_show (l);
    return l;
  };
  GtkWidget *scale;
  label (_("Fade Out:"), 0);
  o->fade_out_w = paint_options_slider (&o->fade_out, 0.0, 50.0, 1.0, 0.1, &scale);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, 0, 1);

  o->use_gradient_w = gtk_check_button_new_with_label (_("Gradient"));
  gtk_table_attach_defaults (GTK_TABLE (table), o->use_gradient_w, 0, 2, 1, 2);
  gtk_widget_show (o->use_gradient_w);

  GtkWidget *length_label = label (_("Length:"), 2);
  o->gradient_length_w = paint_options_slider (&o->gradient_length, 1.0, 50.0, 1.1, 0.1, &scale);
  gtk_table_attach_defaults (GTK_TABLE (table), scale, 1, 2, 2, 3);
  gtk_widget_set_sensitive (scale, FALSE);
  gtk_widget_set_sensitive (length_label, FALSE);
  // The struct keeps the slider's adjustment but not its widget, so gradient_toggled finds the
  // widget under this key.
  g_object_set_data (G_OBJECT (o->use_gradient_w), "length", scale);

  label (_("Type:"), 3);
  // N_ just marks the strings for translation; the lookup happens through _() in the loop. The
  // order must match GradientMode, as the index is stored as gradient_type.
  static const char *const types[] = { N_("Once Forward"), N_("Once Backward"),
                                       N_("Loop Sawtooth"), N_("Loop Triangle") };
  GtkWidget *menu = gtk_menu_new ();
  for (int i = 0; i < 4; i++)
    {
      GtkWidget *item = gtk_menu_item_new_with_label (_(types[i]));
      g_signal_connect (item, "activate", G_CALLBACK (gradient_type_activated),
                        GINT_TO_POINTER (i));
      gtk_menu_shell_append (GTK_MENU_SHELL (menu), item);
      gtk_widget_show (item);
    }
  o->gradient_type_w = gtk_option_menu_new ();
  gtk_option_menu_set_menu (GTK_OPTION_MENU (o->gradient_type_w), menu);
  gtk_option_menu_set_history (GTK_OPTION_MENU (o->gradient_type_w), guint (o->gradient_type));
  gtk_table_attach_defaults (GTK_TABLE (table), o->gradient_type_w, 1, 2, 3, 4);
  gtk_widget_set_sensitive (o->gradient_type_w, FALSE);
  gtk_widget_show (o->gradient_type_w);
  // Connected last, since the handler uses gradient_type_w and the "length" data.
  g_signal_connect (o->use_gradient_w, "toggled", G_CALLBACK (gradient_toggled), o);
  gtk_widget_show (table);
  return o;
}

} // namespace

// All paintbrush tools share one set of options. The reset comes after the assignment because it
// reads the global pointer.
Tool *paintbrush_tool_new ()
{
  if (!paintbrush_options)
    {
      paintbrush_options = paintbrush_options_new ();
      tools_register (PAINTBRUSH, &paintbrush_options->paint_options.tool_options);
      paintbrush_options_reset ();
    }
  return paint_core_new_picking (PAINTBRUSH, paintbrush_paint_func);
}

// paintbrush_options is left in place, so a later tool or default stroke finds the same settings.
void paintbrush_tool_free (Tool *tool)
{
  paint_core_free (tool);
}
