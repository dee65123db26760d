// Message routing and the two ways of ending the program.

#include "app/errors.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/message_box.h"
#include "config/intl.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

MessageHandlerType current_message_handler = MESSAGE_BOX;

void message_route (const char *message)
{
  if (!message)
    return;
  if (!force_console_messages)
    switch (current_message_handler)
      {
      case MESSAGE_BOX:
        message_box (message, nullptr, nullptr);
        return;
      case ERROR_CONSOLE:
        error_console_add (message);
        return;
      default:
        break;
      }
  std::fprintf (stderr, "%s: %s\n", program_name, message);
}

void message_log_handler (const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
  message_route (message);
}

void vesk_fatal_error (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *message = g_strdup_vprintf (format, args);
  va_end (args);

  g_print (_("%s: fatal error: %s\n"), program_name, message);
  std::fflush (stdout);
  g_free (message);

  // The query ends the process at once when no one can answer it, which
  // would skip the shutdown and report success.
  if (query_debugger_on_terminate && isatty (STDIN_FILENO))
    g_on_error_query (program_name);

  // The callers do not expect to go on: after the orderly shutdown nothing
  // they hold is left.
  app_exit (TRUE);
  std::exit (1);
}

void vesk_terminate (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *message = g_strdup_vprintf (format, args);
  va_end (args);

  g_print ("%s terminated: %s\n", program_name, message);
  std::fflush (stdout);
  g_free (message);

  if (query_debugger_on_terminate && isatty (STDIN_FILENO))
    g_on_error_query (program_name);
  std::exit (1);
}
