// Arbitrary bytes as a levels file.  A refused file leaves every slot as it
// was; an accepted one holds levels in 0..255 and finite gammas, which the
// transfers and the table must then cope with.

#include "fuzz_support.h"

#include "colour/levels.h"
#include "pixels/vesk_lut.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0 || size > 1 << 14)
    return 0;
  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  LevelsDialog before;
  before.low_input[3] = 17;
  before.gamma[2] = 2.5;
  LevelsDialog dialog = before;
  gboolean ok = levels_read_from_file (&dialog, fp);
  std::fclose (fp);
  if (!ok)
    {
      if (std::memcmp (dialog.low_input, before.low_input, sizeof before.low_input) != 0
          || std::memcmp (dialog.gamma, before.gamma, sizeof before.gamma) != 0)
        __builtin_trap ();
      return 0;
    }
  for (int i = 0; i < 5; i++)
    {
      if (dialog.low_input[i] < 0 || dialog.low_input[i] > 255 || dialog.high_input[i] < 0
          || dialog.high_input[i] > 255 || dialog.low_output[i] < 0
          || dialog.low_output[i] > 255 || dialog.high_output[i] < 0
          || dialog.high_output[i] > 255 || !std::isfinite (dialog.gamma[i]))
        __builtin_trap ();
    }
  levels_calculate_transfers (&dialog);
  levels_build_lut (&dialog);
  vesk_lut_free (dialog.lut);
  return 0;
}
