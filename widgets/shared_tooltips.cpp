// The application's tooltips object.

#include "widgets/shared_tooltips.h"

GtkTooltips *shared_tooltips = nullptr;
