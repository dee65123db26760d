// The measure tool.

#include "tools/measure.h"

#include "platform/intl.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/guides.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "tools/draw_core.h"
#include "tools/tools.h"
#include "widgets/button_row.h"
#include "widgets/info_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Measures the distance and angle between two or three points dragged on the canvas. A press
// chooses a function from the point hit and the modifier keys; motions pass through
// measure_drag_point, which edits the points and computes the result, and then measure_show, which
// writes it to the status bar and the info window. Points are kept in image coordinates, and point
// 0 is the vertex from which the lines and the arc start. The measurement outlives the button
// release, so later presses can move its points, extend it or place guides, until a new
// measurement or a halt ends it.
MeasureOptions *measure_options = nullptr;

namespace {

constexpr int TARGET = 8;          // canvas pixels around a point that hit it
constexpr int ARC_RADIUS = 30;

constexpr int CURSOR_BOTTOM_RIGHT_CORNER = 14;
constexpr int CURSOR_BOTTOM_SIDE = 16;
constexpr int CURSOR_EXCHANGE = 50;
constexpr int CURSOR_FLEUR = 52;
constexpr int CURSOR_RIGHT_SIDE = 96;
constexpr int CURSOR_TCROSS = 130;

constexpr size_t STATUS_LENGTH = 128;
// g_snprintf cuts longer text to 15 characters and a terminator. The buffers using this length are
// static because the info window's labels are given their addresses.
constexpr size_t TEXT_LENGTH = 16;

InfoDialog *measure_tool_info = nullptr;
char distance_buf[TEXT_LENGTH];
char angle_buf[TEXT_LENGTH];

MeasureTool *measure_of (Tool *tool) { return static_cast<MeasureTool *> (tool->private_data); }

// Sets the value as well as the toggle, because without a default GDK display the options have no
// widgets.
void measure_options_reset ()
{
  measure_options->use_info_window = measure_options->use_info_window_d;
  if (measure_options->use_info_window_w)
    gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (measure_options->use_info_window_w),
                                  measure_options->use_info_window_d);
}

MeasureOptions *measure_options_new ()
{
  auto *o = g_new0 (MeasureOptions, 1);
  o->use_info_window = o->use_info_window_d = FALSE;
  o->tool_options.title = _("Measure Options");
  o->tool_options.reset_func = measure_options_reset;
  measure_options = o;
  if (!gdk_display_get_default ())
    return o;

  GtkWidget *vbox = gtk_vbox_new (FALSE, 1);
  // Takes a reference of its own, so the box survives being removed from a container.
  o->tool_options.main_vbox = GTK_WIDGET (g_object_ref_sink (vbox));
  o->use_info_window_w
    = tool_options_check_button_new (vbox, N_("Use Info Window"), &o->use_info_window);
  gtk_widget_show_all (vbox);
  return o;
}

GtkStatusbar *statusbar (VDisplay *display)
{
  return display && display->statusbar ? GTK_STATUSBAR (display->statusbar) : nullptr;
}

// The window's "Close" frees it; the pointer is cleared with it, so that
// later motions and the tool's destruction do not use it.
void measure_info_close (GtkWidget *, gpointer)
{
  if (measure_tool_info)
    {
      info_dialog_free (measure_tool_info);
      measure_tool_info = nullptr;
    }
}

ButtonRowItem info_buttons[] = { { N_("Close"), measure_info_close, nullptr, nullptr } };

// The point hit at canvas (x, y), or -1.
int measure_hit (Tool *tool, MeasureTool *m, VDisplay *display, double x, double y)
{
  // Only the display holding the measurement can be hit. The test is made in canvas pixels, so the
  // target keeps its size at any zoom, and where targets overlap the lowest index wins, which
  // favours the vertex.
  if (tool->state != ACTIVE || tool->display != display)
    return -1;
  for (int i = 0; i < m->num_points; i++)
    {
      int sx, sy;
      vdisplay_transform_coords (display, m->x[i], m->y[i], &sx, &sy, FALSE);
      if (x >= sx - TARGET && x <= sx + TARGET && y >= sy - TARGET && y <= sy + TARGET)
        return i;
    }
  return -1;
}

void measure_draw (Tool *tool)
{
  MeasureTool *m = measure_of (tool);
  DrawCore *core = m->core;
  VDisplay *display = tool->display;
  if (!core || !core->gc || !core->win || !display)
    return;

  // Three entries suffice because measure_drag_point caps num_points at 3.
  int sx[3], sy[3];
  for (int i = 0; i < m->num_points; i++)
    {
      vdisplay_transform_coords (display, m->x[i], m->y[i], &sx[i], &sy[i], FALSE);
      if (i == 0 && m->num_points == 3)
        gdk_draw_arc (core->win, core->gc, FALSE, sx[i] - TARGET / 2, sy[i] - TARGET / 2,
                      TARGET, TARGET, 0, 23040);
      else
        {
          gdk_draw_line (core->win, core->gc, sx[i] - TARGET, sy[i], sx[i] + TARGET, sy[i]);
          gdk_draw_line (core->win, core->gc, sx[i], sy[i] - TARGET, sx[i], sy[i] + TARGET);
        }
      if (i > 0)
        gdk_draw_line (core->win, core->gc, sx[0], sy[0], sx[i], sy[i]);
    }

  if (m->num_points < 2)
    return;
  // The arc only where every arm is long enough to hold it.
  for (int i = 1; i < m->num_points; i++)
    {
      // Compares squared lengths to avoid a root: an arm of 33 pixels (1089) is too short and one
      // of 34 (1156) is enough, a little more than ARC_RADIUS.
      const int dx = sx[i] - sx[0], dy = sy[i] - sy[0];
      if (dx * dx + dy * dy <= 1100)
        return;
    }
  // GDK counts arcs in 64ths of a degree. The sweep runs from angle2 to angle1 and is wrapped to
  // take the shorter way: 350 and 10 degrees give 340 * 64, which becomes -20 * 64.
  int draw_arc = int ((m->angle1 - m->angle2) * 64.0);
  if (draw_arc > 180 * 64)
    draw_arc -= 360 * 64;
  if (draw_arc < -180 * 64)
    draw_arc += 360 * 64;
  if (draw_arc != 0)
    {
      gdk_draw_arc (core->win, core->gc, FALSE, sx[0] - ARC_RADIUS, sy[0] - ARC_RADIUS,
                    2 * ARC_RADIUS, 2 * ARC_RADIUS, int (m->angle2 * 64.0), draw_arc);
      // With two points the angle is taken against the horizontal, so a short line reaching 4
      // pixels past the arc stands in for the second arm.
      if (m->num_points == 2)
        gdk_draw_line (core->win, core->gc, sx[0], sy[0],
                       sx[1] > sx[0] ? sx[0] + ARC_RADIUS + 4 : sx[0] - ARC_RADIUS - 4, sy[0]);
    }
}

void measure_show (Tool *tool, MeasureTool *m, VDisplay *display, double distance_px,
                   double angle)
{
  VeskImage *image = display->image;
  char status[STATUS_LENGTH];
  if (display->dot_for_dot)
    {
      g_snprintf (status, sizeof status, "%.1f %s, %.2f %s", distance_px, _("pixels"), angle,
                  _("degrees"));
      g_snprintf (distance_buf, TEXT_LENGTH, "%.1f %s", distance_px, _("pixels"));
    }
  else
    {
      // Formatted here rather than through a format built from the unit:
      // the unit's symbol comes from files.
      const int unit = vesk_image_get_unit (image);
      double xres, yres;
      vesk_image_get_resolution (image, &xres, &yres);
      // Each axis is divided by its own resolution before the root is taken, so unequal
      // resolutions still give a true length; 150 pixels at 300 count as 0.5 before the unit's
      // factor. The distance passed in is in pixels and is not used here.
      const double ax = (m->x[1] - m->x[0]) / xres, ay = (m->y[1] - m->y[0]) / yres;
      double distance;
      if (m->num_points == 3)
        {
          const double bx = (m->x[2] - m->x[0]) / xres, by = (m->y[2] - m->y[0]) / yres;
          distance = std::hypot (ax - bx, ay - by);
        }
      else
        distance = std::hypot (ax, ay);
      distance *= vesk_unit_get_factor (unit);
      const int digits = std::clamp (vesk_unit_get_digits (unit), 0, 6);
      const char *symbol = vesk_unit_get_symbol (unit);
      g_snprintf (status, sizeof status, "%.*f %s, %.2f %s", digits, distance, symbol, angle,
                  _("degrees"));
      g_snprintf (distance_buf, TEXT_LENGTH, "%.*f %s", digits, distance, symbol);
    }
  g_snprintf (angle_buf, TEXT_LENGTH, "%.2f %s", angle, _("degrees"));

  if (GtkStatusbar *bar = statusbar (display))
    {
      // Popping first replaces the previous message; otherwise each motion would add one to the
      // stack.
      gtk_statusbar_pop (bar, m->context_id);
      gtk_statusbar_push (bar, m->context_id, status);
    }
  if (measure_tool_info)
    {
      info_dialog_update (measure_tool_info);
      info_dialog_popup (measure_tool_info);
    }
  (void) tool;
}

// Control adds a horizontal guide and Alt a vertical one through the point, both keys together
// both. An axis on which the point lies outside the image is skipped; the far edge still counts as
// inside.
void add_guides (VDisplay *display, MeasureTool *m, int point, unsigned int state)
{
  VeskImage *image = display->image;
  const int x = m->x[point], y = m->y[point];
  if ((state & GDK_CONTROL_MASK) && y >= 0 && y <= vesk_image_get_height (image))
    {
      Guide *guide = vesk_image_add_hguide (image);
      undo_push_guide (image, guide);
      guide->position = y;
      vdisplays_expose_guide (image, guide);
    }
  if ((state & GDK_MOD1_MASK) && x >= 0 && x <= vesk_image_get_width (image))
    {
      Guide *guide = vesk_image_add_vguide (image);
      undo_push_guide (image, guide);
      guide->position = x;
      vdisplays_expose_guide (image, guide);
    }
  vdisplays_flush ();
}

void measure_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  MeasureTool *m = measure_of (tool);

  // A measurement on another display: its message leaves that one.
  if (tool->state == ACTIVE && tool->display && tool->display != display)
    {
      // Must run before context_id is overwritten with the new bar's id, as the old message can
      // only be popped under the old one.
      if (GtkStatusbar *old = statusbar (tool->display))
        gtk_statusbar_pop (old, m->context_id);
      if (GtkStatusbar *bar = statusbar (display))
        {
          m->context_id = gtk_statusbar_get_context_id (bar, "measure");
          gtk_statusbar_push (bar, m->context_id, "");
        }
    }

  m->function = MEASURE_NEW;
  const int hit = measure_hit (tool, m, display, bevent->x, bevent->y);
  if (hit >= 0)
    {
      // The function chosen here takes effect in the first motion, so a Shift click without a drag
      // adds no point. MEASURE_GUIDE matches no branch of measure_drag_point, so dragging after
      // placing guides leaves the points alone.
      if (!(bevent->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
        {
          // Shift on the vertex of a protractor moves it instead.
          m->function = (bevent->state & GDK_SHIFT_MASK) && !(hit == 0 && m->num_points == 3)
                          ? MEASURE_ADD_POINT : MEASURE_MOVE_POINT;
          m->last_point = hit;
        }
      else
        {
          add_guides (display, m, hit, bevent->state);
          m->function = MEASURE_GUIDE;
        }
    }

  if (m->function == MEASURE_NEW)
    {
      // A running measurement is stopped while its old points and display are still in place; only
      // then are they replaced and drawing started again. The single point gets its partner in the
      // first motion.
      if (tool->state == ACTIVE)
        draw_core_stop (m->core, tool);
      else if (GtkStatusbar *bar = statusbar (display))
        m->context_id = gtk_statusbar_get_context_id (bar, "measure");
      vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &m->x[0], &m->y[0],
                                   TRUE, FALSE);
      m->last_point = 0;
      m->num_points = 1;
      m->function = MEASURE_ADD_POINT;
      tool->display = display;
      draw_core_start (m->core, vdisplay_canvas_window (display), tool);
    }

  const bool status_hidden = !display->status_area
                             || !gtk_widget_get_visible (display->status_area);
  // The info window also opens without the option when the status area is hidden, since the result
  // would otherwise not be seen. An existing window is reused.
  if (!measure_tool_info && ((measure_options && measure_options->use_info_window)
                             || status_hidden)
      && gdk_display_get_default ())
    {
      measure_tool_info = info_dialog_new (_("Measure Tool"));
      info_dialog_add_label (measure_tool_info, _("Distance:"), distance_buf);
      info_dialog_add_label (measure_tool_info, _("Angle:"), angle_buf);
      make_button_row (measure_tool_info->shell, info_buttons, G_N_ELEMENTS (info_buttons), 0);
    }

  tools_grab_pointer (display, bevent->time);
  // Set last because measure_hit and the tests above need the state from before this press.
  tool->state = ACTIVE;
  vdisplay_install_tool_cursor (display, CURSOR_TCROSS);
}

void measure_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  MeasureTool *m = measure_of (tool);
  if (tool->display != display)
    return;
  // The points may be swapped or moved until the resume below, so the drawing is paused around the
  // whole update.
  draw_core_pause (m->core, tool);
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);
  // Dot for dot, equal resolutions make the angle one of plain pixels.
  double xres = 1.0, yres = 1.0;
  if (!display->dot_for_dot)
    vesk_image_get_resolution (display->image, &xres, &yres);
  double distance, angle;
  measure_drag_point (m, x, y, mevent->state, xres, yres, &distance, &angle);
  measure_show (tool, m, display, distance, angle);
  draw_core_resume (m->core, tool);
}

// The state stays ACTIVE, which keeps the drawing up and lets measure_hit find the points at the
// next press.
void measure_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *)
{
  MeasureTool *m = measure_of (tool);
  m->function = MEASURE_DONE;
  tools_ungrab_pointer (bevent->time);
}

void measure_cursor_update (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  MeasureTool *m = measure_of (tool);
  int cursor = CURSOR_TCROSS;
  const int hit = measure_hit (tool, m, display, mevent->x, mevent->y);
  if (hit >= 0)
    {
      // These tests mirror those in measure_button_press, so that the cursor announces what a
      // press would do; change both together.
      const unsigned int s = mevent->state;
      if ((s & GDK_CONTROL_MASK) && (s & GDK_MOD1_MASK))
        cursor = CURSOR_BOTTOM_RIGHT_CORNER;
      else if (s & GDK_CONTROL_MASK)
        cursor = CURSOR_BOTTOM_SIDE;
      else if (s & GDK_MOD1_MASK)
        cursor = CURSOR_RIGHT_SIDE;
      else if ((s & GDK_SHIFT_MASK) && !(hit == 0 && m->num_points == 3))
        cursor = CURSOR_EXCHANGE;
      else
        cursor = CURSOR_FLEUR;
    }
  vdisplay_install_tool_cursor (display, cursor);
}

void measure_control (Tool *tool, int action, VDisplay *)
{
  MeasureTool *m = measure_of (tool);
  switch (action)
    {
    case PAUSE:
      draw_core_pause (m->core, tool);
      break;
    case RESUME:
      draw_core_resume (m->core, tool);
      break;
    case HALT:
      // Popped while context_id still belongs to this display's bar. INACTIVE then makes
      // measure_hit fail, so the next press starts a new measurement.
      if (GtkStatusbar *bar = statusbar (tool->display))
        gtk_statusbar_pop (bar, m->context_id);
      draw_core_stop (m->core, tool);
      tool->state = INACTIVE;
      break;
    default:
      break;
    }
}

} // namespace

// Gives the direction of (dx, dy) in degrees, counter-clockwise from the right, with image y
// growing downwards. At equal resolutions (10, -10) gives 45 and (-10, 10) gives 225. Straight
// down comes out as -90 rather than 270, so callers must fold differences of two results. A zero
// vector gives 0, and testing dx first avoids dividing by it.
double measure_get_angle (int dx, int dy, double xres, double yres)
{
  double angle;
  if (dx)
    angle = (180.0 / G_PI) * std::atan ((double (dy) / yres) / (double (dx) / xres));
  else if (dy)
    angle = dy > 0 ? 270.0 : 90.0;
  else
    angle = 180.0;

  if (dx > 0)
    angle = dy > 0 ? 360.0 - angle : -angle;
  else
    angle = 180.0 - angle;
  return angle;
}

void measure_drag_point (MeasureTool *m, int x, int y, unsigned int state, double xres,
                         double yres, double *distance, double *angle)
{
  // Runs once per drag, as it ends by switching to MEASURE_MOVE_POINT. Shift on end 1 of a line
  // makes that end the vertex and the old vertex point 1, while the new point 2 follows the
  // pointer. With three points already there the count stays 3: the old vertex becomes point 1 and
  // the remaining end is dropped.
  if (m->function == MEASURE_ADD_POINT)
    {
      // The point hit becomes the vertex.
      if (m->last_point == 1)
        {
          std::swap (m->x[0], m->x[1]);
          std::swap (m->y[0], m->y[1]);
        }
      else if (m->last_point == 2)
        {
          m->x[1] = m->x[0], m->y[1] = m->y[0];
          m->x[0] = m->x[2], m->y[0] = m->y[2];
        }
      m->num_points = std::min (m->num_points + 1, 3);
      m->last_point = m->num_points - 1;
      m->function = MEASURE_MOVE_POINT;
    }

  if (m->function == MEASURE_MOVE_POINT)
    {
      // The dragged end of a line is always point 1.
      if (m->num_points == 2 && m->last_point == 0)
        {
          // Makes the fixed end the vertex, which the key constraints below and the drawn arc both
          // start from.
          std::swap (m->x[0], m->x[1]);
          std::swap (m->y[0], m->y[1]);
          m->last_point = 1;
        }
      const int p = m->last_point;
      const bool control = state & GDK_CONTROL_MASK, alt = state & GDK_MOD1_MASK;
      // Control keeps the arm horizontal and Alt vertical. The keys are read at each motion, so
      // they can change during a drag; the vertex itself moves freely.
      if (p > 0 && control && alt)
        {
          // Both keys force a diagonal by averaging the two offsets and keeping their signs: (10,
          // -4) becomes (7, -7).
          const int d = (std::abs (x - m->x[0]) + std::abs (y - m->y[0])) / 2;
          x = m->x[0] + (x - m->x[0] >= 0 ? d : -d);
          y = m->y[0] + (y - m->y[0] >= 0 ? d : -d);
        }
      else if (p > 0 && control)
        y = m->y[0];
      else if (p > 0 && alt)
        x = m->x[0];
      m->x[p] = x;
      m->y[p] = y;
    }

  // With two points the second arm is a unit step to the side the line points to, so the angle
  // shown stays within 90 degrees. An arm of (-10, -10) has angle1 135 against angle2 180, giving
  // 45.
  const int ax = m->x[1] - m->x[0], ay = m->y[1] - m->y[0];
  int bx, by;
  if (m->num_points == 3)
    bx = m->x[2] - m->x[0], by = m->y[2] - m->y[0];
  else
    bx = ax < 0 ? -1 : 1, by = 0;

  *distance = m->num_points == 3 ? std::hypot (double (ax - bx), double (ay - by))
                                 : std::hypot (double (ax), double (ay));
  m->angle1 = measure_get_angle (ax, ay, xres, yres);
  m->angle2 = measure_get_angle (bx, by, xres, yres);
  // Folds the difference into 0 to 180, so 350 against 10 shows 20. The outer fabs covers
  // differences above 360, which the -90 for straight down can cause: -90 against 350 is 440 and
  // shows 80.
  double shown = std::fabs (m->angle1 - m->angle2);
  if (shown > 180.0)
    shown = std::fabs (360.0 - shown);
  *angle = shown;
}

Tool *tools_new_measure_tool ()
{
  // The options are made and registered once and outlive the tool.
  if (!measure_options)
    tools_register (MEASURE, &measure_options_new ()->tool_options);

  Tool *tool = tools_new_tool (MEASURE);
  auto *m = g_new0 (MeasureTool, 1);
  m->core = draw_core_new (measure_draw);
  m->function = MEASURE_NEW;
  tool->private_data = m;
  tool->preserve = TRUE;
  tool->button_press_func = measure_button_press;
  tool->button_release_func = measure_button_release;
  tool->motion_func = measure_motion;
  tool->cursor_update_func = measure_cursor_update;
  tool->control_func = measure_control;
  return tool;
}

void tools_free_measure_tool (Tool *tool)
{
  MeasureTool *m = measure_of (tool);
  if (!m)
    return;
  // The message and drawing go first, while the core and display pointer are still usable; the
  // shared info window closes with the tool.
  if (tool->state == ACTIVE)
    {
      if (GtkStatusbar *bar = statusbar (tool->display))
        gtk_statusbar_pop (bar, m->context_id);
      draw_core_stop (m->core, tool);
    }
  draw_core_free (m->core);
  measure_info_close (nullptr, nullptr);
  g_free (m);
  tool->private_data = nullptr;
}
