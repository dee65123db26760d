// Start-up settings and the orderly exit.

#include "app/app_procs.h"

const char *program_name = "vesk";
gboolean run_without_interface = FALSE;
gboolean skip_startup_window = FALSE;
gboolean skip_startup_logo = FALSE;
gboolean verbose_startup = FALSE;
gboolean skip_data_files = FALSE;
gboolean force_console_messages = FALSE;
gboolean query_debugger_on_terminate = FALSE;
gboolean restore_session_requested = FALSE;
char *system_veskrc_override = nullptr;
char *personal_veskrc_override = nullptr;

static gboolean app_exiting = FALSE;

void app_exit (gboolean kill_it)
{
  (void) kill_it;
  app_exit_finish ();
}

void app_exit_finish ()
{
  if (app_exiting)
    return;
  app_exiting = TRUE;
}

gboolean app_is_exiting ()
{
  return app_exiting;
}
