#pragma once

// What the files of the plug-in manager share among themselves.

#include "procedures/plug_in.h"

// Frees what the value cells own (parasites included) and the array; an
// array's length is the cell before it.
void plug_in_values_destroy (Argument *values, gint count);
// The same, freeing the contents of cells from..count-1 only.
void plug_in_values_destroy_from (Argument *values, gint count, gint from);

// Removes the definition's menu item, when it has a menu path.
void plug_in_menu_delete_entry (PlugInProcDef *proc_def);
