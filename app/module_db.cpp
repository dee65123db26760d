// Extension modules: the records, loading and unloading, and "modulerc".

#include "app/module_db.h"

#include "app/app_procs.h"
#include "config/datafiles.h"
#include "platform/intl.h"
#include "config/rc_file_writer.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "platform/regular_file.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

// Shared by nearly everything below: module_db_init creates it, module_initialize adds records and
// module_db_refresh takes them out. It stays NULL until modulerc has been read, which is why
// lookup and saving test it first.
VeskSet *module_set = nullptr;
gboolean modulerc_changed = FALSE;

namespace {

enum
{
  MODIFIED,
  LAST_SIGNAL
};

guint module_info_signals[LAST_SIGNAL];
GtkObjectClass *parent_class = nullptr;

// Indexed by ModuleState, so the order must follow that enum: ST_MODULE_ERROR is 0 and
// ST_UNLOADED_OK is 4.
constexpr const char *state_names[] = {
  "ST_MODULE_ERROR", "ST_LOADED_OK", "ST_LOAD_FAILED", "ST_UNLOAD_REQUESTED", "ST_UNLOADED_OK",
};

// Records whose unload completion arrived from the module's own code and
// whose library is closed once that code has returned.
GSList *completions_pending = nullptr;
guint completions_idle = 0;

// Runs as the GtkObject destroy handler. A record may go only once no use keeps its library open;
// with refs other than 0 the strings are left alone.
void module_info_destroy (GtkObject *object)
{
  module_info *mod = MODULE_INFO (object);

  // Destroy can run more than once: what is freed is cleared.
  if (mod->refs == 0)
    {
      g_free (mod->error_text);
      mod->error_text = nullptr;
      g_free (mod->path);
      mod->path = nullptr;
    }
  else
    vesk_check_failed (__FILE__, __LINE__, __func__, "mod->refs == 0");

  if (parent_class->destroy)
    parent_class->destroy (object);
}

void module_info_class_init (gpointer klass, gpointer)
{
  parent_class = GTK_OBJECT_CLASS (g_type_class_peek_parent (klass));
  GTK_OBJECT_CLASS (klass)->destroy = module_info_destroy;
  module_info_signals[MODIFIED] = vesk_signal_new ("modified", G_SIGNAL_RUN_FIRST,
                                                   G_TYPE_FROM_CLASS (klass), 0,
                                                   vesk_sigtype_none);
}

// Common end of both unload routes. The description belongs to the module, so it is cleared
// together with the use that the loaded state held. "modified" goes out last, when the record
// already carries its new state.
void finish_unload (module_info *mod)
{
  vesk_module_unref (mod);
  mod->description = nullptr;
  mod->state = ST_UNLOADED_OK;
  module_info_emit_modified (mod);
}

gboolean finish_pending_unloads (gpointer)
{
  // Cleared before the loop, so a completion that arrives while a "modified" handler runs can
  // queue a new idle call.
  completions_idle = 0;
  while (completions_pending)
    {
      module_info *mod = static_cast<module_info *> (completions_pending->data);
      completions_pending = g_slist_delete_link (completions_pending, completions_pending);
      finish_unload (mod);
    }
  return FALSE;
}

// Calls f on every member of module_set, newest first.
template <typename F>
void for_each_module (F f)
{
  vesk_set_foreach (module_set, [] (gpointer member, gpointer data) {
    (*static_cast<F *> (data)) (MODULE_INFO (member));
  }, &f);
}

// A file reached through another path of a recorded module (a folder named
// twice in different spellings, a link) is the same library: opening it
// again would run its "module_init" a second time.
bool same_file_recorded (const char *filename)
{
  struct stat file;
  if (stat (filename, &file) != 0)
    return false;
  bool found = false;
  for_each_module ([&] (module_info *mod) {
    struct stat other;
    if (!found && mod->path && stat (mod->path, &other) == 0 && other.st_dev == file.st_dev
        && other.st_ino == file.st_ino)
      found = true;
  });
  return found;
}

// The resource-file reader expands "~" and "${...}" in the value of
// "module-load-inhibit" and ";" separates its elements: a path holding any
// of them would not read back as itself (an undefined token would even end
// the next start), so such a path cannot be listed.
bool path_survives_modulerc (const char *path)
{
  return !std::strchr (path, '~') && !std::strchr (path, ';') && !std::strstr (path, "${");
}

} // namespace

GType module_info_get_type ()
{
  static gsize type = 0;
  if (g_once_init_enter (&type))
    {
      // No instance init function is given: GObject hands out zero-filled instances, so a new
      // record starts with refs 0 and module NULL.
      GType id = g_type_register_static_simple (
        GTK_TYPE_OBJECT, g_intern_static_string ("module_info"), sizeof (module_infoClass),
        module_info_class_init, sizeof (module_info),
        nullptr, GTypeFlags (0));
      g_once_init_leave (&type, id);
    }
  return type;
}

void module_db_init ()
{
  char *filename = vesk_personal_rc_file ("modulerc");
  // Read before the scan, because module_initialize compares the files it is given with
  // module_db_load_inhibit, which comes from here.
  parse_veskrc_file (filename);
  g_free (filename);

  module_set = vesk_set_new (MODULE_INFO_TYPE, FALSE);
  g_object_ref_sink (module_set);

  if (g_module_supported ())
    datafiles_scan_path (module_path, module_initialize, 0);
}

void module_db_free ()
{
  modulerc_save ();
  if (!module_set)
    return;

  for_each_module ([] (module_info *mod) {
    if (mod->module && mod->unload && mod->state == ST_LOADED_OK)
      mod_unload (mod, FALSE);
  });
}

void module_initialize (const char *filename)
{
  vesk_return_if_fail (module_set != NULL);

  if (!module_name_is_valid (filename))
    return;
  // Exact path first, then the same file under another name. Either way the existing record is
  // kept, so the rescan in module_db_refresh adds only new files.
  if (module_lookup_path (filename) || same_file_recorded (filename))
    return;

  module_info *mod = module_info_create (filename);
  mod->inhibited = inhibit_list_contains (filename, module_db_load_inhibit);

  gboolean report = verbose_startup || skip_startup_window;
  if (!mod->inhibited)
    {
      if (report)
        g_print (_("load module: \"%s\"\n"), filename);
      mod_load (mod, TRUE);
    }
  else
    {
      if (report)
        g_print (_("skipping module: \"%s\"\n"), filename);
      // Replaces the ST_MODULE_ERROR that module_info_create sets, so a skipped module does not
      // look like a failed one.
      mod->state = ST_UNLOADED_OK;
    }

  // Added only after loading, so whatever reacts to the new member reads its settled state. The
  // reference taken by module_info_create now stands for the membership.
  vesk_set_add (module_set, mod);
}

void module_db_refresh ()
{
  vesk_return_if_fail (module_set != NULL);

  // Collected during the walk and removed after it, so the set is not changed while it is being
  // iterated.
  std::vector<module_info *> gone;
  for_each_module ([&] (module_info *mod) {
    gboolean was_present = mod->file_present;
    struct stat status;
    mod->file_present = stat (mod->path, &status) == 0;
    // A missing file alone does not drop a record: it stays while its library is open, and a
    // refresh after the unload removes it.
    if (!mod->file_present && !mod->module)
      gone.push_back (mod);
    else if (was_present != mod->file_present)
      module_info_emit_modified (mod);
  });

  for (module_info *mod : gone)
    {
      vesk_set_remove (module_set, mod);
      module_info_release (mod);
    }

  datafiles_scan_path (module_path, module_initialize, 0);
}

void mod_load (module_info *mod, gboolean verbose)
{
  vesk_return_if_fail (mod->module == NULL);

  // Code that others may change is theirs, not the user's.
  const std::string unguarded = regular_file_unguarded_part (mod->path);
  // An empty result lets the load go on. The test stands before g_module_open because opening a
  // library can already run code in it.
  if (!unguarded.empty ())
    {
      mod->state = ST_MODULE_ERROR;
      g_free (mod->error_text);
      mod->error_text = g_strdup_printf (_("\"%s\" may be changed by others than its owner"),
                                         unguarded.c_str ());
      g_message (_("module \"%s\" is not loaded: %s"), mod->path, mod->error_text);
      return;
    }

  // Local binding keeps a module's symbols out of the lookups of later libraries, so modules can
  // export the same "module_init" name. Lazy binding resolves functions at their first call.
  mod->module = g_module_open (mod->path, GModuleFlags (G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!mod->module)
    {
      const char *error = g_module_error ();
      mod->state = ST_MODULE_ERROR;
      g_free (mod->error_text);
      mod->error_text = g_strdup (error ? error : "");
      if (verbose)
        g_message (_("module load error: %s: %s"), mod->path, mod->error_text);
      return;
    }

  gpointer symbol;
  // The lookup yields the address of the module's variable, not its value, hence the extra level
  // of pointer.
  if (g_module_symbol (mod->module, "vesk_main_funcs", &symbol))
    *static_cast<const MainFuncEntry **> (symbol) = vesk_main_funcs;

  if (!g_module_symbol (mod->module, "module_init", &symbol))
    {
      mod->state = ST_MODULE_ERROR;
      g_free (mod->error_text);
      mod->error_text = g_strdup (_("missing module_init() symbol"));
      if (verbose)
        g_message (_("%s: module_init() symbol not found"), mod->path);
      // Closed directly: refs is still 0 here, so vesk_module_unref would refuse.
      g_module_close (mod->module);
      mod->module = nullptr;
      mod->description = nullptr;
      return;
    }

  mod->init_func = reinterpret_cast<ModuleInitFunc> (symbol);
  mod->description = nullptr;
  // This use stands for the loaded state and lasts until finish_unload, or until the refusal
  // below. It is taken first, so "module_init" already runs with refs at 1.
  vesk_module_ref (mod);
  // Only the exact result 1 refuses; any other value counts as loaded.
  if (mod->init_func (&mod->description) == 1)
    {
      // What the module registered before refusing stays reachable from
      // the editor's tables, so its code must stay mapped.
      g_module_make_resident (mod->module);
      mod->state = ST_LOAD_FAILED;
      vesk_module_unref (mod);
      mod->description = nullptr;
    }
  else
    {
      mod->state = ST_LOADED_OK;
      // Looked up anew at each load and set to nullptr on a miss, because a pointer kept from an
      // earlier load would lead into a closed library.
      if (g_module_symbol (mod->module, "module_unload", &symbol))
        mod->unload = reinterpret_cast<ModuleUnloadFunc> (symbol);
      else
        mod->unload = nullptr;
    }
}

// refs decides when the library closes. A loaded module has 1, and this call raises it to 2. If
// the module completes inside the call, finish_unload brings it to 1 and the unref at the end to
// 0, which closes the library. If it completes later, refs is back at 1 by then, and
// finish_pending_unloads gives up that last use.
void mod_unload (module_info *mod, gboolean)
{
  vesk_return_if_fail (mod->module != NULL);
  vesk_return_if_fail (mod->unload != NULL);

  if (mod->state == ST_UNLOAD_REQUESTED)
    return;

  mod->state = ST_UNLOAD_REQUESTED;
  // Held across the call, so the library closes only once the call has
  // returned and completion has been reported, in either order.
  vesk_module_ref (mod);
  mod->unload (mod->description ? mod->description->shutdown_data : nullptr,
               mod_unload_completed_callback, mod);
  vesk_module_unref (mod);
}

void mod_unload_completed_callback (gpointer data)
{
  module_info *mod = static_cast<module_info *> (data);
  vesk_return_if_fail (mod != NULL);
  vesk_return_if_fail (mod->state == ST_UNLOAD_REQUESTED);

  // A repeated completion before the idle call still passes the state test above; queued twice,
  // the record would be asked to give up one use too many.
  if (g_slist_find (completions_pending, mod))
    return;

  // While mod_unload runs it holds a use of its own and the library stays
  // open.  A later completion is called from the module's own code, which
  // must not be unmapped under it: the unload finishes on the main loop.
  if (mod->refs > 1)
    finish_unload (mod);
  else
    {
      completions_pending = g_slist_append (completions_pending, mod);
      if (!completions_idle)
        completions_idle = g_idle_add (finish_pending_unloads, nullptr);
    }
}

void vesk_module_ref (module_info *mod)
{
  vesk_return_if_fail (mod->refs >= 0);
  vesk_return_if_fail (mod->module != NULL);
  mod->refs++;
}

void vesk_module_unref (module_info *mod)
{
  vesk_return_if_fail (mod->refs > 0);
  vesk_return_if_fail (mod->module != NULL);
  if (--mod->refs == 0)
    {
      g_module_close (mod->module);
      mod->module = nullptr;
    }
}

void module_info_emit_modified (module_info *mod)
{
  g_signal_emit (mod, module_info_signals[MODIFIED], 0);
}

module_info *module_lookup_path (const char *path)
{
  if (!module_set || !path)
    return nullptr;
  module_info *found = nullptr;
  for_each_module ([&] (module_info *mod) {
    if (!found && mod->path && std::strcmp (mod->path, path) == 0)
      found = mod;
  });
  return found;
}

module_info *module_info_create (const char *path)
{
  module_info *mod = MODULE_INFO (g_object_new (MODULE_INFO_TYPE, nullptr));
  // GtkObject instances start with a floating reference; sinking turns it into an owned one that
  // module_info_release can drop.
  g_object_ref_sink (mod);
  mod->path = g_strdup (path);
  mod->state = ST_MODULE_ERROR;
  mod->file_present = TRUE;
  return mod;
}

void module_info_release (module_info *mod)
{
  g_object_unref (mod);
}

gboolean module_name_is_valid (const char *filename)
{
  if (!filename)
    return FALSE;
  const char *slash = std::strrchr (filename, '/');
  const char *base = slash ? slash + 1 : filename;
  size_t length = std::strlen (base);
  // "/m/Foo.DLL" has the base "Foo.DLL" of length 7 and passes; ".dll" alone has length 4 and
  // fails.
  return length > 4 && g_ascii_strcasecmp (base + length - 4, ".dll") == 0;
}

gboolean inhibit_list_contains (const char *path, const char *list)
{
  if (!list || !*list || !path)
    return FALSE;

  const char *found = std::strstr (list, path);
  if (!found)
    return FALSE;

  const char *start = found;
  while (start > list && start[-1] != ';')
    start--;
  const char *end = std::strchr (found, ';');
  if (!end)
    end = found + std::strlen (found);

  // The occurrence was widened to the element around it, and equal lengths mean that path fills
  // that element. In "/m/a.dll;/m/b.dll", "/m/b.dll" widens to offsets 9 to 17, length 8, a match;
  // "b.dll" widens to the same 8 against its own 5, no match.
  return size_t (end - start) == std::strlen (path);
}

void modulerc_save ()
{
  if (!modulerc_changed || !module_set)
    return;

  GString *inhibited = g_string_new (nullptr);
  for_each_module ([&] (module_info *mod) {
    if (!mod->inhibited)
      return;
    if (!path_survives_modulerc (mod->path))
      {
        g_message (_("\"%s\" cannot be listed in modulerc: it will be loaded at the next start"),
                   mod->path);
        return;
      }
    g_string_append_c (inhibited, ';');
    g_string_append (inhibited, mod->path);
  });
  // Each path was appended with a ';' before it, so the first character is skipped:
  // ";/m/b.dll;/m/a.dll" becomes "/m/b.dll;/m/a.dll". An empty buffer has nothing to skip.
  char *value = veskrc_escape_string (inhibited->len ? inhibited->str + 1 : "");
  g_string_free (inhibited, TRUE);

  char *filename = vesk_personal_rc_file ("modulerc");
  RcFileWriter writer;
  if (rc_file_writer_open_private (&writer, filename, "#modulerc.tmp~"))
    {
      rc_file_writer_printf (&writer, "(module-load-inhibit \"%s\")\n", value);
      if (rc_file_writer_commit (&writer))
        modulerc_changed = FALSE;
    }
  g_free (filename);
  g_free (value);
}

const char *module_state_name (int state)
{
  if (state < 0 || state >= int (G_N_ELEMENTS (state_names)))
    return "";
  return state_names[state];
}
