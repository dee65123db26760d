#pragma once

// The palette import window: makes a new palette from evenly spaced
// samples of a gradient, or from the most frequent colours of an open image
// after coarsening them by an interval.  The palette edit window opens it
// and receives the new palette.

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

struct Gradient;
struct Palette;
struct PaletteWindow;
struct VeskImage;

enum ImportSource
{
  GRADIENT_IMPORT = 0,
  IMAGE_IMPORT = 1
};

// The import window; at most one, while it is open.
struct PaletteImportWindow
{
  GtkWidget *shell = nullptr;
  GtkWidget *preview = nullptr;
  GtkWidget *name_entry = nullptr;
  GtkWidget *preview_box = nullptr;
  GtkWidget *select_button = nullptr;
  GtkWidget *image_menu = nullptr;        // image source only
  GtkWidget *image_item = nullptr;
  GtkWidget *gradient_item = nullptr;
  GtkWidget *image_menu_items = nullptr;
  GtkWidget *source_menu = nullptr;
  GtkWidget *interval_scale = nullptr;
  GtkWidget *interval_label = nullptr;
  GtkAdjustment *interval = nullptr;
  GtkAdjustment *sample_size = nullptr;
  int source = GRADIENT_IMPORT;
  VeskImage *image = nullptr;             // shown with the image source
  PaletteWindow *receiver = nullptr;
};

// The open import window, or NULL.
PaletteImportWindow *palette_import_window ();

// Set by the palette editor: puts the palette that an import made (already
// in the palette list at `position`, its entries filled) into the window's
// list and every other palette list, and selects it there.  NULL while
// there is no editor: the palette is in the list and its file is written.
extern void (*palette_import_created_hook) (PaletteWindow *window, Palette *palette,
                                            int position);
// The "Import" button of a palette window: builds the window (the palette
// window receives the new palette) and shows it, or raises it.
void palette_import_open (PaletteWindow *window);
// Destroys the window, if any.
void palette_import_close ();
// A gradient was chosen in the gradient dialog: with the gradient source
// the preview and the name show it.
void palette_import_gradient_selected (Gradient *gradient);
// An image was created, destroyed or renamed: the image source follows.
void palette_import_image_new (VeskImage *image);
void palette_import_image_destroyed (VeskImage *image);
void palette_import_image_renamed (VeskImage *image);

// The window's sample size and interval (256 and 1 while it is closed),
// which the two imports use.
void palette_import_set_sample_size (int sample_size);
void palette_import_set_interval (int interval);

// The imports.  From a gradient: nothing without an active gradient.  The
// new palette (or NULL) is inserted in the palette list and written.
Palette *palette_import_from_gradient (const char *name, PaletteWindow *window);
Palette *palette_import_from_image (VeskImage *image, const char *name, PaletteWindow *window);

// Counting an image's colours, bounded: at most IMPORT_MAX_COLORS distinct
// coarsened colours are kept, in the order first met; later ones are not
// counted at all.
inline constexpr int IMPORT_MAX_COLORS = 20001;

struct ImportColorEntry
{
  guint32 count;                                // pixels of this colour
  guint64 red_sum, green_sum, blue_sum;         // exact - coarsened, pixels after the first
  guchar color[3];                              // the coarsened colour
};

struct ImportColorSlot
{
  guint32 key;                                  // the coarsened colour, UINT32_MAX empty
  gint32 index;                                 // into entries
};

struct ImportColorTable
{
  int interval = 1;                             // at least 1
  guchar coarse[256];                           // each channel value coarsened
  std::vector<ImportColorEntry> entries;        // in the order first met
  std::vector<ImportColorSlot> slots;           // open hash over the keys
  guint32 last_key = UINT32_MAX;                // the colour counted last, and its entry
  gint32 last_index = -1;
};

void palette_import_table_init (ImportColorTable &table, int interval);
void palette_import_count_pixel (ImportColorTable &table, const guchar *exact);
// The colours as they go into the palette, most frequent first (equal
// counts in the order met), at most n: coarsened + sum ÷ count per channel.
struct ImportColor
{
  guchar color[3];
  guint32 count;
};
std::vector<ImportColor> palette_import_table_colors (const ImportColorTable &table, int n);
