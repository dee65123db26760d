// Palettes, palette files and the two current colours.

#include "resources/palette.h"

#include "config/datafiles.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_dirs.h"
#include "dialogs/color_area.h"
#include "dialogs/device_status.h"
#include "dialogs/devices.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/resource_file.h"
#include "widgets/color_pixel.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstring>

// Keeps the loaded palettes in a list ordered by name, reads and writes their text files, and
// holds the current foreground and background colours. Loading goes from palette_load through
// palette_read into the list, and saving turns a palette into text that palette_read accepts. The
// list holds plain pointers, so a palette must leave it before or together with being freed.
// Changing a colour also refreshes the interface, unless the program runs without one.
std::vector<Palette *> palette_list;
int palette_count = 0;
Palette *default_palette = nullptr;

guchar fg_color[3] = { 0, 0, 0 };
guchar bg_color[3] = { 255, 255, 255 };
// Filled by the colour setters, and only when there is an interface; until then they stay 0.
gulong fg_display_pixel = 0;
gulong bg_display_pixel = 0;

namespace {

// Palette files are read in lines of this buffer; a longer line is read as
// several.
constexpr int LINE_SIZE = 512;

const char *file_base_name (const char *path)
{
  // The result points into path, so it lives only as long as path does. "/a/Golds" gives "Golds",
  // and a path without a slash is returned whole.
  const char *slash = std::strrchr (path, '/');
  return slash ? slash + 1 : path;
}

// The next token at *cursor, as strtok finds it: leading delimiters are
// skipped, the token ends at the next delimiter, which is overwritten with
// a NUL and skipped.  NULL when only delimiters are left.
char *next_token (char **cursor, const char *delimiters)
{
  // The position lives in the caller's cursor rather than in hidden state, so each call may use
  // other delimiters; palette_read depends on that for entry names.
  char *s = *cursor + std::strspn (*cursor, delimiters);
  if (*s == '\0')
    {
      *cursor = s;
      return nullptr;
    }
  char *end = s + std::strcspn (s, delimiters);
  if (*end != '\0')
    *end++ = '\0';
  *cursor = end;
  return s;
}

} // namespace

void palettes_init (int skip_data_load)
{
  palette_init_palettes (skip_data_load);
}

void palette_init_palettes (int skip_data_load)
{
  if (!skip_data_load)
    datafiles_scan_path (palette_path, palette_load, 0);
}

void palettes_free ()
{
  palette_free_palettes ();
}

void palette_free_palettes ()
{
  // Saving comes first, while the palettes still exist. A failed save is reported by palette_save
  // but does not stop the freeing.
  for (Palette *palette : palette_list)
    if (palette->dirty)
      palette_save (palette, palette->filename.c_str ());
  for (Palette *palette : palette_list)
    palette_entries_free (palette);
  palette_list.clear ();
  palette_count = 0;
  default_palette = nullptr;
}

void palette_load (const char *filename)
{
  FILE *fp = regular_file_open (filename, "r");
  if (!fp)
    {
      g_warning ("failed to open palette file %s: can't happen?", filename);
      return;
    }
  Palette *palette = palette_read (fp, filename);
  std::fclose (fp);
  if (!palette)
    return;
  // The list takes ownership. If several files carry the default name, the one loaded last becomes
  // default_palette.
  palette_list_add (palette, palette_list_position (palette->name.c_str ()));
  if (default_palette_name && palette->name == default_palette_name)
    default_palette = palette;
}

Palette *palette_read (FILE *fp, const char *filename)
{
  // Exactly the 12 letters and the newline, without a NUL, hence the comparison by length. A file
  // with DOS line ends has a carriage return as its 13th byte, which earns the hint about
  // converting.
  char header[13];
  size_t got = std::fread (header, 1, sizeof header, fp);
  if (got != sizeof header || std::memcmp (header, "VESK Palette\n", sizeof header) != 0)
    {
      if (got == sizeof header && std::memcmp (header, "VESK Palette\r", sizeof header) == 0)
        g_message (_("Loading palette %s:\nCorrupt palette:\nmissing magic header\n"
                     "Does this file need converting from DOS?"), filename);
      else
        g_message (_("Loading palette %s:\nCorrupt palette: missing magic header"), filename);
      return nullptr;
    }

  Palette *palette = new Palette;
  palette->filename = filename;
  palette->name = file_base_name (filename);

  // A missing component keeps its value from the entry line before.
  int r = 0, g = 0, b = 0;
  int linenum = 1;
  char line[LINE_SIZE];
  for (;;)
    {
      if (!std::fgets (line, sizeof line, fp))
        {
          // fgets returns null both at the end of the file and on an error; only an error discards
          // the entries read so far.
          if (!std::ferror (fp))
            break;
          g_message (_("Loading palette %s (line %d):\nRead error"), filename, linenum);
          palette_entries_free (palette);
          return nullptr;
        }
      linenum++;
      if (line[0] == '#')
        continue;

      // For "255 128 0\tOrange peel", blanks and tabs split off the three numbers. The name is
      // then cut only at the newline, so it keeps its inner space.
      char *cursor = line;
      if (const char *tok = next_token (&cursor, " \t"))
        r = resource_atoi (tok);
      else
        g_message (_("Loading palette %s (line %d):\nMissing RED component"), filename, linenum);
      if (const char *tok = next_token (&cursor, " \t"))
        g = resource_atoi (tok);
      else
        g_message (_("Loading palette %s (line %d):\nMissing GREEN component"), filename, linenum);
      if (const char *tok = next_token (&cursor, " \t"))
        b = resource_atoi (tok);
      else
        g_message (_("Loading palette %s (line %d):\nMissing BLUE component"), filename, linenum);
      const char *name = next_token (&cursor, "\n");

      // Only a message: the entry is added all the same, and a red of 300 is stored as 44.
      if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
        g_message (_("Loading palette %s (line %d):\nRGB value out of range"), filename, linenum);
      palette_add_entry (palette, name, r, g, b);
    }
  // palette_add_entry marks the palette dirty for each entry; without this reset a freshly loaded
  // palette would be written back at the next save.
  palette->dirty = FALSE;
  return palette;
}

std::string palette_file_text (const Palette *palette)
{
  std::string text = "VESK Palette\n";
  text += "# " + palette->name + " -- VESK Palette file\n";
  for (const PaletteEntry *entry : palette->entries)
    {
      // Three numbers of up to three digits, each with its separator, plus the NUL: "255 255 255"
      // and the tab fill 12 bytes of the 13.
      char numbers[3 * 4 + 1];
      g_snprintf (numbers, sizeof numbers, "%d %d %d\t", entry->color[0], entry->color[1],
                  entry->color[2]);
      text += numbers + entry->name + "\n";
    }
  return text;
}

gboolean palette_save (Palette *palette, const char *filename)
{
  // A palette without a filename counts as saved, because there is nowhere to write it.
  if (!palette || !filename || !*filename)
    return TRUE;
  // The first write of a new palette to its own file uses the create mode, and later ones replace
  // the file. new_file is cleared only on success, so a failed creation is tried as a creation
  // again.
  bool creating = palette->new_file && palette->filename == filename;
  if (!resource_file_write (filename, palette_file_text (palette),
                            creating ? RESOURCE_FILE_CREATE : RESOURCE_FILE_REPLACE))
    {
      g_message (_("can't save palette \"%s\"\n"), filename);
      return FALSE;
    }
  if (creating)
    palette->new_file = false;
  return TRUE;
}

void palette_save_changed ()
{
  for (Palette *palette : palette_list)
    if (palette->dirty)
      palette_save (palette, palette->filename.c_str ());
}

PaletteEntry *palette_add_entry (Palette *palette, const char *name, int red, int green, int blue)
{
  if (!palette)
    return nullptr;
  PaletteEntry *entry = new PaletteEntry;
  // Components beyond a byte are kept modulo 256.
  entry->color[0] = static_cast<guchar> (red);
  entry->color[1] = static_cast<guchar> (green);
  entry->color[2] = static_cast<guchar> (blue);
  entry->name = name ? name : _("Untitled");
  // The count before the insertion is the index of the new entry. The palette owns the entry and
  // frees it in palette_entries_free.
  entry->position = palette->entry_count;
  palette->entries.push_back (entry);
  palette->entry_count++;
  palette->dirty = TRUE;
  return entry;
}

// Frees the palette itself along with its entries and its reference to the pixmap, so the pointer
// must not be used afterwards.
void palette_entries_free (Palette *palette)
{
  if (!palette)
    return;
  for (PaletteEntry *entry : palette->entries)
    palette_entry_free (entry);
  if (palette->pixmap)
    g_object_unref (palette->pixmap);
  delete palette;
}

void palette_entry_free (PaletteEntry *entry)
{
  delete entry;
}

// Touches the file on disk only; the palette and the list stay as they are, and a failed removal
// is not reported.
void palette_delete_file (const char *filename)
{
  if (filename && *filename)
    g_unlink (filename);
}

void palette_list_add (Palette *palette, int position)
{
  // A negative position inserts at the front, and one past the end appends.
  position = std::clamp (position, 0, static_cast<int> (palette_list.size ()));
  palette_list.insert (palette_list.begin () + position, palette);
  palette_count++;
}

int palette_list_position (const char *name)
{
  int position = 0;
  // Relies on the list being in order already, as it stops at the first greater name. Equal names
  // are passed over, so a second "Blues" goes after the first. strcmp compares bytes, which puts
  // capitals before small letters.
  while (position < static_cast<int> (palette_list.size ())
         && std::strcmp (palette_list[position]->name.c_str (), name) <= 0)
    position++;
  return position;
}

int palette_list_position_of (const Palette *palette)
{
  auto it = std::find (palette_list.begin (), palette_list.end (), palette);
  return it == palette_list.end () ? -1 : int (it - palette_list.begin ());
}

int palette_list_remove (Palette *palette)
{
  auto it = std::find (palette_list.begin (), palette_list.end (), palette);
  if (it == palette_list.end ())
    return -1;
  // Taken before the erase, which invalidates the iterator.
  int position = static_cast<int> (it - palette_list.begin ());
  palette_list.erase (it);
  // Keeps default_palette from pointing at a palette that its caller may now free. The palette
  // itself is not freed here.
  if (default_palette == palette)
    default_palette = nullptr;
  return position;
}

std::string palette_user_filename (const char *name)
{
  if (!palette_path || !name)
    return std::string ();
  std::string folder = resource_first_folder (palette_path, vesk_home_directory ());
  // Tells whether a listed palette already holds the candidate name, which also covers a palette
  // whose file could not be written yet.
  auto listed = [] (const std::string &candidate) {
    for (const Palette *palette : palette_list)
      if (palette->filename == candidate)
        return true;
    return false;
  };
  return resource_file_new_name (folder, name, "", listed);
}

Palette *palette_create (const char *name, int *position)
{
  Palette *palette = new Palette;
  palette->name = name ? name : "";
  palette->dirty = TRUE;
  // Chosen before the palette joins the list, so it cannot clash with itself. An empty result
  // leaves new_file false, and the palette then exists in memory only.
  palette->filename = palette_user_filename (palette->name.c_str ());
  palette->new_file = !palette->filename.empty ();
  int at = palette_list_position (palette->name.c_str ());
  palette_list_add (palette, at);
  if (position)
    *position = at;
  // Writes the new palette, marked dirty above, along with any other palette that has changes.
  palette_save_changed ();
  return palette;
}

void palette_get_foreground (guchar *red, guchar *green, guchar *blue)
{
  *red = fg_color[0];
  *green = fg_color[1];
  *blue = fg_color[2];
}

void palette_get_background (guchar *red, guchar *green, guchar *blue)
{
  *red = bg_color[0];
  *green = bg_color[1];
  *blue = bg_color[2];
}

void palette_set_foreground (guchar red, guchar green, guchar blue)
{
  fg_color[0] = red;
  fg_color[1] = green;
  fg_color[2] = blue;
  // The colour is already stored, so runs without an interface still see it; only the display work
  // is skipped. The pixel is computed before the colour area is told to update.
  if (run_without_interface)
    return;
  fg_display_pixel = get_color_pixel (red, green, blue);
  color_area_update ();
  device_status_update (current_device);
}

void palette_set_background (guchar red, guchar green, guchar blue)
{
  bg_color[0] = red;
  bg_color[1] = green;
  bg_color[2] = blue;
  if (run_without_interface)
    return;
  bg_display_pixel = get_color_pixel (red, green, blue);
  color_area_update ();
}

void palette_set_default_colors ()
{
  palette_set_foreground (0, 0, 0);
  palette_set_background (255, 255, 255);
}

void palette_swap_colors ()
{
  // Both colours are copied out before either is set, since the first setter overwrites the
  // foreground that the second still needs.
  guchar fr, fg, fb, br, bgr, bb;
  palette_get_foreground (&fr, &fg, &fb);
  palette_get_background (&br, &bgr, &bb);
  palette_set_foreground (br, bgr, bb);
  palette_set_background (fr, fg, fb);
}
