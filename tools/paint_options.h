#pragma once

// Paint options of the painting tools, as the image model reaches them.
// Until the tools exist there are no options boxes to switch: setting the
// global paint options only stores the setting.

#include <glib.h>

// Switches every paint tool between its own opacity and mode and the
// global ones ("global-paint-options"); nothing when the setting already
// has that value.
void paint_options_set_global (gboolean global);
