// The structured statements of the plug-in and device files on arbitrary
// bytes: the first byte picks the keyword, the rest is the statement's
// body.  Every statement either applies or fails cleanly, and whatever it
// keeps is freed afterwards.

#include "fuzz_support.h"

#include "dialogs/devices.h"
#include "procedures/plug_in.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/vesk_dirs.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const keywords[] = { "plug-in-def", "plug-in", "menu-path", "device" };

void set_up_once ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  fuzz_support::private_root ();
  fuzz_support::silence ();
}

// A program of the plug-in path that records of the file may match.
void scan (const char *prog, time_t mtime)
{
  PlugInDef *def = g_new0 (PlugInDef, 1);
  def->prog = g_strdup (prog);
  def->mtime = mtime;
  def->query = TRUE;
  plug_in_def_list = g_slist_append (plug_in_def_list, def);
}

void forget_scanned ()
{
  for (GSList *l = plug_in_def_list; l; l = l->next)
    {
      PlugInDef *def = static_cast<PlugInDef *> (l->data);
      for (GSList *p = def->proc_defs; p; p = p->next)
        plug_in_proc_def_destroy (static_cast<PlugInProcDef *> (p->data), FALSE);
      g_slist_free (def->proc_defs);
      g_free (def->prog);
      g_free (def);
    }
  g_slist_free (plug_in_def_list);
  plug_in_def_list = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  set_up_once ();
  if (size == 0 || size > 64 * 1024)
    return 0;

  std::string text = "(";
  text += keywords[data[0] % G_N_ELEMENTS (keywords)];
  text += " ";
  text.append (reinterpret_cast<const char *> (data + 1), size - 1);

  scan ("/p/a", 1);
  scan ("/q/b", 2);
  FILE *fp = fmemopen (text.data (), text.size (), "r");
  if (!fp)
    return 0;
  parse_veskrc_stream (fp, "fuzz");
  std::fclose (fp);

  forget_scanned ();
  plug_in_rc_proc_defs_free ();
  devices_info_free ();
  veskrc_unknown_tokens_clear ();
  return 0;
}
