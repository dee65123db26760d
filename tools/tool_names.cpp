// The names of the toolbox rows of the tool table.

#include "tools/tool_names.h"

#include <cstring>

namespace {

// Rows 9 to 12 are one family that the toolbox shows as one button.
const char *const toolbox_names[TOOL_TOOLBOX_ROWS] = {
  "Rect Select", "Ellipse Select", "Free Select", "Fuzzy Select", "Bezier Select",
  "Intelligent Scissors", "Move", "Magnify", "Crop & Resize", "Transform",
  "Transform", "Transform", "Transform", "Flip", "Text",
  "Color Picker", "Bucket Fill", "Blend", "Pencil", "Paintbrush",
  "Eraser", "Airbrush", "Clone", "Convolve", "Ink",
  "Dodge or Burn", "Smudge", "Measure", "Xinput Airbrush", "Path",
};

} // namespace

int tool_toolbox_row_by_name (const char *name)
{
  if (!name)
    return -1;
  for (int row = 0; row < TOOL_TOOLBOX_ROWS; row++)
    if (!std::strcmp (toolbox_names[row], name))
      return row;
  return -1;
}

const char *tool_toolbox_row_name (int row)
{
  return row >= 0 && row < TOOL_TOOLBOX_ROWS ? toolbox_names[row] : nullptr;
}
