#pragma once

// The application's one tooltips object, made with the toolbox window;
// NULL until then.  Widgets that show tips (the context previews) set them
// on it, and show none while there is none.

#include <gtk/gtk.h>

extern GtkTooltips *shared_tooltips;
