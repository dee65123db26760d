#pragma once

// Option and popup menus built from small static tables; the builder writes
// each created item back into its row.

#include <gtk/gtk.h>

using MenuTableCallback = void (*) (GtkWidget *widget, gpointer data);

// A table ends at the first row whose label is empty (NULL).
struct MenuTableItem
{
  const char *label;             // untranslated; a label starting with "-" makes a separator
  guint accelerator_key;         // 0: none
  guint accelerator_mods;        // GdkModifierType mask
  MenuTableCallback callback;    // "activate"; may be empty
  gpointer callback_data;
  MenuTableItem *subitems;       // table of a submenu; may be empty
  GtkWidget *widget;             // written by make_menu_from_table
};

// A new menu (not shown) with one item per row.  Accelerators are added only
// when an accelerator group is given.
GtkWidget *make_menu_from_table (MenuTableItem *rows, GtkAccelGroup *accel_group);
