// The scale tool.

#include "tools/scale_tool.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "config/veskunit.h"
#include "model/veskimage.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"
#include "widgets/vesksizeentry.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Maps the original box, tc->x1 to x2 and y1 to y2, onto a target box kept in transform_values. A
// corner drag or a size entered in the dialog moves edges of the target; scale_tool_recalc then
// derives the matrix, the transformed bounds and the dialog texts from it. The transform core
// calls scale_tool_transform, where INIT makes the target equal to the original and FINISH
// resamples the cut tiles through the last matrix. The texts and sizes on show live in file-level
// buffers that are rewritten in place.
constexpr int X0 = 0;   // left
constexpr int Y0 = 1;   // top
constexpr int X1 = 2;   // right
constexpr int Y1 = 3;   // bottom

// g_snprintf cuts longer text to fit and still terminates it, so a long unit symbol cannot overrun
// the buffers.
constexpr size_t TEXT_LENGTH = 40;
char orig_width_buf[TEXT_LENGTH], orig_height_buf[TEXT_LENGTH];
char x_ratio_buf[TEXT_LENGTH], y_ratio_buf[TEXT_LENGTH];
// The target width and height in pixels, whatever unit the entry displays.
double size_vals[2];
// The unit of the area texts, kept across images; percent is not kept.
int label_unit = UNIT_PIXEL;
GtkWidget *sizeentry = nullptr;
// Set at INIT because the dialog's handlers receive the tool but no display, and the texts need
// the image's resolution.
VDisplay *info_display = nullptr;

void scale_tool_recalc (Tool *tool);

void scale_info_update (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  const double *v = tc->transform_values;
  if (sizeentry)
    {
      const int unit = vesk_size_entry_get_unit (VESK_SIZE_ENTRY (sizeentry));
      if (unit != UNIT_PERCENT)
        label_unit = unit;
    }
  // Without an image there is no resolution to convert with, so the texts fall back to pixels.
  VeskImage *image = info_display ? info_display->image : nullptr;
  if (label_unit == UNIT_PIXEL || !image)
    {
      g_snprintf (orig_width_buf, TEXT_LENGTH, "%d", tc->x2 - tc->x1);
      g_snprintf (orig_height_buf, TEXT_LENGTH, "%d", tc->y2 - tc->y1);
    }
  else
    {
      // Formatted here rather than through a format built from the unit:
      // the unit's symbol comes from files.
      double xres, yres;
      vesk_image_get_resolution (image, &xres, &yres);
      // One decimal more than the unit asks for, with the unit's own count held to 0 to 6.
      const int digits = std::clamp (vesk_unit_get_digits (label_unit), 0, 6) + 1;
      const double f = vesk_unit_get_factor (label_unit);
      const char *symbol = vesk_unit_get_symbol (label_unit);
      // Pixels over resolution give inches, and the factor converts those to the unit: 300 pixels
      // at 150 per inch with a factor of 2.54 give 5.08.
      g_snprintf (orig_width_buf, TEXT_LENGTH, "%.*f %s", digits, (tc->x2 - tc->x1) * f / xres,
                  symbol);
      g_snprintf (orig_height_buf, TEXT_LENGTH, "%.*f %s", digits, (tc->y2 - tc->y1) * f / yres,
                  symbol);
    }
  // Each edge is cut to an integer before subtracting, as in scale_tool_recalc, so the size shown
  // is the size the matrix produces.
  size_vals[0] = int (v[X1]) - int (v[X0]);
  size_vals[1] = int (v[Y1]) - int (v[Y0]);
  // An empty original shows a ratio of 0.00 instead of dividing by zero; otherwise 150 from 100
  // shows 1.50.
  const double rx = tc->x2 - tc->x1 ? size_vals[0] / (tc->x2 - tc->x1) : 0.0;
  const double ry = tc->y2 - tc->y1 ? size_vals[1] / (tc->y2 - tc->y1) : 0.0;
  g_snprintf (x_ratio_buf, TEXT_LENGTH, "%0.2f", rx);
  g_snprintf (y_ratio_buf, TEXT_LENGTH, "%0.2f", ry);
  transform_core_info_update ();
}

void scale_size_changed (GtkWidget *widget, gpointer data)
{
  auto *tool = static_cast<Tool *> (data);
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  double *v = tc->transform_values;
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (widget);
  // Adding a half before the cast rounds to nearest, which is enough here because the entry's
  // lower bound is 1.
  const int w = int (vesk_size_entry_get_refval (entry, 0) + 0.5);
  const int h = int (vesk_size_entry_get_refval (entry, 1) + 0.5);
  // A size equal to the current one stops here, so a dialog refresh that reports the same numbers
  // back causes no further recalculation.
  if (w != v[X1] - v[X0] || h != v[Y1] - v[Y0])
    {
      draw_core_pause (tc->core, tool);
      // The left and top edges stay; the new size moves the right and bottom ones.
      v[X1] = v[X0] + w;
      v[Y1] = v[Y0] + h;
      scale_tool_recalc (tool);
      draw_core_resume (tc->core, tool);
    }
}

void scale_unit_changed (GtkWidget *, gpointer data)
{
  // The target box does not change: the update reads the new unit from the entry and formats the
  // original size again.
  scale_info_update (static_cast<Tool *> (data));
}

void scale_info_create (Tool *tool, VDisplay *display)
{
  transform_info = info_dialog_new (_("Scaling Information"));
  // The dialog is given the buffers themselves, so later updates write into them and ask for a
  // refresh.
  info_dialog_add_label (transform_info, _("Original Width:"), orig_width_buf);
  info_dialog_add_label (transform_info, _("Height:"), orig_height_buf);
  GtkWidget *w_spin = info_dialog_add_spinbutton (transform_info, _("Current Width:"), nullptr,
                                                  -1, 1, 1, 10, 0, 1, 2, nullptr, nullptr);
  const int unit = display && display->image ? vesk_image_get_unit (display->image) : UNIT_PIXEL;
  sizeentry = info_dialog_add_sizeentry (transform_info, _("Height:"), size_vals, 1, unit, "%a",
                                         TRUE, TRUE, FALSE, REFVAL_SIZE, scale_size_changed,
                                         tool);
  g_signal_connect (sizeentry, "unit_changed", G_CALLBACK (scale_unit_changed), tool);
  // The width button becomes field 0 and the height field 1, so scale_size_changed gets both from
  // one widget.
  vesk_size_entry_add_field (VESK_SIZE_ENTRY (sizeentry), GTK_SPIN_BUTTON (w_spin), nullptr);
  info_dialog_add_label (transform_info, _("Scale Ratio X:"), x_ratio_buf);
  info_dialog_add_label (transform_info, _("Y:"), y_ratio_buf);
  gtk_table_set_row_spacing (GTK_TABLE (transform_info->info_table), 1, 4);
  gtk_table_set_row_spacing (GTK_TABLE (transform_info->info_table), 2, 0);
}

void scale_info_setup (Tool *tool, VDisplay *display)
{
  if (!sizeentry || !display || !display->image)
    return;
  VeskImage *image = display->image;
  VeskSizeEntry *entry = VESK_SIZE_ENTRY (sizeentry);
  // Matching on the data pointer alone blocks the size and the unit handler together. INIT has not
  // yet stored the new box, so either would work from the previous one.
  g_signal_handlers_block_matched (sizeentry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, tool);
  vesk_size_entry_set_unit (entry, display->dot_for_dot ? UNIT_PIXEL : vesk_image_get_unit (image));
  double xres, yres;
  vesk_image_get_resolution (image, &xres, &yres);
  vesk_size_entry_set_resolution (entry, 0, xres, FALSE);
  vesk_size_entry_set_resolution (entry, 1, yres, FALSE);
  for (int f = 0; f < 2; f++)
    {
      vesk_size_entry_set_refval_boundaries (entry, f, 1, 16777216);
      vesk_size_entry_set_size (entry, f, 0, size_vals[f]);
      vesk_size_entry_set_refval (entry, f, size_vals[f]);
    }
  g_signal_handlers_unblock_matched (sizeentry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                     tool);
  gtk_widget_set_sensitive (transform_info->shell, TRUE);
}

void scale_tool_recalc (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  const double *v = tc->transform_values;
  const int L = int (v[X0]), T = int (v[Y0]), R = int (v[X1]), B = int (v[Y1]);

  // An empty side keeps a factor of 1, as there is nothing to divide by.
  const double sx = tc->x2 - tc->x1 ? double (R - L) / (tc->x2 - tc->x1) : 1.0;
  const double sy = tc->y2 - tc->y1 ? double (B - T) / (tc->y2 - tc->y1) : 1.0;

  // The corner opposite the one dragged stays where it is.
  int fx, fy, shx, shy;
  // With a corner handle, x maps to (x + shx - fx) * sx + fx. For a box from 10 to 110 whose left
  // edge is dragged to 60, fx = 110, shx = 0 and sx = 0.5, so 110 stays put and 10 goes to -100,
  // -50 and then 60.
  switch (tc->handle)
    {
    case HANDLE_TOP_LEFT:
      fx = R, fy = B, shx = R - tc->x2, shy = B - tc->y2;
      break;
    case HANDLE_TOP_RIGHT:
      fx = L, fy = B, shx = L - tc->x1, shy = B - tc->y2;
      break;
    case HANDLE_BOTTOM_LEFT:
      fx = R, fy = T, shx = R - tc->x2, shy = T - tc->y1;
      break;
    case HANDLE_BOTTOM_RIGHT:
      fx = L, fy = T, shx = L - tc->x1, shy = T - tc->y1;
      break;
    default:
      fx = L, fy = T, shx = 0, shy = 0;
      break;
    }

  vesk_matrix3_identity (&tc->transform);
  // The order matters: the fixed corner must be at the origin when the scale is applied, and is
  // moved to its place afterwards.
  vesk_matrix3_translate (&tc->transform, shx - fx, shy - fy);
  vesk_matrix3_scale (&tc->transform, sx, sy);
  vesk_matrix3_translate (&tc->transform, fx, fy);
  transform_core_transform_bounding_box (tool);
  scale_info_update (tool);
}

void scale_tool_motion (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  double *v = tc->transform_values;
  // The movement since the last handled point, added to the target's edges below.
  int dx = tc->curx - tc->lastx;
  int dy = tc->cury - tc->lasty;

  double *x, *y, *ox, *oy;   // the dragged corner and its opposite
  // Pointers to the two dragged edges and the two opposite ones let the rest of the function treat
  // the four corners alike. Any other handle leaves the box as it is.
  switch (tc->handle)
    {
    case HANDLE_TOP_LEFT: x = &v[X0], y = &v[Y0], ox = &v[X1], oy = &v[Y1]; break;
    case HANDLE_TOP_RIGHT: x = &v[X1], y = &v[Y0], ox = &v[X0], oy = &v[Y1]; break;
    case HANDLE_BOTTOM_LEFT: x = &v[X0], y = &v[Y1], ox = &v[X1], oy = &v[Y0]; break;
    case HANDLE_BOTTOM_RIGHT: x = &v[X1], y = &v[Y1], ox = &v[X0], oy = &v[Y0]; break;
    default: return;
    }

  // Mod1 alone keeps the horizontal edge position and Control alone the vertical one; both
  // together keep the proportions, further down.
  const unsigned int mods = tc->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK);
  if (mods == GDK_MOD1_MASK)
    dx = 0;
  else if (mods == GDK_CONTROL_MASK)
    dy = 0;

  *x += dx;
  *y += dy;

  // At least one pixel wide and high.
  const bool left = x == &v[X0], top = y == &v[Y0];
  // The dragged edge stops one pixel short of the opposite one instead of crossing it: with the
  // right edge at 100, a left edge pulled to 105 becomes 99.
  if (left ? *x >= *ox : *x <= *ox)
    *x = left ? *ox - 1 : *ox + 1;
  if (top ? *y >= *oy : *y <= *oy)
    *y = top ? *oy - 1 : *oy + 1;

  // The side that is larger in proportion decides. For a 200 by 100 original the ratio is 2; a
  // drag to 300 by 120 gives 2 * 120 = 240, less than 300, so the height becomes 150. The height
  // test avoids a division by zero.
  if (mods == (GDK_CONTROL_MASK | GDK_MOD1_MASK) && tc->y2 != tc->y1)
    {
      const double ratio = double (tc->x2 - tc->x1) / double (tc->y2 - tc->y1);
      int mx = int (std::fabs (*ox - *x));
      int my = int (std::fabs (*oy - *y));
      if (ratio * my < mx)
        my = int (mx / ratio);
      else
        mx = int (ratio * my);
      *x = left ? *ox - mx : *ox + mx;
      *y = top ? *oy - my : *oy + my;
    }
}

} // namespace

void *scale_tool_transform (Tool *tool, VDisplay *display, int action)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  switch (action)
    {
    case TRANSFORM_INIT:
      info_display = display;
      // Filled before the dialog is created and set up, since both use these sizes.
      size_vals[0] = tc->x2 - tc->x1;
      size_vals[1] = tc->y2 - tc->y1;
      if (!transform_info && gdk_display_get_default ())
        scale_info_create (tool, display);
      scale_info_setup (tool, display);
      tc->transform_values[X0] = tc->x1;
      tc->transform_values[Y0] = tc->y1;
      tc->transform_values[X1] = tc->x2;
      tc->transform_values[Y1] = tc->y2;
      return nullptr;
    case TRANSFORM_MOTION:
      // The motion changes just the target box; the matrix follows from the recalculation after
      // it.
      scale_tool_motion (tool);
      scale_tool_recalc (tool);
      return nullptr;
    case TRANSFORM_RECALC:
      scale_tool_recalc (tool);
      return GINT_TO_POINTER (TRUE);
    case TRANSFORM_FINISH:
      // The dialog stays disabled until the next INIT enables it.
      transform_core_info_sensitive (FALSE);
      if (!display)
        return nullptr;
      return scale_tool_scale (display->image, tool->drawable, display, tc->transform_values,
                               tc->cut_tiles, transform_tool_smoothing (), &tc->transform);
    default:
      return nullptr;
    }
}

Tool *tools_new_scale ()
{
  return transform_core_new_tool (SCALE, scale_tool_transform);
}

// Both pointers are dropped so that a later tool does not reach the old dialog's entry or a
// display that may be gone.
void tools_free_scale (Tool *tool)
{
  sizeentry = nullptr;
  info_display = nullptr;
  transform_core_free (tool);
}

TileManager *scale_tool_scale (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                               const double *, TileManager *float_tiles, gboolean interpolation,
                               const VeskMatrix3 *matrix)
{
  return transform_core_do_with_progress (image, drawable, display, _("Scaling..."), float_tiles,
                                          interpolation, matrix);
}
