#pragma once

// Palettes: named, ordered lists of named colours, read from the palette
// folders into one list sorted by name and written back when changed; and
// the editor's two current colours, foreground and background, which every
// painting, filling and clearing operation uses.
//
// Palette file (text, lines end in a line feed):
//   VESK Palette
//   # comment lines anywhere after the first
//   R G B<tab>name                      (one line per entry, 0..255 each)

#include <gdk/gdk.h>
#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

struct PaletteEntry
{
  guchar color[3];
  std::string name;     // "Untitled" (translated) when none was given
  int position;         // its place in the palette: 0, 1, 2 ... in order
};

struct Palette
{
  std::string name;                     // a loaded palette's file base name
  std::string filename;                 // its file; empty when it has none
  std::vector<PaletteEntry *> entries;  // owned
  int entry_count = 0;                  // also the position of the next entry
  int dirty = FALSE;                    // changed since it was read
  // The file name was made for this palette and nothing is written there
  // yet: the first save must not replace a file that appeared meanwhile.
  bool new_file = false;
  GdkPixmap *pixmap = nullptr;          // the lists' preview, made by the first list
};

// Every palette, sorted by name in byte order (equal names in the order
// they came).  The list owns them; a reload frees them all, so nothing may
// keep one across palette_free_palettes.
extern std::vector<Palette *> palette_list;
// Palettes inserted since the list was last emptied.
extern int palette_count;
// The palette the dialogs show first: the one named by "default-palette".
extern Palette *default_palette;

// The current colours (black and white at start), and their display pixel
// values (recomputed by each change while there is an interface).
extern guchar fg_color[3];
extern guchar bg_color[3];
extern gulong fg_display_pixel;
extern gulong bg_display_pixel;

// Start-up entry: palette_init_palettes.
void palettes_init (int skip_data_load);
// Unless skip_data_load, reads every file of "palette-path".
void palette_init_palettes (int skip_data_load);
// Exit entry: palette_free_palettes.
void palettes_free ();
// Writes every changed palette, then frees them all and empties the list,
// the count and the default palette.
void palette_free_palettes ();

// The per-file loader of the folder scan: reads the file and inserts the
// palette, or reports what is wrong and skips it.
void palette_load (const char *filename);
// Reads one palette from an open stream; `filename` gives its name and file
// name.  NULL (after its message) when the stream holds no palette.  The
// caller owns the result, which is not in the list yet.
Palette *palette_read (FILE *fp, const char *filename);
// Writes the palette file, through a temporary file renamed over the old
// one (a new palette's file never replaces another file).  A failure is
// reported; FALSE then.  Nothing (TRUE) without a file name.
gboolean palette_save (Palette *palette, const char *filename);
// The bytes palette_save writes.
std::string palette_file_text (const Palette *palette);
// Writes every changed palette, in list order; they stay marked changed.
void palette_save_changed ();

// Appends an entry (a copy of the name, or "Untitled" translated) and marks
// the palette changed.  NULL without a palette.
PaletteEntry *palette_add_entry (Palette *palette, const char *name, int red, int green, int blue);
// Frees the entries, the names, the list preview and the record.
void palette_entries_free (Palette *palette);
void palette_entry_free (PaletteEntry *entry);
// Removes the file from the disk; nothing without a file name.
void palette_delete_file (const char *filename);
// Inserts the palette at that position of the list and counts it.
void palette_list_add (Palette *palette, int position);
// The position palette_load gives a palette of that name: after every
// palette whose name is less than or equal to it.
int palette_list_position (const char *name);
// The palette's place in the list, or -1.
int palette_list_position_of (const Palette *palette);
// Takes the palette out of the list (it is not freed) and answers the
// position it had, or -1.
int palette_list_remove (Palette *palette);

// The file name for a new palette called `name`: in the first folder of
// "palette-path" (a leading "~" is the home directory, dropped without
// one), the name made safe as one file name, and unique against the files
// there and the listed palettes.  Empty without "palette-path".
std::string palette_user_filename (const char *name);
// A new, changed palette of that name with no entries, its file name from
// palette_user_filename, inserted in name order (its position in *position
// when asked), and written at once with every other changed palette.
Palette *palette_create (const char *name, int *position);

// The current colours.
void palette_get_foreground (guchar *red, guchar *green, guchar *blue);
void palette_get_background (guchar *red, guchar *green, guchar *blue);
// Stores the colour; with an interface also its display pixel, then
// redraws the toolbox colour area (and, for the foreground, the current
// device's status row).
void palette_set_foreground (guchar red, guchar green, guchar blue);
void palette_set_background (guchar red, guchar green, guchar blue);
// Black foreground, white background.
void palette_set_default_colors ();
// Exchanges the two colours (the foreground is set first).
void palette_swap_colors ();
