/*
 * Gives each module test its own folder of copied test libraries and a module database it can
 * start and stop at will. SetUp parks the global settings and points the module path at the
 * folder; TearDown stops the database before it puts them back. Stopping goes through the modules'
 * own unload functions and the main loop first, since a close may be deferred, and only then drops
 * the records and the set.
 */
#include "module_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "config/vesk_dirs.h"

#include <filesystem>
#include <vector>

void ModuleDbTest::SetUp ()
{
  saved_module_path = module_path;
  saved_inhibit = module_db_load_inhibit;
  saved_verbose = verbose_startup;
  saved_skip_window = skip_startup_window;
  module_path = g_strdup (folder.path ().c_str ());
  module_db_load_inhibit = nullptr;
  verbose_startup = FALSE;
  skip_startup_window = FALSE;
  modulerc_changed = FALSE;
  // An empty modulerc keeps choices saved by an earlier test from reaching this one.
  g_file_set_contents (modulerc_path ().c_str (), "", 0, nullptr);
}

void ModuleDbTest::TearDown ()
{
  stop ();
  g_free (module_path);
  g_free (module_db_load_inhibit);
  module_path = saved_module_path;
  module_db_load_inhibit = saved_inhibit;
  verbose_startup = saved_verbose;
  skip_startup_window = saved_skip_window;
  modulerc_changed = FALSE;
}

std::string ModuleDbTest::add (const std::string &built_name, const std::string &name)
{
  std::string target = folder.file (name.empty () ? built_name : name);
  std::filesystem::copy_file (std::string (VESK_TEST_MODULES) + "/" + built_name, target,
                              std::filesystem::copy_options::overwrite_existing);
  // Only its owner may change it, whatever the umask, or it is not loaded.
  std::filesystem::permissions (target,
                                std::filesystem::perms::group_write
                                  | std::filesystem::perms::others_write,
                                std::filesystem::perm_options::remove);
  return target;
}

void ModuleDbTest::start ()
{
  module_db_init ();
}

void ModuleDbTest::stop ()
{
  // The set is null when a test never started the database or has already stopped it.
  if (!module_set)
    return;

  // The records are copied out first, because the last loop removes them from the set and must not
  // do so while walking it.
  std::vector<module_info *> records;
  vesk_set_foreach (module_set, [] (gpointer mod, gpointer data) {
    static_cast<std::vector<module_info *> *> (data)->push_back (MODULE_INFO (mod));
  }, &records);

  // Modules release what they registered before the next test loads them.
  for (module_info *mod : records)
    {
      if (mod->state == ST_LOADED_OK && mod->unload)
        mod_unload (mod, FALSE);
      // Tested after the call above, so it catches requests made just now as well as those a test
      // left pending.
      if (mod->state == ST_UNLOAD_REQUESTED)
        finish_later_unload (mod);
    }
  run_main_loop ();

  for (module_info *mod : records)
    {
      // A module without an unload function still holds its reference here; dropping references
      // until the handle clears closes it.
      while (mod->module)
        vesk_module_unref (mod);
      vesk_set_remove (module_set, mod);
      module_info_release (mod);
    }
  g_object_unref (module_set);
  module_set = nullptr;
}

module_info *ModuleDbTest::record (const std::string &name) const
{
  return module_lookup_path (folder.file (name).c_str ());
}

void ModuleDbTest::finish_later_unload (module_info *mod)
{
  gpointer finish = nullptr;
  // Modules that do not export this symbol are passed over.
  if (mod->module && g_module_symbol (mod->module, "test_module_finish_unload", &finish))
    reinterpret_cast<void (*) ()> (finish) ();
}

void ModuleDbTest::run_main_loop ()
{
  // Iterates without blocking until nothing is ready.
  while (g_main_context_iteration (nullptr, FALSE))
    {
    }
}

std::string ModuleDbTest::modulerc_path ()
{
  char *path = vesk_personal_rc_file ("modulerc");
  std::string result = path;
  g_free (path);
  return result;
}
