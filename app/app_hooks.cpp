// Fills the hooks through which lower folders reach higher ones.

#include "app/app_hooks.h"

#include "app/app_procs.h"
#include "app/error_console.h"
#include "app/message_box.h"
#include "config/errors.h"

static void message_window (MessageHandlerType handler, const char *message)
{
  if (handler == ERROR_CONSOLE)
    error_console_add (message);
  else
    message_box (message, nullptr, nullptr);
}

static void fatal_error_shutdown ()
{
  app_exit (TRUE);
}

void app_install_hooks ()
{
  // config
  message_window_hook = message_window;
  fatal_error_shutdown_hook = fatal_error_shutdown;

  // pixels

  // model

  // procedures

  // resources

  // widgets

  // display

  // tools

  // paint

  // colour

  // dialogs

  // procedure_defs
}
