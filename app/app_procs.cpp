// Start-up settings and the orderly exit.

#include "app/app_procs.h"

#include "app/errors.h"

const char *program_name = "vesk";
gboolean run_without_interface = FALSE;
gboolean skip_startup_window = FALSE;
gboolean skip_startup_logo = FALSE;
gboolean verbose_startup = FALSE;
gboolean skip_data_files = FALSE;
gboolean force_console_messages = FALSE;
gboolean query_debugger_on_terminate = FALSE;
gboolean restore_session_requested = FALSE;
const char **batch_commands = nullptr;
char *system_veskrc_override = nullptr;
char *personal_veskrc_override = nullptr;

gboolean session_closing = FALSE;

static gboolean app_exiting = FALSE;

void app_exit (gboolean kill_it)
{
  // Asking about unsaved images needs image windows, which nothing opens
  // yet: every request finishes at once.
  (void) kill_it;
  app_exit_finish ();
}

void app_exit_finish ()
{
  if (app_exiting)
    return;
  app_exiting = TRUE;
  current_message_handler = CONSOLE;
  session_closing = TRUE;
  // The subsystems' frees and the writing of the personal files join here
  // as the subsystems come; with none started there is nothing to free, and
  // nothing read that could be written back.
}

gboolean app_is_exiting ()
{
  return app_exiting;
}
