#pragma once

// Tool procedures that paint strokes along a list of points.

void register_paint_tools_procedures ();
