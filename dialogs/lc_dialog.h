#pragma once

// The Layers & Channels window: one dialog that shows one open image at a
// time, with an image chooser, an "Auto" toggle that follows the current
// image, and a notebook of the layers, channels and paths pages.  It is made
// on first use and only hidden when closed; the pages are brought in step
// with the shown image at every flush of the displays.

#include <gtk/gtk.h>

struct VeskImage;

struct LcDialog
{
  GtkWidget *shell;
  GtkWidget *vbox;                // insensitive while no image is open
  GtkWidget *image_menu;          // the chooser's current menu
  GtkWidget *image_option_menu;
  VeskImage *image;               // the image shown, or none (also after Close)
  gboolean auto_follow_active;
};

// The window, or none while it has not been made.
extern LcDialog *lc_dialog;

// Opens the window (made on first use); with an image, shows that image.
void lc_dialog_create (VeskImage *image);
// At exit: records the window's geometry and destroys it with the layers
// and channels pages.  Nothing while it does not exist.
void lc_dialog_free ();
// Stores a new "preview-size", rebuilds the preview tables, and remakes the
// window (when one was made) on the image it showed.
void lc_dialog_rebuild (int new_preview_size);
// Brings the layers, channels and paths pages up to date (after each flush
// of all displays).  Nothing while no image is shown.
void lc_dialog_flush ();
// Rebuilds the image chooser and settles the shown image.  Nothing while
// the window does not exist.
void lc_dialog_update_image_list ();
// Marks the image's layer previews stale and schedules its chooser picture
// (a display was made for it).  Nothing with previews off.
void lc_dialog_invalidate_previews (VeskImage *image);
// Schedules a refresh of the image's chooser picture ("dirty" handler; the
// data is ignored).
void lc_dialog_menu_preview_dirty (VeskImage *image, gpointer data);
// Shows the image in the pages when it is not the one shown.
void lc_dialog_update (VeskImage *image);
