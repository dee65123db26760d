// Arbitrary bytes as "parasiterc", read with the full keyword table: once
// before the application's parasite list exists, then as the list's own
// file.  The persistent parasites read are saved, read back, and must come
// back the same.

#include "fuzz_support.h"

#include "config/session.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "config/vesk_dirs.h"
#include "model/parasite.h"
#include "model/parasite_list.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string rc;

void set_up_once ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  // Every run saves a file: a memory file system keeps that cheap.
  const char *base = g_file_test ("/dev/shm", G_FILE_TEST_IS_DIR) ? "/dev/shm" : g_get_tmp_dir ();
  fuzz_support::private_root (base);
  char *path = vesk_personal_rc_file ("parasiterc");
  rc = path;
  g_free (path);
  // Runs before the folder's own removal, which needs it empty.
  std::atexit ([] {
    vesk_free_parasites ();
    g_unlink (rc.c_str ());
  });
  fuzz_support::silence ();
}

void collect_persistent (const char *, Parasite *parasite, gpointer data)
{
  if (parasite_is_persistent (parasite))
    static_cast<std::vector<Parasite *> *> (data)->push_back (parasite_copy (parasite));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  set_up_once ();
  if (size == 0 || size > 64 * 1024)
    return 0;

  veskrc_add_dir_tokens (vesk_directory ());
  veskrc_add_x11root_token ("/x11");

  // Without the list every attach is refused.
  vesk_free_parasites ();
  FILE *fp = fmemopen (const_cast<uint8_t *> (data), size, "r");
  if (!fp)
    return 0;
  parse_veskrc_stream (fp, "fuzz");
  std::fclose (fp);

  fp = std::fopen (rc.c_str (), "wb");
  if (!fp)
    std::abort ();
  std::fwrite (data, 1, size, fp);
  std::fclose (fp);
  vesk_init_parasites ();

  std::vector<Parasite *> persistent;
  ParasiteList *read = parasite_list_new ();
  g_object_ref_sink (read);
  gint count = 0;
  char **names = vesk_parasite_list (&count);
  for (gint i = 0; i < count; i++)
    parasite_list_add (read, vesk_find_parasite (names[i]));
  g_strfreev (names);
  parasite_list_foreach (read, collect_persistent, &persistent);
  g_object_unref (read);

  if (!vesk_parasiterc_save ())
    std::abort ();
  vesk_free_parasites ();
  vesk_init_parasites ();

  gint reread = 0;
  g_strfreev (vesk_parasite_list (&reread));
  if (reread != gint (persistent.size ()))
    std::abort ();
  for (Parasite *p : persistent)
    {
      if (!parasite_compare (p, vesk_find_parasite (p->name)))
        std::abort ();
      parasite_free (p);
    }

  // What statements add up across runs.
  vesk_free_parasites ();
  veskrc_unknown_tokens_clear ();
  vesk_unit_free_user_units ();
  session_clear_save_list ();
  return 0;
}
