#pragma once

// By-colour selection: every pixel of a drawable (or of the composite)
// whose colour lies within a threshold of a picked colour, combined into
// the selection.  The tool keeps one dialog for the whole program with a
// preview of the selection; the image model points it at an image after
// a selection undo.

#include <glib.h>

struct Tool;
struct VDisplay;
struct VeskChannel;
struct VeskDrawable;
struct VeskImage;

// Membership 0..255 of a pixel of `bytes` bytes against the colour: the
// largest difference over the colour bytes (alpha, the last byte with
// has_alpha, is not compared; a transparent pixel scores 0), softened up
// to 1.5 x threshold with antialias and a threshold above 0.
int by_color_select_pixel_value (const guchar *col, const guchar *pixel, int antialias,
                                 int threshold, int bytes, int has_alpha);

// A new selection-mask channel (the caller owns it) of the source's size:
// the drawable, or the image's composite with sample_merged.
VeskChannel *by_color_select_mask (VeskImage *image, VeskDrawable *drawable, const guchar *col,
                                   int antialias, int threshold, int sample_merged);

// The colour mask (col is R, G, B; a fourth byte is not compared) combined
// into the selection with op (REPLACE clears it first with undo, the others
// record it), at the drawable's offsets or at (0, 0) with sample_merged.
// Nothing without a drawable.
void by_color_select (VeskImage *image, VeskDrawable *drawable, const guchar *col,
                      int threshold, int op, int antialias, int feather, double feather_radius,
                      int sample_merged);

Tool *tools_new_by_color_select ();
void tools_free_by_color_select (Tool *tool);
// The tool table's init function: the dialog shows the display's image.
void by_color_select_init (VDisplay *display);
void by_color_select_control (Tool *tool, int action, VDisplay *display);

// Points the dialog, when it exists, at the image and refreshes its
// preview (after the image's selection mask was undone or redone).
void by_color_select_set_image (VeskImage *image);

// The preview's size for a selection mask of that size.
void by_color_select_preview_size (int mask_width, int mask_height, int *width, int *height);
// The dialog's image (-1 for none or no dialog) and preview (none without
// a dialog), for tests and the display code.
int by_color_select_dialog_image_ID ();
typedef struct _GtkWidget GtkWidget;
GtkWidget *by_color_select_dialog_preview ();
