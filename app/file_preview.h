#pragma once

// The thumbnail preview of the "Load Image" dialog: a frame on the right
// of the dialog's option area with a button showing the selected file's
// thumbnail (the button makes a missing or outdated one) and a line of
// information under it.  The dialog makes the area once and keeps it.

#include <gtk/gtk.h>

// The widgets of the preview area and the file it shows.
struct FilePreview
{
  GtkWidget *frame;           // titled with the file's base name
  GtkWidget *button;          // its face: the picture or the "generate" label
  GtkWidget *preview;         // hidden until there is a picture
  GtkWidget *generate_label;  // "generate\npreview"
  GtkWidget *info_label;
  char *filename;             // of the preview shown, or none
};

// Makes the preview area (a floating frame) for the open dialog; one at a
// time.  It forgets its widgets when the frame is destroyed.
GtkWidget *file_preview_area_new ();
// The preview area, or none while there is none.
const FilePreview *file_preview_get ();

// Each time the open dialog is shown: the frame reads "Preview" and is
// insensitive, the information "No selection.", and no picture is shown.
void file_preview_reset ();

// Shows the file's thumbnail, or the rgb picture (width × height × 3
// bytes) when one is given, with a line on where it came from.
void file_preview_update (const char *filename, const guchar *rgb, int width, int height);

// The open dialog's file list changed its selection (data: the dialog, a
// GtkFileSelection): the preview follows the file now named.
void file_open_select_row_callback (GtkTreeSelection *selection, gpointer data);
// The preview button: loads the file shown, makes its thumbnail (written
// when the "thumbnail-mode" setting is on) and shows it.
void file_preview_generate_callback (GtkWidget *widget, gpointer data);
