// The application's tooltips object.

#include "app/shared_tooltips.h"

GtkTooltips *shared_tooltips = nullptr;
