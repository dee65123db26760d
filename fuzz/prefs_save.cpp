// Arbitrary bytes as the personal resource file that the preferences' Save
// rewrites.  Every changed setting must be written whatever the old file
// held, and the pending values must not stay in the running settings.

#include "fuzz_support.h"

#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "dialogs/preferences_dialog.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static char *personal = nullptr;
  if (!personal)
    {
      fuzz_support::private_root ();
      fuzz_support::silence ();
      personal = vesk_personal_rc_file ("veskrc");
      image_title_format = g_strdup ("%f-%p.%i (%t)");
    }
  if (size > 64 * 1024)
    return 0;
  if (!g_file_set_contents (personal, reinterpret_cast<const char *> (data), gssize (size),
                            nullptr))
    std::abort ();

  show_rulers = 0;
  tile_cache_size = 4194304;
  prefs_begin ();
  show_rulers = 1;
  prefs_pending.tile_cache_size = 2048;
  prefs_strset (&prefs_pending.pattern_path, "/a \"b\"\\c");
  prefs_save_callback (nullptr, nullptr);

  char *text = nullptr;
  gsize length = 0;
  if (g_file_get_contents (personal, &text, &length, nullptr))
    {
      const std::string saved (text, length);
      if (saved.find ("(show-rulers yes)\n") == std::string::npos
          || saved.find ("(tile-cache-size 2K)\n") == std::string::npos
          || saved.find ("(pattern-path \"/a \\\"b\\\"\\\\c\")\n") == std::string::npos)
        std::abort ();
      g_free (text);
    }
  if (tile_cache_size != 4194304)
    std::abort ();

  // The next input starts from the running values again.
  prefs_pending.tile_cache_size = tile_cache_size;
  prefs_strset (&prefs_pending.pattern_path, pattern_path);
  g_remove (personal);
  std::string old = std::string (personal) + ".old";
  g_remove (old.c_str ());
  return 0;
}
