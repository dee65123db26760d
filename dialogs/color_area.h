#pragma once

// The toolbox colour area: the two current colours as overlapping squares,
// foreground at the upper left over background at the lower right, with a
// default-colours icon in the lower-left corner and a swap icon in the
// upper-right one.  One of the two colours is active: the colour notebook
// edits it, a drag takes it out and a drop sets it.

#include <gtk/gtk.h>

enum ColorAreaTarget
{
  FORE_AREA = 0,
  BACK_AREA = 1,
  SWAP_AREA = 2,
  DEF_AREA = 3,
  INVALID_AREA = -1
};

// Which current colour the area edits: 0 the foreground, 1 the background.
extern int active_color;

// The area (one for the program), width × height pixels; the icons are the
// toolbox's and must outlive the area.
GtkWidget *color_area_create (int width, int height, GdkPixmap *default_pixmap,
                              GdkPixmap *swap_pixmap);

// Redraws the area from the current foreground and background colours.
// Nothing while the toolbox has no colour area.
void color_area_update ();

// The zone under the point (x, y) of an area of width × height pixels.
ColorAreaTarget color_area_target (int x, int y, int width, int height);
