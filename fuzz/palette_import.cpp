// Arbitrary bytes as the pixels of an image whose colours are counted for
// a palette: the first byte is the interval, the second the sample size,
// the rest RGB pixels, counted over and over so that the table fills.

#include "dialogs/palette_import.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 2 || size > 1 << 14)
    return 0;
  const int interval = data[0];
  const int n = data[1] * 40;
  const uint8_t *pixels = data + 2;
  const size_t count = (size - 2) / 3;

  ImportColorTable table;
  palette_import_table_init (table, interval);
  // Each pass shifts the colours, so a short input still meets more
  // colours than the table keeps.
  guint64 counted = 0;
  for (int pass = 0; pass < 8; pass++)
    for (size_t i = 0; i < count; i++)
      {
        guchar rgb[3] = { guchar (pixels[3 * i] + pass * 37), guchar (pixels[3 * i + 1] ^ (i & 0xff)),
                          guchar (pixels[3 * i + 2] + (i >> 8)) };
        palette_import_count_pixel (table, rgb);
        counted++;
      }

  if (table.entries.size () > size_t (IMPORT_MAX_COLORS))
    std::abort ();
  guint64 total = 0;
  const int t = interval < 1 ? 1 : interval;
  for (const ImportColorEntry &entry : table.entries)
    {
      total += entry.count;
      for (int c = 0; c < 3; c++)
        if (entry.color[c] % t != 0)
          std::abort ();
    }
  if (total > counted)
    std::abort ();

  std::vector<ImportColor> colors = palette_import_table_colors (table, n);
  if (colors.size () > size_t (n) || colors.size () > table.entries.size ())
    std::abort ();
  for (size_t i = 1; i < colors.size (); i++)
    if (colors[i].count > colors[i - 1].count)
      std::abort ();
  for (const ImportColor &color : colors)
    for (int c = 0; c < 3; c++)
      {
        // The mean remainder never leaves the colour's bucket.
        const int coarse = color.color[c] / t * t;
        if (color.color[c] - coarse >= t)
          std::abort ();
      }
  return 0;
}
