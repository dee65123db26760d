#pragma once

// The "Indexed Color Palette" dialog: the colormap of one indexed image of
// a set, drawn as a grid of cells, with the selected entry's index and
// hexadecimal value, appending and editing of entries.  A click of button 1
// on a cell emits "selected".  Changes go straight into the image's
// colormap, without undo steps.

#include "dialogs/color_select.h"
#include "model/veskset.h"

#include <gtk/gtk.h>

struct VeskImage;

struct VeskColormapDialog
{
  GtkDialog parent;
  VeskImage *image;                 // the indexed image shown, or none
  int selected_index;               // 0 after every image change
  GtkWidget *main_box;              // insensitive while no indexed image is listed
  GtkWidget *palette_preview;
  GtkWidget *image_list_menu;
  GtkWidget *image_option_menu;
  VeskSet *context;                 // the images listed; may be none
  gulong click_handler;             // blocked while no image is shown
  int columns, rows, cell_size;     // the grid of the last full draw
  GtkWidget *index_field;
  GtkWidget *hex_field;
  VeskSetHandlerId rename_slot;
  VeskSetHandlerId colormap_slot;
  GtkWidget *add_menu_item;
  ColorSelect *color_select;        // made by the first edit
  GtkWidget *palette_box;           // the event box around the preview's frame
  GtkWidget *palette_frame;
};

struct VeskColormapDialogClass
{
  GtkDialogClass parent_class;
  void (*selected) (VeskColormapDialog *dialog);
};

#define VESK_TYPE_COLORMAP_DIALOG (vesk_colormap_dialog_get_type ())
#define VESK_COLORMAP_DIALOG(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST ((obj), VESK_TYPE_COLORMAP_DIALOG, VeskColormapDialog))
#define VESK_IS_COLORMAP_DIALOG(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), VESK_TYPE_COLORMAP_DIALOG))

GType vesk_colormap_dialog_get_type ();

// A new dialog listing the indexed images of the set (or none), not shown.
GtkWidget *vesk_colormap_dialog_create (VeskSet *context);
VeskImage *vesk_colormap_dialog_image (const VeskColormapDialog *colormap_dialog);
int vesk_colormap_dialog_col_index (const VeskColormapDialog *colormap_dialog);
// Connects callback to "selected" (note the order of the arguments).
void vesk_colormap_dialog_connect_selected (GCallback callback, gpointer data,
                                            VeskColormapDialog *colormap_dialog);
void vesk_colormap_dialog_selected (VeskColormapDialog *colormap_dialog);

// The cell grid for n entries in width x height pixels: cells of at least
// 4 pixels, as large as fit.
void ipal_grid_layout (int width, int height, int n, int *columns, int *rows, int *cell_size);
