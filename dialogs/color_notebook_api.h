#pragma once

// What colour selectors and extension modules see of the colour-selector
// registry: the methods a selector hands over, and the rows of the function
// table that modules receive.  Modules include this header; it declares
// nothing of the editor itself.

#include <gtk/gtk.h>

// Reports a change the user made: (update data, r, g, b).
using SelectorUpdateFunc = void (*) (gpointer update_data, int r, int g, int b);

// What a selector hands to registration; the registry copies the entries.
struct SelectorMethodTable
{
  // Builds one instance showing (r, g, b), stores its per-instance handle
  // through selector_data and answers its top widget; calls update on every
  // change the user makes.
  GtkWidget *(*new_selector) (int r, int g, int b, SelectorUpdateFunc update,
                              gpointer update_data, gpointer *selector_data);
  // Releases the instance's own state; its widgets belong to the notebook.
  void (*free) (gpointer selector_data);
  // The client changed the colour; with set_current it becomes the
  // instance's current colour too.
  void (*setcolor) (gpointer selector_data, int r, int g, int b, gboolean set_current);
};

using ColorSelectorId = gpointer;
// Told that no instance of an unregistered selector remains and that none
// of its methods will be called again.
using ColorSelectorDeathFunc = void (*) (gpointer data);

// The types of the registry functions, as a module casts them back.
using ColorSelectorRegisterFunc = ColorSelectorId (*) (const char *name,
                                                       const SelectorMethodTable *methods);
using ColorSelectorUnregisterFunc = gboolean (*) (ColorSelectorId id,
                                                  ColorSelectorDeathFunc death_callback,
                                                  gpointer death_data);

// One row of the function table offered to extension modules; a row of two
// NULLs ends it.  The rows: "vesk_color_selector_register"
// (ColorSelectorRegisterFunc) and "vesk_color_selector_unregister"
// (ColorSelectorUnregisterFunc).
struct MainFuncEntry
{
  const char *name;
  GCallback func;
};
