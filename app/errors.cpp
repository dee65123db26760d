// Message routing and the two ways of ending the program.

#include "app/errors.h"

#include "app/app_procs.h"
#include "config/intl.h"

#include <cstdio>
#include <cstdlib>

MessageHandlerType current_message_handler = MESSAGE_BOX;

void message_route (const char *message)
{
  // Message windows and the error console come with the editor's interface;
  // until one is up every message goes to standard error.
  std::fprintf (stderr, "%s: %s\n", program_name, message);
}

void vesk_fatal_error (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *message = g_strdup_vprintf (format, args);
  va_end (args);

  std::printf (_("%s: fatal error: %s\n"), program_name, message);
  std::fflush (stdout);
  g_free (message);

  app_exit (TRUE);
  std::exit (1);
}

void vesk_terminate (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *message = g_strdup_vprintf (format, args);
  va_end (args);

  std::printf ("%s terminated: %s\n", program_name, message);
  std::fflush (stdout);
  g_free (message);

  if (query_debugger_on_terminate)
    g_on_error_query (program_name);
  std::exit (1);
}
