#pragma once

// Start-up settings the host sets before starting the editor (the core reads
// them and never writes them, except where noted), and the status lines of
// the start-up window.

#include <glib.h>

extern const char *program_name;            // prefix of console, fatal and terminate messages
extern gboolean run_without_interface;      // no windows at all
extern gboolean skip_startup_window;        // no start-up window; progress lines are printed
extern gboolean skip_startup_logo;
extern gboolean verbose_startup;            // progress lines are printed
extern gboolean skip_data_files;            // data folders are not read at start-up
extern gboolean force_console_messages;     // every routed message goes to standard error
extern gboolean query_debugger_on_terminate;
extern gboolean restore_session_requested;  // set by start-up when "always-restore-session" is on
extern const char **batch_commands;         // NULL-terminated, or NULL for none
extern char *system_veskrc_override;        // replaces the system "veskrc" when set
extern char *personal_veskrc_override;      // replaces the personal "veskrc" when set

// Set by app_exit_finish before any dialog is freed; while it is set,
// recording a window's session geometry also records whether it is shown.
extern gboolean session_closing;

// Updates the start-up window: a NULL text leaves its line; a second line
// longer than startup_label_max loses leading path components; the bar is
// set only for 0 <= fraction <= 1 (-1 leaves it).  Then runs the pending
// toolkit events.  Nothing without an interface or a window.
void app_init_update_status (const char *label1, const char *label2, float fraction);

// The start-up window's own update, filled in while the window exists;
// unset, the status has nowhere to go.
extern void (*startup_status_hook) (const char *label1, const char *label2, float fraction);
