// Arbitrary bytes as a ".kbr" brush file, and the records that follow one
// another in it.

#include "brush_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // Masks are bounded by the square of what is left of the file.
  if (size > 4096)
    return 0;
  const char *path = brush_fuzz::input_file (data, size);
  if (!path)
    return 0;
  if (VeskBrush *brush = vesk_brush_new (path))
    {
      brush_fuzz::use_brush (brush);
      brush_fuzz::release (brush);
    }

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "rb");
  if (!fp)
    return 0;
  VeskBrush *brush = VESK_BRUSH (g_object_ref_sink (g_object_new (VESK_TYPE_BRUSH, nullptr)));
  for (int records = 0; records < 8 && vesk_brush_load_brush (brush, fp, "fuzz"); records++)
    brush_fuzz::use_brush (brush);
  std::fclose (fp);
  g_object_unref (brush);
  return 0;
}
