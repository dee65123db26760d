#pragma once

// Start-up settings the host sets before starting the editor, and the
// editor's orderly exit.

#include <glib.h>

extern const char *program_name;
extern gboolean run_without_interface;
extern gboolean skip_startup_window;
extern gboolean skip_startup_logo;
extern gboolean verbose_startup;
extern gboolean skip_data_files;
extern gboolean force_console_messages;
extern gboolean query_debugger_on_terminate;
extern gboolean restore_session_requested;
extern char *system_veskrc_override;     // replaces the system "veskrc" when set
extern char *personal_veskrc_override;   // replaces the personal "veskrc" when set

// Quit request; with kill_it nothing is confirmed.
void app_exit (gboolean kill_it);
// Orderly shutdown, run at most once.
void app_exit_finish ();
gboolean app_is_exiting ();
