#pragma once

// Running procedures by name in the tests of the database, interface,
// file, plug-in, resource and parasite groups.

#include "procedure_call.h"

#include "procedures/procedural_db.h"

#include <glib.h>

namespace cmd_test {

inline Argument int_cell (gint32 v, PDBArgType type = PDB_INT32) { return procedure_test::arg_int (v, type); }
inline Argument float_cell (gdouble v) { return procedure_test::arg_float (v); }
inline Argument pointer_cell (PDBArgType type, const void *p) { return procedure_test::arg_pointer (type, p); }
inline Argument string_cell (const char *s) { return procedure_test::arg_string (s); }

using procedure_test::Result;

// Registers every group these tests run, once per process.
void register_groups ();

} // namespace cmd_test
