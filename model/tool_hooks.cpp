// The table through which the image model reaches the tools.

#include "model/tool_hooks.h"

ToolHooks tool_hooks = {};

int tool_hooks_active_tool_type ()
{
  return tool_hooks.active_tool_type ? tool_hooks.active_tool_type () : -1;
}
