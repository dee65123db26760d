// Arbitrary unit-menu label formats over a user unit whose factor and
// texts come from the input, as a "unitrc" may give them.  The label never
// passes its 63 bytes and always ends at a whole character.

#include "fuzz_support.h"

#include "config/veskunit.h"
#include "widgets/veskunitmenu.h"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check_label (const gchar *label)
{
  const size_t length = std::strlen (label);
  if (length > 63 || !g_utf8_validate (label, gssize (length), nullptr))
    __builtin_trap ();
}

} // namespace

// Input: 8 bytes of factor, then the format, symbol, abbreviation, singular
// and plural separated by NUL bytes (missing ones stay unset).
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size < 8 || size > 4096)
    return 0;

  double factor;
  std::memcpy (&factor, data, sizeof factor);
  std::vector<std::string> parts;
  std::string part;
  bool open = false;
  for (size_t i = 8; i < size; i++)
    {
      open = true;
      if (data[i] == 0)
        {
          parts.push_back (part);
          part.clear ();
          open = false;
        }
      else
        part += char (data[i]);
    }
  if (open)
    parts.push_back (part);
  parts.resize (5);
  auto text = [&] (size_t i) { return parts[i].empty () ? nullptr : parts[i].c_str (); };

  const gint unit = vesk_unit_new_user_unit ("fuzz", factor, 2, text (1), text (2), text (3),
                                             text (4));
  for (gint u : { unit, gint (UNIT_MM), gint (UNIT_PERCENT) })
    check_label (vesk_unit_menu_build_string (parts[0].c_str (), u));
  check_label (vesk_unit_menu_build_string ("%p (%a) %f %y %s %%", unit));
  vesk_unit_free_user_units ();
  return 0;
}
