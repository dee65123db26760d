// Arbitrary bytes as a pattern file, read through the folder loader and as
// a stream of records.

#include "brush_fuzz_support.h"

#include "resources/patterns.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size > 4096)
    return 0;
  const char *path = brush_fuzz::input_file (data, size);
  if (!path)
    return 0;
  patterns_load_file (path);
  for (VPattern *pattern : loaded_patterns)
    if (!pattern->pixels || pattern->pixels->width < 1 || pattern->pixels->height < 1)
      __builtin_trap ();
  patterns_free ();

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "rb");
  if (!fp)
    return 0;
  for (int records = 0; records < 8; records++)
    {
      VPattern *pattern = new VPattern;
      if (!pattern_load (pattern, fp, "fuzz"))
        return 0;   // the reader closed the stream and freed the pattern
      pattern_free (pattern);
    }
  std::fclose (fp);
  return 0;
}
