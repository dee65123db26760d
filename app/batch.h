#pragma once

// Batch mode: the commands of batch_commands, handed as text to the
// scripting extension's evaluator "extension_pellix_eval" through the
// procedure database (never to a shell).  "-" reads further commands from
// standard input, one per line, while the editor runs; the form
// "(extension-vantry-server a b c)" starts the vantry server instead.

#include <glib.h>

#include <cstddef>

// Runs batch_commands in order (a missing list is empty).  Called once,
// after start-up.
void batch_init ();
// Runs one command through the evaluator and prints its outcome on standard
// output.  "(vesk-quit 0)", in any case and with blanks around it, quits
// the editor instead and ends the process with status 0 once the shutdown
// has run.
void batch_run_command (const char *command);
// Runs "extension_vantry_server" with the three numbers.
void batch_start_server (int a, int b, int c);

// Takes one piece of standard input (of any bytes): a line end in it runs
// the text gathered so far as one command, the line end included.  Text
// longer than batch_command_max is dropped with a notice.
void batch_take_input (const char *data, size_t length);
// End of input: runs any unterminated command left, then asks to quit.
void batch_end_input ();

inline constexpr size_t batch_command_max = 1 << 20;
