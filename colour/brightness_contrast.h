#pragma once

// The brightness-contrast tool: one look-up table per channel lightens or
// darkens and steepens or flattens around the middle grey; alpha is kept.

#include <gtk/gtk.h>

struct ImageMap;
struct Tool;
struct VDisplay;
struct VeskDrawable;
struct VeskLut;

// Refresh flags of brightness_contrast_update.
enum
{
  BRIGHTNESS_SLIDER = 1 << 0,
  CONTRAST_SLIDER = 1 << 1,
  BRIGHTNESS_TEXT = 1 << 2,
  CONTRAST_TEXT = 1 << 3,
  BC_ALL = 0xF
};

struct BrightnessContrastDialog
{
  GtkWidget *shell;
  GtkWidget *brightness_entry;
  GtkWidget *contrast_entry;
  GtkAdjustment *brightness_adjustment;
  GtkAdjustment *contrast_adjustment;
  VeskDrawable *drawable;
  ImageMap *image_map;
  double brightness;
  double contrast;
  gboolean preview;
  VeskLut *lut;
};

Tool *brightness_contrast_tool_new ();
void brightness_contrast_tool_free (Tool *tool);
void brightness_contrast_tool_control (Tool *tool, int action, VDisplay *display);
void brightness_contrast_initialize (VDisplay *display);
BrightnessContrastDialog *brightness_contrast_dialog_new ();
void brightness_contrast_update (BrightnessContrastDialog *dialog, int flags);
void brightness_contrast_preview (BrightnessContrastDialog *dialog);
void brightness_contrast_ok_clicked (GtkWidget *widget, gpointer data);
void brightness_contrast_cancel_clicked (GtkWidget *widget, gpointer data);
// The dialog, or none before the first use.
BrightnessContrastDialog *brightness_contrast_dialog ();
