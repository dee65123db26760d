// Message windows; not built yet, so messages go to standard error.

#include "app/message_box.h"

#include "app/app_procs.h"

#include <cstdio>

GtkWidget *message_box (const char *message, MessageBoxCallback, gpointer)
{
  if (message)
    std::fprintf (stderr, "%s: %s\n", program_name, message);
  return nullptr;
}
