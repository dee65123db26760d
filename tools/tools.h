#pragma once

// The tool table and the active tool as the image model sees them.  So far
// the table holds the fields the model uses, and no tool is ever active:
// active_tool stays none and initialising a tool does nothing.

struct VDisplay;
struct VeskContext;

// The row of a tool in the tool table.
enum ToolType
{
  RECT_SELECT = 0,
  ELLIPSE_SELECT = 1,
  FREE_SELECT = 2,
  FUZZY_SELECT = 3,
  BEZIER_SELECT = 4,
  ISCISSORS = 5,
  MOVE = 6,
  MAGNIFY = 7,
  CROP = 8,
  ROTATE = 9,
  SCALE = 10,
  SHEAR = 11,
  PERSPECTIVE = 12,
  FLIP = 13,
  TEXT = 14,
  COLOR_PICKER = 15,
  BUCKET_FILL = 16,        // the painting tools: 16 to 26
  BLEND = 17,
  PENCIL = 18,
  PAINTBRUSH = 19,
  ERASER = 20,
  AIRBRUSH = 21,
  CLONE = 22,
  CONVOLVE = 23,
  INK = 24,
  DODGEBURN = 25,
  SMUDGE = 26,
  MEASURE = 27,
  XINPUT_AIRBRUSH = 28,
  PATH_TOOL = 29,
  BY_COLOR_SELECT = 30,
  COLOR_BALANCE = 31,
  BRIGHTNESS_CONTRAST = 32,
  HUE_SATURATION = 33,
  POSTERIZE = 34,
  THRESHOLD = 35,
  CURVES = 36,
  LEVELS = 37,
  HISTOGRAM = 38
};

// One row of the tool table.
struct ToolInfo
{
  const char *name;         // untranslated; device settings name tools by it
  const char *help_page;    // context-help page of the toolbox button, or none
  int id;                   // the row's ToolType
  VeskContext *context;     // the row's own paint context (the context
                            // manager's, rows 16 to 26), or none
};

extern ToolInfo tool_info[];
extern const int num_tools;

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
