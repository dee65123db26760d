#pragma once

// Plug-in programs: running their procedures, and the plug-in manager's part
// of the resource files (the statements of "pluginrc" and the plug-in menu
// entries of "veskrc").  The procedure database runs PLUGIN, EXTENSION and
// TEMPORARY procedures through plug_in_run.

#include "procedures/procedural_db.h"

// Runs the procedure's plug-in with argc cells.  Synchronous: waits for the
// plug-in's return and answers its values (num_values + 1 cells);
// destroy_values: the values are freed and nullptr answered.
// vdisplay_ID: the display the run belongs to, -1 for none.
Argument *plug_in_run (ProcRecord *proc_rec, Argument *args, gint argc,
                       gboolean synchronous, gboolean destroy_values,
                       gint vdisplay_ID);

// Handler of (plug-in-def "program" mtime (proc-def ...) ...), the record
// of one plug-in program in "pluginrc".  Until the plug-in manager is built
// it reads nothing and fails the statement, which ends the file with the
// usual error report.
int parse_plug_in_def (void *val1p, void *val2p);

// Handler of (plug-in "procedure" ["menu path" ["accelerator"]]), a menu
// entry for a plug-in procedure.  Fails the statement until the plug-in
// manager is built.
int parse_plug_in (void *val1p, void *val2p);
