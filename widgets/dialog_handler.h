#pragma once

// The registry of the editor's long-lived dialog windows and the toolbox:
// one key clears the screen of them and brings them back in two steps, and
// the busy cursor can be shown on all of them while a long operation runs.

#include <gtk/gtk.h>

enum DialogRegistryState
{
  REGISTRY_WAS_HIDDEN = 0,        // was not visible when the toggle hid the others
  REGISTRY_HIDDEN_BY_TOGGLE = 1,  // hidden by the toggle, to be shown again
  REGISTRY_NEW = 2                // registered since
};

struct DialogRegistryEntry
{
  GtkWidget *dialog;
  DialogRegistryState saved_state;
};

// A destroyed window leaves the registry by itself.
void dialog_registry_add (GtkWidget *dialog);
// Removes the first entry of the window, if any.
void dialog_registry_remove (GtkWidget *dialog);
void dialog_registry_set_toolbox (GtkWidget *toolbox);

// One step of the cycle: hide the visible dialogs and the toolbox, show the
// toolbox again, show the dialogs again.  Ignored while a step runs.
void dialog_registry_toggle ();
// Shows the toolbox again when the toggle hid it (the last image closed).
void dialog_registry_show_toolbox ();

// The watch cursor on every visible registered dialog, the toolbox and the
// image-open dialog, and its removal.
void dialog_registry_set_busy ();
void dialog_registry_unset_busy ();

// The image-open dialog's window, or none before its first use; filled in
// by the application, which owns the dialog.  Unset, there is none.
extern GtkWidget *(*dialog_registry_open_dialog_hook) ();
