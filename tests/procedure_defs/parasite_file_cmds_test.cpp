// The parasite and file-operation groups.

#include "cmd_test_support.h"

#include "app/fileops.h"
#include "config/settings.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/pdb_id.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "pixels/combine_regions.h"
#include "pixels/paint_funcs.h"
#include "procedures/plug_in.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

using namespace cmd_test;

namespace {

// Gives each test an initialised store of application parasites, an image and a layer. The layer
// is never added to the image, so the fixture keeps it alive by itself.
class ParasiteCmds : public ::testing::Test
{
protected:
  void SetUp () override
  {
    register_groups ();
    {
      // No personal folder here: the missing "parasiterc" is not the point.
      vesk_test::PrintCapture quiet;
      // The capture ends with the enclosing block, so only the output of this call is swallowed
      // and messages from the tests still show.
      vesk_init_parasites ();
    }
    vimage_init ();
    image = vimage_new (4, 4, RGB);
    layer = layer_new (image, 4, 4, RGB_IMAGE, "layer", 255, NORMAL_MODE);
    // Taken because no image owns the layer; TearDown gives this reference back before it releases
    // the image.
    layer_ref (layer);
  }
  void TearDown () override
  {
    layer_unref (layer);
    g_object_unref (image);
    // The store is global. Without this an entry left by one test would upset another that counts
    // the list.
    vesk_free_parasites ();
  }

  VeskImage *image = nullptr;
  VeskLayer *layer = nullptr;
};

} // namespace

TEST_F (ParasiteCmds, NewChecksSizeAgainstData)
{
  // The size may not exceed the string length plus one: "abc" allows 4 but not 5. Null data goes
  // only with size 0, and a negative size fails whatever the data.
  struct { gint32 size; const char *data; bool ok; } cases[] = {
    { 0, nullptr, true },  { 4, nullptr, false }, { -1, "abc", false },
    { 4, "abc", true },    // the terminating zero counts
    { 5, "abc", false },   // more than the string holds
  };
  for (const auto &c : cases)
    {
      Result r ("vesk_parasite_new",
                { string_cell ("p"), int_cell (1), int_cell (c.size), string_cell (c.data) });
      EXPECT_EQ (r.ok (), c.ok) << c.size;
      if (c.ok)
        {
          EXPECT_EQ (parasite_data_size (r.p<Parasite> (1)), static_cast<guint32> (c.size));
        }
    }
  // Size 0 with null data passed above, so it is the missing name alone that makes this call fail.
  Result unnamed ("vesk_parasite_new",
                  { string_cell (nullptr), int_cell (1), int_cell (0), string_cell (nullptr) });
  EXPECT_EQ (unnamed.status (), PDB_EXECUTION_ERROR);
}

// Attaching and finding both copy. The test changes its own parasite after attaching it, and then
// the one it was handed back, and the stored bytes must stay "xyz" both times.
TEST_F (ParasiteCmds, ApplicationParasitesAreCopiedInAndOut)
{
  Parasite *mine = parasite_new ("app-data", 0, 3, "xyz");
  {
    Result r ("vesk_attach_parasite", { pointer_cell (PDB_PARASITE, mine) });
    EXPECT_TRUE (r.ok ());
  }
  // If the store had kept the caller's pointer, the lookup below would find "Qyz".
  static_cast<char *> (mine->data)[0] = 'Q';
  {
    Result found ("vesk_find_parasite", { string_cell ("app-data") });
    ASSERT_TRUE (found.ok ());
    Parasite *copy = found.p<Parasite> (1);
    EXPECT_EQ (std::memcmp (copy->data, "xyz", 3), 0);
    static_cast<char *> (copy->data)[1] = 'Q';
  }
  // Asks the store directly, since another call of the procedure would only show one more copy.
  EXPECT_EQ (std::memcmp (vesk_find_parasite ("app-data")->data, "xyz", 3), 0);
  parasite_free (mine);

  Result list ("vesk_parasite_list", {});
  // The count comes before the array of names, and tells how many names may be read.
  ASSERT_EQ (list.i (1), 1);
  EXPECT_STREQ (list.p<char *> (2)[0], "app-data");
  {
    Result gone ("vesk_detach_parasite", { string_cell ("app-data") });
    EXPECT_TRUE (gone.ok ());
    // Detaching a name that is no longer there succeeds as well, so callers need not look it up
    // first. Finding it is an error.
    Result again ("vesk_detach_parasite", { string_cell ("app-data") });
    EXPECT_TRUE (again.ok ());
  }
  Result none ("vesk_find_parasite", { string_cell ("app-data") });
  EXPECT_EQ (none.status (), PDB_EXECUTION_ERROR);
  Result empty ("vesk_parasite_list", {});
  EXPECT_TRUE (empty.ok ());
  EXPECT_EQ (empty.i (1), 0);
}

TEST_F (ParasiteCmds, ImageAndDrawableParasites)
{
  gint32 image_id = pdb_image_to_id (image);
  gint32 layer_id = drawable_ID (VESK_DRAWABLE (layer));
  Parasite *p = parasite_new ("owned", 0, 2, "ab");
  {
    Result a ("vesk_image_attach_parasite", { int_cell (image_id, PDB_IMAGE), pointer_cell (PDB_PARASITE, p) });
    EXPECT_TRUE (a.ok ());
    Result b ("vesk_drawable_attach_parasite", { int_cell (layer_id, PDB_DRAWABLE), pointer_cell (PDB_PARASITE, p) });
    EXPECT_TRUE (b.ok ());
  }
  // Freed before the lookups: the image and the drawable must each have made a copy of their own.
  parasite_free (p);
  Result on_image ("vesk_image_find_parasite", { int_cell (image_id, PDB_IMAGE), string_cell ("owned") });
  EXPECT_TRUE (on_image.ok ());
  Result image_list ("vesk_image_parasite_list", { int_cell (image_id, PDB_IMAGE) });
  EXPECT_EQ (image_list.i (1), 1);
  {
    Result detach ("vesk_drawable_detach_parasite", { int_cell (layer_id, PDB_DRAWABLE), string_cell ("owned") });
    EXPECT_TRUE (detach.ok ());
  }
  Result on_layer ("vesk_drawable_find_parasite", { int_cell (layer_id, PDB_DRAWABLE), string_cell ("owned") });
  // Only the drawable's parasite was detached, so the failure here does not concern the one on the
  // image.
  EXPECT_EQ (on_layer.status (), PDB_EXECUTION_ERROR);

  // Unknown objects and missing names fail without a message.
  vesk_test::LogCapture log;
  // The rows cover an ID that names nothing, a negative ID, a null parasite and a null name.
  struct { const char *proc; std::vector<Argument> args; } bad[] = {
    { "vesk_image_find_parasite", { int_cell (9999, PDB_IMAGE), string_cell ("owned") } },
    { "vesk_image_parasite_list", { int_cell (-1, PDB_IMAGE) } },
    { "vesk_drawable_parasite_list", { int_cell (9999, PDB_DRAWABLE) } },
    { "vesk_drawable_attach_parasite", { int_cell (layer_id, PDB_DRAWABLE), pointer_cell (PDB_PARASITE, nullptr) } },
    { "vesk_image_detach_parasite", { int_cell (image_id, PDB_IMAGE), string_cell (nullptr) } },
    { "vesk_attach_parasite", { pointer_cell (PDB_PARASITE, nullptr) } },
  };
  for (const auto &c : bad)
    {
      Result r (c.proc, c.args);
      EXPECT_EQ (r.status (), PDB_EXECUTION_ERROR) << c.proc;
    }
  EXPECT_TRUE (log.messages ().empty ());
}

namespace {

// Starts as "unset" so that the test can tell a handler that never ran from one that was given an
// empty string.
std::string padded_text = "unset";

// Declared ahead because the record below names the invoker, while the invoker needs the record to
// build its return values.
Argument *test_load_invoker (Argument *args);
// One argument more than "vesk_file_load" is given, so the loader has to fill in the last one
// itself.
ProcArg load_args[] = {
  { PDB_INT32, "run_mode", "" }, { PDB_STRING, "filename", "" },
  { PDB_STRING, "raw_filename", "" }, { PDB_STRING, "extra", "" },
};
// The second value is there to be dropped: a load answers with the image alone.
ProcArg load_values[] = { { PDB_IMAGE, "image", "" }, { PDB_INT32, "more", "" } };
ProcRecord test_load = { "test_load_handler", "", "", "", "", "", INTERNAL, 4, load_args, 2,
                         load_values, { { test_load_invoker } } };

Argument *test_load_invoker (Argument *args)
{
  padded_text = static_cast<const char *> (args[3].value.pdb_pointer);
  Argument *ret = procedural_db_return_args (&test_load, TRUE);
  // Slot 0 holds the status, so the declared values start at 1.
  ret[1].value.pdb_int = 42;
  ret[2].value.pdb_int = 7;
  return ret;
}

// Five arguments with two drawables and no image among them, which registration must refuse as a
// save handler.
ProcArg bad_save_args[] = {
  { PDB_INT32, "run_mode", "" }, { PDB_DRAWABLE, "drawable", "" }, { PDB_DRAWABLE, "drawable", "" },
  { PDB_STRING, "filename", "" }, { PDB_STRING, "raw_filename", "" },
};
// The invoker only fills the record; this handler is refused and is not run.
ProcRecord bad_save = { "test_bad_save_handler", "", "", "", "", "", INTERNAL, 5, bad_save_args,
                        0, nullptr, { { test_load_invoker } } };

// Builds a definition on the heap and adds it to the internal plug-ins. The record is copied as a
// struct, but its strings and argument tables are still the static ones, so they must outlive the
// definition.
PlugInProcDef *handler_def (const ProcRecord &rec)
{
  PlugInProcDef *def = g_new0 (PlugInProcDef, 1);
  def->prog = g_strdup (rec.name);
  def->db_info = rec;
  plug_in_add_internal (def);
  return def;
}

} // namespace

TEST (FileCmds, LoadRunsTheHandlerAndAnswersOnlyItsImage)
{
  register_groups ();
  procedural_db_register (&test_load);
  // The handler needs both entries: the record in the database and a plug-in definition.
  PlugInProcDef *def = handler_def (test_load);
  {
    Result reg ("vesk_register_load_handler",
                { string_cell ("test_load_handler"), string_cell ("tst"), string_cell ("") });
    ASSERT_TRUE (reg.ok ());
  }
  vesk_test::TempDir dir;
  std::string file = dir.write ("picture.tst", "data");
  Result load ("vesk_file_load",
               { int_cell (1), string_cell (file.c_str ()), string_cell (file.c_str ()) });
  ASSERT_TRUE (load.ok ());
  // The handler returned 42 and 7, but only the image ID comes through.
  EXPECT_EQ (load.count (), 1);
  EXPECT_EQ (load.i (1), 42);
  // The missing fourth argument arrived as an empty string, which the handler can read without a
  // null check.
  EXPECT_EQ (padded_text, "");

  Result unknown ("vesk_file_load",
                  { int_cell (1), string_cell ("x.unknown"), string_cell ("x.unknown") });
  EXPECT_EQ (unknown.status (), PDB_EXECUTION_ERROR);

  // The list of load handlers is global, so the definition is taken out before its procedure goes;
  // a later load would otherwise pick a handler that cannot be run.
  load_procs = g_slist_remove (load_procs, def);
  procedural_db_unregister ("test_load_handler");
}

TEST (FileCmds, RegistrationRefusesNonStandardHandlers)
{
  register_groups ();
  procedural_db_register (&bad_save);
  vesk_test::LogCapture log;
  {
    Result reg ("vesk_register_save_handler",
                { string_cell ("test_bad_save_handler"), string_cell ("bad"), string_cell ("") });
    EXPECT_EQ (reg.status (), PDB_EXECUTION_ERROR);
  }
  // A handler that exists but has the wrong arguments gets a different message from the unknown
  // one below.
  EXPECT_TRUE (log.contains ("save handler \"test_bad_save_handler\" does not take the standard save handler args"));
  {
    Result reg ("vesk_register_magic_load_handler",
                { string_cell ("no_such_handler"), string_cell ("x"), string_cell (""), string_cell ("") });
    EXPECT_EQ (reg.status (), PDB_EXECUTION_ERROR);
  }
  EXPECT_TRUE (log.contains ("attempt to register non-existant load handler \"no_such_handler\""));
  Result none ("vesk_register_load_handler",
               { string_cell (nullptr), string_cell ("x"), string_cell ("") });
  EXPECT_EQ (none.status (), PDB_EXECUTION_ERROR);
  procedural_db_unregister ("test_bad_save_handler");
}

TEST (FileCmds, TempNamesLieInTheTempFolder)
{
  register_groups ();
  vesk_test::TempDir dir;
  char *saved = temp_path;
  // Allocated with g_strdup because it is released with g_free at the end, when the saved pointer
  // is put back.
  temp_path = g_strdup (dir.path ().c_str ());
  Result a ("vesk_temp_name", { string_cell ("png") });
  Result b ("vesk_temp_name", { string_cell ("png") });
  ASSERT_TRUE (a.ok () && b.ok ());
  std::string prefix = dir.path () + "/vesk_temp." + std::to_string (getpid ());
  // Searching backwards from position 0 can match only at the start, so this tests that the name
  // begins with the folder, the fixed stem and the process number.
  EXPECT_EQ (std::string (a.s (1)).rfind (prefix, 0), 0u) << a.s (1);
  EXPECT_TRUE (g_str_has_suffix (a.s (1), ".png"));
  // Same extension and same process, yet the names must differ, so something else has to change
  // from call to call.
  EXPECT_STRNE (a.s (1), b.s (1));

  // The extension becomes part of the path, so one with slashes and ".." could lead out of the
  // temp folder and is refused.
  Result escape ("vesk_temp_name", { string_cell ("x/../../y") });
  EXPECT_EQ (escape.status (), PDB_EXECUTION_ERROR);
  Result none ("vesk_temp_name", { string_cell (nullptr) });
  EXPECT_EQ (none.status (), PDB_EXECUTION_ERROR);
  g_free (temp_path);
  temp_path = saved;
}
