#pragma once

// Cell helpers of the database, interface, file, plug-in, resource and
// parasite groups, beside the shared ones.

#include "procedure_defs/procedure_support.h"

// Takes over a value that the value array then owns (an array, a colour,
// a parasite).
inline void cell_set_pointer (Argument *ret, int i, gpointer v) { ret[i].value.pdb_pointer = v; }

// A record of an internal procedure with the editor's own attribution.
inline ProcRecord cmd_record (const char *name, const char *blurb, const char *help,
                              int nargs, ProcArg *args, int nvalues, ProcArg *values,
                              ArgMarshal invoker)
{
  ProcRecord rec = { name, blurb, help, "VESK developers", "VESK developers", "2026",
                     INTERNAL, nargs, args, nvalues, values, { { invoker } } };
  return rec;
}

// A selection popup reports to its callback procedure whatever the user
// picks, so only the plug-in being served may name one, and only one of
// its own temporary procedures: no caller can point a popup at another
// plug-in's procedure or at a built-in one.  Without an interface there is
// no popup to open.
bool popup_callback_ok (const char *callback_name);
