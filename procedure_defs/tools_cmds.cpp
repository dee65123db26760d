// The "Tool procedures" group, gathered from the tool families.

#include "procedure_defs/tools_cmds.h"

#include "procedure_defs/tools_paint_cmds.h"
#include "procedure_defs/tools_rect_cmds.h"
#include "procedure_defs/tools_region_cmds.h"
#include "procedure_defs/tools_transform_cmds.h"

void register_tools_procedures ()
{
  register_paint_tools_procedures ();
  register_rect_tools_procedures ();
  register_region_tools_procedures ();
  register_transform_tools_procedures ();
}
