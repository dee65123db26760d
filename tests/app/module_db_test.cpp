// Extension modules: the scan, loading, unloading, refresh and "modulerc".

#include "module_test_support.h"

#include "app/app_procs.h"
#include "config/settings.h"
#include "config/veskrc.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// Every callback may stay null because the tests only register a name and drop it again.
const SelectorMethodTable no_methods = { nullptr, nullptr, nullptr };

// Whether a colour selector of that name is registered; leaves the registry
// as it was.
bool selector_registered (const char *name)
{
  // Registration doubles as the query: a zero id is read as the name being taken already. Any
  // other id means the probe itself has just claimed the name, so it is given back, or the next
  // call with that name would answer true.
  ColorSelectorId id = vesk_color_selector_register (name, &no_methods);
  if (!id)
    return true;
  vesk_color_selector_unregister (id, nullptr, nullptr);
  return false;
}

int count_modules ()
{
  int n = 0;
  // The address of n travels as user data, because a lambda used as a plain C callback cannot
  // capture it.
  vesk_set_foreach (module_set, [] (gpointer, gpointer data) { ++*static_cast<int *> (data); },
                    &n);
  return n;
}

struct ModifiedCounter
{
  int count = 0;
  explicit ModifiedCounter (module_info *mod)
  {
    // The swapped connection hands the handler this counter, not the emitting record, as its first
    // argument. The unary plus turns the lambda into the function pointer that G_CALLBACK casts.
    g_signal_connect_swapped (mod, "modified", G_CALLBACK (+[] (gpointer data) {
                                static_cast<ModifiedCounter *> (data)->count++;
                              }),
                              this);
  }
};

TEST (ModuleNames, BaseNameMustEndInDllAndBeLonger)
{
  // Only the base name counts, in any letter case, and something must stand before the suffix.
  // "/m/.dll" fails for want of a stem, and "/m.dll/readme" fails because its ".dll" belongs to
  // the folder.
  struct Case
  {
    const char *name;
    gboolean valid;
  } cases[] = {
    { "/m/good.dll", TRUE }, { "/m/X.DLL", TRUE },       { "/m/a.Dll", TRUE },
    { "/m/.dll", FALSE },    { ".dll", FALSE },          { "/m/a.dl", FALSE },
    { "/m/a.dll.so", FALSE }, { "/m.dll/readme", FALSE }, { "/m/adll", FALSE },
  };
  for (const Case &c : cases)
    EXPECT_EQ (module_name_is_valid (c.name), c.valid) << c.name;
}

TEST (ModuleInhibitList, OnlyTheFirstOccurrenceOfThePathCounts)
{
  // The first place where the path occurs decides, and there it must fill a whole entry between
  // semicolons or the ends of the list. "/a/b.dll" is first found in "/x/a/b.dll;/a/b.dll" at
  // index 2, inside the longer entry, so the exact entry after it no longer helps.
  struct Case
  {
    const char *path;
    const char *list;
    gboolean inhibited;
  } cases[] = {
    { "/a/b.dll", "/a/b.dll", TRUE },
    { "/a/b.dll", "/x/a/b.dll;/a/b.dll", FALSE },
    { "/a/b.dll", "/a/b.dll;/x/a/b.dll", TRUE },
    { "/x/a/b.dll", "/a/b.dll;/x/a/b.dll", TRUE },
    { "/a/b.dll", "/c.dll;/a/b.dll;/d.dll", TRUE },
    { "/a/b.dll", "/a/b.dll.old", FALSE },
    { "/a/b.dll", "/c.dll", FALSE },
    { "/a/b.dll", "", FALSE },
    { "/a/b.dll", nullptr, FALSE },
  };
  // A null list is replaced before it is printed, since streaming a null char pointer is
  // undefined.
  for (const Case &c : cases)
    EXPECT_EQ (inhibit_list_contains (c.path, c.list), c.inhibited)
      << c.path << " in " << (c.list ? c.list : "(none)");
}

TEST_F (ModuleDbTest, StartUpRecordsAndLoadsEveryModuleFileOnce)
{
  std::string good = add ("good.dll");
  std::string refuse = add ("REFUSE.DLL");
  std::string noinit = add ("noinit.dll");
  std::string broken = folder.write ("broken.dll", "not a library\n");
  // This file and the next two must leave no record: ".dll" has no stem and the others do not end
  // in the suffix, although good.dll.bak holds a loadable library.
  folder.write (".dll", "");
  folder.write ("notes.txt", "");
  add ("good.dll", "good.dll.bak");
  // The folder three times: twice in one spelling, once in another.
  g_free (module_path);
  // TearDown releases module_path with g_free, so the replacement has to be a GLib copy.
  module_path = g_strdup ((folder.path () + ";" + folder.path () + "/;" + folder.path () + "//")
                            .c_str ());
  start ();

  // good, REFUSE, noinit and broken make four. Files that fail to load are recorded too, and
  // naming the folder three times adds no duplicates.
  EXPECT_EQ (count_modules (), 4);

  module_info *mod = module_lookup_path (good.c_str ());
  ASSERT_NE (mod, nullptr);
  EXPECT_EQ (mod->state, ST_LOADED_OK);
  EXPECT_TRUE (mod->file_present);
  EXPECT_FALSE (mod->inhibited);
  EXPECT_EQ (mod->refs, 1);
  EXPECT_NE (mod->module, nullptr);
  EXPECT_NE (mod->unload, nullptr);
  ASSERT_NE (mod->description, nullptr);
  EXPECT_STREQ (mod->description->purpose, "Test module good");
  // The module reached the registry through the table it was given.
  EXPECT_TRUE (selector_registered ("good"));

  mod = module_lookup_path (refuse.c_str ());
  ASSERT_NE (mod, nullptr);
  // A refusing module ends in ST_LOAD_FAILED, kept apart from the ST_MODULE_ERROR that the next
  // two get for a missing module_init() and for a file that is no library. In all three cases the
  // library handle ends up null.
  EXPECT_EQ (mod->state, ST_LOAD_FAILED);
  EXPECT_EQ (mod->module, nullptr);
  EXPECT_EQ (mod->description, nullptr);
  EXPECT_EQ (mod->refs, 0);

  mod = module_lookup_path (noinit.c_str ());
  ASSERT_NE (mod, nullptr);
  EXPECT_EQ (mod->state, ST_MODULE_ERROR);
  EXPECT_EQ (mod->module, nullptr);
  EXPECT_STREQ (mod->error_text, "missing module_init() symbol");
  EXPECT_TRUE (log.contains (noinit + ": module_init() symbol not found"));

  mod = module_lookup_path (broken.c_str ());
  ASSERT_NE (mod, nullptr);
  EXPECT_EQ (mod->state, ST_MODULE_ERROR);
  EXPECT_EQ (mod->module, nullptr);
  ASSERT_NE (mod->error_text, nullptr);
  // The wording for a file that is no library is not fixed here; the test only asks that there is
  // some and that the log repeats it.
  EXPECT_NE (mod->error_text[0], '\0');
  EXPECT_TRUE (log.contains ("module load error: " + broken + ": " + mod->error_text));
}

TEST_F (ModuleDbTest, ModulesThatOthersMayChangeAreNotLoaded)
{
  const std::string good = add ("good.dll");
  struct Case
  {
    // Group write on the folder (0775), write for others on the folder (0707) and group write on
    // the file (0664) must each be enough alone. The named path is the one the log message has to
    // blame.
    mode_t folder, file;
    std::string named;
  } cases[] = {
    { 0775, 0644, folder.path () },
    { 0707, 0644, folder.path () },
    { 0755, 0664, good },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.named);
      chmod (folder.path ().c_str (), c.folder);
      chmod (good.c_str (), c.file);
      // The first two rounds expect the very same message, so one left from the round before would
      // hide a missing one.
      log.clear ();
      start ();
      module_info *mod = module_lookup_path (good.c_str ());
      ASSERT_NE (mod, nullptr);
      EXPECT_EQ (mod->state, ST_MODULE_ERROR);
      EXPECT_EQ (mod->module, nullptr);
      EXPECT_FALSE (selector_registered ("good"));
      EXPECT_TRUE (log.contains ("module \"" + good + "\" is not loaded: \"" + c.named
                                 + "\" may be changed by others than its owner"));
      // Dropping the database makes the next start build the record anew under the next pair of
      // modes.
      stop ();
    }
  // With strict modes the same file loads, which shows that the modes alone caused the refusals.
  chmod (folder.path ().c_str (), 0700);
  chmod (good.c_str (), 0644);
  start ();
  EXPECT_EQ (module_lookup_path (good.c_str ())->state, ST_LOADED_OK);
}

TEST_F (ModuleDbTest, InhibitedModulesAreSkippedAtStartUp)
{
  std::string good = add ("good.dll");
  std::string nounload = add ("nounload.dll");
  // The list must be in place before start (), which applies it. TearDown frees it, hence the
  // copy.
  module_db_load_inhibit = g_strdup (good.c_str ());
  verbose_startup = TRUE;
  vesk_test::PrintCapture printed;
  start ();

  module_info *skipped = module_lookup_path (good.c_str ());
  ASSERT_NE (skipped, nullptr);
  EXPECT_TRUE (skipped->inhibited);
  // A skipped module rests in the same state as one that was loaded and then closed, so it takes
  // the inhibited flag to tell them apart.
  EXPECT_EQ (skipped->state, ST_UNLOADED_OK);
  EXPECT_EQ (skipped->module, nullptr);
  EXPECT_FALSE (selector_registered ("good"));
  EXPECT_EQ (module_lookup_path (nounload.c_str ())->state, ST_LOADED_OK);

  EXPECT_NE (printed.text ().find ("skipping module: \"" + good + "\"\n"), std::string::npos);
  EXPECT_NE (printed.text ().find ("load module: \"" + nounload + "\"\n"), std::string::npos);
}

TEST_F (ModuleDbTest, UnloadCompletedAtOnceClosesTheLibrary)
{
  add ("good.dll");
  start ();
  module_info *mod = record ("good.dll");
  ModifiedCounter modified (mod);

  mod_unload (mod, FALSE);
  EXPECT_EQ (mod->state, ST_UNLOADED_OK);
  EXPECT_EQ (mod->module, nullptr);
  EXPECT_EQ (mod->refs, 0);
  EXPECT_EQ (mod->description, nullptr);
  // The counter was connected after the first load, so this single emission belongs to the unload.
  EXPECT_EQ (modified.count, 1);
  EXPECT_FALSE (selector_registered ("good"));

  // It loads again, and registers again.
  mod_load (mod, FALSE);
  EXPECT_EQ (mod->state, ST_LOADED_OK);
  EXPECT_TRUE (selector_registered ("good"));
}

TEST_F (ModuleDbTest, UnloadCompletedLaterKeepsTheLibraryOpenUntilThen)
{
  add ("later.dll");
  start ();
  module_info *mod = record ("later.dll");
  ASSERT_EQ (mod->state, ST_LOADED_OK);
  ModifiedCounter modified (mod);

  mod_unload (mod, FALSE);
  EXPECT_EQ (mod->state, ST_UNLOAD_REQUESTED);
  EXPECT_NE (mod->module, nullptr);
  // While the request is pending the load's reference stays held, and "modified" waits for the
  // real close.
  EXPECT_EQ (mod->refs, 1);
  mod_unload (mod, FALSE);   // already requested: nothing happens
  EXPECT_EQ (mod->refs, 1);
  EXPECT_EQ (modified.count, 0);

  // The module reports completion from its own code, which must still be
  // there when the report returns to it; the library closes afterwards.
  finish_later_unload (mod);
  EXPECT_NE (mod->module, nullptr);
  // The close is left to the main loop; only running it clears the handle, drops the last
  // reference and emits "modified".
  run_main_loop ();
  EXPECT_EQ (mod->state, ST_UNLOADED_OK);
  EXPECT_EQ (mod->module, nullptr);
  EXPECT_EQ (mod->refs, 0);
  EXPECT_EQ (modified.count, 1);
  EXPECT_FALSE (selector_registered ("later"));
}

TEST_F (ModuleDbTest, ImpossibleRequestsLogTheirPreconditionAndChangeNothing)
{
  add ("nounload.dll");
  add ("noinit.dll");
  start ();
  // nounload.dll is open but has no unload function, and noinit.dll is closed after its error.
  // Between them they break each precondition below.
  module_info *loaded = record ("nounload.dll");
  module_info *closed = record ("noinit.dll");
  ASSERT_EQ (loaded->state, ST_LOADED_OK);
  // Start-up has already logged the missing module_init() of noinit.dll.
  log.clear ();

  mod_unload (loaded, FALSE);
  EXPECT_TRUE (log.contains ("assertion `mod->unload != NULL' failed"));
  mod_load (loaded, FALSE);
  EXPECT_TRUE (log.contains ("assertion `mod->module == NULL' failed"));
  EXPECT_EQ (loaded->state, ST_LOADED_OK);
  EXPECT_EQ (loaded->refs, 1);

  mod_unload (closed, FALSE);
  EXPECT_TRUE (log.contains ("assertion `mod->module != NULL' failed"));
  // Completion is accepted only after a request, and a reference can be dropped only while one is
  // held; the closed record offers neither.
  mod_unload_completed_callback (closed);
  EXPECT_TRUE (log.contains ("assertion `mod->state == ST_UNLOAD_REQUESTED' failed"));
  vesk_module_unref (closed);
  EXPECT_TRUE (log.contains ("assertion `mod->refs > 0' failed"));
  EXPECT_EQ (closed->state, ST_MODULE_ERROR);
  EXPECT_EQ (closed->refs, 0);
}

TEST_F (ModuleDbTest, RefreshDropsClosedRecordsOfDeletedFilesAndAddsNewFiles)
{
  std::string good = add ("good.dll");
  std::string noinit = add ("noinit.dll");
  start ();
  module_info *loaded = record ("good.dll");
  ModifiedCounter modified (loaded);
  int removed = 0;
  g_signal_connect_swapped (module_set, "remove", G_CALLBACK (+[] (gpointer data) {
                              ++*static_cast<int *> (data);
                            }),
                            &removed);

  // One file is deleted while its library is open, the other while its record is closed. Only the
  // closed record may go, because an open library still needs its own.
  std::filesystem::remove (good);
  std::filesystem::remove (noinit);
  std::string later = add ("later.dll");
  module_db_refresh ();

  EXPECT_EQ (removed, 1);
  EXPECT_EQ (record ("noinit.dll"), nullptr);
  // The surviving record is the same object, with file_present cleared and one "modified" emitted
  // by the refresh.
  ASSERT_EQ (record ("good.dll"), loaded);
  EXPECT_FALSE (loaded->file_present);
  EXPECT_EQ (loaded->state, ST_LOADED_OK);
  EXPECT_EQ (modified.count, 1);
  ASSERT_NE (record ("later.dll"), nullptr);
  EXPECT_EQ (record ("later.dll")->state, ST_LOADED_OK);

  // Once closed, the next refresh forgets it too.
  mod_unload (loaded, FALSE);
  module_db_refresh ();
  EXPECT_EQ (removed, 2);
  EXPECT_EQ (record ("good.dll"), nullptr);
  // Only later.dll is left of the three modules that were recorded.
  EXPECT_EQ (count_modules (), 1);
}

TEST_F (ModuleDbTest, ModulercIsRewrittenOnlyAfterAChange)
{
  start ();
  // Recorded one after another, so the set's order is known: newest first.
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  std::string quoted = add ("nounload.dll", "say \"hi\".dll");
  module_initialize (quoted.c_str ());

  // modulerc_changed is still FALSE, so leaving writes nothing and the file stays as empty as
  // SetUp made it.
  module_db_free ();
  EXPECT_EQ (vesk_test::read_file (modulerc_path ()), "");
  // Exit asks every loaded module that can unload to do so.
  EXPECT_EQ (record ("good.dll")->state, ST_UNLOADED_OK);
  // This copy of nounload.dll has no unload function, so it stays loaded through the exit.
  EXPECT_EQ (record ("say \"hi\".dll")->state, ST_LOADED_OK);

  modulerc_changed = TRUE;
  // With the flag set the file is written even though nothing is inhibited, and a successful save
  // clears the flag.
  modulerc_save ();
  EXPECT_EQ (vesk_test::read_file (modulerc_path ()), "(module-load-inhibit \"\")\n");
  EXPECT_FALSE (modulerc_changed);

  record ("good.dll")->inhibited = TRUE;
  record ("say \"hi\".dll")->inhibited = TRUE;
  modulerc_changed = TRUE;
  modulerc_save ();
  // Newest first puts the quoted name ahead of good.dll. Its double quotes are written with a
  // backslash and must come back without it after the restart below.
  EXPECT_EQ (vesk_test::read_file (modulerc_path ()),
             "(module-load-inhibit \"" + folder.path () + "/say \\\"hi\\\".dll;" + good
               + "\")\n");
  struct stat status;
  ASSERT_EQ (stat (modulerc_path ().c_str (), &status), 0);
  EXPECT_EQ (status.st_mode & 0777, 0600u);

  // The next start reads the choices back and skips both.
  stop ();
  start ();
  // SetUp left this pointer null and the test never assigns it, so the value can only have come
  // from modulerc.
  ASSERT_NE (module_db_load_inhibit, nullptr);
  EXPECT_EQ (std::string (module_db_load_inhibit), quoted + ";" + good);
  EXPECT_EQ (record ("good.dll")->state, ST_UNLOADED_OK);
  EXPECT_EQ (record ("say \"hi\".dll")->state, ST_UNLOADED_OK);
}

TEST_F (ModuleDbTest, PathsTheReaderWouldChangeAreNotListedInModulerc)
{
  start ();
  std::string good = add ("good.dll");
  module_initialize (good.c_str ());
  // A semicolon would split the entry in two, and a tilde or ${HOME} is text that the reader would
  // not hand back unchanged.
  for (const char *name : { "home~.dll", "a;b.dll", "${HOME}.dll" })
    {
      std::string path = add ("nounload.dll", name);
      module_initialize (path.c_str ());
      record (name)->inhibited = TRUE;
    }
  record ("good.dll")->inhibited = TRUE;
  modulerc_changed = TRUE;
  modulerc_save ();

  // Paths that cannot be listed are left out one by one; they do not stop good.dll from being
  // saved.
  EXPECT_EQ (vesk_test::read_file (modulerc_path ()), "(module-load-inhibit \"" + good + "\")\n");
  EXPECT_TRUE (log.contains ("\"" + folder.file ("home~.dll") + "\" cannot be listed in modulerc"));
}

TEST_F (ModuleDbTest, AnUnwritableModulercKeepsTheChangePending)
{
  start ();
  // A folder in its place cannot be replaced, whoever runs the test.
  std::filesystem::remove (modulerc_path ());
  // The inner folder keeps the directory from being empty, so neither a plain removal nor a rename
  // over it can succeed.
  std::filesystem::create_directories (modulerc_path () + "/keep");
  modulerc_changed = TRUE;
  modulerc_save ();
  // The flag is cleared only by a successful save, so a later one tries again.
  EXPECT_TRUE (modulerc_changed);
  EXPECT_TRUE (std::filesystem::is_directory (modulerc_path () + "/keep"));
  // Nothing is left behind beside it.
  int entries = 0;
  // Every name containing "modulerc" is counted, so a leftover temporary file named after it would
  // raise the total above the folder's own 1.
  for (const auto &entry :
       std::filesystem::directory_iterator (std::filesystem::path (modulerc_path ()).parent_path ()))
    entries += entry.path ().filename ().string ().find ("modulerc") != std::string::npos;
  EXPECT_EQ (entries, 1);
  // SetUp of the next test writes a regular file at this path, which a folder would prevent.
  std::filesystem::remove_all (modulerc_path ());
}

} // namespace
