// The shear tool.

#include "tools/shear_tool.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"

#include <cstdlib>

namespace {

// Slants the area along one axis, chosen by the direction in which the drag first moves clearly.
// The transform core calls shear_tool_transform: INIT clears the amounts and the choice, MOTION
// settles the axis and adds to its amount, and the recalculation turns that into a matrix about
// the box's centre, which FINISH uses to resample. The two dialog fields change the same amounts
// and go through the same recalculation.
constexpr int HORZ_OR_VERT = 0;
// The amounts are in pixels: how far two opposite edges are shifted against each other, not a
// slope.
constexpr int XSHEAR = 1;
constexpr int YSHEAR = 2;

// Stored among the doubles of transform_values; small whole numbers are exact there, so comparing
// with == is reliable.
constexpr double ORIENTATION_HORIZONTAL_VALUE = 1.0;
constexpr double ORIENTATION_VERTICAL_VALUE = 2.0;

// The orientation waits for the first motion of more than 5 pixels; one
// decision for the whole program, as there is one shear tool at a time.
bool direction_unknown = true;

double xshear_val, yshear_val;

void shear_tool_recalc (Tool *tool);

void shear_info_update (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  xshear_val = tc->transform_values[XSHEAR];
  yshear_val = tc->transform_values[YSHEAR];
  transform_core_info_update ();
}

// The common part of the two handlers below; which selects the amount to change.
void shear_mag_changed (GtkAdjustment *adjustment, Tool *tool, int which)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  const int value = int (gtk_adjustment_get_value (adjustment));
  // An unchanged amount ends here, without pausing the outline or rebuilding the matrix.
  if (value != tc->transform_values[which])
    {
      draw_core_pause (tc->core, tool);
      tc->transform_values[which] = value;
      shear_tool_recalc (tool);
      draw_core_resume (tc->core, tool);
    }
}

void shear_x_mag_changed (GtkAdjustment *adjustment, gpointer data)
{
  shear_mag_changed (adjustment, static_cast<Tool *> (data), XSHEAR);
}

void shear_y_mag_changed (GtkAdjustment *adjustment, gpointer data)
{
  shear_mag_changed (adjustment, static_cast<Tool *> (data), YSHEAR);
}

void shear_tool_recalc (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  const double *v = tc->transform_values;

  // Single precision, as the shear amounts are shown.
  const float cx = 0.5f * float (tc->x1 + tc->x2);
  const float cy = 0.5f * float (tc->y1 + tc->y2);
  float width = float (tc->x2 - tc->x1);
  float height = float (tc->y2 - tc->y1);
  // An empty side counts as one pixel, since the amounts are divided by these.
  if (width == 0.0f)
    width = 1.0f;
  if (height == 0.0f)
    height = 1.0f;

  vesk_matrix3_identity (&tc->transform);
  vesk_matrix3_translate (&tc->transform, -cx, -cy);
  // One axis is sheared at a time. An amount of 20 over a height of 100 is a slope of 0.2, so
  // edges 50 above and below the centre move 10 pixels in opposite directions.
  if (v[HORZ_OR_VERT] == ORIENTATION_HORIZONTAL_VALUE)
    vesk_matrix3_xshear (&tc->transform, float (v[XSHEAR]) / height);
  else
    vesk_matrix3_yshear (&tc->transform, float (v[YSHEAR]) / width);
  vesk_matrix3_translate (&tc->transform, cx, cy);
  transform_core_transform_bounding_box (tool);
  shear_info_update (tool);
}

void shear_tool_motion (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  double *v = tc->transform_values;
  const int dx = tc->curx - tc->lastx;
  const int dy = tc->cury - tc->lasty;

  if (direction_unknown)
    {
      // Both distances must exceed neither limit to keep waiting: (4, 5) waits, (6, 0) decides.
      if (std::abs (dx) <= 5 && std::abs (dy) <= 5)
        {
          // Let the drag accumulate from the press point.
          tc->curx = tc->lastx;
          tc->cury = tc->lasty;
          return;
        }
      // Equal distances choose vertical: a drag of (8, 8) takes the else branch.
      if (std::abs (dy) < std::abs (dx))
        {
          v[HORZ_OR_VERT] = ORIENTATION_HORIZONTAL_VALUE;
          v[YSHEAR] = 0.0;
        }
      else
        {
          v[HORZ_OR_VERT] = ORIENTATION_VERTICAL_VALUE;
          v[XSHEAR] = 0.0;
        }
      // The movement that settled the axis is not dropped; it is applied just below.
      direction_unknown = false;
    }

  const int h = tc->handle;
  if (v[HORZ_OR_VERT] == ORIENTATION_HORIZONTAL_VALUE)
    {
      // A positive amount moves the bottom edge right and the top edge left, so the top handles
      // subtract: pulling one 10 to the right changes the amount by -10. Other handles change
      // nothing.
      if (h == HANDLE_TOP_LEFT || h == HANDLE_TOP_RIGHT)
        v[XSHEAR] -= dx;
      else if (h == HANDLE_BOTTOM_LEFT || h == HANDLE_BOTTOM_RIGHT)
        v[XSHEAR] += dx;
    }
  else
    {
      // The same rule for the vertical case, with left and right in place of top and bottom.
      if (h == HANDLE_TOP_LEFT || h == HANDLE_BOTTOM_LEFT)
        v[YSHEAR] -= dy;
      else if (h == HANDLE_TOP_RIGHT || h == HANDLE_BOTTOM_RIGHT)
        v[YSHEAR] += dy;
    }
}

} // namespace

void *shear_tool_transform (Tool *tool, VDisplay *display, int action)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  switch (action)
    {
    case TRANSFORM_INIT:
      if (!transform_info && gdk_display_get_default ())
        {
          transform_info = info_dialog_new (_("Shear Information"));
          info_dialog_add_spinbutton (transform_info, _("Shear Magnitude X:"), &xshear_val,
                                      -65536, 65536, 1, 15, 0, 1, 0, shear_x_mag_changed, tool);
          info_dialog_add_spinbutton (transform_info, _("Y:"), &yshear_val, -65536, 65536, 1,
                                      15, 0, 1, 0, shear_y_mag_changed, tool);
        }
      transform_core_info_sensitive (TRUE);
      // Each new transform has to choose its axis again.
      direction_unknown = true;
      // A recalculation before the first clear movement needs a valid orientation; with both
      // amounts zero it gives no shear.
      tc->transform_values[HORZ_OR_VERT] = ORIENTATION_HORIZONTAL_VALUE;
      tc->transform_values[XSHEAR] = 0.0;
      tc->transform_values[YSHEAR] = 0.0;
      return nullptr;
    case TRANSFORM_MOTION:
      shear_tool_motion (tool);
      // Runs even while the axis is undecided; the amounts are then unchanged and the matrix comes
      // out the same.
      shear_tool_recalc (tool);
      return nullptr;
    case TRANSFORM_RECALC:
      shear_tool_recalc (tool);
      return GINT_TO_POINTER (TRUE);
    case TRANSFORM_FINISH:
      transform_core_info_sensitive (FALSE);
      direction_unknown = true;
      // The dialog and the axis choice are reset even when there is no display to take an image
      // from.
      if (!display)
        return nullptr;
      return shear_tool_shear (display->image, tool->drawable, display, tc->cut_tiles,
                               transform_tool_smoothing (), &tc->transform);
    default:
      return nullptr;
    }
}

Tool *tools_new_shear ()
{
  return transform_core_new_tool (SHEAR, shear_tool_transform);
}

void tools_free_shear (Tool *tool)
{
  transform_core_free (tool);
}

TileManager *shear_tool_shear (VeskImage *image, VeskDrawable *drawable, VDisplay *display,
                               TileManager *float_tiles, gboolean interpolation,
                               const VeskMatrix3 *matrix)
{
  return transform_core_do_with_progress (image, drawable, display, _("Shearing..."),
                                          float_tiles, interpolation, matrix);
}
