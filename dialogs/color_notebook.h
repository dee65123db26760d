#pragma once

// The colour notebook: a dialog that holds one page per registered colour
// selector and reports the chosen colour to its client.  The client owns
// the notebook: neither OK nor Cancel hides or frees it.
//
// No colour selector exists yet, so no notebook can be made:
// color_notebook_new answers none, and the other entry points refuse a
// missing notebook with a logged check.

#include <glib.h>

struct ColorNotebook;

enum ColorResultState
{
  COLOR_RESULT_OK = 0,       // the chosen colour
  COLOR_RESULT_CANCEL = 1,   // the colour to go back to
  COLOR_RESULT_UPDATE = 2    // a change as it happens, when updates were asked for
};

using ColorResultFunc = void (*) (int r, int g, int b, ColorResultState state,
                                  gpointer client_data);

// A new notebook showing the colour (channels 0..255), shown; none while no
// colour selector is registered.
ColorNotebook *color_notebook_new (int r, int g, int b, ColorResultFunc callback,
                                   gpointer client_data, gboolean wants_updates);
void color_notebook_show (ColorNotebook *cnp);
void color_notebook_hide (ColorNotebook *cnp);
// Destroys the window and frees the notebook.
void color_notebook_free (ColorNotebook *cnp);
// The client's colour changed: it becomes the colour that Cancel reports,
// and with set_current also the notebook's current colour.
void color_notebook_set_color (ColorNotebook *cnp, int r, int g, int b, gboolean set_current);
