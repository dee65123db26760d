// The rotate tool.

#include "tools/rotate_tool.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"
#include "config/veskunit.h"
#include "model/veskimage.h"
#include "widgets/info_dialog.h"
#include "widgets/vesksizeentry.h"

#include <gdk/gdk.h>

#include <cmath>

namespace {

// Turns a drag about a centre point, or numbers entered in a dialog, into a matrix through which
// the cut pixels are resampled. The transform core drives it through rotate_tool_transform: INIT
// resets the angles and prepares the dialog, MOTION updates the values and then the matrix, RECALC
// rebuilds the matrix alone, and FINISH resamples. Dialog edits change the same angle and centre
// and meet the drag in rotate_tool_recalc, where the matrix is built. The dialog reads file-level
// variables, so the values on show are shared by the whole program.
constexpr int ANGLE = 0;
// The angle dragged so far, before snapping; ANGLE is the one the matrix uses. Both are in
// radians.
constexpr int REAL_ANGLE = 1;
constexpr int CENTER_X = 2;
constexpr int CENTER_Y = 3;

constexpr double FIFTEEN_DEG = G_PI / 12.0;

// What the info dialog shows.
double angle_val;
double center_vals[2];
GtkWidget *sizeentry = nullptr;

void rotate_tool_recalc (Tool *tool);

// Converts the state to what the dialog shows, for example pi/2 to 90 degrees, then has the dialog
// refreshed from these variables.
void rotate_info_update (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  angle_val = 180.0 * tc->transform_values[ANGLE] / G_PI;
  center_vals[0] = tc->cx;
  center_vals[1] = tc->cy;
  transform_core_info_update ();
}

// Serves both the spin button and the slider.
void rotate_angle_changed (GtkAdjustment *adjustment, gpointer data)
{
  auto *tool = static_cast<Tool *> (data);
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  const double value = G_PI * gtk_adjustment_get_value (adjustment) / 180.0;
  if (value != tc->transform_values[ANGLE])
    {
      // The values change between pause and resume, so the outline is not left active while the
      // angle and the matrix disagree.
      draw_core_pause (tc->core, tool);
      tc->transform_values[ANGLE] = value;
      rotate_tool_recalc (tool);
      draw_core_resume (tc->core, tool);
    }
}

void rotate_center_changed (GtkWidget *widget, gpointer data)
{
  auto *tool = static_cast<Tool *> (data);
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  // Adding a half and taking the floor rounds negative centres correctly too: -2.3 gives
  // floor(-1.8) = -2, where a plain cast would give -1.
  const int cx = int (std::floor (vesk_size_entry_get_refval (entry, 0) + 0.5));
  const int cy = int (std::floor (vesk_size_entry_get_refval (entry, 1) + 0.5));
  if (cx != tc->cx || cy != tc->cy)
    {
      draw_core_pause (tc->core, tool);
      tc->cx = cx;
      tc->cy = cy;
      rotate_tool_recalc (tool);
      draw_core_resume (tc->core, tool);
    }
}

void rotate_info_create (Tool *tool, VDisplay *display)
{
  transform_info = info_dialog_new (_("Rotation Information"));
  GtkWidget *spin = info_dialog_add_spinbutton (transform_info, _("Angle:"), &angle_val, -180,
                                                180, 1, 15, 0, 1, 2, rotate_angle_changed, tool);
  gtk_spin_button_set_wrap (GTK_SPIN_BUTTON (spin), TRUE);
  // The upper limit of 181 less the page size of 1 lets the slider reach 180, like the spin
  // button.
  GtkWidget *scale = info_dialog_add_scale (transform_info, "", &angle_val, -180, 181, 0.01, 0.1,
                                            1, -1, rotate_angle_changed, tool);
  gtk_widget_set_size_request (scale, 180, -1);

  // This spin button has no value or callback of its own: it joins the size entry below, which
  // reports both coordinates.
  GtkWidget *cx_spin = info_dialog_add_spinbutton (transform_info, _("Center X:"), nullptr, -1,
                                                   1, 1, 10, 0, 1, 2, nullptr, nullptr);
  const int unit = display && display->image ? vesk_image_get_unit (display->image) : UNIT_PIXEL;
  sizeentry = info_dialog_add_sizeentry (transform_info, _("Y:"), center_vals, 1, unit, "%a",
                                         TRUE, TRUE, FALSE, REFVAL_SIZE, rotate_center_changed,
                                         tool);
  // X is then field 0 and Y field 1, the order in which the other functions read and set them.
  vesk_size_entry_add_field (VESK_SIZE_ENTRY (sizeentry), GTK_SPIN_BUTTON (cx_spin), nullptr);
  gtk_table_set_row_spacing (GTK_TABLE (transform_info->info_table), 1, 6);
  gtk_table_set_row_spacing (GTK_TABLE (transform_info->info_table), 2, 0);
}

// The size entry set up for this image and area, its handlers blocked.
void rotate_info_setup (Tool *tool, VDisplay *display)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  if (!sizeentry || !display || !display->image)
    return;
  VeskImage *image = display->image;
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (sizeentry);
  // INIT calls this before it resets transform_values, so an unblocked handler would recalculate
  // with the previous rotation's angle and overwrite the centre with a half-prepared field.
  g_signal_handlers_block_matched (sizeentry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, tool);
  vesk_size_entry_set_unit (entry, display->dot_for_dot ? UNIT_PIXEL : vesk_image_get_unit (image));
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);
  vesk_size_entry_set_resolution (entry, 0, xres, FALSE);
  vesk_size_entry_set_resolution (entry, 1, yres, FALSE);
  // The centre may lie up to 65536 pixels outside the image: a width of 1000 allows -65536 to
  // 66536.
  vesk_size_entry_set_refval_boundaries (entry, 0, -65536, vesk_image_get_width (image) + 65536);
  vesk_size_entry_set_refval_boundaries (entry, 1, -65536, vesk_image_get_height (image) + 65536);
  vesk_size_entry_set_size (entry, 0, tc->x1, tc->x2);
  vesk_size_entry_set_size (entry, 1, tc->y1, tc->y2);
  vesk_size_entry_set_refval (entry, 0, center_vals[0]);
  vesk_size_entry_set_refval (entry, 1, center_vals[1]);
  g_signal_handlers_unblock_matched (sizeentry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                     tool);
  // Undoes the disabling done at FINISH.
  gtk_widget_set_sensitive (transform_info->shell, TRUE);
}

void rotate_tool_recalc (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  vesk_matrix3_identity (&tc->transform);
  // The steps apply in this order: centre to the origin, turn, move back. A centre of (50, 40)
  // goes to (0, 0), stays there under the turn and returns to (50, 40).
  vesk_matrix3_translate (&tc->transform, -tc->cx, -tc->cy);
  vesk_matrix3_rotate (&tc->transform, tc->transform_values[ANGLE]);
  vesk_matrix3_translate (&tc->transform, tc->cx, tc->cy);
  transform_core_transform_bounding_box (tool);
  rotate_info_update (tool);
}

void rotate_tool_motion (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  double *v = tc->transform_values;

  if (tc->handle == HANDLE_CENTER)
    {
      tc->cx = tc->curx;
      tc->cy = tc->cury;
      v[CENTER_X] = tc->cx;
      v[CENTER_Y] = tc->cy;
      return;
    }

  // The y differences are reversed because image y grows downwards. Moving from right of the
  // centre to below it gives a2 = 0 and a1 = -pi/2, so d = pi/2: clockwise on screen is positive.
  double a1 = std::atan2 (double (tc->cy - tc->cury), double (tc->curx - tc->cx));
  const double a2 = std::atan2 (double (tc->cy - tc->lasty), double (tc->lastx - tc->cx));
  double d = a2 - a1;
  // Crossing the negative x axis: measure the short way round.
  if (d > G_PI || d < -G_PI)
    {
      // From 170 to -170 degrees d is 340; a1 becomes 190 and d is -20.
      a1 = a1 >= 0 ? a1 - 2 * G_PI : a1 + 2 * G_PI;
      d = a2 - a1;
    }

  // Since d is at most half a turn, one correction brings the sum back into the dialog's range.
  v[REAL_ANGLE] += d;
  if (v[REAL_ANGLE] < -G_PI)
    v[REAL_ANGLE] += 2 * G_PI;
  else if (v[REAL_ANGLE] > G_PI)
    v[REAL_ANGLE] -= 2 * G_PI;

  // Snaps to the nearest 15 degrees: 37 gives 30 and 38 gives 45. The unsnapped sum is kept, so
  // small movements still add up to the next step.
  if (tc->state & GDK_CONTROL_MASK)
    v[ANGLE] = FIFTEEN_DEG * std::floor ((v[REAL_ANGLE] + FIFTEEN_DEG / 2.0) / FIFTEEN_DEG);
  else
    v[ANGLE] = v[REAL_ANGLE];
}

} // namespace

void *rotate_tool_transform (Tool *tool, VDisplay *display, int action)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  switch (action)
    {
    case TRANSFORM_INIT:
      angle_val = 0.0;
      center_vals[0] = tc->cx;
      center_vals[1] = tc->cy;
      // Without a windowing display no dialog is made; sizeentry then stays null and the setup
      // returns early.
      if (!transform_info && gdk_display_get_default ())
        rotate_info_create (tool, display);
      rotate_info_setup (tool, display);
      tc->transform_values[ANGLE] = 0.0;
      tc->transform_values[REAL_ANGLE] = 0.0;
      tc->transform_values[CENTER_X] = tc->cx;
      tc->transform_values[CENTER_Y] = tc->cy;
      return nullptr;
    case TRANSFORM_MOTION:
      rotate_tool_motion (tool);
      // The matrix is rebuilt from the total angle, not multiplied by each step, so rounding
      // errors do not pile up in it.
      rotate_tool_recalc (tool);
      return nullptr;
    case TRANSFORM_RECALC:
      rotate_tool_recalc (tool);
      return GINT_TO_POINTER (TRUE);
    case TRANSFORM_FINISH:
      transform_core_info_sensitive (FALSE);
      if (!display)
        return nullptr;
      return rotate_tool_rotate (display->image, tool->drawable, display,
                                 tc->transform_values[ANGLE], tc->cut_tiles,
                                 transform_tool_smoothing (), &tc->transform);
    default:
      return nullptr;
    }
}

Tool *tools_new_rotate ()
{
  return transform_core_new_tool (ROTATE, rotate_tool_transform);
}

// The pointer must be cleared, or a later setup could use a destroyed widget.
void tools_free_rotate (Tool *tool)
{
  // The dialog (and its size entry) goes with the tool.
  sizeentry = nullptr;
  transform_core_free (tool);
}

TileManager *rotate_tool_rotate (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                                 double, TileManager *float_tiles, gboolean interpolation,
                                 const VeskMatrix3 *matrix)
{
  return transform_core_do_with_progress (image, drawable, display, _("Rotating..."), float_tiles,
                                          interpolation, matrix);
}
