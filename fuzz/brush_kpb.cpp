// Arbitrary bytes as a ".kpb" pixmap-brush file.

#include "brush_fuzz_support.h"

// Puts the input in the scratch file, loads it by name, then uses and releases whatever brush the
// loader accepts.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  const char *path = brush_fuzz::input_file (data, size);
  if (!path)
    return 0;
  if (VeskBrush *brush = vesk_brush_pixmap_load (path))
    {
      brush_fuzz::use_brush (brush);
      brush_fuzz::release (brush);
    }
  return 0;
}
