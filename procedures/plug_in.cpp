// The plug-in manager's resource-file statements; not built yet, so they
// fail the statement.

#include "procedures/plug_in.h"

#include "config/veskrc.h"

int parse_plug_in_def (void *, void *)
{
  return PARSE_ERROR;
}

int parse_plug_in (void *, void *)
{
  return PARSE_ERROR;
}
