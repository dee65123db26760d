#pragma once

#include "config/startup.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

// The start-up window: a logo or a few text lines, two status lines and a
// progress bar, shown while the editor starts.  The logo is the binary
// portable pixmap "vesk1_1_splash.ppm" in the data directory.

// Makes the window (reading the logo's size unless skip_startup_logo);
// nothing without an interface or with skip_startup_window.
void splash_create ();
// TRUE when the logo's size is known: loaded already, or the file opened,
// its first line is "P6\n" and its size line was read.
gboolean splash_logo_load_size (GtkWidget *window);
// TRUE when the window exists and knows the logo's size.
gboolean splash_logo_size_known ();
// Loads the logo's pixels (once) and shows the logo; FALSE when there is no
// window or the file is missing or malformed.
gboolean splash_logo_load ();
// Reads a whole logo file: "P6\n", a comment line, "%d %d" (each 1 to
// 4096), "255\n" and the rows of red, green, blue bytes.  FALSE, with the
// outputs untouched, for anything else or a short row.
gboolean splash_logo_read (FILE *fp, int *width, int *height, std::vector<guchar> &pixels);
// Destroys the window and the logo and forgets them.
void splash_destroy ();

// The window's status lines are updated through app_init_update_status
// (config/startup.h), which reaches the window while it exists.

// 0 no logo, 1 the logo's size was read, 2 the logo is loaded.
extern int startup_logo_state;
// The longest second line, in characters, shown whole.
extern int startup_label_max;

// The window's parts (none without a window), for tests.
GtkWidget *splash_window ();
GtkWidget *splash_drawing_area ();
GtkWidget *splash_label (int line);  // line 0 or 1
GtkWidget *splash_progress ();
