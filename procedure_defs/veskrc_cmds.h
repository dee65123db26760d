#pragma once

// Resource-file procedures: entries of the personal resource file and the monitor resolution.

void register_veskrc_procedures ();
