#pragma once

// The undo history of one image: its undoable steps from the base image to
// the newest, then the steps that can be redone, with the row of the
// image's present state selected.  Selecting a row undoes or redoes until
// the image is in that row's state.  The dialog lives as long as its image.

#include <gtk/gtk.h>

struct VeskImage;

struct UndoHistoryState
{
  VeskImage *image;        // none once the image is being destroyed
  GtkWidget *shell;
  GtkWidget *step_list;    // a two-column CList: mark, step name
  GtkWidget *undo_button;
  GtkWidget *redo_button;
  int current_row;         // the row of the image's present state
};

// The dialog for the image, shown.  Its state is the window's
// "undo-history-state" data.
GtkWidget *undo_history_new (VeskImage *image);
// The menu command: makes the image's dialog on first use, then shows or
// raises it.
void undo_history_show (VeskImage *image);
