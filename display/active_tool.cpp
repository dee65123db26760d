// The one active tool and the control requests the displays send it.

#include "display/active_tool.h"

Tool *active_tool = nullptr;

void active_tool_control (int action, VDisplay *display)
{
  Tool *tool = active_tool;
  if (!tool)
    return;

  if (tool->display != display)
    {
      // A halt from elsewhere still ends what the tool has under way on its
      // own display: its outline and any open undo group go with it.
      if (action == HALT)
        {
          tool->state = INACTIVE;
          if (tool->display)
            tool->control_func (tool, HALT, tool->display);
        }
      return;
    }

  switch (action)
    {
    case PAUSE:
      if (tool->state == ACTIVE && tool->paused_count == 0)
        {
          tool->state = PAUSED;
          tool->control_func (tool, PAUSE, display);
        }
      tool->paused_count++;
      break;
    case RESUME:
      tool->paused_count--;
      if (tool->state == PAUSED && tool->paused_count == 0)
        {
          tool->state = ACTIVE;
          tool->control_func (tool, RESUME, display);
        }
      break;
    case HALT:
      tool->state = INACTIVE;
      tool->control_func (tool, HALT, display);
      break;
    default:
      break;
    }
}
