// Console output of the core.

#include "config/console.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

// Writes text up to its terminating NUL straight to stdout, unconverted, and flushes after every
// call.
static void console_print_raw (const gchar *text)
{
  std::fwrite (text, 1, std::strlen (text), stdout);
  std::fflush (stdout);
}

void console_use_raw_output ()
{
  g_set_print_handler (console_print_raw);
}
