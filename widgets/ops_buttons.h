#pragma once

// Rows of small picture buttons (new, raise, lower, duplicate, delete ...)
// built from a static table.  A button may carry up to four extended
// actions that run instead of its plain one when it is clicked with Shift,
// Control, Alt or Shift+Control held.

#include <gtk/gtk.h>

using OpsButtonCallback = void (*) (GtkWidget *widget, gpointer data);

enum OpsButtonKind
{
  OPS_KIND_PLAIN = 0,   // plain buttons
  OPS_KIND_RADIO = 1    // one radio group for the row, drawn as buttons
};

enum OpsModifier
{
  OPS_MOD_NONE = 0,
  OPS_MOD_SHIFT = 1,
  OPS_MOD_CONTROL = 2,
  OPS_MOD_ALT = 3,
  OPS_MOD_SHIFT_CONTROL = 4
};

// One row of the table; the table ends at the first row without a picture.
struct OpsButtonRow
{
  const char **xpm_data;               // the picture, in inline XPM form
  OpsButtonCallback callback;          // plain action
  OpsButtonCallback *ext_callbacks;    // 4 slots for the modifiers 1..4, or none;
                                       // an empty slot falls back to the plain action
  const char *tooltip;                 // untranslated
  GtkWidget *widget;                   // written by the builder
  OpsModifier modifier;                // written at each press, consumed at each click
};

// A horizontal box holding one button per row.  With extended actions a
// callback receives (button, NULL); a row without them is connected as an
// object slot without object and receives NULL first.
GtkWidget *ops_button_box_new (GtkWidget *parent, GtkTooltips *tooltips,
                               OpsButtonRow *ops_button, OpsButtonKind type);

// Makes every created button of the table insensitive.
void ops_button_box_set_insensitive (OpsButtonRow *ops_button);
