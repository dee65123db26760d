#pragma once

// The about dialog: the product logo dissolving in block by block, the
// version and authors, and a strip in which the contributors' names scroll
// past one at a time, each resting in the middle for a moment.  A click
// anywhere hides it; it is built once and shown again by the next call.

#include <glib.h>

#include <cstdio>
#include <vector>

// The "About" command.  Raises the dialog when it is shown, shows it again
// (restarting the animation) when it is hidden, else builds it; without a
// readable logo "vesk_logo.ppm" in the data directory nothing opens.
void about_dialog_create ();

// Reads a logo picture: a line beginning with "P6", a line that is skipped,
// "width height", a line beginning with "255", then the rows of RGB bytes.
// FALSE for anything else, a size outside 1..4096 or a short row.
gboolean about_dialog_read_logo (FILE *fp, int *width, int *height, std::vector<guchar> &rgb);
