#pragma once

// The named buffers as the user meets them.

#include <glib.h>

struct VDisplay;

// "Cut Named" and "Copy Named" ask for the name in a string box, tied to
// the image; "Paste Named" opens the named-buffer dialog.  TRUE.
gboolean edit_display_cut_named (VDisplay *display);
gboolean edit_display_copy_named (VDisplay *display);
gboolean edit_display_paste_named (VDisplay *display);
