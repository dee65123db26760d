#pragma once

// Running plug-in programs.  The procedure database runs PLUGIN, EXTENSION
// and TEMPORARY procedures through plug_in_run.

#include "procedures/procedural_db.h"

// Runs the procedure's plug-in with argc cells.  Synchronous: waits for the
// plug-in's return and answers its values (num_values + 1 cells);
// destroy_values: the values are freed and nullptr answered.
// vdisplay_ID: the display the run belongs to, -1 for none.
Argument *plug_in_run (ProcRecord *proc_rec, Argument *args, gint argc,
                       gboolean synchronous, gboolean destroy_values,
                       gint vdisplay_ID);
