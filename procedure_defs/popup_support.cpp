// The check of popup callbacks shared by the brush, pattern and gradient
// popup procedures.

#include "procedure_defs/cmd_cells.h"

#include "config/startup.h"
#include "procedures/plug_in.h"

bool popup_callback_ok (const char *callback_name)
{
  if (!callback_name || run_without_interface || !active_plug_in)
    return false;
  ProcRecord *rec = procedural_db_lookup (callback_name);
  return rec && rec->proc_type == TEMPORARY && rec->exec_method.temporary.plug_in == active_plug_in;
}
