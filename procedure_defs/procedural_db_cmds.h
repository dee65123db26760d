#pragma once

// The built-in procedure group registered by this function.

void register_procedural_db_procedures ();
