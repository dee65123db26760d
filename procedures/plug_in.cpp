// Running plug-in programs.

#include "procedures/plug_in.h"

Argument *plug_in_run (ProcRecord *proc_rec, Argument *, gint, gboolean,
                       gboolean destroy_values, gint)
{
  // No plug-in program can be started yet: every run fails.
  Argument *values = procedural_db_return_args (proc_rec, FALSE);
  if (destroy_values)
    {
      procedural_db_destroy_args (values, proc_rec->num_values + 1);
      return nullptr;
    }
  return values;
}
