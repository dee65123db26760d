#pragma once

// Tool procedures of the rectangle and ellipse selections.

void register_rect_tools_procedures ();
