// Start-up settings and the start-up status lines.

#include "config/startup.h"

// Holds the start-up options at their defaults, an ordinary interactive start, and relays status
// lines to a replaceable hook.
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

void (*startup_status_hook) (const char *, const char *, float) = nullptr;

void app_init_update_status (const char *label1, const char *label2, float fraction)
{
  // An unset hook drops the update; otherwise NULL texts and a fraction of -1 pass through
  // unchanged for the hook to interpret.
  if (startup_status_hook)
    startup_status_hook (label1, label2, fraction);
}
