// Arbitrary bytes as the "Display/Gamma" parasite of an image, loaded into
// a gamma filter and the filter run over a buffer.  A loaded gamma is
// always one the settings dialog could give, and the table stays in bytes.

#include "fuzz_support.h"

#include "display/gamma_display.h"
#include "model/parasite.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size > 64)
    return 0;

  auto *gamma = static_cast<GammaDisplay *> (gamma_new (0));
  Parasite *parasite = parasite_new ("Display/Gamma", PARASITE_PERSISTENT, guint32 (size), data);
  gamma_load (gamma, parasite);
  if (!(gamma->gamma >= 0.01 && gamma->gamma <= 10.0))
    __builtin_trap ();
  guchar buf[256];
  for (int i = 0; i < 256; i++)
    buf[i] = guchar (i);
  gamma_convert (gamma, buf, 16, 16, 1);
  // The table is monotonic and keeps black and white.
  if (buf[0] != 0 || buf[255] != 255)
    __builtin_trap ();
  for (int i = 1; i < 256; i++)
    if (buf[i] < buf[i - 1])
      __builtin_trap ();
  parasite_free (parasite);
  gamma_destroy (gamma);
  return 0;
}
