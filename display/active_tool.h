#pragma once

// The tool record and the one active tool.  The canvas hands its events to
// the active tool through the record's own handlers, and a display pauses
// and halts it through its control handler; the tool table that makes the
// records stands above the display (tools/tools.h).

struct VDisplay;
struct VeskDrawable;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventMotion GdkEventMotion;
typedef struct _GdkEventKey GdkEventKey;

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

struct Tool;

enum ToolState
{
  INACTIVE = 0,
  ACTIVE = 1,
  PAUSED = 2
};

// Actions of active_tool_control and of every control handler.
enum ToolAction
{
  PAUSE = 0,
  RESUME = 1,
  HALT = 2,
  CURSOR_UPDATE = 3,
  DESTROY = 4,
  RECREATE = 5
};

using ButtonPressFunc = void (*) (Tool *tool, GdkEventButton *bevent, VDisplay *display);
using ButtonReleaseFunc = void (*) (Tool *tool, GdkEventButton *bevent, VDisplay *display);
using MotionFunc = void (*) (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
using ArrowKeysFunc = void (*) (Tool *tool, GdkEventKey *kevent, VDisplay *display);
using ModifierKeyFunc = void (*) (Tool *tool, GdkEventKey *kevent, VDisplay *display);
using CursorUpdateFunc = void (*) (Tool *tool, GdkEventMotion *mevent, VDisplay *display);
using ToolCtlFunc = void (*) (Tool *tool, int action, VDisplay *display);

// The one live tool, made by its row's constructor.
struct Tool
{
  int type;                  // the ToolType of the row that made it
  int ID;                    // serial number from global_tool_ID
  int state;                 // a ToolState
  int paused_count;          // nesting depth of PAUSE requests
  int scroll_lock;           // FALSE: the view follows the pointer out of the canvas
  int auto_snap_to;          // coordinates snap to guides before the handlers see them
  int preserve;              // FALSE: re-made when the drawable changes or the image dirties
  VDisplay *display;         // the display it works on, or none
  VeskDrawable *drawable;    // the drawable it works on, or none
  void *private_data;        // the tool kind's own record

  ButtonPressFunc button_press_func;
  ButtonReleaseFunc button_release_func;
  MotionFunc motion_func;
  ArrowKeysFunc arrow_keys_func;
  ModifierKeyFunc modifier_key_func;
  CursorUpdateFunc cursor_update_func;
  ToolCtlFunc control_func;
};

// The active tool, or none.
extern Tool *active_tool;

// PAUSE and RESUME nest and reach the tool's control handler only at the
// outermost level; on another display than the tool's only HALT counts,
// and it halts the tool on its own display as fully as there.
void active_tool_control (int action, VDisplay *display);
