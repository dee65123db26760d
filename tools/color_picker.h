#pragma once

// The colour picker: reads the colour under the pointer from the active
// drawable or the composite, optionally averaged over a square, shows it
// and makes it the active colour.

#include "tools/tool_options.h"

struct DrawCore;
struct Tool;
struct VeskDrawable;
struct VeskImage;

struct ColorPickerOptions
{
  ToolOptions tool_options;

  int sample_merged;
  int sample_merged_d;
  GtkWidget *sample_merged_w;

  int sample_average;
  int sample_average_d;
  GtkWidget *sample_average_w;

  double average_radius;
  double average_radius_d;
  GtkObject *average_radius_w;

  int update_active;
  int update_active_d;
  GtkWidget *update_active_w;
};

struct ColorPicker
{
  DrawCore *core;           // draws color_picker_draw
  int centre_x, centre_y;   // the picked position, drawable coordinates
};

// The last pick: red, green, blue, alpha, index.
extern int col_value[5];
// The DrawableType of the last sample.
extern int sample_type;

// None until the first colour picker is made.
extern ColorPickerOptions *color_picker_options;

Tool *tools_new_color_picker ();
void tools_free_color_picker (Tool *tool);

// The colour at image position (x, y) into col_value, and with update_active
// into the palette and the active colour by state (0 adds a palette entry,
// 1 changes it, others leave the palette).  FALSE without a source or
// outside it.
gboolean color_picker_get_color (VeskImage *image, VeskDrawable *drawable, int x, int y,
                                 gboolean sample_merged, gboolean sample_average,
                                 double average_radius, gboolean update_active, int state);
// Where a pick with update_active goes: the palette editor and the active
// colour, by state as above; filled by the application.  Unset, the pick
// goes nowhere.
extern void (*color_picker_active_color_hook) (int red, int green, int blue, int state);
// The same with update_active, for the procedures.
gboolean pick_color (VeskImage *image, VeskDrawable *drawable, int x, int y,
                     gboolean sample_merged, gboolean sample_average, double average_radius,
                     int state);
