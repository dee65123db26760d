#pragma once

// Image displays as the rest of the editor sees them: the record of one
// view, the queue of areas to repaint, and the busy cursors.  Until image
// windows exist there is no display: every queue and update below has
// nothing to work on and returns at once.

#include <gtk/gtk.h>

struct Guide;
struct VeskImage;

// One view of an image in its own window.  These are the fields the image
// model and the procedures read; the image window adds its own.
struct VDisplay
{
  int ID;                    // unique per display; procedures name displays by it
  VeskImage *image;          // the displayed image
  GtkWidget *canvas;         // the drawing area
  int offset_x, offset_y;    // the image's place inside the canvas
  int disp_width, disp_height;
};

// The display that has the user's attention, or none.
VDisplay *vdisplay_active ();
VDisplay *vdisplay_get_by_ID (int ID);
// The IDs of the active display, of its image and of that image's active
// drawable (-1 when the image has none).  FALSE, with nothing stored, when
// no image window is active.
gboolean vdisplay_active_ids (gint *display_ID, gint *image_ID, gint *drawable_ID);

// Queues (x, y, w, h), in image coordinates, on every display of the
// image; painted at the next flush.
void vdisplays_update_area (VeskImage *image, int x, int y, int w, int h);
// Queues the whole image on every display of the image.
void vdisplays_update_full (VeskImage *image);
// Queues (x, y, w, h), in canvas coordinates, for expose on one display.
void vdisplay_expose_area (VDisplay *display, int x, int y, int w, int h);
void vdisplays_expose_guide (VeskImage *image, Guide *guide);
// Paints every queued area and redraws the selection outlines.
void vdisplays_flush ();
void vdisplays_finish_draw ();
void vdisplays_update_title (VeskImage *image);
void vdisplays_resize_cursor_label (VeskImage *image);
void vdisplays_shrink_wrap (VeskImage *image);

// Sets the image-menu items' sensitivity from the state of the display's
// image (most items insensitive for none).
void vdisplay_set_menu_sensitivity (VDisplay *display);

// Modes of vdisplays_selection_visibility.
enum SelectionControl
{
  SELECTION_OFF = 0,
  SELECTION_LAYER_OFF = 1,
  SELECTION_ON = 2,
  SELECTION_PAUSE = 3,
  SELECTION_RESUME = 4
};
void vdisplays_selection_visibility (VeskImage *image, SelectionControl mode);

// The watch cursor on every display and every registered dialog, and its
// removal.  The "until idle" form removes it from an idle handler once the
// main loop has nothing else to do.
void vesk_add_busy_cursors ();
void vesk_remove_busy_cursors ();
void vesk_add_busy_cursors_until_idle ();
