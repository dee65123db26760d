#pragma once

// What the curve and stroke tool tests share: the contexts a stroke paints
// through, and events from a display record without a window.

#include "display/vdisplay.h"
#include "model/context_manager.h"
#include "resources/palette.h"
#include "tools/tools.h"

#include <gdk/gdk.h>

namespace tool_test {

// Makes the contexts, once for the whole programme, and paints in black.
inline void
paint_in_black ()
{
  static bool contexts = false;
  if (!contexts)
    context_manager_init ();
  contexts = true;
  palette_set_foreground (0, 0, 0);
}

// A press and its release at one place, as one click delivers them: the
// same modifiers and the same time on both.
inline void
click_tool (Tool *tool, VDisplay *display, double x, double y, guint state = 0,
            guint32 time = 0)
{
  GdkEventButton e {};
  e.type = GDK_BUTTON_PRESS;
  e.x = x;
  e.y = y;
  e.state = state;
  e.time = time;
  tool->button_press_func (tool, &e, display);
  e.type = GDK_BUTTON_RELEASE;
  tool->button_release_func (tool, &e, display);
}

} // namespace tool_test
