#pragma once

// A tool driven from a display record without a window: the record showing
// the image dot for dot at 1:1, and button 1 pressed, dragged and released.

#include "display/vdisplay.h"
#include "tools/tools.h"

#include <gdk/gdk.h>

namespace tool_test {

inline void
show_dot_for_dot (VDisplay &display, VeskImage *image)
{
  display.image = image;
  display.scale = 0x101;
  display.dot_for_dot = TRUE;
}

inline void
press (Tool *tool, VDisplay *display, double x, double y)
{
  GdkEventButton ev {};
  ev.x = x, ev.y = y, ev.button = 1;
  tool->button_press_func (tool, &ev, display);
}

// The pointer at (x, y) with the buttons and keys of state held.
inline void
move (Tool *tool, VDisplay *display, double x, double y, guint state)
{
  GdkEventMotion ev {};
  ev.x = x, ev.y = y, ev.state = state;
  tool->motion_func (tool, &ev, display);
}

// Button 1 let go with the buttons and keys of state still held.
inline void
release (Tool *tool, VDisplay *display, guint state)
{
  GdkEventButton ev {};
  ev.button = 1, ev.state = state;
  tool->button_release_func (tool, &ev, display);
}

} // namespace tool_test
