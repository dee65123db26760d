#pragma once

// The built-in procedure group registered by this function.

#include <glib.h>

void register_misc_procedures ();

// What "vesk_quit" runs from the main loop: the editor's exit (kill: no
// question about unsaved images), filled in by the application.  Unset,
// there is no editor to quit.
extern void (*quit_exit_hook) (gboolean kill);
