// Arbitrary bytes as a resource file, read with the full keyword table.

#include "fuzz_support.h"

#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/vesk_dirs.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  // The private folder only gives the directories a value: nothing is
  // written there.
  fuzz_support::resource_file_set_up ();
  if (size == 0 || size > 64 * 1024)
    return 0;

  veskrc_add_dir_tokens (vesk_directory ());
  veskrc_add_x11root_token ("/x11");

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  parse_veskrc_stream (fp, "fuzz");
  std::fclose (fp);

  fuzz_support::resource_file_forget ();
  return 0;
}
