#pragma once

// Display procedures: image windows.

void register_vdisplay_procedures ();
