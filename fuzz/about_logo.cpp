// Arbitrary bytes as the about dialog's logo file.  A logo that is read has
// a size within the limits and every pixel of it.

#include "fuzz_support.h"

#include "app/about_dialog.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  return fuzz_support::check_logo_reader (data, size, about_dialog_read_logo);
}
