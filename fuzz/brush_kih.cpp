// Arbitrary bytes as a ".kih" pipe-brush file, and its parameter line on
// its own.

#include "brush_fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size > 8192)
    return 0;
  const char *path = brush_fuzz::input_file (data, size);
  if (!path)
    return 0;
  if (VeskBrush *brush = vesk_brush_pipe_load (path))
    {
      brush_fuzz::use_brush (brush);
      brush_fuzz::release (brush);
    }

  std::string text (reinterpret_cast<const char *> (data), size);
  PixmapPipeParams params;
  pixmap_pipe_params_init (&params);
  pixmap_pipe_params_parse (text.c_str (), &params);
  return 0;
}
