#pragma once

// Options records of the tool kinds and the "Tool Options" dialog.  Every
// option is three members: its current value, its default, and the widget
// (or adjustment) that edits it, none where the kind shows no control.

#include <gtk/gtk.h>

using ToolOptionsResetFunc = void (*) ();

// First member of every tool kind's options record.
struct ToolOptions
{
  GtkWidget *main_vbox;           // every widget of the record; the record holds it
  const char *title;              // untranslated; shown translated above the options
  ToolOptionsResetFunc reset_func;  // none: the Reset button is insensitive
};

// A base record without reset function whose box only says that the tool
// has no options.  title is translated by the caller.
ToolOptions *tool_options_new (const char *title);

// Options of the selection tools.
struct SelectionOptions
{
  ToolOptions tool_options;

  int feather;
  int feather_d;
  GtkWidget *feather_w;

  double feather_radius;
  double feather_radius_d;
  GtkObject *feather_radius_w;

  int antialias;
  int antialias_d;
  GtkWidget *antialias_w;

  int sample_merged;
  int sample_merged_d;
  GtkWidget *sample_merged_w;

  int fixed_size;
  int fixed_size_d;
  GtkWidget *fixed_size_w;

  int fixed_width;
  int fixed_width_d;
  GtkObject *fixed_width_w;

  int fixed_height;
  int fixed_height_d;
  GtkObject *fixed_height_w;

  int fixed_unit;                 // a VeskUnit
  int fixed_unit_d;
  GtkWidget *fixed_unit_w;
};

// Pressure-sensitivity switches of a paint tool.
struct PressureOptions
{
  GtkWidget *frame;               // none for kinds without switches

  int opacity;
  int opacity_d;
  GtkWidget *opacity_w;

  int pressure;
  int pressure_d;
  GtkWidget *pressure_w;

  int size;
  int size_d;
  GtkWidget *size_w;

  int color;
  int color_d;
  GtkWidget *color_w;
};

// Options of the paint tools.
struct PaintOptions
{
  ToolOptions tool_options;

  GtkWidget *paint_vbox;          // per-tool opacity and mode; hidden while global
  GtkObject *opacity_w;
  GtkWidget *paint_mode_w;

  int incremental;
  int incremental_d;
  GtkWidget *incremental_w;

  PressureOptions *pressure_options;
};

// Every options record starts with this: its main box (held by the
// record), its untranslated title and its reset function (or none).
void tool_options_init (ToolOptions *options, const char *title, ToolOptionsResetFunc reset_func);
// A record without reset function that only says "This tool has no options.".
ToolOptions *tool_options_new (const char *title);

// The defaults and controls of the selection options of that tool id.
void selection_options_init (SelectionOptions *options, int tool_id,
                             ToolOptionsResetFunc reset_func);
SelectionOptions *selection_options_new (int tool_id, ToolOptionsResetFunc reset_func);
// Every shown control back to its default (the handlers write the values).
void selection_options_reset (SelectionOptions *options);

// A check button labelled (untranslated) label, showing *value and bound
// to it by tool_options_toggle_update; packed into box and shown when a
// box is given.
GtkWidget *tool_options_check_button_new (GtkWidget *box, const char *label, int *value);

// Bindings.  A check button stores TRUE or FALSE into the int and makes the
// chain under its "set_sensitive" data sensitive with the value, and the
// chain under "inverse_sensitive" without it.
void tool_options_toggle_update (GtkWidget *widget, gpointer data);
// Stores the value truncated toward zero into an int.
void tool_options_int_adjustment_update (GtkAdjustment *adjustment, gpointer data);
void tool_options_double_adjustment_update (GtkAdjustment *adjustment, gpointer data);
// Stores a unit menu's unit and gives the spin buttons of its "set_digits"
// chain the digits of the unit (tool_options_unit_digits).
void tool_options_unit_update (GtkWidget *widget, gpointer data);
// 0 for pixels, 2 for percent, else the unit's digits within 3 to 6.
int tool_options_unit_digits (int unit);
// A frame (not shown) of count radio buttons in one group; a button that
// becomes active stores its "toggle_value" into toggle_val.  The caller
// makes the right one active.
GtkWidget *tool_options_radio_buttons_new (const char *label, int *toggle_val,
                                           GtkWidget **buttons, const char **labels,
                                           const int *values, int count);

// Start-up: makes the dialog (hidden).
void tools_options_dialog_new ();
// Shows the dialog, or raises it when it is shown.
void tools_options_dialog_show ();
// At exit: records the geometry and destroys the dialog.
void tools_options_dialog_free ();
