// Arbitrary bytes as a resource file, read with the full keyword table.

#include "config/session.h"
#include "dialogs/devices.h"
#include "procedures/plug_in.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "config/vesk_dirs.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A reference to a name defined nowhere ends the program; here it stands
// for a fixed text, so the parse goes on.
const char *stand_in (const char *) { return "/stand-in"; }

void discard (const gchar *) {}

std::string root;

void remove_root ()
{
  g_rmdir (root.c_str ());
}

void set_up_once ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  // Nothing is written there: it only gives the directories a value.
  root = g_get_tmp_dir () + std::string ("/vesk-fuzz-XXXXXX");
  if (!g_mkdtemp (root.data ()))
    std::abort ();
  std::atexit (remove_root);
  setenv ("HOME", root.c_str (), 1);
  setenv ("VESK_DIRECTORY", root.c_str (), 1);
  setenv ("VESK_DATADIR", root.c_str (), 1);
  unsetenv ("X11ROOT");
  veskrc_init_parse_buffers ();
  veskrc_set_undefined_token_resolver (stand_in);
  g_set_print_handler (discard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  set_up_once ();
  if (size == 0 || size > 64 * 1024)
    return 0;

  veskrc_add_dir_tokens (vesk_directory ());
  veskrc_add_x11root_token ("/x11");

  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  parse_veskrc_stream (fp, "fuzz");
  std::fclose (fp);

  // What statements add up across runs.
  veskrc_unknown_tokens_clear ();
  vesk_unit_free_user_units ();
  session_clear_save_list ();
  plug_in_rc_proc_defs_free ();
  devices_info_free ();
  return 0;
}
