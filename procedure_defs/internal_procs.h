#pragma once

// The built-in procedure groups of the procedure database.

// Registers every built-in procedure group, in its fixed order, right after
// the database is made, showing each group's label and share of the work in
// the start-up window.
void internal_procs_init ();
