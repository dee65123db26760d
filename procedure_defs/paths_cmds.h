#pragma once

// The built-in procedure group registered by this function.

void register_paths_procedures ();
