// The error console; not built yet, so messages go to standard error.

#include "app/error_console.h"

#include "app/app_procs.h"

#include <cstdio>

void error_console_add (const char *message)
{
  if (message)
    std::fprintf (stderr, "%s: %s\n", program_name, message);
}
