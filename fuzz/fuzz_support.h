#pragma once

// Pieces the fuzz targets share: a private folder for the directories,
// silence, since millions of runs must not print, and readers of the input.

#include "config/session.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "dialogs/devices.h"
#include "procedures/plug_in.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_support {

inline void discard_print (const gchar *) {}
// An error-level message ends the program on return; saying which one, and
// aborting, lets the fuzzer keep the input that caused it.
inline void discard_log (const gchar *domain, GLogLevelFlags level, const gchar *message,
                         gpointer)
{
  if (level & G_LOG_LEVEL_ERROR)
    {
      fprintf (stderr, "%s-ERROR: %s\n", domain ? domain : "", message);
      std::abort ();
    }
}

// g_print and every log message but errors go nowhere from now on.
inline void silence ()
{
  g_set_print_handler (discard_print);
  g_log_set_default_handler (discard_log, nullptr);
}

// Makes a fresh folder below base and points HOME, VESK_DIRECTORY and
// VESK_DATADIR at it, drops X11ROOT, and readies the resource-file reader.
// The folder is removed at exit when it is empty again.
inline const std::string &private_root (const char *base = g_get_tmp_dir ())
{
  static std::string root;
  if (!root.empty ())
    return root;
  root = base + std::string ("/vesk-fuzz-XXXXXX");
  if (!g_mkdtemp (root.data ()))
    std::abort ();
  std::atexit ([] { g_rmdir (root.c_str ()); });
  setenv ("HOME", root.c_str (), 1);
  setenv ("VESK_DIRECTORY", root.c_str (), 1);
  setenv ("VESK_DATADIR", root.c_str (), 1);
  unsetenv ("X11ROOT");
  veskrc_init_parse_buffers ();
  return root;
}

// Readies a target that reads whole resource files, once: the private
// folder and silence.
inline void resource_file_set_up ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  private_root ();
  silence ();
}

// Frees what the statements of a resource file add up across runs.
inline void resource_file_forget ()
{
  veskrc_unknown_tokens_clear ();
  vesk_unit_free_user_units ();
  session_clear_save_list ();
  plug_in_rc_proc_defs_free ();
  devices_info_free ();
}

// The input as a stream of bytes; past its end every byte reads as 0.
struct ByteReader
{
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  uint8_t byte () { return at < size ? data[at++] : 0; }
  bool done () const { return at >= size; }
};

// A reader of the logo pixmaps of the start-up window and the about dialog.
using LogoReader = gboolean (*) (FILE *fp, int *width, int *height, std::vector<guchar> &rgb);

// Runs read over the bytes as a logo file.  A logo that is read has a size
// within the limits and every pixel of it.
inline int check_logo_reader (const uint8_t *data, size_t size, LogoReader read)
{
  static bool quiet = (silence (), true);
  (void) quiet;
  if (size == 0 || size > 256 * 1024)
    return 0;

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  int width = 0, height = 0;
  std::vector<guchar> rgb;
  if (read (fp, &width, &height, rgb)
      && (width < 1 || height < 1 || width > 4096 || height > 4096
          || rgb.size () != size_t (width) * size_t (height) * 3))
    __builtin_trap ();
  std::fclose (fp);
  return 0;
}

} // namespace fuzz_support
