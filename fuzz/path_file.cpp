// Arbitrary bytes as a path text file; each path read is written out and
// read back to the same text.

#include "fuzz_support.h"

#include "dialogs/paths_dialog.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes one path through paths_write_file into a memory stream and returns what came out. If the
// stream cannot be opened the result is an empty string.
std::string path_text (const Path *path)
{
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream (&buf, &len);
  if (!fp)
    return {};
  paths_write_file (fp, path);
  // open_memstream guarantees buf and len only after a flush or close, so the close must come
  // before the string is built.
  std::fclose (fp);
  std::string text (buf, len);
  std::free (buf);
  return text;
}

void free_paths (GSList *paths)
{
  for (GSList *l = paths; l; l = l->next)
    path_free (static_cast<Path *> (l->data));
  g_slist_free (paths);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool quiet = (fuzz_support::silence (), true);
  (void) quiet;
  if (size > 256 * 1024)
    return 0;

  GSList *paths = paths_read_text (reinterpret_cast<const char *> (data), size, "fuzz", nullptr);
  for (GSList *l = paths; l; l = l->next)
    {
      const Path *path = static_cast<const Path *> (l->data);
      std::string text = path_text (path);
      GSList *back = paths_read_text (text.data (), text.size (), "fuzz", nullptr);
      // The texts are compared, not the structures, and just the first path read back counts. An
      // empty list traps too, before back->data is touched.
      if (!back || path_text (static_cast<Path *> (back->data)) != text)
        __builtin_trap ();
      free_paths (back);
    }
  free_paths (paths);
  return 0;
}
