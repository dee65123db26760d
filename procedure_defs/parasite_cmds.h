#pragma once

// The built-in procedure group registered by this function.

void register_parasite_procedures ();
