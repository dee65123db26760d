// The colour picker.

#include "tools/color_picker.h"

#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "model/vimage_projection.h"
#include "platform/intl.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "widgets/button_row.h"
#include "widgets/color_swatch.h"
#include "widgets/info_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Picks the colour under the pointer, from the drawable or the composite, optionally averaged over
// a square. Press, motion and release all go through pick_at, which converts the position and
// calls color_picker_get_color. That stores its result in col_value and sample_type and passes it
// to the active colour hook. color_picker_info_update then formats those globals into the text
// buffers shown by the info window, so it has to follow the pick. During a drag a draw core keeps
// the outline of the averaged square on the canvas.
int col_value[5] = { 0, 0, 0, 0, 0 };
// Tells readers of col_value which of its slots apply. It is set before the pixel is read, so it
// changes even when the position turns out to lie outside the source.
int sample_type = RGB_IMAGE;
ColorPickerOptions *color_picker_options = nullptr;
// Receives the picked red, green and blue with the picking state. While it is null, picks only
// fill the globals.
void (*color_picker_active_color_hook) (int red, int green, int blue, int state) = nullptr;

namespace {

constexpr int CURSOR_COLOR_PICKER = 160;
constexpr int CURSOR_TOP_LEFT_ARROW = 132;

// The picking state handed to the palette for the whole drag: 2 leaves it,
// 0 then 1 after a Shift press add an entry and then change it.
int update_type = 2;

// The window and its swatch are created together on a press and freed together with the tool, so
// both are set or both are null.
InfoDialog *color_picker_info = nullptr;
ColorSwatch *color_area = nullptr;

// Room for the longest text, a hex triplet of # and six digits, plus the terminator. The info
// window's labels are given these buffers, so they must outlive the window and are rewritten in
// place.
constexpr size_t TEXT_LENGTH = 8;
char red_buf[TEXT_LENGTH], green_buf[TEXT_LENGTH], blue_buf[TEXT_LENGTH];
char alpha_buf[TEXT_LENGTH], index_buf[TEXT_LENGTH], gray_buf[TEXT_LENGTH];
char hex_buf[TEXT_LENGTH];

ColorPicker *picker_of (Tool *tool) { return static_cast<ColorPicker *> (tool->private_data); }

// This and the next three functions stand in for options that do not exist yet, returning the same
// defaults that color_picker_options_new sets.
gboolean opt_sample_merged ()
{
  return color_picker_options ? color_picker_options->sample_merged : FALSE;
}
gboolean opt_sample_average ()
{
  return color_picker_options ? color_picker_options->sample_average : FALSE;
}
double opt_average_radius ()
{
  return color_picker_options ? color_picker_options->average_radius : 1.0;
}
gboolean opt_update_active ()
{
  return color_picker_options ? color_picker_options->update_active : TRUE;
}

// Restores the values first and then the widgets. It works on the global pointer, which must be
// set before the call.
void color_picker_options_reset ()
{
  ColorPickerOptions *o = color_picker_options;
  o->sample_merged = o->sample_merged_d;
  o->sample_average = o->sample_average_d;
  o->average_radius = o->average_radius_d;
  o->update_active = o->update_active_d;
  // The widgets are made together or, without a display, not at all, so testing one of them is
  // enough.
  if (o->sample_merged_w)
    {
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->sample_merged_w), o->sample_merged_d);
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->sample_average_w),
                                    o->sample_average_d);
      gtk_adjustment_set_value (GTK_ADJUSTMENT (o->average_radius_w), o->average_radius_d);
      gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (o->update_active_w), o->update_active_d);
    }
}

// The data is a list of widgets, each of which is enabled exactly while the toggle is on.
void average_sensitivity (GtkWidget *widget, gpointer data)
{
  const gboolean on = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  for (GSList *l = static_cast<GSList *> (data); l; l = l->next)
    gtk_widget_set_sensitive (GTK_WIDGET (l->data), on);
}

// Sets the defaults, then builds the option widgets when there is a display. Without one the
// widget pointers stay null from g_new0 and the options still work as plain values.
ColorPickerOptions *color_picker_options_new ()
{
  auto *o = g_new0 (ColorPickerOptions, 1);
  o->sample_merged = o->sample_merged_d = FALSE;
  o->sample_average = o->sample_average_d = FALSE;
  o->average_radius = o->average_radius_d = 1.0;
  o->update_active = o->update_active_d = TRUE;
  o->tool_options.title = _("Color Picker Options");
  o->tool_options.reset_func = color_picker_options_reset;
  // Stored before the widgets are built, because the reset at the end reads the global.
  color_picker_options = o;

  if (!gdk_display_get_default ())
    return o;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  // Takes over the box's floating reference, so the options own the box until some container takes
  // it in.
  o->tool_options.main_vbox = GTK_WIDGET (g_object_ref_sink (vbox));

  o->sample_merged_w
    = tool_options_check_button_new (vbox, N_("Sample Merged"), &o->sample_merged);

  GtkWidget *table = gtk_table_new (2, 2, FALSE);
  gtk_table_set_col_spacing (GTK_TABLE (table), 0, 4);
  gtk_box_pack_start (GTK_BOX (vbox), table, FALSE, FALSE, 0);

  o->sample_average_w
    = tool_options_check_button_new (nullptr, N_("Sample Average"), &o->sample_average);
  gtk_table_attach (GTK_TABLE (table), o->sample_average_w, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);

  GtkWidget *label = gtk_label_new (_("Radius:"));
  gtk_misc_set_alignment (GTK_MISC (label), 1.0, 1.0);
  gtk_table_attach (GTK_TABLE (table), label, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);

  // The radius runs from 1 to 15 in steps of 2; the page size of 0 lets the slider reach 15.
  o->average_radius_w = gtk_adjustment_new (o->average_radius_d, 1.0, 15.0, 2.0, 2.0, 0.0);
  GtkWidget *scale = gtk_hscale_new (GTK_ADJUSTMENT (o->average_radius_w));
  gtk_scale_set_digits (GTK_SCALE (scale), 0);
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  gtk_table_attach (GTK_TABLE (table), scale, 1, 2, 0, 2, GtkAttachOptions (GTK_EXPAND | GTK_FILL),
                    GTK_FILL, 0, 0);
  g_signal_connect (o->average_radius_w, "value_changed",
                    G_CALLBACK (tool_options_double_adjustment_update), &o->average_radius);

  // The scale and its label follow "Sample Average"; the list lives as
  // long as the options.
  GSList *dependents = g_slist_prepend (g_slist_prepend (nullptr, label), scale);
  g_signal_connect (o->sample_average_w, "toggled", G_CALLBACK (average_sensitivity), dependents);
  // Set by hand because the toggled signal comes only with a change. The button starts off and its
  // default is off, so average_sensitivity would not be called.
  gtk_widget_set_sensitive (scale, o->sample_average_d);
  gtk_widget_set_sensitive (label, o->sample_average_d);

  o->update_active_w = gtk_check_button_new_with_label (_("Update Active Color"));
  gtk_box_pack_start (GTK_BOX (vbox), o->update_active_w, FALSE, FALSE, 0);
  g_signal_connect (o->update_active_w, "toggled", G_CALLBACK (tool_options_toggle_update),
                    &o->update_active);

  gtk_widget_show_all (vbox);
  // Brings the widgets into line with the defaults. The "Update Active Color" button was created
  // unchecked while its default is TRUE, and this call checks it.
  color_picker_options_reset ();
  return o;
}

// Reads the pixel as a new 5-byte array, or none outside the source.
guchar *sample_at (VeskImage *image, VeskDrawable *drawable, bool merged, int x, int y)
{
  // Positions arrive in image coordinates. The composite is read with them directly, while a
  // drawable needs its offsets taken off first: image x 120 in a drawable at offset 100 is its
  // column 20.
  if (merged)
    return vesk_image_get_color_at (image, x, y);
  int offx, offy;
  vesk_drawable_offsets (drawable, &offx, &offy);
  return vesk_drawable_get_color_at (drawable, x - offx, y - offy);
}

// Only hides the window, which the next update brings up again.
void info_window_close_callback (GtkWidget *, gpointer)
{
  if (color_picker_info)
    info_dialog_popdown (color_picker_info);
}

ButtonRowItem info_buttons[] = { { N_("Close"), info_window_close_callback, nullptr, nullptr } };

// Chooses the rows by the type it is given: colour channels, a single intensity, or for the
// remaining types an index together with its colour. Each row is tied to one of the static text
// buffers.
void color_picker_info_window_create (int type)
{
  color_picker_info = info_dialog_new (_("Color Picker"));
  switch (type)
    {
    case RGB_IMAGE:
    case RGBA_IMAGE:
      info_dialog_add_label (color_picker_info, _("Red:"), red_buf);
      info_dialog_add_label (color_picker_info, _("Green:"), green_buf);
      info_dialog_add_label (color_picker_info, _("Blue:"), blue_buf);
      info_dialog_add_label (color_picker_info, _("Alpha:"), alpha_buf);
      info_dialog_add_label (color_picker_info, _("Hex Triplet:"), hex_buf);
      break;
    case GRAY_IMAGE:
    case GRAYA_IMAGE:
      info_dialog_add_label (color_picker_info, _("Intensity:"), gray_buf);
      info_dialog_add_label (color_picker_info, _("Alpha:"), alpha_buf);
      info_dialog_add_label (color_picker_info, _("Hex Triplet:"), hex_buf);
      break;
    default:
      info_dialog_add_label (color_picker_info, _("Index:"), index_buf);
      info_dialog_add_label (color_picker_info, _("Alpha:"), alpha_buf);
      info_dialog_add_label (color_picker_info, _("Red:"), red_buf);
      info_dialog_add_label (color_picker_info, _("Green:"), green_buf);
      info_dialog_add_label (color_picker_info, _("Blue:"), blue_buf);
      info_dialog_add_label (color_picker_info, _("Hex Triplet"), hex_buf);
      break;
    }

  // The field table and a swatch beside it.
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  // Removing the table from its box drops the box's reference. This extra one keeps the table
  // alive until the new hbox holds it.
  g_object_ref (color_picker_info->info_table);
  gtk_container_remove (GTK_CONTAINER (color_picker_info->vbox), color_picker_info->info_table);
  gtk_box_pack_start (GTK_BOX (hbox), color_picker_info->info_table, FALSE, FALSE, 0);
  g_object_unref (color_picker_info->info_table);
  // The swatch is black until the first valid pick gives it a colour.
  const guchar black[3] = { 0, 0, 0 };
  color_area = color_swatch_new (black, 48, 64);
  gtk_box_pack_start (GTK_BOX (hbox), color_area->widget, FALSE, FALSE, 0);
  gtk_box_pack_start (GTK_BOX (color_picker_info->vbox), hbox, FALSE, FALSE, 0);
  gtk_widget_show_all (hbox);

  make_button_row (color_picker_info->shell, info_buttons, G_N_ELEMENTS (info_buttons), 0);
}

// Writes the buffers from the last pick and then refreshes the window. With valid FALSE each field
// reads N/A and the swatch is greyed out, while col_value is left alone.
void color_picker_info_update (gboolean valid)
{
  const char *na = _("N/A");
  if (!valid)
    {
      if (color_area && gtk_widget_is_sensitive (color_area->widget))
        gtk_widget_set_sensitive (color_area->widget, FALSE);
      for (char *buf : { red_buf, green_buf, blue_buf, alpha_buf, index_buf, gray_buf, hex_buf })
        g_strlcpy (buf, na, TEXT_LENGTH);
    }
  else
    {
      if (color_area)
        gtk_widget_set_sensitive (color_area->widget, TRUE);
      // The alpha slot of col_value is written only for these types, so it is shown only for them.
      const bool alpha = sample_type == RGBA_IMAGE || sample_type == GRAYA_IMAGE
                         || sample_type == INDEXEDA_IMAGE;
      if (alpha)
        g_snprintf (alpha_buf, TEXT_LENGTH, "%d", col_value[3]);
      else
        g_strlcpy (alpha_buf, na, TEXT_LENGTH);
      guchar rgb[3] = { guchar (col_value[0]), guchar (col_value[1]), guchar (col_value[2]) };
      switch (sample_type)
        {
        case GRAY_IMAGE:
        case GRAYA_IMAGE:
          g_snprintf (gray_buf, TEXT_LENGTH, "%d", col_value[0]);
          // Grey uses slot 0 for all three parts, so an intensity of 128 shows as #808080. The
          // swatch colour is spread over its channels in the same way.
          g_snprintf (hex_buf, TEXT_LENGTH, "#%.2x%.2x%.2x", col_value[0], col_value[0],
                      col_value[0]);
          rgb[1] = rgb[2] = rgb[0];
          break;
        case INDEXED_IMAGE:
        case INDEXEDA_IMAGE:
          // Indexed images show the index and also the colour behind it, hence the fall into the
          // RGB case.
          g_snprintf (index_buf, TEXT_LENGTH, "%d", col_value[4]);
          [[fallthrough]];
        default:
          g_snprintf (red_buf, TEXT_LENGTH, "%d", col_value[0]);
          g_snprintf (green_buf, TEXT_LENGTH, "%d", col_value[1]);
          g_snprintf (blue_buf, TEXT_LENGTH, "%d", col_value[2]);
          g_snprintf (hex_buf, TEXT_LENGTH, "#%.2x%.2x%.2x", col_value[0], col_value[1],
                      col_value[2]);
          break;
        }
      if (color_area)
        color_swatch_set_color (color_area, rgb);
    }
  // Comes last so that the labels pick up the finished buffers. The popup also brings back a
  // window that was closed since the last pick.
  if (color_picker_info)
    {
      info_dialog_update (color_picker_info);
      info_dialog_popup (color_picker_info);
    }
}

// Converts the event position twice. The centre is taken with the last flag TRUE, because
// color_picker_draw converts it back with TRUE. The sampled point is taken with FALSE, in image
// coordinates, since sample_at subtracts the drawable's offsets itself. Returns FALSE when there
// is no pixel there.
gboolean pick_at (Tool *tool, VDisplay *display, double ex, double ey, int state)
{
  ColorPicker *cp = picker_of (tool);
  vdisplay_untransform_coords (display, int (ex), int (ey), &cp->centre_x, &cp->centre_y, FALSE,
                               TRUE);
  int x, y;
  vdisplay_untransform_coords (display, int (ex), int (ey), &x, &y, FALSE, FALSE);
  return color_picker_get_color (display->image, tool->drawable, x, y, opt_sample_merged (),
                                 opt_sample_average (), opt_average_radius (),
                                 opt_update_active (), state);
}

// Called by the draw core to outline the averaged square around the stored centre. Nothing is
// drawn unless averaging is on.
void color_picker_draw (Tool *tool)
{
  ColorPicker *cp = picker_of (tool);
  DrawCore *core = cp->core;
  VDisplay *display = tool->display;
  if (!opt_sample_average () || !core || !core->gc || !core->win || !display)
    return;
  int sx, sy;
  vdisplay_transform_coords (display, cp->centre_x, cp->centre_y, &sx, &sy, TRUE);
  // The scale packs two numbers, screen pixels in the upper part and image pixels in the low byte.
  // 0x0401 gives f = 4, so a radius of 3 makes rx 12 and a width of 4 + 24 = 28, which is 7 image
  // pixels. A zero in either half counts as 1, so nothing is divided by zero.
  const int dest = display->scale >> 8, src = display->scale & 0xff;
  const double f = src ? double (dest ? dest : 1) / src : 1.0;
  const double radius = opt_average_radius ();
  const int rx = int (f * radius), ry = int (f * radius);
  const int w = int (f) + 2 * rx, h = int (f) + 2 * ry;
  gdk_draw_rectangle (core->win, core->gc, FALSE, sx - rx, sy - ry, w, h);
  // A second outline two pixels further in. At rx = 1 and f = 0.5 the width is 2, and taking 4
  // from it would go negative, so small squares get one outline.
  if (rx > 1 && ry > 1)
    gdk_draw_rectangle (core->win, core->gc, FALSE, sx - rx + 2, sy - ry + 2, w - 4, h - 4);
}

// Starts a drag: picks at once, shows the result and puts up the outline.
void color_picker_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  ColorPicker *cp = picker_of (tool);
  tool->display = display;
  // Must be set before the window is created and before the pick, as both use tool->drawable.
  tool->drawable = vesk_image_active_drawable (display->image);
  tool->state = ACTIVE;

  // Built on the first press rather than with the tool, because the rows depend on the drawable's
  // type. Without a display there is no window, and picking works all the same.
  if (!color_picker_info && gdk_display_get_default ())
    color_picker_info_window_create (vesk_drawable_type (tool->drawable));

  tools_grab_pointer (display, bevent->time);

  gboolean valid;
  // With Shift, state 0 is passed for this one pick and 1 for the rest of the drag. Passing 0 on
  // each motion would add an entry every time.
  if (bevent->state & GDK_SHIFT_MASK)
    {
      valid = pick_at (tool, display, bevent->x, bevent->y, 0);
      update_type = 1;
    }
  else
    {
      valid = pick_at (tool, display, bevent->x, bevent->y, 2);
      update_type = 2;
    }
  color_picker_info_update (valid);
  // Started after the pick because the outline is drawn around the centre that pick_at stores.
  draw_core_start (cp->core, vdisplay_canvas_window (display), tool);
}

// Picks again at each new position with the state chosen by the press. Motion outside a drag or
// over another display is ignored.
void color_picker_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  ColorPicker *cp = picker_of (tool);
  if (tool->state != ACTIVE || tool->display != display)
    return;
  // The outline has to be taken away while the old centre is still stored; pick_at then moves the
  // centre, and resuming draws the outline in its new place.
  draw_core_pause (cp->core, tool);
  color_picker_info_update (pick_at (tool, display, mevent->x, mevent->y, update_type));
  draw_core_resume (cp->core, tool);
}

// Ends the drag with a last pick at the release position, still in the press's picking state.
void color_picker_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  ColorPicker *cp = picker_of (tool);
  tools_ungrab_pointer (bevent->time);
  color_picker_info_update (pick_at (tool, display, bevent->x, bevent->y, update_type));
  draw_core_stop (cp->core, tool);
  tool->state = INACTIVE;
}

// The picker cursor appears where some layer is found under the pointer, and the arrow elsewhere.
void color_picker_cursor_update (Tool *, GdkEventMotion *mevent, VDisplay *display)
{
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, FALSE, FALSE);
  vdisplay_install_tool_cursor (display, vesk_image_pick_correlate_layer (display->image, x, y)
                                           ? CURSOR_COLOR_PICKER : CURSOR_TOP_LEFT_ARROW);
}

// Every action is passed on to the draw core; HALT hides the info window as well.
void color_picker_control (Tool *tool, int action, VDisplay *)
{
  ColorPicker *cp = picker_of (tool);
  draw_core_control (cp->core, tool, action);
  if (action == HALT && color_picker_info)
    info_dialog_popdown (color_picker_info);
}

} // namespace

// The options are created and registered once and shared by later pickers. Each tool has its own
// record and draw core, released by tools_free_color_picker.
Tool *tools_new_color_picker ()
{
  if (!color_picker_options)
    tools_register (COLOR_PICKER, &color_picker_options_new ()->tool_options);

  Tool *tool = tools_new_tool (COLOR_PICKER);
  auto *cp = g_new0 (ColorPicker, 1);
  cp->core = draw_core_new (color_picker_draw);
  tool->private_data = cp;
  tool->preserve = FALSE;
  tool->button_press_func = color_picker_button_press;
  tool->button_release_func = color_picker_button_release;
  tool->motion_func = color_picker_motion;
  tool->cursor_update_func = color_picker_cursor_update;
  tool->control_func = color_picker_control;
  return tool;
}

void tools_free_color_picker (Tool *tool)
{
  ColorPicker *cp = picker_of (tool);
  // private_data is cleared at the end, so a second call returns here.
  if (!cp)
    return;
  // A tool freed in the middle of a drag still has its outline running, which must be stopped
  // before the core is freed.
  if (tool->state == ACTIVE)
    draw_core_stop (cp->core, tool);
  draw_core_free (cp->core);
  // Clearing the pointers makes the next press build a new window, with rows for the type of the
  // drawable then in use.
  if (color_picker_info)
    {
      info_dialog_free (color_picker_info);
      color_picker_info = nullptr;
      color_swatch_free (color_area);
      color_area = nullptr;
    }
  g_free (cp);
  tool->private_data = nullptr;
}

// Takes x and y in image coordinates whether or not a drawable is sampled. On FALSE col_value is
// untouched and the hook is not called; on TRUE both results and hook have been dealt with.
gboolean color_picker_get_color (VeskImage *image, VeskDrawable *drawable, int x, int y,
                                 gboolean sample_merged, gboolean sample_average,
                                 double average_radius, gboolean update_active, int state)
{
  // A null drawable is acceptable only when the composite is sampled; in that case the image must
  // be valid.
  if (!drawable && !sample_merged)
    return FALSE;
  if (sample_merged && !VESK_IS_IMAGE (image))
    return FALSE;

  // Stays false for the composite, so the index slot is filled only from an indexed drawable.
  bool indexed = false;
  if (sample_merged)
    sample_type = vesk_image_composite_type (image);
  else
    {
      sample_type = vesk_drawable_type (drawable);
      indexed = vesk_drawable_indexed (drawable);
    }
  const bool has_alpha = sample_type == RGBA_IMAGE || sample_type == GRAYA_IMAGE
                         || sample_type == INDEXEDA_IMAGE;

  // The centre pixel must exist even when averaging: a point just outside the source fails
  // although its square might overlap it.
  guchar *colour = sample_at (image, drawable, sample_merged, x, y);
  if (!colour)
    return FALSE;

  if (sample_average)
    {
      // Pixels outside the source are skipped, so the square is clamped to
      // it first: a huge radius from a plug-in costs no more than the source.
      const int r = int (std::min (average_radius, 1e9));
      int sw, sh, ox = 0, oy = 0;
      if (sample_merged)
        {
          sw = vesk_image_get_width (image);
          sh = vesk_image_get_height (image);
        }
      else
        {
          vesk_drawable_offsets (drawable, &ox, &oy);
          sw = drawable->width;
          sh = drawable->height;
        }
      // Worked in 64 bits because x - r or x + r may not fit an int. With x = 5, r = 3 and a
      // drawable 10 wide at offset 4, the columns run from max (2, 4) = 4 to min (8, 13) = 8, five
      // in all.
      const std::int64_t xa = std::max<std::int64_t> (std::int64_t (x) - r, ox);
      const std::int64_t xb = std::min<std::int64_t> (std::int64_t (x) + r, ox + sw - 1);
      const std::int64_t ya = std::max<std::int64_t> (std::int64_t (y) - r, oy);
      const std::int64_t yb = std::min<std::int64_t> (std::int64_t (y) + r, oy + sh - 1);

      // Sums over a very large square would overflow 32 bits.
      std::int64_t sum[4] = { 0, 0, 0, 0 };
      std::int64_t count = 0;
      for (std::int64_t j = ya; j <= yb; j++)
        for (std::int64_t i = xa; i <= xb; i++)
          {
            guchar *p = sample_at (image, drawable, sample_merged, int (i), int (j));
            if (!p)
              continue;
            // All four bytes are summed for simplicity, but the fourth average is used only when
            // the type has alpha.
            for (int c = 0; c < 4; c++)
              sum[c] += p[c];
            count++;
            g_free (p);
          }
      // Division drops the fraction, so values 10 and 11 average to 10. If no pixel was counted,
      // the centre pixel's colour stands.
      if (count > 0)
        {
          colour[0] = guchar (sum[0] / count);
          colour[1] = guchar (sum[1] / count);
          colour[2] = guchar (sum[2] / count);
          if (has_alpha)
            colour[3] = guchar (sum[3] / count);
        }
    }

  col_value[0] = colour[0];
  col_value[1] = colour[1];
  col_value[2] = colour[2];
  // Without alpha this slot keeps the value of an earlier pick, so readers must check sample_type
  // before using it.
  if (has_alpha)
    col_value[3] = colour[3];
  // An average of several pixels has no palette index of its own, so the slot is written for
  // single-pixel picks only.
  if (indexed && !sample_average)
    col_value[4] = colour[4];
  g_free (colour);

  // Called after col_value is complete, so code behind the hook can read the globals as well as
  // its arguments.
  if (update_active && color_picker_active_color_hook)
    color_picker_active_color_hook (col_value[0], col_value[1], col_value[2], state);
  return TRUE;
}

// The same pick with updating of the active colour forced on, whatever the tool's option says.
gboolean pick_color (VeskImage *image, VeskDrawable *drawable, int x, int y,
                     gboolean sample_merged, gboolean sample_average, double average_radius,
                     int state)
{
  return color_picker_get_color (image, drawable, x, y, sample_merged, sample_average,
                                 average_radius, TRUE, state);
}
