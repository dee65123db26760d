// The toolbox colour area.  The toolbox is not built yet: there is nothing
// to redraw.

#include "dialogs/color_area.h"

int active_color = 0;

void color_area_update ()
{
}
