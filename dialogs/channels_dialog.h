#pragma once

// The "Channels" page of the Layers & Channels window: one row per colour
// component of the shown image, then one per saved channel, with eyes to
// show and hide them, previews, and the channel actions.

#include <gtk/gtk.h>

struct VeskImage;
struct VeskChannel;
struct VeskLayer;
struct ChannelWidget;

struct ChannelsDialog
{
  GtkWidget *vbox;           // the page
  GtkWidget *channel_list;   // the list of rows, multiple selection
  GtkWidget *preview;        // grey preview to render into; none with previews off
  GtkWidget *ops_menu;
  GtkAccelGroup *accel_group;
  int num_components;
  int base_type;
  double ratio;
  int image_width, image_height;
  int gimage_width, gimage_height;   // the image size when the rows were built
  VeskImage *vimage;
  VeskChannel *active_channel;
  VeskLayer *floating_sel;           // the image's floating selection as last seen
  GSList *channel_widgets;           // of ChannelWidget, components first
};

struct ChannelWidget
{
  GtkWidget *eye_widget;
  GtkWidget *channel_preview;
  GtkWidget *list_item;      // a reference is held while the row exists
  GtkWidget *label;
  VeskImage *vimage;
  VeskChannel *channel;      // none for a component
  GdkPixmap *channel_pixmap;
  int type;                  // a ChannelType; AUXILLARY_CHANNEL for a saved channel
  int width, height;         // the rendered picture's content size
  int visited;
  int drop_side;             // 0 none, 1 above, 2 below
};

// The page while it exists, else none.
extern ChannelsDialog *channelsD;

// The page, made on first call.
GtkWidget *channels_dialog_create ();
void channels_dialog_update (VeskImage *image);
void channels_dialog_flush ();
void channels_dialog_clear ();
void channels_dialog_free ();

// Actions of the buttons and of the <Channels> menu.
void channels_dialog_new_channel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_raise_channel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_lower_channel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_duplicate_channel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_delete_channel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_channel_to_sel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_add_channel_to_sel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_sub_channel_from_sel_callback (GtkWidget *widget, gpointer data);
void channels_dialog_intersect_channel_with_sel_callback (GtkWidget *widget, gpointer data);

void channels_dialog_new_channel_query (VeskImage *image);
void channels_dialog_edit_channel_query (ChannelWidget *row);
// The drop handler of the "New Channel" button: an empty copy of the
// active channel.
void channels_dialog_drop_new_channel_callback ();
