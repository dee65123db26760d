#pragma once

// The navigator: a small preview of the whole image with a marker of the
// part a display shows.  A window per display (from the view menu) and a
// popup under the pointer while the navigation button is held share one
// record.

#include <gtk/gtk.h>

struct InfoDialog;
struct VDisplay;
struct VeskImage;

// One navigator: a window (kind 0) or a popup (kind 1); the display owns it
// through the window's info dialog or the popup's object data.
struct NavWinDialog
{
  int ptype;
  gboolean showing;
  gboolean refresh_pending;
  InfoDialog *info_win;
  GtkWidget *preview_box;
  GtkWidget *preview_align;
  GtkWidget *zoom_label;
  GtkObject *zoom_adjustment;
  GtkWidget *preview;          // a drawing area showing rgb
  guchar *rgb;                 // pwidth x pheight x 3
  VDisplay *display;
  GdkGC *gc;
  int dispx, dispy, dispwidth, dispheight;
  gulong expose_id;
  gboolean dragging;
  int motion_offsetx, motion_offsety;
  int pwidth, pheight;
  int imagewidth, imageheight;
  double ratio;
  gboolean block_window_marker;  // the navigator scrolls the display itself
  int max_width, max_height;
  gboolean frozen;
  guint timer_id, idle_id;
  VeskImage *connected_image;    // whose dirty and clean signals are connected
  gulong dirty_id, clean_id;
};

// The preview size for an image of w x h within maxima W x H, and the
// preview pixels per image pixel; each side at least 1.
void nav_window_preview_size (int w, int h, int max_w, int max_h, int *pw, int *ph,
                              double *ratio);

// Builds the navigation window of the display (not shown).
InfoDialog *nav_window_create (VDisplay *display);
void nav_window_show (InfoDialog *idialog);
// Follows a scroll or zoom of the display.
void nav_window_update_window_marker (void *idialog);
void nav_window_free (void *idialog);
// After a change of "nav-preview-size".
void nav_window_preview_resized (void *idialog);

// A preview value over a check of that grey.
guchar nav_preview_blend (int value, int alpha, int grey);
// Renders the image over checks into the record's preview.
void nav_window_update_preview (NavWinDialog *nav);

// The navigation button's press handler: shows the popup with the marker
// centred under the pointer and drags it until the button is released.
gint nav_popup_click_handler (GtkWidget *widget, GdkEventButton *event, gpointer data);
// Frees the display's popup and clears the field.
void nav_popup_free (void *popup);
void nav_popup_destroy (GtkWidget *popup);
