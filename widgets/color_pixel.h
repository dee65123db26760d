#pragma once

// Display pixel values of colours, for graphics-context foregrounds and the
// current colours' display pixels.

#include <glib.h>

// The display's pixel value for the colour (0..255 each), from the RGB
// drawing service of the default display; 0 while no display is open.
gulong get_color_pixel (int red, int green, int blue);
