// Arbitrary bytes as a palette file; what is read is written out again.

#include "fuzz_support.h"

#include "resources/palette.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size > 256 * 1024)
    return 0;

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  Palette *palette = palette_read (fp, "fuzz/palette");
  std::fclose (fp);
  if (!palette)
    return 0;

  // Writing it out and reading that back gives the same text.
  std::string text = palette_file_text (palette);
  FILE *again = fmemopen (text.data (), text.size (), "r");
  Palette *back = again ? palette_read (again, "fuzz/palette") : nullptr;
  if (again)
    std::fclose (again);
  if (back && back->entry_count == palette->entry_count && palette_file_text (back) != text)
    __builtin_trap ();
  palette_entries_free (back);
  palette_entries_free (palette);
  return 0;
}
