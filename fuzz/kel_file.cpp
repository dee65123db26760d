// Arbitrary bytes as a native layered image file, read from memory.  Every
// input either gives an image or none, and leaves no image behind.

#include "fuzz_support.h"

#include "app/app_procs.h"
#include "app/kel.h"
#include "config/veskunit.h"
#include "model/veskimage.h"

#include <cstdio>

static bool ready ()
{
  fuzz_support::silence ();
  run_without_interface = TRUE;
  vimage_init ();
  kel_load_limits = { 1024, 1 << 24 };
  return true;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static const bool once = ready ();
  (void) once;
  if (size == 0 || size > 1 << 16)
    return 0;
  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "rb");
  if (!fp)
    return 0;
  VeskImage *image = kel_load_stream (fp, "fuzz.kel");
  std::fclose (fp);
  if (image)
    {
      if (!image->selection || image->width < 1 || image->height < 1)
        __builtin_trap ();
      g_object_unref (image);
    }
  if (vimage_count () != 0)
    __builtin_trap ();
  // Units a file adds would pile up over a run.
  vesk_unit_free_user_units ();
  return 0;
}
