#pragma once

// What the image model tells the editor's windows: the layers-and-channels
// dialog, the toolbox, the palette import window, the New Image dialog, the
// by-colour select dialog and the paths dialog.  The windows fill the table
// at start-up; every call site checks its hook, and an unset hook does what
// the editor does with no window open: nothing to refresh.

#include <glib.h>

struct VeskImage;

struct DialogHooks
{
  // The image list of the layers-and-channels dialog.
  void (*update_image_list) ();
  // The toolbox again, when the dialog registry's toggle hid it.
  void (*show_toolbox) ();
  // The palette import window follows the open images.
  void (*image_created) (VeskImage *image);
  void (*image_destroyed) (VeskImage *image);
  void (*image_renamed) (VeskImage *image);
  // The next New Image dialog offers the size of the edit buffer.
  void (*use_cut_buffer_size) ();
  // The by-colour select dialog shows the image again (its selection was
  // restored by undo).
  void (*by_color_select_image) (VeskImage *image);
  // The paths a transform copied: put back into the image, and freed.
  void (*paths_transform_restore) (VeskImage *image, gpointer path_undo);
  void (*paths_transform_free) (gpointer path_undo);
};

extern DialogHooks dialog_hooks;
