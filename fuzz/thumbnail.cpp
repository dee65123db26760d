// Arbitrary bytes as a thumbnail file.  A picture that is read has a size
// within the limits, and each of its pixels unpacks to a colour that packs
// back to the same byte.

#include "fuzz_support.h"

#include "app/file_thumbnail.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size == 0 || size > 64 * 1024)
    return 0;

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  int width = -1, height = -1;
  char *information = nullptr;
  guchar *pixels = file_read_thumbnail (fp, &width, &height, &information);
  std::fclose (fp);
  if (pixels)
    {
      if (width < 1 || width > THUMBNAIL_MAX_WIDTH || height < 1
          || height > THUMBNAIL_MAX_HEIGHT)
        __builtin_trap ();
      for (int i = 0; i < width * height; i++)
        {
          guchar rgb[3];
          file_thumbnail_unpack (pixels[i], rgb);
          if (file_thumbnail_pack (rgb[0], rgb[1], rgb[2]) != pixels[i])
            __builtin_trap ();
        }
    }
  g_free (pixels);
  g_free (information);
  return 0;
}
