#pragma once

// The active tool as the image model sees it.  Until the tool table exists
// no tool is ever active: active_tool stays none and initialising a tool
// does nothing.

struct VDisplay;

enum ToolState
{
  INACTIVE = 0,
  ACTIVE = 1,
  PAUSED = 2
};

struct Tool
{
  int type;              // the tool's row in the tool table
  int ID;                // unique per tool instance
  int state;             // a ToolState
  int preserve;          // keeps its state across image changes
  VDisplay *display;     // the display it works on, or none
  void *private_data;
};

// The active tool, or none.
extern Tool *active_tool;

// Makes the tool of that type the active one again on the display (or
// none), as its toolbox button would.
void tools_initialize (int tool_type, VDisplay *display);

// Actions of active_tool_control.
enum ToolAction
{
  PAUSE = 0,
  RESUME = 1,
  HALT = 2,
  CURSOR_UPDATE = 3,
  DESTROY = 4,
  RECREATE = 5
};
void active_tool_control (int action, VDisplay *display);
