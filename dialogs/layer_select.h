#pragma once

// The layer selector popup of an image window: Tab with Alt (forward) or
// Control (backward) steps through the image's layers in the order of
// their last activation; releasing the modifiers makes the shown layer the
// active one.

#include <gtk/gtk.h>

struct VeskImage;
struct VeskLayer;

struct LayerSelect
{
  GtkWidget *shell;
  GtkWidget *preview;            // the picture area
  GtkWidget *label;
  GdkPixmap *layer_pixmap;
  GtkWidget *scratch_preview;    // one reference, or none while previews are off
  VeskImage *image;
  VeskLayer *current_layer;
  gboolean dirty;
  int width, height;
  double ratio;
};

// Shows the selector (made on first use) for the image and steps the shown
// layer by move (+1 or -1); grabs the keyboard at the event's time.
void layer_select_init (VeskImage *image, int move, guint32 time);
// Hides the selector and activates the shown layer.
void layer_select_end (LayerSelect *layer_select, guint32 time);
// After a change of "preview-size": resizes the scratch preview and redraws
// a shown popup.
void layer_select_update_preview_size ();

// The selector, or none until it is first shown.
extern LayerSelect *layer_select;
