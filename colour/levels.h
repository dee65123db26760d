#pragma once

// The levels tool: per channel slot (Value, Red, Green, Blue, Alpha) an
// input range with a gamma is stretched onto an output range; settings of
// all five slots are kept in levels files.

#include <gtk/gtk.h>

#include <cstdio>

struct Histogram;
struct ImageMap;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskLut;

// Refresh flags of levels_refresh.
enum
{
  LOW_INPUT = 1 << 0,
  GAMMA = 1 << 1,
  HIGH_INPUT = 1 << 2,
  LOW_OUTPUT = 1 << 3,
  HIGH_OUTPUT = 1 << 4,
  INPUT_LEVELS = 1 << 5,
  OUTPUT_LEVELS = 1 << 6,
  INPUT_SLIDERS = 1 << 7,
  OUTPUT_SLIDERS = 1 << 8,
  DRAW = 1 << 9,
  LEVELS_ALL = 0xFFF
};

// One for the whole program.
struct LevelsDialog
{
  GtkWidget *shell = nullptr;
  GtkWidget *low_input_spin = nullptr;
  GtkAdjustment *low_input_adjustment = nullptr;
  GtkWidget *gamma_entry = nullptr;
  GtkWidget *high_input_spin = nullptr;
  GtkAdjustment *high_input_adjustment = nullptr;
  GtkWidget *low_output_spin = nullptr;
  GtkAdjustment *low_output_adjustment = nullptr;
  GtkWidget *high_output_spin = nullptr;
  GtkAdjustment *high_output_adjustment = nullptr;
  GtkWidget *input_bar = nullptr;
  GtkWidget *input_sliders = nullptr;
  GtkWidget *output_bar = nullptr;
  GtkWidget *output_sliders = nullptr;
  GtkWidget *channel_menu = nullptr;
  GtkWidget *channel_items[5] = {};
  GtkWidget *histogram_widget = nullptr;
  Histogram *histogram = nullptr;
  VeskDrawable *drawable = nullptr;
  ImageMap *image_map = nullptr;
  gboolean color = FALSE;
  int channel = 0;
  int low_input[5] = { 0, 0, 0, 0, 0 };
  double gamma[5] = { 1.0, 1.0, 1.0, 1.0, 1.0 };
  int high_input[5] = { 255, 255, 255, 255, 255 };
  int low_output[5] = { 0, 0, 0, 0, 0 };
  int high_output[5] = { 255, 255, 255, 255, 255 };
  gboolean preview = TRUE;
  int active_slider = 0;
  int slider_pos[5] = {};
  guchar input[5][256] = {};
  VeskLut *lut = nullptr;
};

// Every slot back to input 0..255, gamma 1.0, output 0..255.
void levels_reset_slots (LevelsDialog *dialog);
// The input transfers of all five slots (for the input bar).
void levels_calculate_transfers (LevelsDialog *dialog);
// Rebuilds the table of the dialog for the drawable's bytes per pixel.
void levels_build_lut (LevelsDialog *dialog);
// Derives the slot's input range from the histogram.
void levels_auto (LevelsDialog *dialog, Histogram *histogram, int slot);

// The levels file.  Reading replaces the five slots only when the whole
// file is sound (TRUE); writing answers FALSE when the bytes could not be
// written.
gboolean levels_read_from_file (LevelsDialog *dialog, FILE *file);
gboolean levels_write_to_file (LevelsDialog *dialog, FILE *file);
// The same by file name, with the messages of the Load and Save buttons: a
// file that is not a regular one is not read, and a save that fails keeps
// the file it was to replace.
gboolean levels_load_file (LevelsDialog *dialog, const char *filename);
gboolean levels_save_file (LevelsDialog *dialog, const char *filename);

Tool *levels_tool_new ();
void levels_tool_free (Tool *tool);
void levels_tool_control (Tool *tool, int action, VDisplay *display);
void levels_initialize (VDisplay *display);
// At exit: cancels a pending preview and destroys the dialog.
void levels_free ();
void levels_refresh (LevelsDialog *dialog, int flags);
void levels_preview (LevelsDialog *dialog);
void levels_cancel_clicked (GtkWidget *widget, gpointer data);
LevelsDialog *levels_dialog ();
