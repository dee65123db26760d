#pragma once

// Palette selection dialogs: small windows listing every palette with its
// preview, colour count and name, whose "Edit" opens the palette edit
// window on the chosen one.  Any number can be open; the palette editor
// keeps them current when palettes are made, changed or reloaded.

#include "resources/palette.h"

#include <gtk/gtk.h>

#include <vector>

struct PaletteChooser
{
  GtkWidget *shell;
  GtkWidget *list;   // the rows of the palette editor's lists
  GdkGC *gc;         // for drawing the list previews
};

// The open dialogs in opening order.
extern std::vector<PaletteChooser *> palette_chooser_dialogs;

// Builds, fills and shows a dialog (the title or "Palette Selection"),
// with the row of the initial palette selected: the last palette whose
// name is less than or equal to the initial name, else the first.
PaletteChooser *palette_select_new (const char *title, const char *initial_palette);
// In every open dialog, the palette's row shows its entry count.
void palette_select_set_count (Palette *palette);
// Every open dialog's list is emptied and filled again.
void palette_select_rebuild_all ();
// In every open dialog, a row for the palette at its place in the list.
void palette_select_insert (Palette *palette);
