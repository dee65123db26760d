#pragma once

// What the image model asks of the palettes: the editor's two current
// colours and the colours of a palette chosen for a conversion.  The
// palettes fill the table at start-up; every call site checks its hook.
// Unset, the colours are those the editor starts with (black foreground,
// white background) and no palette is listed.

#include <glib.h>

struct Palette;

struct PaletteHooks
{
  void (*get_foreground) (guchar *red, guchar *green, guchar *blue);
  void (*get_background) (guchar *red, guchar *green, guchar *blue);
  // The number of entries of the palette, of which the first (at most
  // max) are copied into rgb in order; -1 when the palette is not in the
  // list of palettes (any more).
  int (*listed_colours) (const Palette *palette, guchar (*rgb)[3], int max);
};

extern PaletteHooks palette_hooks;

// The current colours through the table.
void palette_hooks_foreground (guchar *red, guchar *green, guchar *blue);
void palette_hooks_background (guchar *red, guchar *green, guchar *blue);
