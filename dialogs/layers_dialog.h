#pragma once

// The layers page of the Layers & Channels window: one row per layer of
// the shown image (eye, link mark, layer and mask pictures, name), the
// active layer's mode, "Keep Trans." and opacity, and the <Layers>
// operations.  The page follows the image at each flush of the displays,
// not through the image's signals.  Also the option dialogs of the new
// layer, rename, add and apply mask, merge, scale and resize operations.

#include <gtk/gtk.h>

struct TempBuf;
struct VeskImage;
struct VeskLayer;
struct VeskChannel;
struct OpsButtonRow;

enum PreviewType
{
  LAYER_PREVIEW = 0,
  MASK_PREVIEW = 1,
  FS_PREVIEW = 2
};

struct LayerWidget;

struct LayersDialog
{
  GtkWidget *vbox;
  GtkWidget *mode_option_menu;
  GtkWidget *layer_list;
  GtkWidget *preserve_trans;
  GtkWidget *mode_box;
  GtkWidget *opacity_box;
  GtkWidget *ops_menu;
  GtkAccelGroup *accel_group;
  GtkAdjustment *opacity_data;
  GdkGC *red_gc, *green_gc;
  GtkWidget *scratch_preview;     // never shown; one reference
  double ratio;
  int preview_width, preview_height;
  int image_width, image_height;
  VeskImage *image;
  VeskLayer *active_layer;
  VeskChannel *active_channel;
  VeskLayer *floating_sel;
  GSList *layer_widgets;          // of LayerWidget, top first
};

struct LayerWidget
{
  GtkWidget *eye_widget;
  GtkWidget *linked_widget;
  GtkWidget *line_widget;
  GtkWidget *layer_picture;
  GtkWidget *mask_picture;
  GtkWidget *list_item;           // one reference
  GtkWidget *label;
  VeskImage *image;
  VeskLayer *layer;
  GdkPixmap *layer_pixmap;
  GdkPixmap *mask_pixmap;
  int active_preview;             // a PreviewType
  int width, height;
  int layer_mask, apply_mask, edit_mask, show_mask;
  int visited;
  int drop_type;                  // 0 none, 1 above, 2 below
};

// The page, or none until it is made.
extern LayersDialog *layersD;

// The page, made on the first call.
GtkWidget *layers_dialog_create ();
void layers_dialog_free ();
// Rebuilds every row for the image; nothing for the image already shown.
void layers_dialog_update (VeskImage *image);
// Brings the rows in step with the shown image.
void layers_dialog_flush ();
void layers_dialog_clear ();
void layers_dialog_invalidate_layer_previews (VeskImage *image);

// Position of a paint mode in the mode menu; an unknown mode logs
// "Unknown layer mode" and gives 0.
int mode_menu_index (int mode);

// The <Layers> operations (menu and button callbacks).  Each works on the
// page's image and does nothing without one.
void layers_dialog_new_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_previous_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_next_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_raise_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_lower_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_raise_layer_to_top_callback (GtkWidget *widget, gpointer data);
void layers_dialog_lower_layer_to_bottom_callback (GtkWidget *widget, gpointer data);
void layers_dialog_duplicate_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_anchor_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_delete_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_scale_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_resize_layer_callback (GtkWidget *widget, gpointer data);
void layers_dialog_merge_layers_callback (GtkWidget *widget, gpointer data);
void layers_dialog_merge_down_callback (GtkWidget *widget, gpointer data);
void layers_dialog_flatten_image_callback (GtkWidget *widget, gpointer data);
void layers_dialog_add_layer_mask_callback (GtkWidget *widget, gpointer data);
void layers_dialog_apply_layer_mask_callback (GtkWidget *widget, gpointer data);
void layers_dialog_alpha_select_callback (GtkWidget *widget, gpointer data);
void layers_dialog_mask_select_callback (GtkWidget *widget, gpointer data);
void layers_dialog_add_alpha_channel_callback (GtkWidget *widget, gpointer data);

// The option dialogs.  Each is a separate window that does its work when
// OK is pressed and frees itself when it closes.
void layers_dialog_new_layer_query (VeskImage *image);
void layers_dialog_edit_layer_query (LayerWidget *layer_widget);
void layers_dialog_add_mask_query (VeskLayer *layer);
void layers_dialog_apply_mask_query (VeskLayer *layer);
void layers_dialog_layer_merge_query (VeskImage *image, gboolean merge_visible);
void layers_dialog_scale_layer_query (VeskImage *image, VeskLayer *layer);
void layers_dialog_resize_layer_query (VeskImage *image, VeskLayer *layer);

// What "New Layer Options" last accepted (for the running program).
extern char *new_layer_name;
extern int new_layer_fill_type;
