#pragma once

// How a colour dialog (the colour notebook, a colour selector) reports the
// user's choice to its client.

#include <glib.h>

enum ColorResultState
{
  COLOR_RESULT_OK = 0,       // the chosen colour
  COLOR_RESULT_CANCEL = 1,   // the colour to go back to
  COLOR_RESULT_UPDATE = 2    // a change as it happens, when updates were asked for
};

using ColorResultFunc = void (*) (int r, int g, int b, ColorResultState state,
                                  gpointer client_data);
