#pragma once

// The Window Info dialog of a display: image size in pixels and in the
// image's unit, resolution, unit, zoom, display type, the visual, and on an
// "Extended" page the colour of the pixel under the pointer.  The display
// keeps it (its info_window) and frees it with itself.

#include "widgets/info_dialog.h"

#include <gtk/gtk.h>

struct VDisplay;

// Texts of the dialog's rows; owned by the dialog (its user data).
struct InfoWindowFields
{
  char dimensions_str[256];
  char scale_str[256];
  char color_type_str[256];
  char visual_class_str[256];
  char visual_depth_str[256];
  char shades_str[256];
  char resolution_str[256];
  char unit_str[256];
  GtkWidget *labelBvalue;
  GtkWidget *labelGvalue;
  GtkWidget *labelRvalue;
  GtkWidget *labelAvalue;
  gboolean showing_extended;   // the Extended page is the one shown
};

// The fixed text of the shades row.
extern const char info_window_shades_text[];

// The dialog of the display, filled once, not shown (info_dialog_popup
// shows it).
InfoDialog *info_window_create (VDisplay *display);
// Recomputes every text from the display and its image.
void info_window_update (void *info_window, VDisplay *display);
// Shows the colour at image point (x, y), or "N/A" for (-1, -1) and outside
// the image; only while the Extended page is shown.  Nothing for no dialog.
void info_window_update_rgb (void *info_window, VDisplay *display, double x, double y);
// Frees the fields and the dialog; nothing for none.
void info_window_free (void *info_window);

void info_window_close_callback (GtkWidget *widget, gpointer info_window);
void info_window_page_switch (GtkWidget *notebook, gpointer page, guint page_num);
