#pragma once

// What the procedure database needs of the image windows: the window of a
// display ID, and the IDs of the active window, its image and that image's
// active drawable.  Until image windows exist there is none.

#include <glib.h>

struct VDisplay;

// The display of that ID, or none.
VDisplay *vdisplay_get_by_ID (gint ID);

// The active display (the image window that has the user's attention): its
// ID, the ID of its image and the ID of that image's active drawable (-1
// when the image has none).  FALSE, with nothing stored, when no image
// window is active.
gboolean vdisplay_active_ids (gint *display_ID, gint *image_ID, gint *drawable_ID);
