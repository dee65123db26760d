#pragma once

// Rows of dialog action buttons built from small static tables; the builder
// writes each created button back into its row, so the dialog can later
// find, disable or relabel it through the table.

#include <gtk/gtk.h>

using ButtonRowCallback = void (*) (GtkWidget *widget, gpointer data);

struct ButtonRowItem
{
  const char *label;           // untranslated; translated when the button is made
  ButtonRowCallback callback;  // "clicked"; may be empty
  gpointer user_data;
  GtkWidget *widget;           // written by make_button_row
};

// Appends one button per row to the button box of the dialog's action area
// (made on the first call); the button of row default_index, if any, becomes
// the default.
void make_button_row (GtkWidget *dialog, ButtonRowItem *rows, int n_rows, int default_index);
