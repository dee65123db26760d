#pragma once

// New images: the values of the last new image, the choices the New Image
// dialog offers, the memory estimate, and the creation of an image with
// one filled layer and a display.

#include <gtk/gtk.h>

struct VeskImage;

struct NewImageValues
{
  int width;
  int height;
  int unit;              // the size's unit; the new image gets it
  double xresolution;    // pixels per inch
  double yresolution;
  int res_unit;          // the resolution's unit; only remembered
  int type;              // base type: 0 RGB, 1 grey
  int fill_type;         // a FillType
};

struct NewImageChoice
{
  int value;
  const char *label;     // translated
};

// Set once a cut or copy has filled the edit buffer, cleared by the next
// image made here: until then every New Image dialog offers the edit
// buffer's size.
extern gboolean image_new_cut_buffer_size_pending;

// The remembered values; valid after any call below.
extern NewImageValues image_new_last_values;

// Builds the choice lists and reads the settings into the remembered
// values; only the first call does anything.
void image_new_init ();

// "/File/New": a non-zero action takes the active display's image as the
// template.
void file_new_cmd_callback (GtkWidget *widget, gpointer data, guint action);

// Opens a New Image dialog for the values (or the remembered ones), with
// size, resolution, unit and type taken from the template image if given.
void image_new (const NewImageValues *values, VeskImage *template_image);

// The lists stay owned here.
const GSList *image_new_get_image_types ();
const GSList *image_new_get_fill_types ();

NewImageValues *image_new_values_new (const NewImageValues *values);
void image_new_values_free (NewImageValues *values);
void image_new_set_default_values (const NewImageValues *values);

// The new image, or none when it could not be made.  Without an interface
// no display opens and the image stays in open_images.
VeskImage *image_new_create_image (const NewImageValues *values);

double image_new_calculate_size (const NewImageValues *values);
gchar *image_new_get_size_string (double size);

// Makes the next New Image dialogs offer the size of the edit buffer.
void image_new_use_cut_buffer_size ();

// The New Image dialog.

struct NewImageInfo
{
  GtkWidget *dialog;
  GtkWidget *confirm_dialog;
  GtkWidget *size_frame;
  GtkWidget *size_se;
  GtkWidget *resolution_se;
  GtkWidget *couple_resolutions;
  GtkWidget *type_buttons[2];
  GtkWidget *fill_type_buttons[4];
  NewImageValues *values;
  double size;
  // The resolutions last seen by this dialog's coupling.
  double last_xres;
  double last_yres;
};

// Builds and shows a dialog for a copy of the values.  The record lives
// until the dialog is destroyed.
NewImageInfo *file_new_dialog_create (const NewImageValues *values);

void file_new_ok_callback (GtkWidget *widget, gpointer data);
void file_new_reset_callback (GtkWidget *widget, gpointer data);
void file_new_cancel_callback (GtkWidget *widget, gpointer data);
gboolean file_new_delete_callback (GtkWidget *widget, GdkEvent *event, gpointer data);
void file_new_confirm_ok_callback (GtkWidget *widget, gpointer data);
void file_new_confirm_cancel_callback (GtkWidget *widget, gpointer data);
gboolean file_new_confirm_delete_callback (GtkWidget *widget, GdkEvent *event, gpointer data);
void file_new_resolution_callback (GtkWidget *widget, gpointer data);
void file_new_image_size_callback (GtkWidget *widget, gpointer data);
void file_new_toggle_callback (GtkWidget *widget, gpointer data);
