#pragma once

// The main of a test program whose tests need an X display, and the windows
// such tests look for: the suite runs inside Xvfb.  Toolkit warnings and
// failed checks that a test does not capture itself fail the running test.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vesk_test {

// Starts the toolkit on the X display and puts the pointer in the middle
// of the screen.  A server busy with the rest of the suite may refuse a
// connection for a moment, so this tries for a few seconds before
// answering false.
bool open_x_display (int *argc, char ***argv);

// Makes every warning, critical or error message that no capture takes
// fail the running test; other messages go to the default handler.  Each
// test also leaves the no-interface switch and the pointer as it found
// them.
void fail_tests_on_warnings ();

// Initialises the test library and the toolkit, fails tests on stray
// warnings, uses private folders (tagged tag) and runs every test.  Listing
// the tests needs no display.  The program is named in the message when the
// display cannot be opened (exit status 1); 2 when the folders cannot be
// made.
int run_x_tests (int argc, char **argv, const char *program, const char *tag);

// The last shown top-level window of that title, or NULL; windows without a
// title are passed over.
GtkWidget *shown_window_titled (const std::string &title);

// The first widget below root (root included), depth first, that matches,
// or NULL.
GtkWidget *first_widget (GtkWidget *root, const std::function<bool (GtkWidget *)> &match);

} // namespace vesk_test
