// The inverting outline of the interactive tools.

#include "tools/draw_core.h"

#include "tools/tools.h"

#include <glib.h>

DrawCore *draw_core_new (DrawCoreDrawFunc draw_func)
{
  DrawCore *core = g_new0 (DrawCore, 1);
  core->gc = nullptr;
  core->win = nullptr;
  core->visible = FALSE;
  core->line_width = 0;
  core->line_style = GDK_LINE_SOLID;
  core->cap_style = GDK_CAP_NOT_LAST;
  core->join_style = GDK_JOIN_MITER;
  core->paused_count = 0;
  core->data = nullptr;
  core->draw_func = draw_func;
  return core;
}

void draw_core_start (DrawCore *core, GdkWindow *win, Tool *tool)
{
  if (!core)
    return;
  // The outline on screen is the one the last start drew: remove that one.
  if (core->visible)
    draw_core_stop (core, core->data);

  core->win = win;
  core->data = tool;
  core->paused_count = 0;

  if (!core->gc && win)
    core->gc = gdk_gc_new (win);
  if (core->gc)
    {
      gdk_gc_set_function (core->gc, GDK_INVERT);
      GdkColor fg = {};
      fg.pixel = 0xFFFFFFFF;
      GdkColor bg = {};
      bg.pixel = 0;
      gdk_gc_set_foreground (core->gc, &fg);
      gdk_gc_set_background (core->gc, &bg);
      gdk_gc_set_line_attributes (core->gc, core->line_width, GdkLineStyle (core->line_style),
                                  GdkCapStyle (core->cap_style), GdkJoinStyle (core->join_style));
    }

  core->draw_func (tool);
  core->visible = TRUE;
}

void draw_core_stop (DrawCore *core, Tool *tool)
{
  if (!core)
    return;
  if (!core->visible)
    return;
  core->draw_func (tool);
  core->visible = FALSE;
}

void draw_core_pause (DrawCore *core, Tool *tool)
{
  if (!core)
    return;
  if (core->paused_count == 0)
    {
      core->visible = FALSE;
      core->draw_func (tool);
    }
  core->paused_count++;
}

void draw_core_resume (DrawCore *core, Tool *tool)
{
  // An outline that is not paused is on the screen already, or was taken
  // off on purpose: inverting it again would make it vanish while the core
  // thinks it shown.
  if (!core || core->paused_count <= 0)
    return;
  core->paused_count--;
  if (core->paused_count == 0)
    {
      core->visible = TRUE;
      core->draw_func (tool);
    }
}

void draw_core_draw (DrawCore *core, Tool *tool)
{
  if (!core)
    return;
  core->paused_count = 0;
  core->visible = TRUE;
  core->draw_func (tool);
}

void draw_core_control (DrawCore *core, Tool *tool, int action)
{
  switch (action)
    {
    case PAUSE:
      draw_core_pause (core, tool);
      break;
    case RESUME:
      draw_core_resume (core, tool);
      break;
    case HALT:
      draw_core_stop (core, tool);
      break;
    default:
      break;
    }
}

void draw_core_free (DrawCore *core)
{
  if (!core)
    return;
  if (core->gc)
    g_object_unref (core->gc);
  g_free (core);
}
