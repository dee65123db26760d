// Input devices' resource-file statement; not built yet, so it fails the
// statement.

#include "dialogs/devices.h"

#include "config/veskrc.h"

int parse_device (void *, void *)
{
  return PARSE_ERROR;
}
