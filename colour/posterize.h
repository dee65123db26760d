#pragma once

// The posterize tool: every colour channel reduced to a number of evenly
// spaced levels through a look-up table.

#include <gtk/gtk.h>

struct ImageMap;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskLut;

struct PosterizeDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *levels_entry = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  int levels = 3;
  gboolean preview = TRUE;
  VeskLut *lut = nullptr;
};

Tool *posterize_tool_new ();
void posterize_tool_free (Tool *tool);
void posterize_tool_control (Tool *tool, int action, VDisplay *display);
void posterize_initialize (VDisplay *display);
PosterizeDialog *posterize_dialog_new ();
void posterize_preview (PosterizeDialog *dialog);
void posterize_ok_clicked (GtkWidget *widget, gpointer data);
void posterize_cancel_clicked (GtkWidget *widget, gpointer data);
PosterizeDialog *posterize_dialog ();
