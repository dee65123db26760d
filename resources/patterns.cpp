// Patterns, the pattern reader and the active pattern.

#include "resources/patterns.h"

#include "config/datafiles.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "platform/intl.h"
#include "platform/regular_file.h"
#include "resources/resource_file.h"
#include "resources/resource_hooks.h"

#include <cstring>

// Reads pattern files into one list sorted by name and keeps track of the active pattern.
// patterns_init empties the list, lets the folder scan call patterns_load_file for the files it
// finds, and numbers the result last. Each load runs through pattern_load to pattern_read_record,
// which does the parsing and leaves closing and freeing to its caller. The list owns its patterns
// and current_pattern only borrows one, so pointers kept across patterns_free dangle.
std::vector<VPattern *> loaded_patterns;
int pattern_count = 0;
VPattern *current_pattern = nullptr;

void (*pattern_select_select_hook) (int index) = nullptr;

namespace {

constexpr size_t HEADER_SIZE = 24;

void bad_file ()
{
  g_message ("%s", _("Error in VESK pattern file...aborting."));
}

// The result points into `path` and lives no longer than it: "a/wood.pat" gives "wood.pat", and a
// path without a slash comes back whole.
const char *file_base_name (const char *path)
{
  const char *slash = std::strrchr (path, '/');
  return slash ? slash + 1 : path;
}

// Runs after the whole scan because each sorted insertion shifts the places of the patterns behind
// it.
void number_patterns ()
{
  int index = 0;
  for (VPattern *pattern : loaded_patterns)
    pattern->index = index++;
  pattern_count = index;
}

} // namespace

void patterns_init (int skip_data_load)
{
  patterns_free ();
  if (pattern_path && !skip_data_load)
    datafiles_scan_path (pattern_path, patterns_load_file, 0);
  number_patterns ();
}

void patterns_free ()
{
  for (VPattern *pattern : loaded_patterns)
    pattern_free (pattern);
  loaded_patterns.clear ();
  pattern_count = 0;
  current_pattern = nullptr;
}

void patterns_load_file (const char *filename)
{
  VPattern *pattern = new VPattern;
  pattern->filename = filename;

  FILE *fp = regular_file_open (filename, "rb");
  if (!fp)
    {
      pattern_free (pattern);
      return;
    }
  // On this failure pattern_load has already closed the stream and freed the pattern, so neither
  // may be touched again here.
  if (!pattern_load (pattern, fp, filename))
    {
      g_message ("%s", _("Pattern load failed"));
      return;
    }
  std::fclose (fp);

  auto place = loaded_patterns.begin ();
  // The strict comparison stops at the first equal name, which puts the newcomer ahead of its
  // namesakes.
  while (place != loaded_patterns.end () && (*place)->name < pattern->name)
    ++place;
  loaded_patterns.insert (place, pattern);

  // The setting is matched against the file's base name, not the name stored in the record. If
  // several folders hold such a file, the last one loaded wins.
  if (default_pattern_name && std::strcmp (default_pattern_name, file_base_name (filename)) == 0)
    current_pattern = pattern;
}

gboolean pattern_load (VPattern *pattern, FILE *fp, const char *filename)
{
  vesk_return_val_if_fail (pattern != nullptr, FALSE);
  vesk_return_val_if_fail (fp != nullptr, FALSE);

  if (pattern_read_record (pattern, fp, filename))
    return TRUE;
  std::fclose (fp);
  pattern_free (pattern);
  return FALSE;
}

gboolean pattern_read_record (VPattern *pattern, FILE *fp, const char *filename)
{
  vesk_return_val_if_fail (pattern != nullptr, FALSE);
  vesk_return_val_if_fail (fp != nullptr, FALSE);

  unsigned char header[HEADER_SIZE];
  if (std::fread (header, 1, sizeof header, fp) < sizeof header)
    return FALSE;

  const unsigned int header_size = resource_be32 (header);
  const unsigned int version = resource_be32 (header + 4);
  const unsigned int width = resource_be32 (header + 8);
  const unsigned int height = resource_be32 (header + 12);
  const unsigned int bytes = resource_be32 (header + 16);
  const bool has_magic = std::memcmp (header + 20, "VPAT", 4) == 0;

  // Without the magic a version 1 record is read all the same.
  if (!has_magic && version != 1)
    return FALSE;
  if (has_magic && version != 1)
    {
      g_message (_("Unknown VESK version #%d in \"%s\"\n"), int (version), filename);
      return FALSE;
    }

  // Signed 64-bit arithmetic lets a header size below 24 show up as negative: 20 gives -4, while
  // 32 gives an 8-byte name field.
  const long long name_length = (long long) header_size - (long long) HEADER_SIZE;
  long long left = resource_file_bytes_left (fp);
  // Checked before the name buffer is allocated. A stream that can't tell its remaining length
  // gets a fixed limit of 65536 bytes instead.
  if (name_length < 0 || (left >= 0 && name_length > left) || (left < 0 && name_length > 1 << 16))
    {
      bad_file ();
      return FALSE;
    }
  std::string name;
  if (name_length == 0)
    name = _("Unnamed");
  else
    {
      std::string field (static_cast<size_t> (name_length), '\0');
      if (std::fread (field.data (), 1, field.size (), fp) < field.size ())
        {
          bad_file ();
          return FALSE;
        }
      // Copies up to the first zero byte; a field without one is still ended by the string's own
      // terminator.
      name.assign (field.c_str ());
    }

  // The sizes are checked before anything is allocated.  The pixels may be
  // cut short, but neither a row nor the column can be longer than the rest
  // of the file.
  left = resource_file_bytes_left (fp);
  const unsigned long long row = (unsigned long long) width * bytes;
  const unsigned long long total = row * height;
  if (width == 0 || height == 0 || bytes < 1 || bytes > 4 || total > RESOURCE_MAX_PIXEL_BYTES
      || (left >= 0 && (row > (unsigned long long) left || height > (unsigned long long) left)))
    {
      bad_file ();
      return FALSE;
    }

  TempBuf *pixels = temp_buf_new (int (width), int (height), int (bytes), 0, 0, nullptr);
  guchar *data = temp_buf_data (pixels);
  const size_t got = std::fread (data, 1, size_t (total), fp);
  if (got < total)
    {
      // A short read still succeeds: with 300 bytes expected and 280 read, the last 20 become
      // zero.
      std::memset (data + got, 0, size_t (total) - got);
      g_message ("%s", _("VESK pattern file appears to be truncated."));
    }

  // The pattern changes only after the last failure exit, so a failed read leaves it as it was.
  pattern->name = std::move (name);
  temp_buf_free (pattern->pixels);
  pattern->pixels = pixels;
  return TRUE;
}

void pattern_free (VPattern *pattern)
{
  if (!pattern)
    return;
  temp_buf_free (pattern->pixels);
  delete pattern;
}

VPattern *get_active_pattern ()
{
  // The fallback is stored, so later calls return the same pattern until another is selected or
  // the list is freed.
  if (!current_pattern && !loaded_patterns.empty ())
    current_pattern = loaded_patterns.front ();
  return current_pattern;
}

VPattern *pattern_list_get_pattern (const std::vector<VPattern *> &list, const char *name)
{
  if (!name)
    return nullptr;
  for (VPattern *pattern : list)
    if (pattern->name == name)
      return pattern;
  return nullptr;
}

void select_pattern (VPattern *pattern)
{
  current_pattern = pattern;
  // A null pattern clears the selection without calling the hook, but the device status is still
  // refreshed.
  if (pattern && pattern_select_select_hook)
    pattern_select_select_hook (pattern->index);
  resource_device_status_update ();
}
