// Arbitrary bytes as a device file.  Whatever records it leaves must be
// written so that reading the written file back gives the same file again.

#include "fuzz_support.h"

#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/vesk_dirs.h"
#include "dialogs/devices.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void parse (const void *bytes, size_t size)
{
  FILE *fp = fmemopen (const_cast<void *> (bytes), size, "r");
  if (!fp)
    return;
  parse_veskrc_stream (fp, "devicerc");
  std::fclose (fp);
}

std::string written ()
{
  char *text = devices_rc_text ();
  std::string s = text;
  g_free (text);
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  fuzz_support::resource_file_set_up ();
  if (size == 0 || size > 64 * 1024)
    return 0;

  parse (data, size);
  const std::string first = written ();
  devices_info_free ();
  if (!first.empty ())
    {
      parse (first.data (), first.size ());
      if (written () != first)
        std::abort ();
    }

  fuzz_support::resource_file_forget ();
  return 0;
}
