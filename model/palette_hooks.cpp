// The table through which the image model reaches the palettes.

#include "model/palette_hooks.h"

PaletteHooks palette_hooks = {};

void palette_hooks_foreground (guchar *red, guchar *green, guchar *blue)
{
  *red = *green = *blue = 0;
  if (palette_hooks.get_foreground)
    palette_hooks.get_foreground (red, green, blue);
}

void palette_hooks_background (guchar *red, guchar *green, guchar *blue)
{
  *red = *green = *blue = 255;
  if (palette_hooks.get_background)
    palette_hooks.get_background (red, green, blue);
}
