#pragma once

// The colour notebook: a dialog that holds one page per registered colour
// selector and reports the chosen colour to its client.  The client owns
// the notebook: neither OK nor Cancel hides or frees it.

#include "dialogs/color_notebook_api.h"
#include "widgets/color_result.h"

#include <gtk/gtk.h>

struct ColorSelectorInfo;
struct ColorNotebook;

// One page of one notebook.
struct ColorSelectorInstance
{
  ColorNotebook *color_notebook;
  ColorSelectorInfo *info;
  GtkWidget *frame;                // the selector's top widget
  gpointer selector_data;          // stored by the selector's constructor
  ColorSelectorInstance *next;
};

struct ColorNotebook
{
  GtkWidget *shell;
  GtkWidget *notebook;             // none when the registry held one record
  int values[3];                   // current colour
  int orig_values[3];              // the colour Cancel reports
  ColorResultFunc callback;
  gpointer client_data;
  gboolean wants_updates;
  ColorSelectorInstance *selectors;  // last created first
  ColorSelectorInstance *cur_page;
};

// A new notebook showing the colour (channels 0..255), shown; none while no
// colour selector is registered.
ColorNotebook *color_notebook_new (int r, int g, int b, ColorResultFunc callback,
                                   gpointer client_data, gboolean wants_updates);
void color_notebook_show (ColorNotebook *cnp);
void color_notebook_hide (ColorNotebook *cnp);
// Destroys the window and frees the notebook.
void color_notebook_free (ColorNotebook *cnp);
// The client's colour changed: it becomes the colour that Cancel reports,
// and with set_current also the notebook's current colour.
void color_notebook_set_color (ColorNotebook *cnp, int r, int g, int b, gboolean set_current);
// The update function every page is given; its update data is the page.
void color_notebook_update_callback (gpointer data, int r, int g, int b);
// The tabbed container's "switch_page" handler.
void color_notebook_page_switch (GtkWidget *container, gpointer page, guint page_num);

// The colour-selector registry.  Selectors (the built-in one and those of
// extension modules) register by name; every notebook shows one page per
// active selector.

// An id, or NULL when a selector of that name (exact comparison) is
// registered already, active or not.
ColorSelectorId vesk_color_selector_register (const char *name,
                                              const SelectorMethodTable *methods);
// Takes the selector out of new notebooks; the death callback runs once the
// last notebook using it is freed (at once when none does).  FALSE, with a
// warning, for an unknown id.
gboolean vesk_color_selector_unregister (ColorSelectorId id,
                                         ColorSelectorDeathFunc death_callback,
                                         gpointer death_data);

// The functions offered to extension modules (MainFuncEntry rows).  A
// module's own variable has the same name; the editor exports its symbols
// to modules, so the table is kept out of them, or the module's references
// to its variable would bind to the table.
extern const MainFuncEntry vesk_main_funcs[] __attribute__ ((visibility ("hidden")));
