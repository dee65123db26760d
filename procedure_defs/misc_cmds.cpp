// The version and quit procedures.

#include "procedure_defs/misc_cmds.h"

#include "config/version.h"
#include "procedure_defs/cmd_cells.h"

void (*quit_exit_hook) (gboolean kill) = nullptr;

namespace {

constexpr const char *author = "VESK developers";
constexpr const char *date = "2026";

ProcRecord version_proc;
ProcRecord quit_proc;

Argument *version_invoker (Argument *)
{
  Argument *ret = pdb_return (&version_proc, true);
  pdb_return_string (ret, 1, VESK_VERSION);
  return ret;
}

gboolean quit_idle (gpointer kill)
{
  if (quit_exit_hook)
    quit_exit_hook (GPOINTER_TO_INT (kill));
  return G_SOURCE_REMOVE;
}

// The exit kills the plug-ins and frees the database, so it must not run
// inside the dispatch of the plug-in that asked for it: the caller gets its
// answer first and the exit follows from the main loop.
Argument *quit_invoker (Argument *args)
{
  gboolean kill = pdb_arg_int (args, 0) != 0;
  g_idle_add (quit_idle, GINT_TO_POINTER (kill));
  return pdb_return (&quit_proc, true);
}

ProcArg version_values[] = {
  { PDB_STRING, "version", "The version text" },
};

ProcArg quit_args[] = {
  { PDB_INT32, "kill", "Quit without asking about unsaved images (TRUE or FALSE)" },
};

void init_records ()
{
  version_proc = {
    "vesk_version", "Returns the version of the editor",
    "The version text of the running program.",
    author, author, date, INTERNAL, 0, nullptr, 1, version_values, { { version_invoker } } };
  quit_proc = {
    "vesk_quit", "Ends the editor",
    "Quits the editor. Unless kill is TRUE, unsaved images first ask the user to confirm.",
    author, author, date, INTERNAL, 1, quit_args, 0, nullptr, { { quit_invoker } } };
}

} // namespace

void register_misc_procedures ()
{
  init_records ();
  procedural_db_register (&version_proc);
  procedural_db_register (&quit_proc);
}
