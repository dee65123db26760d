// Plug-in programs.  No plug-in program can be started yet: every run fails,
// and the resource-file statements of plug-ins fail the statement.

#include "procedures/plug_in.h"

#include "config/veskrc.h"

Argument *plug_in_run (ProcRecord *proc_rec, Argument *, gint, gboolean,
                       gboolean destroy_values, gint)
{
  Argument *values = procedural_db_return_args (proc_rec, FALSE);
  if (destroy_values)
    {
      procedural_db_destroy_args (values, proc_rec->num_values + 1);
      return nullptr;
    }
  return values;
}

int parse_plug_in_def (void *, void *)
{
  return PARSE_ERROR;
}

int parse_plug_in (void *, void *)
{
  return PARSE_ERROR;
}
