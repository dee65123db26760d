#pragma once

// The editor's start-up and its orderly exit.  The settings the host sets
// before starting it are in config/startup.h.

#include "config/startup.h"

#include <glib.h>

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
