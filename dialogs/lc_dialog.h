#pragma once

// What the layers-and-channels dialog learns of the image model.  The
// dialog does not exist yet, so there is nothing to rebuild.

// Rebuilds the dialog's menu of images.
void lc_dialog_update_image_list ();
