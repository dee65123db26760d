// Arbitrary bytes as the document index file "ideas" and as dropped text.
// Every entry read back is within the length limit, and every dropped name
// is a non-empty string without NUL bytes.

#include "fuzz_support.h"

#include "dialogs/docindex.h"
#include "widgets/vesk_dnd.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size == 0 || size > 64 * 1024)
    return 0;

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  for (int i = 0; i < 4; i++)
    index_read_int (fp);
  size_t total = 0;
  while (char *name = document_index_file_read_name (fp))
    {
      size_t length = std::strlen (name);
      if (length > size_t (DOCUMENT_INDEX_MAX_ENTRY))
        __builtin_trap ();
      total += length;
      g_free (name);
    }
  std::fclose (fp);
  if (total > size)
    __builtin_trap ();

  for (const std::string &name :
       vesk_dnd_file_names (reinterpret_cast<const char *> (data), size))
    if (name.empty () || name.find ('\0') != std::string::npos)
      __builtin_trap ();
  return 0;
}
