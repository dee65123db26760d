#pragma once

// The "Layer" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_layer_procedures ();
