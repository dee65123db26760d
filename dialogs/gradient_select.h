#pragma once

// Gradient selection dialogs: a list of every gradient (preview and name)
// to pick one from.  The main "Gradients" dialog makes the pick the active
// gradient; popups opened for a plug-in leave the active gradient alone and
// report each pick, with a sampled copy of the gradient's colours, to the
// procedure the plug-in named.  The gradient editor keeps every dialog's
// list in step with its own.

#include "resources/gradient.h"

#include <gtk/gtk.h>

// One open dialog.  The popups are in gradient_popups, the main dialog is
// gradient_select_dialog.
struct GradientSelect
{
  GtkWidget *shell;
  GtkWidget *clist;            // two columns: preview, name
  char *callback_name;         // owned; NULL for the main dialog
  Gradient *gradient;          // the pick; always one of gradient_list
  int sample_size;             // samples sent to the callback, 1..10000
  GdkColor black;              // preview frames
  GdkGC *gc;                   // draws the list previews
};

extern GSList *gradient_popups;                 // of GradientSelect *
extern GradientSelect *gradient_select_dialog;  // the main dialog, or NULL

// The toolbox's gradient indicator shows the active gradient again; filled
// by the application.  Unset, there is no indicator to follow.
extern void (*gradient_select_indicator_hook) ();

// Builds and shows a dialog (building the gradient editor, hidden, first).
// The initial pick is the gradient named initial_name, else the active one.
GradientSelect *gradient_select_new (const char *title, const char *initial_name);
// Shows the main "Gradients" dialog, creating it on first use.
void create_gradient_dialog ();
// At exit: the main dialog's place and size into its session record.
void gradient_select_save_geometry ();
// Frees the record and takes it out of gradient_popups; the window is the
// caller's to destroy.
void gradient_select_free (GradientSelect *gsp);
// Closes every popup whose callback procedure has gone (a plug-in ended).
void gradient_select_dialogs_check ();
// Reports the dialog's gradient to its callback: the name, n * 4 doubles of
// r, g, b, a sampled at n evenly spaced positions from 0 to 1, and closing.
// Nothing while another gradient callback runs.
void gradient_select_callback_run (GradientSelect *gsp, gboolean closing);

// The editor's changes to its list, repeated in every dialog.
void gradient_select_rename_row (int row, Gradient *gradient);
void gradient_select_insert_row (int row, Gradient *gradient);
void gradient_select_remove_row (int row);
void gradient_select_clear_all ();
void gradient_select_refill_all ();
// The gradient of that row was redrawn or changed: its name is shown again,
// the popups showing it report it, and the toolbox indicator and the palette
// import follow.
void gradient_select_gradient_changed (int row, Gradient *gradient);

// The dialog side of the plug-in popups.  Opening refuses (NULL) a callback
// procedure that does not exist; a sample size outside 1..10000 becomes 40.
GradientSelect *gradient_select_popup_open (const char *callback_name, const char *title,
                                            const char *initial_name, int sample_size);
// The popup of that callback, or NULL.
GradientSelect *gradient_select_popup_find (const char *callback_name);
// Takes the popup out of the list, hides it, and unless it is the main
// dialog destroys and frees it.  FALSE when there is none.
gboolean gradient_select_popup_close (const char *callback_name);
// Picks the named gradient in the popup, as a click would.  FALSE when
// there is no such popup or gradient.
gboolean gradient_select_popup_set (const char *callback_name, const char *gradient_name);
