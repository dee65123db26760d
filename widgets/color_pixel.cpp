// Display pixel values of colours.

#include "widgets/color_pixel.h"

#include <gdk/gdk.h>

// Packs the channels as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000; only the low eight bits count,
// so 256 acts as 0.
gulong get_color_pixel (int red, int green, int blue)
{
  if (!gdk_display_get_default ())
    return 0;
  guint32 rgb = (static_cast<guint32> (red & 0xff) << 16)
                | (static_cast<guint32> (green & 0xff) << 8)
                | static_cast<guint32> (blue & 0xff);
  return gdk_rgb_xpixel_from_rgb (rgb);
}
