#pragma once

// What the brushes, patterns and palettes ask of the windows above them
// when the active brush or pattern or a current colour changes.  The
// application fills the table at start-up; an entry left empty does what
// the editor does when no such window is open: nothing, and pixel 0.

#include <glib.h>

struct VeskBrush;

struct ResourceWindowHooks
{
  // The main brush dialog frames the brush that became active.
  void (*brush_dialog_select) (VeskBrush *brush);
  // The current input device's status row shows the active brush, pattern
  // and foreground colour again.
  void (*device_status_update) ();
  // The toolbox colour area shows the current colours again.
  void (*color_area_update) ();
  // The display's pixel value of a colour (0..255 each).
  gulong (*color_pixel) (int red, int green, int blue);
};

extern ResourceWindowHooks resource_window_hooks;

// The calls through the table, each checking its entry.
void resource_brush_dialog_select (VeskBrush *brush);
void resource_device_status_update ();
void resource_color_area_update ();
gulong resource_color_pixel (int red, int green, int blue);
