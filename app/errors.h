#pragma once

// Message routing and the two ways of ending the program.

#include <glib.h>

enum MessageHandlerType
{
  MESSAGE_BOX = 0,
  CONSOLE = 1,
  ERROR_CONSOLE = 2
};

extern MessageHandlerType current_message_handler;

// The handler of MESSAGE-level log output; the host installs it.
void message_route (const char *message);

// An internal impossibility: prints "%s: fatal error: %s\n" on standard
// output, shuts the editor down in order and ends the program.
[[noreturn]] void vesk_fatal_error (const char *format, ...) G_GNUC_PRINTF (1, 2);

// Prints "%s terminated: %s\n" on standard output and exits with status 1,
// with no shutdown.
[[noreturn]] void vesk_terminate (const char *format, ...) G_GNUC_PRINTF (1, 2);
