#pragma once

// A colour swatch: a small framed panel filled with one RGB colour.  A
// click with the first button opens a colour notebook on the colour (a
// second click while it is open sets the notebook back to the swatch's
// colour); colours can be dragged out of the panel and dropped onto it.

#include "widgets/color_result.h"

#include <gtk/gtk.h>

struct ColorNotebook;

// The colour notebook, a dialog above the widgets, as the swatch reaches
// it; the application fills these in at start-up.  Unset, no notebook
// opens and a click does nothing, as while no colour selector exists.
struct ColorSwatchNotebookHooks
{
  // A new notebook on the colour, shown, reporting to callback; none while
  // no colour selector exists.
  ColorNotebook *(*open) (int r, int g, int b, ColorResultFunc callback, gpointer client_data,
                          gboolean wants_updates);
  void (*show) (ColorNotebook *notebook);
  void (*hide) (ColorNotebook *notebook);
  // Destroys the window and frees the notebook.
  void (*free) (ColorNotebook *notebook);
  // The colour Cancel reports, with set_current also the current one.
  void (*set_color) (ColorNotebook *notebook, int r, int g, int b, gboolean set_current);
};
extern ColorSwatchNotebookHooks color_swatch_notebook_hooks;

struct ColorSwatchPrivate
{
  GtkWidget *drawing_area;      // the panel; none once it is destroyed
  GdkGC *gc;                    // made on the first exposure
  gboolean button_pressed;      // button 1 went down on the panel and has not left it
  ColorNotebook *notebook;      // owned, or none
  gboolean notebook_active;     // the notebook is shown for this swatch
};

struct ColorSwatch
{
  GtkWidget *widget;            // the frame the owner packs and shows
  guchar color[3];              // red, green, blue
  ColorSwatchPrivate *priv;
};

// A swatch of the colour (none: black) whose panel requests width × height
// pixels.  Only the panel is shown.
ColorSwatch *color_swatch_new (const guchar *color, int width, int height);
// Stores the colour, passes it to an open notebook and redraws the panel
// once it has been drawn.
void color_swatch_set_color (ColorSwatch *swatch, const guchar *color);
// Frees the notebook and the record; the owner destroys the widgets (before
// or after).
void color_swatch_free (ColorSwatch *swatch);
