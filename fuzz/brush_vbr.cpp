// Arbitrary bytes as a ".vbr" generated-brush file; what is read is written
// out and read back to the same text.

#include "brush_fuzz_support.h"

#include "resources/veskbrushgenerated.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  // Radii up to 8191 are allowed and make masks of up to 256 MB: keep the
  // numbers (after the third line) small, so each input runs quickly.
  size_t lines = 0, digits = 0;
  for (size_t i = 0; i < size; i++)
    {
      const char c = char (data[i]);
      if (c == '\n')
        lines++;
      if (lines < 3)
        continue;
      digits = g_ascii_isdigit (c) ? digits + 1 : 0;
      if (digits > 2 || std::strchr ("eEpPxXiInN", c))
        return 0;
    }

  const char *path = brush_fuzz::input_file (data, size);
  if (!path)
    return 0;
  VeskBrush *brush = vesk_brush_generated_load (path);
  if (!brush)
    return 0;
  brush_fuzz::use_brush (brush);

  VeskBrushGenerated *generated = VESK_BRUSH_GENERATED (brush);
  const std::string text = vesk_brush_generated_file_text (generated);
  const char *again_path = brush_fuzz::input_file (reinterpret_cast<const uint8_t *> (text.data ()),
                                                   text.size ());
  VeskBrush *again = again_path ? vesk_brush_generated_load (again_path) : nullptr;
  if (!again || vesk_brush_generated_file_text (VESK_BRUSH_GENERATED (again)) != text)
    __builtin_trap ();
  brush_fuzz::release (again);
  brush_fuzz::release (brush);
  return 0;
}
