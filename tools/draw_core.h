#pragma once

// The inverting outline of the interactive tools.  The owner's draw
// function draws its whole outline once through the core's graphics
// context; because the context inverts, the same call both shows and
// removes the outline, and the core remembers which it is and counts
// nested pauses, so display code can take the outline off around a repaint.

#include <gdk/gdk.h>

struct Tool;

using DrawCoreDrawFunc = void (*) (Tool *tool);

struct DrawCore
{
  GdkGC *gc;                 // made at the first start, on the window drawn into
  GdkWindow *win;            // a display's canvas window
  int visible;               // the outline is on screen
  int line_width;            // line attributes applied at each start
  int line_style;
  int cap_style;
  int join_style;
  int paused_count;          // nesting depth of pauses
  Tool *data;                // what the owner passed to the last start
  DrawCoreDrawFunc draw_func;
};

DrawCore *draw_core_new (DrawCoreDrawFunc draw_func);
// Removes a visible outline first (with the data of the start that drew
// it), then draws the outline on the window.
void draw_core_start (DrawCore *core, GdkWindow *win, Tool *tool);
// Removes the outline when it is visible.
void draw_core_stop (DrawCore *core, Tool *tool);
// The first pause removes the outline; pauses nest.
void draw_core_pause (DrawCore *core, Tool *tool);
// Lowers the pause count and draws the outline when that ends the last
// pause; on a core that is not paused it does nothing.
void draw_core_resume (DrawCore *core, Tool *tool);
// Draws the outline once more, with no pause left, and counts it as shown:
// for owners that know it is off the screen, or whose draw function draws
// only the parts their flags name, adding them.
void draw_core_draw (DrawCore *core, Tool *tool);
// A tool's control action on its outline: PAUSE pauses, RESUME resumes,
// HALT stops it; any other action does nothing.
void draw_core_control (DrawCore *core, Tool *tool, int action);
// Destroys the graphics context when one was made.  Every call ignores
// a core that is none.
void draw_core_free (DrawCore *core);
