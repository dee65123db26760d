#pragma once

// Small pictures of layers, masks and channels for the layers and channels
// pages and the layer selector: a drawable's preview buffer composed over
// the checkerboard of render_setup into a preview widget, and the fixed
// icon that stands for a floating selection.

#include <gtk/gtk.h>

struct TempBuf;

// Draws rows 0 .. height - 1 of the preview (colour or grey type) from the
// buffer, placed at its x and y inside the width x height area; channel -1
// shows the buffer whole, otherwise that byte of each pixel.  Needs the
// preview rows of render_setup for the current "preview-size" and a width
// of at most "preview-size" + 4; otherwise nothing is drawn.
void render_preview (TempBuf *preview_buf, GtkWidget *preview_widget, int width, int height,
                     int channel);
// Draws the floating-selection icon over the whole pixmap with the widget's
// style.
void render_fs_preview (GtkWidget *widget, GdkPixmap *pixmap);
