#pragma once

// Options of the paint tools (rows 16 to 28 of the tool table): the
// per-tool opacity and mode, which hide while the paint options are
// global, "Incremental", and the pressure-sensitivity switches.

#include "tools/tool_options.h"
#include "widgets/menu_table.h"

#include <glib.h>

// Every PaintOptions record ever made, newest first.
extern GSList *paint_options_list;

// The controls of that paint tool id (its row's context, or the current
// context for a row without one); the record joins paint_options_list.
void paint_options_init (PaintOptions *options, int tool_id, ToolOptionsResetFunc reset_func);
PaintOptions *paint_options_new (int tool_id, ToolOptionsResetFunc reset_func);
// Opacity and mode from the default context, the switches to their defaults.
void paint_options_reset (PaintOptions *options);

// The switches of that tool id; the frame is none for kinds without any.
PressureOptions *pressure_options_new (int tool_id);
void pressure_options_reset (PressureOptions *pressure);

// Bindings: the context's opacity becomes value / 100; the paint mode of
// the context that is the item's user data becomes the item's mode.
void paint_options_opacity_update (GtkAdjustment *adjustment, gpointer data);
void paint_options_paint_mode_update (GtkWidget *widget, gpointer data);

// Switches every paint tool between its own opacity and mode and the
// global ones ("global-paint-options"); nothing when the setting already
// has that value.  The main brush dialog shows its own Opacity and Mode
// exactly while the options are global.
void paint_options_set_global (gboolean global);
// Shows or hides the main brush dialog's Opacity and Mode; filled by the
// application.  Unset, there is no brush dialog to follow.
extern void (*paint_options_brush_dialog_hook) (gboolean show);

// A new menu of the 16 paint modes for an option menu, Normal first (the
// rows do not follow the mode numbers: "Divide (Dodge)" is the fifth).
// Choosing an item calls callback (item, GINT_TO_POINTER (mode)); every
// item carries data as its object user data.
GtkWidget *paint_mode_menu_new (MenuTableCallback callback, gpointer data);
// The row of a paint mode in that menu, or -1 for a mode it lacks.
int paint_mode_menu_index (int paint_mode);


// Builds the paint controls of the tool id into the record (a tool kind's
// own settings follow them) and lists it with the other paint options.
void paint_options_init (PaintOptions *options, int tool_type, ToolOptionsResetFunc reset_func);
// Puts the opacity, mode, incremental and pressure controls back to their
// defaults.
void paint_options_reset (PaintOptions *options);
