// The parasite statement; not built yet, so it fails the statement.

#include "model/parasite.h"

#include "config/veskrc.h"

int parse_parasite (void *, void *)
{
  return PARSE_ERROR;
}
