#pragma once

// The "Color" procedure group: the colour tools applied without their dialogs.

void register_color_procedures ();
