#pragma once

// The per-user installation.  Before the editor runs for a user, the
// personal directory must exist.  When it does not, a dialog explains
// what will be made there; "Install" runs the data directory's script
// "user_install.cmd" and shows what it prints in a log window.  Every way
// out ends in the continuation the caller passes (the rest of start-up),
// or in leaving the program.
//
// The script is started as a program of its own, never through a shell:
// it receives the data directory and the personal directory as its two
// arguments, so no character of either path is ever interpreted.  Its
// standard output and error both go to the log, and its exit status
// decides whether the installation is reported as successful.

#include <gtk/gtk.h>

// Goes on with start-up.
using UserInstallContinuation = void (*) ();

// The entry point, called by the host before the rest of start-up: the
// continuation at once when the personal directory exists; without an
// interface, three lines on standard output and then the continuation;
// else the explanation dialog.
void user_install_verify (UserInstallContinuation continuation);

// The explanation dialog, with "Install", "Ignore" and "Quit".
void user_install_dialog (UserInstallContinuation continuation);
// Runs the installation script and shows its log, with "Continue" and
// "Quit" once the script has ended.
void user_install_run (UserInstallContinuation continuation);
// The same with the script of data_dir and the personal directory given.
void user_install_run_in (const char *data_dir, const char *personal_dir,
                          UserInstallContinuation continuation);

// The buttons; each receives the continuation as its data.
void user_install_install_callback (GtkWidget *widget, gpointer data);
void user_install_ignore_callback (GtkWidget *widget, gpointer data);
void user_install_quit_callback (GtkWidget *widget, gpointer data);
void user_install_continue_callback (GtkWidget *widget, gpointer data);
void user_install_log_quit_callback (GtkWidget *widget, gpointer data);
