#pragma once

// The "Brush UI" procedure group: brush popups driven by a plug-in.
void register_brush_ui_procedures ();
