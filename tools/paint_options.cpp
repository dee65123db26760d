// Paint options: the global switch, before the tools' options boxes exist.

#include "tools/paint_options.h"

#include "config/settings.h"

void paint_options_set_global (gboolean global)
{
  global_paint_options = global ? 1 : 0;
}
