// The fixture of the opening and saving tests.

#include "file_open_save_support.h"

#include "app/kel.h"
#include "model/context.h"
#include "model/context_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"

#include <algorithm>

namespace file_test {
namespace {

// Gives each test two handlers that do no file work: their procedures note the arguments in
// load_calls or save_calls, then succeed or fail as load_fails and save_fails say. SetUp puts the
// global handler lists aside, fills them with the native pair followed by the recording pair, and
// adds menu entries for all four. TearDown detaches the display, drops the open images and hands
// the old lists back. The helpers make images, find the one that an open has added, and put an
// image into the active display.
ProcArg load_args[] = { { PDB_INT32, "run_mode", "" }, { PDB_STRING, "filename", "" },
                        { PDB_STRING, "raw_filename", "" } };
ProcArg load_values[] = { { PDB_IMAGE, "image", "" } };
ProcArg save_args[] = { { PDB_INT32, "run_mode", "" }, { PDB_IMAGE, "image", "" },
                        { PDB_DRAWABLE, "drawable", "" }, { PDB_STRING, "filename", "" },
                        { PDB_STRING, "raw_filename", "" } };

// Declared ahead because the records below name the invokers, while the invokers pass the records
// on to build their answers.
Argument *record_load_invoker (Argument *args);
Argument *record_save_invoker (Argument *args);

ProcRecord record_load = { "test_record_load", "", "", "", "", "", INTERNAL, 3, load_args, 1,
                           load_values, { { record_load_invoker } } };
ProcRecord record_save = { "test_record_save", "", "", "", "", "", INTERNAL, 5, save_args, 0,
                           nullptr, { { record_save_invoker } } };

const char *text (const Argument &cell)
{
  // A null string reads as empty, since std::string must not be built from a null pointer.
  return cell.value.pdb_pointer ? static_cast<const char *> (cell.value.pdb_pointer) : "";
}

Argument *record_load_invoker (Argument *args)
{
  // Noted before the failure switch is looked at, so a refused load still counts as a call.
  load_calls.push_back ({ args[0].value.pdb_int, text (args[1]), text (args[2]) });
  if (load_fails)
    return procedural_db_return_args (&record_load, FALSE);
  VeskImage *image = vimage_new (4, 4, RGB);
  vesk_image_add_layer (image, layer_new (image, 4, 4, RGB_IMAGE, "Loaded", 255, NORMAL_MODE), -1);
  Argument *values = procedural_db_return_args (&record_load, TRUE);
  // Cell 0 holds the status; the one declared value, the image's ID, follows it.
  values[1].value.pdb_int = pdb_image_to_id (image);
  return values;
}

Argument *record_save_invoker (Argument *args)
{
  save_calls.push_back ({ args[0].value.pdb_int, args[1].value.pdb_int, args[2].value.pdb_int,
                          text (args[3]), text (args[4]) });
  // Only the status goes back. No file is written, so a test must not look for one on disk after a
  // success.
  return procedural_db_return_args (&record_save, !save_fails);
}

std::vector<VeskImage *> open_image_list ()
{
  std::vector<VeskImage *> images;
  // Only a lambda without captures converts to a plain function pointer, so the vector travels
  // through the data pointer.
  vimage_foreach ([] (gpointer image, gpointer data) {
    static_cast<std::vector<VeskImage *> *> (data)->push_back (VESK_IMAGE (image));
  }, &images);
  return images;
}

void add_menu_item (PlugInProcDef *def, MenuItemCallback callback)
{
  MenuItemEntry entry = { def->menu_path, nullptr, callback, def };
  menus_create_items (&entry, 1);
}

} // namespace

void FileOpenSave::SetUp ()
{
  run_without_interface = TRUE;
  vimage_init ();
  procedural_db_init ();
  context_manager_init ();
  kel_init ();
  procedural_db_register (&record_load);
  procedural_db_register (&record_save);

  saved_load_procs_ = load_procs;
  saved_save_procs_ = save_procs;
  // With the lists empty, each registration below leaves just one element, which kel_load_ and
  // kel_save_ then pick up from the head.
  load_procs = save_procs = nullptr;
  load_file_proc = save_file_proc = nullptr;
  // The doubled backslashes leave \040 in the string, octal for a space, so the magic is "vesk kel
  // " at offset 0.
  ASSERT_TRUE (file_ops_register_load_handler ("vesk_kel_load", "kel", "",
                                               "0,string,vesk\\040kel\\040"));
  ASSERT_TRUE (file_ops_register_save_handler ("vesk_kel_save", "kel", ""));
  kel_load_ = static_cast<PlugInProcDef *> (load_procs->data);
  kel_save_ = static_cast<PlugInProcDef *> (save_procs->data);

  // A copy, so a test can swap the arguments here without touching the registered record_load.
  record_load_.db_info = record_load;
  record_load_.menu_path = const_cast<char *> ("<Load>/Record");
  record_load_.prefixes_list = plug_in_extensions_parse ("test:");
  record_load_.extensions_list = plug_in_extensions_parse ("rec");
  record_save_.db_info = record_save;
  record_save_.menu_path = const_cast<char *> ("<Save>/Record");
  record_save_.extensions_list = plug_in_extensions_parse ("rec");
  record_save_.image_types_val = plug_in_image_types_parse ("RGB*");
  load_procs = g_slist_append (load_procs, &record_load_);
  save_procs = g_slist_append (save_procs, &record_save_);

  add_menu_item (kel_load_, file_load_type_callback);
  add_menu_item (&record_load_, file_load_type_callback);
  add_menu_item (kel_save_, file_save_type_callback);
  add_menu_item (&record_save_, file_save_type_callback);

  // These globals outlive a fixture, so what the previous test left is cleared.
  load_calls.clear ();
  save_calls.clear ();
  load_fails = save_fails = false;
}

void FileOpenSave::TearDown ()
{
  vesk_context_set_display (vesk_context_get_user (), nullptr);
  for (VeskImage *image : open_image_list ())
    g_object_unref (image);

  // The native pair stays null if SetUp stopped at a failed assertion, and gtest runs TearDown
  // even then.
  for (PlugInProcDef *def : { kel_load_, kel_save_, &record_load_, &record_save_ })
    if (def)
      menus_delete_entry (def->menu_path);
  procedural_db_unregister ("test_record_load");
  procedural_db_unregister ("test_record_save");

  g_slist_free (load_procs);
  g_slist_free (save_procs);
  load_procs = saved_load_procs_;
  save_procs = saved_save_procs_;
  load_file_proc = save_file_proc = nullptr;
  g_slist_free_full (record_load_.prefixes_list, g_free);
  g_slist_free_full (record_load_.extensions_list, g_free);
  g_slist_free_full (record_save_.extensions_list, g_free);
  context_manager_free ();
}

VeskImage *FileOpenSave::image (int width, int height, int base_type)
{
  return vimage_new (width, height, base_type);
}

VeskImage *FileOpenSave::image_with_layer (int width, int height, int base_type)
{
  VeskImage *img = image (width, height, base_type);
  const int type = base_type == RGB ? RGB_IMAGE : base_type == GRAY ? GRAY_IMAGE : INDEXED_IMAGE;
  VeskLayer *layer = layer_new (img, width, height, type, "Background", 255, NORMAL_MODE);
  image_test::pattern (image_test::D (layer), 3);
  vesk_image_add_layer (img, layer, -1);
  return img;
}

VeskImage *FileOpenSave::open_new (const std::string &filename, const std::string &raw_filename)
{
  const std::vector<VeskImage *> before = open_image_list ();
  if (!file_open (filename.c_str (), raw_filename.c_str ()))
    return nullptr;
  for (VeskImage *image : open_image_list ())
    if (std::find (before.begin (), before.end (), image) == before.end ())
      return image;
  ADD_FAILURE () << "file_open answered TRUE without a new image";
  return nullptr;
}

VDisplay &FileOpenSave::show (VeskImage *image)
{
  display_.ID = 1;
  display_.image = image;
  // No reference is taken here; the caller's passes to the display, which is why a revert can end
  // the old image.
  image->display_count++;
  vesk_context_set_display (vesk_context_get_user (), &display_);
  return display_;
}

} // namespace file_test
