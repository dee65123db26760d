#pragma once

// The "Tool procedures" group: the editor's tools run without their windows.

void register_tools_procedures ();
