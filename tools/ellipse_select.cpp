// Ellipse selection: the rectangle tool with an elliptic outline and shape.

#include "tools/ellipse_select.h"

#include "tools/draw_core.h"
#include "tools/rect_select.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

// Reuses the rectangle tool's handlers for ellipses: the shared options are made and registered at
// the first construction, and each tool gets ellipse_select_draw as its outline.
SelectionOptions *ellipse_options = nullptr;

static void ellipse_select_options_reset ()
{
  selection_options_reset (ellipse_options);
}

void ellipse_select_draw (Tool *tool)
{
  auto *rect_sel = static_cast<RectSelect *> (tool->private_data);
  if (!rect_sel->core->gc || !rect_sel->core->win || !tool->display)
    return;
  int x1, y1, x2, y2;
  rect_select_canvas_box (tool, &x1, &y1, &x2, &y2);
  // GDK counts arc angles in 1/64 of a degree, so 23040 is 360 * 64: the whole ellipse inscribed
  // in the box.
  gdk_draw_arc (rect_sel->core->win, rect_sel->core->gc, FALSE, x1, y1, x2 - x1, y2 - y1, 0,
                23040);
}

Tool *tools_new_ellipse_select ()
{
  if (!ellipse_options)
    {
      ellipse_options = selection_options_new (ELLIPSE_SELECT, ellipse_select_options_reset);
      tools_register (ELLIPSE_SELECT, &ellipse_options->tool_options);
    }
  return rect_select_tool_new (ELLIPSE_SELECT, ellipse_select_draw);
}

void tools_free_ellipse_select (Tool *tool)
{
  rect_select_tool_free (tool);
}
