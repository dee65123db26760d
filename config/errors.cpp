// Message routing and the two ways of ending the program.

#include "config/errors.h"

#include "platform/intl.h"
#include "config/startup.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

MessageHandlerType current_message_handler = MESSAGE_BOX;
void (*message_window_hook) (MessageHandlerType, const char *) = nullptr;
void (*fatal_error_shutdown_hook) () = nullptr;

void message_route (const char *message)
{
  if (!message)
    return;
  if (!force_console_messages && message_window_hook)
    switch (current_message_handler)
      {
      case MESSAGE_BOX:
      case ERROR_CONSOLE:
        message_window_hook (current_message_handler, message);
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
  if (fatal_error_shutdown_hook)
    fatal_error_shutdown_hook ();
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
