#pragma once

// The toolbox, the editor's main window: the "<Toolbox>" menu bar, one
// button per tool, the colour area and the indicators of the active brush,
// pattern and gradient.  Closing it quits the editor.  It accepts dropped
// file names (opened) and dropped layers, channels and layer masks (each
// becomes a new image).

#include <gtk/gtk.h>

#include <cstddef>

struct VeskImage;

// Builds and shows the toolbox, with the shared tooltips object.
void toolbox_create ();
// At exit: records the toolbox's geometry, destroys it and releases the
// hidden tool buttons and the tooltips object.
void toolbox_free ();
// Raises the toolbox window (also the menu command).
void toolbox_raise (GtkWidget *widget = nullptr, gpointer data = nullptr, guint action = 0);
// The toolbox window, or none.
GtkWidget *toolbox_window ();

// A 22 x 22 picture of the tool's icon, without mask, for the parent's
// window; the extra transform rows show the rotate tool's icon.
GdkPixmap *create_tool_pixmap (GtkWidget *parent, int tool_type);
// Draws the icon rows (one character per pixel, see the toolbox colours);
// with a mask, the mask is set for every pixel that is not ".".  Absent
// rows, and rows shorter than width past their end, are drawn blank.
GdkPixmap *create_pixmap_from_icon (GdkWindow *window, GdkBitmap **mask,
                                    const char *const *icon, int width, int height);

// Opens every name of a dropped text; failures are reported by the opener.
void toolbox_open_dropped_files (const char *text, size_t length);
// Makes a new image, shown 1:1, of the layer, channel or layer mask the
// drag source widget carries ("vesk_layer", "vesk_channel",
// "vesk_layer_mask"); none, with nothing changed, when it carries none.
VeskImage *toolbox_drop_drawable (GtkWidget *source);
