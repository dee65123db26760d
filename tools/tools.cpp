// The tool table and the active tool: no tool is active until the tools
// exist.

#include "tools/tools.h"

ToolInfo tool_info[] = {
  { "Rect Select", "ContextHelp/rect-select", RECT_SELECT, nullptr },
  { "Ellipse Select", "ContextHelp/ellipse-select", ELLIPSE_SELECT, nullptr },
  { "Free Select", "ContextHelp/free-select", FREE_SELECT, nullptr },
  { "Fuzzy Select", "ContextHelp/fuzzy-select", FUZZY_SELECT, nullptr },
  { "Bezier Select", "ContextHelp/bezier-select", BEZIER_SELECT, nullptr },
  { "Intelligent Scissors", "ContextHelp/iscissors", ISCISSORS, nullptr },
  { "Move", "ContextHelp/move", MOVE, nullptr },
  { "Magnify", "ContextHelp/magnify", MAGNIFY, nullptr },
  { "Crop & Resize", "ContextHelp/crop", CROP, nullptr },
  { "Transform", "ContextHelp/rotate", ROTATE, nullptr },
  { "Transform", nullptr, SCALE, nullptr },
  { "Transform", nullptr, SHEAR, nullptr },
  { "Transform", nullptr, PERSPECTIVE, nullptr },
  { "Flip", "ContextHelp/flip", FLIP, nullptr },
  { "Text", "ContextHelp/text", TEXT, nullptr },
  { "Color Picker", "ContextHelp/color-picker", COLOR_PICKER, nullptr },
  { "Bucket Fill", "ContextHelp/bucket-fill", BUCKET_FILL, nullptr },
  { "Blend", "ContextHelp/gradient", BLEND, nullptr },
  { "Pencil", "ContextHelp/pencil", PENCIL, nullptr },
  { "Paintbrush", "ContextHelp/paintbrush", PAINTBRUSH, nullptr },
  { "Eraser", "ContextHelp/eraser", ERASER, nullptr },
  { "Airbrush", "ContextHelp/airbrush", AIRBRUSH, nullptr },
  { "Clone", "ContextHelp/clone", CLONE, nullptr },
  { "Convolve", "ContextHelp/convolve", CONVOLVE, nullptr },
  { "Ink", "ContextHelp/ink", INK, nullptr },
  { "Dodge or Burn", "ContextHelp/dodgeburn", DODGEBURN, nullptr },
  { "Smudge", "ContextHelp/smudge", SMUDGE, nullptr },
  { "Measure", "ContextHelp/measure", MEASURE, nullptr },
  { "Xinput Airbrush", "ContextHelp/xinput_airbrush", XINPUT_AIRBRUSH, nullptr },
  { "Path", "ContextHelp/path", PATH_TOOL, nullptr },
  { "By Color Select", nullptr, BY_COLOR_SELECT, nullptr },
  { "Color Balance", nullptr, COLOR_BALANCE, nullptr },
  { "Brightness-Contrast", nullptr, BRIGHTNESS_CONTRAST, nullptr },
  { "Hue-Saturation", nullptr, HUE_SATURATION, nullptr },
  { "Posterize", nullptr, POSTERIZE, nullptr },
  { "Threshold", nullptr, THRESHOLD, nullptr },
  { "Curves", nullptr, CURVES, nullptr },
  { "Levels", nullptr, LEVELS, nullptr },
  { "Histogram", nullptr, HISTOGRAM, nullptr },
};

const int num_tools = int (sizeof tool_info / sizeof tool_info[0]);

Tool *active_tool = nullptr;

void tools_initialize (int, VDisplay *)
{
}

void active_tool_control (int, VDisplay *)
{
}
