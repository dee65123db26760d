#pragma once

// Tool procedures of crop, the colour picker and the transform tools.

void register_transform_tools_procedures ();
