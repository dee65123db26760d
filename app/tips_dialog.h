#pragma once

// The tip of the day: one tip of the tips file of the data directory beside
// a small picture, the buttons to step through the tips, and the check box
// that decides whether start-up opens the dialog.  The tips are read on the
// first opening and kept; the window is made once and then only hidden and
// shown again.

#include <gtk/gtk.h>

// Reads the tips when none are read yet, makes the window on first use and
// shows the tip at the "last-tip-shown" index (0 when that is out of
// range); raises the window when it is shown already.  Start-up calls it
// when there is an interface and "show-tips" is on; so does the menu.
void tips_dialog_create ();

// Appends the tips of a tips file: tips are separated by empty lines and
// lines beginning with "#".  A file that cannot be read gives one tip that
// says so.
void tips_read_file (const char *filename);

// The tips read so far, in file order.
int tips_get_count ();
const char *tips_get (int index);

// Destroys the window and forgets the tips.
void tips_dialog_free ();
