// The active tool: none until the tool table exists.

#include "tools/tools.h"

Tool *active_tool = nullptr;

void tools_initialize (int, VDisplay *)
{
}

void active_tool_control (int, VDisplay *)
{
}
