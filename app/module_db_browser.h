#pragma once

// The module browser: every extension module the editor knows, the shown
// module's self-description, location and state, its Load/Unload button and
// its autoload choice, and a rescan of the module path.  Every open browser
// follows the module records live.

#include "app/module_db.h"

#include <gtk/gtk.h>

// One per open browser; owned by its window and freed when it is destroyed.
// The dialog carries it as the object data "module_browser".
struct ModuleBrowser
{
  GtkWidget *table;               // the information area
  GtkWidget *value_labels[7];     // purpose, author, version, rights, date, location, state
  GtkWidget *button_label;        // inside the Load/Unload button
  module_info *last_update;       // the module shown, or NULL
  GtkWidget *button;              // Load/Unload
  GtkWidget *list;                // one row per module, labelled with its path
  GtkWidget *autoload_toggle;     // "Autoload during startup"
  VeskSetHandlerId modified_handler;
  gulong add_handler;
  gulong remove_handler;
};

// A new browser window (not yet shown).
GtkWidget *module_db_browser_new ();
