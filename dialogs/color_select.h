#pragma once

// The built-in colour selector: a colour plane and a strip, six channel
// sliders and entries (H, S, V, R, G, B), a hexadecimal entry and swatches
// of the new and the old colour.  It comes as a stand-alone dialog, which
// reports through a callback with the states of the colour notebook (OK:
// the chosen colour, Cancel: the old colour, or live updates when the client
// asked for them), and as the page "VESK" of every colour notebook.  Neither
// form hides or frees itself; its client does.

#include "dialogs/color_notebook.h"

#include <gtk/gtk.h>

using ColorSelectCallback = ColorResultFunc;

enum ColorSelectChannel
{
  COLOR_SELECT_HUE,         // 0..360
  COLOR_SELECT_SATURATION,  // 0..100
  COLOR_SELECT_VALUE,       // 0..100
  COLOR_SELECT_RED,         // 0..255
  COLOR_SELECT_GREEN,
  COLOR_SELECT_BLUE,
  COLOR_SELECT_N_CHANNELS
};

// What a preview shows: strips first, then planes.
enum PreviewFill
{
  FILL_HUE,
  FILL_SATURATION,
  FILL_VALUE,
  FILL_RED,
  FILL_GREEN,
  FILL_BLUE,
  FILL_HUE_SATURATION,
  FILL_HUE_VALUE,
  FILL_SATURATION_VALUE,
  FILL_RED_GREEN,
  FILL_RED_BLUE,
  FILL_GREEN_BLUE
};

// Marker positions, 0..255.
enum { COLOR_SELECT_PLANE_X, COLOR_SELECT_PLANE_Y, COLOR_SELECT_STRIP };

enum ColorSelectRefresh
{
  REFRESH_VALUES = 1 << 0,      // values from positions
  REFRESH_MARKERS = 1 << 1,     // positions from values
  REFRESH_PLANE = 1 << 2,
  REFRESH_STRIP = 1 << 3,
  REFRESH_NEW_SWATCH = 1 << 4,
  REFRESH_OLD_SWATCH = 1 << 5
};

constexpr int COLOR_SELECT_PLANE_SIZE = 240;
constexpr int COLOR_SELECT_STRIP_WIDTH = 15;

struct ColorSelect
{
  GtkWidget *shell;                 // the stand-alone form's dialog, or none
  GtkWidget *xy_color;              // the plane preview
  GtkWidget *z_color;               // the strip preview
  GtkWidget *new_color;             // swatch of the current colour
  GtkWidget *orig_color;            // swatch of the old colour
  GtkWidget *toggles[COLOR_SELECT_N_CHANNELS];
  GtkWidget *entries[COLOR_SELECT_N_CHANNELS];
  GtkWidget *hex_entry;
  GtkAdjustment *slider_data[COLOR_SELECT_N_CHANNELS];
  int pos[3];                       // plane x, plane y, strip
  int values[COLOR_SELECT_N_CHANNELS];
  PreviewFill z_color_fill;
  PreviewFill xy_color_fill;
  int orig_values[3];
  gboolean wants_updates;
  GdkGC *gc;                        // markers; made on the first expose
  ColorSelectCallback callback;
  gpointer client_data;
  GtkWidget *top;                   // the widget tree of either form
};

// A new stand-alone selector showing the colour as its new and its old
// colour, shown.
ColorSelect *color_select_new (int r, int g, int b, ColorSelectCallback callback,
                               gpointer client_data, gboolean wants_updates);
void color_select_show (ColorSelect *csp);
void color_select_hide (ColorSelect *csp);
// Destroys the window, if there is one, and frees the selector.
void color_select_free (ColorSelect *csp);
// The old colour, and with set_current also the current colour.
void color_select_set_color (ColorSelect *csp, int r, int g, int b, gboolean set_current);

// Start-up: registers the notebook form as the colour selector "VESK".
void color_select_init ();

// The pieces below are the selector's own; they are declared for its tests.

// values[R..B] to values[H..V] and back; both truncate toward zero.
void color_select_rgb_to_hsv (int *values);
void color_select_hsv_to_rgb (int *values);
// Positions from values and values from positions, for the active channel.
void color_select_update_pos (ColorSelect *csp);
void color_select_update_values (ColorSelect *csp);
void color_select_refresh (ColorSelect *csp, int mask);
// Row y (of height rows) of a preview width pixels wide, as RGB bytes.
void color_select_fill_row (PreviewFill fill, const int *values, int y, int width, int height,
                            guchar *row);

// The notebook form.
GtkWidget *builtin_selector_create (int r, int g, int b, SelectorUpdateFunc update,
                                    gpointer update_data, gpointer *selector_data);
void builtin_selector_destroy (gpointer data);
void builtin_selector_set_color (gpointer data, int r, int g, int b, gboolean set_current);
// The ColorSelect of a notebook page's selector data.
ColorSelect *builtin_selector_color_select (gpointer data);
