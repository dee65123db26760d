// The Magnify tool.

#include "tools/magnify.h"

#include "config/settings.h"
#include "display/scale.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "display/vdisplay_ops.h"
#include "model/veskimage.h"
#include "platform/intl.h"
#include "tools/draw_core.h"
#include "tools/tool_options.h"
#include "tools/tools.h"
#include "widgets/cursorutil.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Zooms a display on a click or a dragged box and re-centres it there. The press stores the
// starting point in image coordinates, motions store a signed extent, and the release turns both
// into a step count for zoom_in or zoom_out before writing the display's scale and offsets. The
// draw function reads the same fields, so a motion changes the extent only between pausing and
// resuming the drawing core. One options record, made with the first tool, serves later ones too.
constexpr int MAX_SCALE = 16;
constexpr int MAX_VIEW_SIZE = 65534;

struct MagnifyOptions
{
  ToolOptions tool_options;

  int allow_resize_d;
  GtkWidget *allow_resize_w;
};

MagnifyOptions *magnify_options = nullptr;

// Sets the toggle, not the variable: the check button is bound to allow_resize_windows, so the
// setting follows the widget.
void magnify_options_reset ()
{
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (magnify_options->allow_resize_w),
                                magnify_options->allow_resize_d);
}

MagnifyOptions *magnify_options_new ()
{
  MagnifyOptions *options = g_new0 (MagnifyOptions, 1);
  tool_options_init (&options->tool_options, N_ ("Magnify Options"), magnify_options_reset);
  // A reset returns to whatever the setting held when the options were made, not to a fixed value.
  options->allow_resize_d = allow_resize_windows;

  // Bound straight to the program-wide setting.
  options->allow_resize_w = tool_options_check_button_new (
    options->tool_options.main_vbox, N_("Allow Window Resizing"), &allow_resize_windows);
  return options;
}

void magnify_draw (Tool *tool)
{
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  if (!magnify->core->gc || !magnify->core->win || !tool->display)
    return;
  // A box dragged up or left has a negative w or h, while the rectangle is drawn from its top left
  // corner. A press at x 50 with w -20 spans 30 to 50.
  const int x1 = std::min (magnify->x, magnify->x + magnify->w);
  const int y1 = std::min (magnify->y, magnify->y + magnify->h);
  const int x2 = std::max (magnify->x, magnify->x + magnify->w);
  const int y2 = std::max (magnify->y, magnify->y + magnify->h);
  int cx1, cy1, cx2, cy2;
  vdisplay_transform_coords (tool->display, x1, y1, &cx1, &cy1, FALSE);
  vdisplay_transform_coords (tool->display, x2, y2, &cx2, &cy2, FALSE);
  gdk_draw_rectangle (magnify->core->win, magnify->core->gc, FALSE, cx1, cy1, cx2 - cx1,
                      cy2 - cy1);
}

void magnify_button_press (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  vdisplay_untransform_coords (display, int (bevent->x), int (bevent->y), &magnify->x,
                               &magnify->y, TRUE, FALSE);
  magnify->w = magnify->h = 0;
  tools_grab_pointer (display, bevent->time);
  tool->state = ACTIVE;
  tool->display = display;
  magnify->op = (bevent->state & GDK_SHIFT_MASK) ? ZOOM_OUT : ZOOM_IN;
  draw_core_start (magnify->core, display->canvas ? display->canvas->window : nullptr, tool);
}

void magnify_button_release (Tool *tool, GdkEventButton *bevent, VDisplay *display)
{
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  gdk_pointer_ungrab (bevent->time);
  gdk_flush ();
  draw_core_stop (magnify->core, tool);
  tool->state = INACTIVE;

  // Button 3 held at the release cancels the zoom; by now the drawing is stopped and the tool
  // inactive.
  if (bevent->state & GDK_BUTTON3_MASK)
    return;

  const int x = std::min (magnify->x, magnify->x + magnify->w);
  const int y = std::min (magnify->y, magnify->y + magnify->h);
  const int w = std::abs (magnify->w);
  const int h = std::abs (magnify->h);

  // The low byte holds the source and the bits above it the destination, so 0x0201 means two
  // canvas pixels per image pixel.
  int src = display->scale & 0xff;
  int dest = display->scale >> 8;
  const int win_width = display->canvas_width;
  const int win_height = display->canvas_height;

  int count = 1;
  // win_width * src / dest is the view's width in image pixels, so the count is how often the box
  // fits into the view. At 1:1, a 400 by 300 window and a 100 by 50 box give min (4, 6) = 4 steps.
  // A box larger than the view gives 0 and only re-centres; a click keeps 1.
  if (w && h)
    count = std::min ((win_width * src / dest) / w, (src * win_height / dest) / h);

  const int old_src = src, old_dest = dest;
  if (magnify->op == ZOOM_IN)
    zoom_in (&src, &dest, count);
  else
    zoom_out (&src, &dest, count);
  // The same limit as every other zoom: a view wider or higher than the
  // window system can address keeps its zoom and only re-centres.
  VeskImage *image = display->image;
  if (image->width * dest / src > MAX_VIEW_SIZE || image->height * dest / src > MAX_VIEW_SIZE)
    {
      src = old_src;
      dest = old_dest;
    }
  display->scale = (dest << 8) + src;

  // The box's centre in canvas pixels, less half the window: x 100, w 50 at 2:1 in a 400 wide
  // window gives 125 * 2 - 200 = 50. This needs the final src and dest, hence its place after the
  // limit check.
  display->offset_x = ((2 * x + w) / 2) * dest / src - win_width / 2;
  display->offset_y = dest * ((2 * y + h) / 2) / src - win_height / 2;

  vdisplay_resize (display, allow_resize_windows, TRUE);
}

void magnify_motion (Tool *tool, GdkEventMotion *mevent, VDisplay *display)
{
  if (tool->state != ACTIVE)
    return;
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  draw_core_pause (magnify->core, tool);
  int x, y;
  vdisplay_untransform_coords (display, int (mevent->x), int (mevent->y), &x, &y, TRUE, FALSE);
  magnify->w = x - magnify->x;
  magnify->h = y - magnify->y;
  draw_core_resume (magnify->core, tool);
}

void magnify_cursor_update (Tool *, GdkEventMotion *, VDisplay *display)
{
  vdisplay_install_tool_cursor (display, GDK_TCROSS);
}

void magnify_control (Tool *tool, int action, VDisplay *)
{
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  draw_core_control (magnify->core, tool, action);
}

} // namespace

// Lowers the source to 1 before raising the destination, so three steps from source 3, destination
// 1 end at source 1, destination 2. At source 1, destination 16 further steps do nothing.
void zoom_in (int *src, int *dest, int count)
{
  for (int i = 0; i < count; i++)
    {
      if (*src > 1)
        (*src)--;
      else if (*dest < MAX_SCALE)
        (*dest)++;
    }
}

void zoom_out (int *src, int *dest, int count)
{
  for (int i = 0; i < count; i++)
    {
      if (*dest > 1)
        (*dest)--;
      else if (*src < MAX_SCALE)
        (*src)++;
    }
}

Tool *tools_new_magnify ()
{
  if (!magnify_options)
    {
      magnify_options = magnify_options_new ();
      tools_register (MAGNIFY, &magnify_options->tool_options);
    }

  Tool *tool = tools_new_tool (MAGNIFY);
  Magnify *magnify = g_new0 (Magnify, 1);
  magnify->core = draw_core_new (magnify_draw);
  tool->private_data = magnify;
  tool->scroll_lock = TRUE;
  tool->auto_snap_to = FALSE;
  tool->button_press_func = magnify_button_press;
  tool->button_release_func = magnify_button_release;
  tool->motion_func = magnify_motion;
  tool->cursor_update_func = magnify_cursor_update;
  tool->control_func = magnify_control;
  return tool;
}

// Clearing private_data makes a second call return early.
void tools_free_magnify (Tool *tool)
{
  auto *magnify = static_cast<Magnify *> (tool->private_data);
  if (!magnify)
    return;
  draw_core_free (magnify->core);
  g_free (magnify);
  tool->private_data = nullptr;
}
