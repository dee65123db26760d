#pragma once

// What the image model asks of the image displays: queueing and painting
// changed areas, titles, window sizes, selection outlines, menus, busy
// cursors and new windows.  The displays fill the table at start-up; every
// call site checks its hook, and an unset hook does what the editor does
// with no display open: nothing to update, no window made.

#include <glib.h>

struct Guide;
struct VDisplay;
struct VeskImage;

// Modes of the selection-visibility hook.
enum SelectionControl
{
  SELECTION_OFF = 0,
  SELECTION_LAYER_OFF = 1,
  SELECTION_ON = 2,
  SELECTION_PAUSE = 3,
  SELECTION_RESUME = 4
};

struct DisplayHooks
{
  // Paints every queued area of every display.
  void (*flush) ();
  // Completes every pending idle painting at once.
  void (*finish_draw) ();

  // On every display of the image.
  void (*update_title) (VeskImage *image);
  void (*resize_cursor_label) (VeskImage *image);
  // (x, y, w, h) in image coordinates.
  void (*update_area) (VeskImage *image, int x, int y, int w, int h);
  void (*update_full) (VeskImage *image);
  void (*shrink_wrap) (VeskImage *image);
  void (*expose_guide) (VeskImage *image, Guide *guide);
  void (*selection_visibility) (VeskImage *image, SelectionControl mode);
  // Re-exposes the border around the canvas of the active display when it
  // shows the image.
  void (*expose_border) (VeskImage *image);

  // A new window showing the image at the scale (256 x destination +
  // source), which takes over the caller's reference; none without one.
  VDisplay *(*open) (VeskImage *image, unsigned int scale);
  // The image a display shows.
  VeskImage *(*image_of) (VDisplay *display);
  // The image-menu sensitivity from the state of the display's image.
  void (*set_menu_sensitivity) (VDisplay *display);

  // The watch cursor on every display and dialog, its removal, and the
  // form that removes it once the main loop is idle.
  void (*add_busy_cursors) ();
  gboolean (*remove_busy_cursors) ();
  void (*add_busy_cursors_until_idle) ();
};

extern DisplayHooks display_hooks;
