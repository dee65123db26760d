#pragma once

// Start-up settings the host sets before starting the editor (the core reads
// them and never writes them, except where noted), and the editor's orderly
// exit.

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

// The start function: app_init, then file_open for each non-NULL name in
// order (a failure is reported there and the next name is tried), then the
// batch commands, then the tips when there is an interface and "show-tips"
// is on.  The host has initialised the toolkit (unless it runs without an
// interface) and runs the main loop afterwards.
void app_start_session (int count, char **names);
// Brings every subsystem up, in a fixed order.
void app_init ();

// Quit request.  Without kill_it, with an interface and a dirty image, asks
// "Really Quit?" (raising the question when it is open already); in every
// other case the shutdown runs at once.
void app_exit (gboolean kill_it);
// Orderly shutdown, run at most once (a second call returns at once); ends
// the toolkit main loop when one runs.  The personal files are written only
// for what start-up read, so a program that never started the editor
// writes none.
void app_exit_finish ();
gboolean app_is_exiting ();
