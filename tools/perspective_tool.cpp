// The perspective tool.

#include "tools/perspective_tool.h"

#include "platform/intl.h"
#include "display/vdisplay.h"
#include "tools/tools.h"
#include "widgets/info_dialog.h"
#include "tools/transform_core.h"
#include "tools/transform_tool.h"

#include <algorithm>

namespace {

constexpr size_t TEXT_LENGTH = 40;
// perspective_tool_transform hands these rows to the information dialog once, when it creates it,
// and perspective_info_update later rewrites them in place. They therefore need static storage and
// a fixed address.
char matrix_row_buf[3][TEXT_LENGTH];

void perspective_info_update (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  for (int r = 0; r < 3; r++)
    {
      char *p = matrix_row_buf[r];
      size_t left = TEXT_LENGTH;
      p[0] = '\0';
      for (int c = 0; c < 3 && left > 1; c++)
        {
          const int n = g_snprintf (p, left, "%10.3g", tc->transform.m[r][c]);
          // g_snprintf returns the length it wanted to write, which may exceed the room left, so
          // the step is capped at left - 1. p then rests on the terminator at worst, and the loop
          // stops once only that byte remains.
          const size_t used = std::min (size_t (std::max (n, 0)), left - 1);
          p += used;
          left -= used;
        }
    }
  transform_core_info_update ();
}

// Rebuilds tc->transform from the four dragged corners. The area is moved to the origin, scaled to
// the unit square and then taken through m, and this order matters because m expects unit
// coordinates. For an area from x 10 to 30, cw is 0.05 and x 20 becomes 0.5.
void perspective_tool_recalc (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  VeskMatrix3 m;
  perspective_find_transform (tc->transform_values, &m);

  // An area without width or height keeps scale 1, which avoids a division by zero.
  const double cw = tc->x2 - tc->x1 ? 1.0 / (tc->x2 - tc->x1) : 1.0;
  const double ch = tc->y2 - tc->y1 ? 1.0 / (tc->y2 - tc->y1) : 1.0;
  vesk_matrix3_identity (&tc->transform);
  vesk_matrix3_translate (&tc->transform, -tc->x1, -tc->y1);
  vesk_matrix3_scale (&tc->transform, cw, ch);
  vesk_matrix3_mult (&m, &tc->transform);
  transform_core_transform_bounding_box (tool);
  perspective_info_update (tool);
}

void perspective_tool_motion (Tool *tool)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  if (tc->handle < HANDLE_TOP_LEFT || tc->handle > HANDLE_BOTTOM_RIGHT)
    return;
  // Corner n owns values 2n and 2n + 1, so the handle constants must run in the order in which
  // TRANSFORM_INIT fills the corners. Corner 2 is the lower left one, values 4 and 5.
  const int corner = tc->handle - HANDLE_TOP_LEFT;
  tc->transform_values[2 * corner] += tc->curx - tc->lastx;
  tc->transform_values[2 * corner + 1] += tc->cury - tc->lasty;
}

} // namespace

void perspective_find_transform (const double coords[8], VeskMatrix3 *matrix)
{
  const double x0 = coords[0], y0 = coords[1], x1 = coords[2], y1 = coords[3];
  const double x2 = coords[4], y2 = coords[5], x3 = coords[6], y3 = coords[7];
  double (&m)[3][3] = matrix->m;

  const double dx1 = x1 - x3, dx2 = x2 - x3, dx3 = x0 - x1 + x3 - x2;
  const double dy1 = y1 - y3, dy2 = y2 - y3, dy3 = y0 - y1 + y3 - y2;

  // Here the points form a parallelogram, so the map is affine and the bottom row needs no
  // perspective terms. x3 - x1 then equals x2 - x0.
  if (dx3 == 0.0 && dy3 == 0.0)
    {
      m[0][0] = x1 - x0;
      m[0][1] = x3 - x1;
      m[0][2] = x0;
      m[1][0] = y1 - y0;
      m[1][1] = y3 - y1;
      m[1][2] = y0;
      m[2][0] = 0.0;
      m[2][1] = 0.0;
    }
  else
    {
      // A degenerate quadrilateral (det 0) gives non-finite entries, which
      // the resampler refuses.
      const double det = dx1 * dy2 - dy1 * dx2;
      // These two terms make (1, 1) land on the fourth point. For (0, 0), (2, 0), (0, 2), (4, 4),
      // det is -12 and both are -1/3; x at (1, 1) is then (4/3) / (1/3) = 4.
      m[2][0] = (dx3 * dy2 - dx2 * dy3) / det;
      m[2][1] = (dx1 * dy3 - dy1 * dx3) / det;
      // The extra m[2][0] * x1 cancels the divisor 1 + m[2][0] that applies at (1, 0), so that
      // corner lands exactly on x1.
      m[0][0] = x1 - x0 + m[2][0] * x1;
      m[0][1] = x2 - x0 + m[2][1] * x2;
      m[0][2] = x0;
      m[1][0] = y1 - y0 + m[2][0] * y1;
      m[1][1] = y2 - y0 + m[2][1] * y2;
      m[1][2] = y0;
    }
  m[2][2] = 1.0;
}

void *perspective_tool_transform (Tool *tool, VDisplay *display, int action)
{
  auto *tc = static_cast<TransformCore *> (tool->private_data);
  double *v = tc->transform_values;
  switch (action)
    {
    case TRANSFORM_INIT:
      // The dialog is built once and only when there is a GDK display to show it on.
      if (!transform_info && gdk_display_get_default ())
        {
          transform_info = info_dialog_new (_("Perspective Transform Information"));
          info_dialog_add_label (transform_info, _("Matrix:"), matrix_row_buf[0]);
          info_dialog_add_label (transform_info, "", matrix_row_buf[1]);
          info_dialog_add_label (transform_info, "", matrix_row_buf[2]);
        }
      transform_core_info_sensitive (TRUE);
      // The corners start on the area itself, so the first matrix leaves the image where it is.
      v[0] = tc->x1, v[1] = tc->y1;
      v[2] = tc->x2, v[3] = tc->y1;
      v[4] = tc->x1, v[5] = tc->y2;
      v[6] = tc->x2, v[7] = tc->y2;
      return nullptr;
    case TRANSFORM_MOTION:
      perspective_tool_motion (tool);
      perspective_tool_recalc (tool);
      return nullptr;
    case TRANSFORM_RECALC:
      perspective_tool_recalc (tool);
      return GINT_TO_POINTER (TRUE);
    case TRANSFORM_FINISH:
      transform_core_info_sensitive (FALSE);
      if (!display)
        return nullptr;
      return perspective_tool_perspective (display->image, tool->drawable, display,
                                           tc->cut_tiles, transform_tool_smoothing (),
                                           &tc->transform);
    default:
      return nullptr;
    }
}

Tool *tools_new_perspective ()
{
  return transform_core_new_tool (PERSPECTIVE, perspective_tool_transform);
}

void tools_free_perspective (Tool *tool)
{
  transform_core_free (tool);
}

TileManager *perspective_tool_perspective (VeskImage *image, VeskDrawable *drawable,
                                           VDisplay *display, TileManager *float_tiles,
                                           gboolean interpolation, const VeskMatrix3 *matrix)
{
  return transform_core_do_with_progress (image, drawable, display, _("Perspective..."),
                                          float_tiles, interpolation, matrix);
}
