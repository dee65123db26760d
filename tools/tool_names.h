#pragma once

// The names of the tools, as resource files name them.  The device
// settings of "devicerc" name a device's tool by the name of its row in the
// tool table; only the 30 rows that the toolbox shows can be named.

// Rows the toolbox shows, from row 0.
inline constexpr int TOOL_TOOLBOX_ROWS = 30;

// The first toolbox row (0..29) of that name, or -1.  Names are compared
// exactly and untranslated.
int tool_toolbox_row_by_name (const char *name);
// The name of a toolbox row, or none outside 0..29.
const char *tool_toolbox_row_name (int row);
