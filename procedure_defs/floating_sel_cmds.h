#pragma once

// The "Floating selections" group of built-in procedures.

// Hands the group's records to the procedure database.
void register_floating_sel_procedures ();
