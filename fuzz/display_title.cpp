// Arbitrary "image-title-format" strings, file names and unit records
// through the image-window title and the cursor label.  The title never
// passes its buffer and is always terminated inside it; the label never
// reads a unit's symbol as a format.

#include "fuzz_support.h"

#include "config/settings.h"
#include "config/veskunit.h"
#include "display/vdisplay.h"
#include "display/vdisplay_coords.h"
#include "model/veskimage.h"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Input: buffer size, destination, source, digits, a flags byte, then the
// format, the file name and the unit symbol separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  static VeskImage *image = [] {
    vimage_init ();
    return vimage_new (16, 16, 0);
  }();
  if (size < 5 || size > 4096)
    return 0;

  std::vector<std::string> parts (3);
  size_t part = 0;
  for (size_t i = 5; i < size && part < 3; i++)
    {
      if (data[i] == 0)
        part++;
      else
        parts[part] += char (data[i]);
    }

  g_free (image_title_format);
  image_title_format = g_strdup (parts[0].c_str ());
  vesk_image_set_filename (image, parts[1].empty () ? nullptr : parts[1].c_str ());
  image->dirty = data[4] & 1;

  VDisplay display {};
  display.image = image;
  display.scale = (data[1] << 8) | data[2];
  display.dot_for_dot = (data[4] & 2) == 0;

  const int buffer_size = 1 + data[0];
  char buffer[300];
  std::memset (buffer, 0x5a, sizeof buffer);
  vdisplay_format_title (&display, buffer, buffer_size);
  if (std::memchr (buffer, 0, size_t (buffer_size)) == nullptr)
    __builtin_trap ();
  for (size_t i = size_t (buffer_size); i < sizeof buffer; i++)
    if (buffer[i] != 0x5a)
      __builtin_trap ();

  const int unit = vesk_unit_new_user_unit ("fuzz", 1.0 + data[3], int (int8_t (data[3])),
                                            parts[2].c_str (), "f", "f", "f");
  image->unit = unit;
  vdisplay_resize_cursor_label (&display);
  if (std::memchr (display.cursor_label_format, 0, sizeof display.cursor_label_format) == nullptr)
    __builtin_trap ();
  char label[256];
  vdisplay_format_cursor_label (&display, label, sizeof label, data[1] * 1e6, -data[2] * 1e-3);
  if (std::strlen (label) >= sizeof label)
    __builtin_trap ();
  image->unit = 0;
  vesk_unit_free_user_units ();
  return 0;
}
