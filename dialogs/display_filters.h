#pragma once

// The "Color Display Filters" dialog: the registered colour display filters
// beside an empty list of active ones.  The arranging buttons do nothing
// yet; displays get their filters from the display code.

#include <gtk/gtk.h>

struct VDisplay;

// Built on first use, kept hidden between uses.
extern GtkWidget *display_filters_dialog;
extern GtkWidget *available_list;   // one-column CList, sorted
extern GtkWidget *active_list;      // one-column CList, stays empty

// Refills "Available Filters" from the registry and shows the dialog; the
// display is accepted for the arranging that is not built.
void display_filters_dialog_show (VDisplay *display);
