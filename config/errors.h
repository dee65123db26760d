#pragma once

// Message routing and the two ways of ending the program.

#include <glib.h>

// Any int is a value: the procedures store what plug-ins ask for, and an
// unknown one means standard error.
enum MessageHandlerType : int
{
  MESSAGE_BOX = 0,
  CONSOLE = 1,
  ERROR_CONSOLE = 2
};

// The sink of routed messages.
extern MessageHandlerType current_message_handler;

// Routes one translated user message: with force_console_messages, or with
// the CONSOLE handler (or any unknown value), "%s: %s\n" with the program
// name on standard error; else a message window or the error console.  The
// caller does not wait.
void message_route (const char *message);

// The windows that take routed messages (the message box for MESSAGE_BOX,
// the error console for ERROR_CONSOLE), filled in by the application; unset,
// those messages go to standard error as well.
extern void (*message_window_hook) (MessageHandlerType handler, const char *message);

// A GLib log handler that hands every message to message_route; the host
// installs it for the MESSAGE level (the core never installs it itself):
//   g_log_set_handler (nullptr, G_LOG_LEVEL_MESSAGE, message_log_handler, nullptr);
void message_log_handler (const gchar *domain, GLogLevelFlags level, const gchar *message,
                          gpointer data);

// An internal impossibility: prints "%s: fatal error: %s\n" (translated)
// with the program name on standard output, offers the debugger query when
// query_debugger_on_terminate is set and a terminal can answer it, shuts
// the editor down in order (fatal_error_shutdown_hook) and ends the program
// with status 1.  It never returns.
[[noreturn]] void vesk_fatal_error (const char *format, ...) G_GNUC_PRINTF (1, 2);

// The orderly shutdown of a fatal error (app_exit with kill_it), filled in
// by the application; unset, there is nothing to shut down.
extern void (*fatal_error_shutdown_hook) ();

// Prints "%s terminated: %s\n" (untranslated) with the program name on
// standard output, offers the debugger query when
// query_debugger_on_terminate is set and a terminal can answer it, and
// exits with status 1 with no shutdown.
[[noreturn]] void vesk_terminate (const char *format, ...) G_GNUC_PRINTF (1, 2);
