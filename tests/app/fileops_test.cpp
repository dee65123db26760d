// The load and save handler registry: matching files by magic, prefix and
// extension, the magic tests, file-type menus and registration.

#include "app/fileops.h"
#include "app/kel.h"
#include "app/menus.h"
#include "model/image_support.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A handler definition with the three texts; freed with the test.
struct Handler
{
  // Zeroed, so every field the constructor does not set is null or 0.
  PlugInProcDef def = {};

  // Each text is split at its commas into a list that this object owns. The name is kept as a
  // pointer, so it must outlive the handler; the tests pass literals.
  Handler (const char *name, const char *extensions, const char *prefixes, const char *magics)
  {
    def.db_info.name = name;
    def.extensions_list = plug_in_extensions_parse (extensions);
    def.prefixes_list = plug_in_extensions_parse (prefixes);
    def.magics_list = plug_in_extensions_parse (magics);
  }
  ~Handler ()
  {
    g_slist_free_full (def.extensions_list, g_free);
    g_slist_free_full (def.prefixes_list, g_free);
    g_slist_free_full (def.magics_list, g_free);
  }
};

// Builds the list that file_proc_find walks. The handlers sit behind unique_ptr because the list
// points into them: the vector may move its elements as it grows, but the definitions stay where
// they are.
struct HandlerList
{
  std::vector<std::unique_ptr<Handler>> handlers;
  GSList *list = nullptr;

  // Appends, so handlers are tried in the order they were added, and returns the list itself so
  // that calls can be chained.
  HandlerList &add (const char *name, const char *extensions, const char *prefixes = nullptr,
                    const char *magics = nullptr)
  {
    handlers.push_back (std::make_unique<Handler> (name, extensions, prefixes, magics));
    list = g_slist_append (list, &handlers.back ()->def);
    return *this;
  }
  // Frees the list's cells alone. The definitions belong to the handlers, which go right after
  // this body with the vector.
  ~HandlerList () { g_slist_free (list); }

  const char *find (const std::string &filename) const
  {
    PlugInProcDef *def = file_proc_find (list, filename.c_str ());
    // A text in place of null makes a failed comparison readable.
    return def ? def->db_info.name : "(none)";
  }
};

TEST (FileProcFind, MagicThenPrefixThenExtension)
{
  vesk_test::TempDir dir;
  // A PNG signature under a JPEG name. The length 8 is the signature's own; the png handler's
  // magic writes its first byte in octal, where \211 is 0x89.
  const std::string png = dir.write ("shot.jpg", std::string ("\x89PNG\r\n\x1a\n", 8) + "rest");
  const std::string tiny = dir.write ("tiny.png", "\x89P");
  const std::string text = dir.write ("notes.KEL", "plain words here");
  const std::string plain = dir.write ("noext", "plain words here");
  // The text sits at offset 400, and no handler below lists gif, so the file can be matched by
  // this magic and nothing else.
  const std::string wide = dir.write ("wide.gif", std::string (400, 'x') + "FAR!");

  HandlerList h;
  h.add ("jpeg", "jpg,jpeg", nullptr, "0,string,\\377\\330")
    .add ("png", "png", nullptr, "0,string,\\211PNG")
    .add ("url", "", "http:", nullptr)
    .add ("kel", "kel", nullptr, "0,string,vesk\\040kel\\040")
    .add ("gz", "gz", nullptr, nullptr)
    .add ("far", "far", nullptr, "400,string,FAR!");

  struct Case
  {
    std::string file;
    const char *handler;
  } cases[] = {
    { png, "png" },                  // the magic wins over the extension
    { tiny, "png" },                 // under 4 bytes: the extension only
    { text, "kel" },                 // extensions ignore ASCII case
    { plain, "(none)" },             // no dot, no magic, no prefix
    { dir.file ("archive.kel.gz"), "gz" },
    { dir.file ("missing.jpeg"), "jpeg" },
    { "http://host/pic.png", "url" },
    { wide, "far" },                 // beyond the 256-byte head the file itself is read
    { dir.path (), "(none)" },       // a folder is never opened
  };
  // The archive.kel.gz case shows that the last extension counts: kel stands earlier in the list,
  // yet gz is found. The missing .jpeg file has no bytes to read, so its name decides.
  for (const Case &c : cases)
    EXPECT_STREQ (h.find (c.file), c.handler) << c.file;
}

// The file has 100 bytes, so both >10 and >50 hold. Two size matches cancel each other and the raw
// extension picks "bigger". A lone size match beats the extension of "other", and a string match
// beats a size match that stands before it in the list.
TEST (FileProcFind, SizeOnlyMatchesCountOnlyAlone)
{
  vesk_test::TempDir dir;
  const std::string file = dir.write ("data.raw", std::string (100, 'a'));

  HandlerList two;
  two.add ("big", "big", nullptr, "0,size,>10").add ("bigger", "raw", nullptr, "0,size,>50");
  EXPECT_STREQ (two.find (file), "bigger");   // neither by size: the extension decides

  HandlerList one;
  one.add ("other", "raw").add ("big", "big", nullptr, "0,size,>10");
  EXPECT_STREQ (one.find (file), "big");

  HandlerList definite;
  definite.add ("big", "big", nullptr, "0,size,>10").add ("aaaa", "x", nullptr, "0,string,aaaa");
  EXPECT_STREQ (definite.find (file), "aaaa");
}

TEST (FileMagic, SingleTests)
{
  // Multi-byte numbers are read with the high byte first: long at 0 is 0x12345678, and masked with
  // 0xff00ff00 it is 0x12005600. With mask 0xff it is 0x78, which is greater than 0x77. The text
  // abc at 5 ends exactly on the last byte, while bcd at 6 would need a ninth.
  const guchar head[] = { 0x12, 0x34, 0x56, 0x78, 0xFF, 'a', 'b', 'c' };
  struct Case
  {
    const char *offset, *type, *value;
    int code;
  } cases[] = {
    { "0", "long", "0x12345678", FILE_MATCH_MAGIC },
    { "0", "long&0xff00ff00", "0x12005600", FILE_MATCH_MAGIC },
    { "0", "long&0xff", ">0x77", FILE_MATCH_MAGIC },
    { "4", "byte", "0377", FILE_MATCH_MAGIC },            // octal
    { "4", "byte", "<255", FILE_MATCH_NONE },
    { "1", "short", "13398", FILE_MATCH_MAGIC },          // 0x3456, decimal
    { " +1", "short", "=0x3456", FILE_MATCH_MAGIC },
    { "-1", "byte", "0", FILE_MATCH_NONE },               // negative offsets never match
    { "x", "byte", "0", FILE_MATCH_NONE },
    { "0", "word", "0", FILE_MATCH_NONE },
    { "0", "long", "x12", FILE_MATCH_NONE },              // a value must start with a digit
    { "5", "string", "abc", FILE_MATCH_MAGIC },
    { "5", "stringy", "abc", FILE_MATCH_NONE },
    { "5", "string", "", FILE_MATCH_NONE },
    { "6", "string", "bcd", FILE_MATCH_NONE },            // runs past the end
    { "4", "string", "\\377a", FILE_MATCH_MAGIC },
    { "0", "size", "8", FILE_MATCH_NONE },                // no file: no size
    { "7", "short", "0", FILE_MATCH_NONE },               // beyond the head, no file
  };
  for (const Case &c : cases)
    EXPECT_EQ (file_check_single_magic (c.offset, c.type, c.value, sizeof head, head, nullptr),
               c.code)
      << c.offset << " " << c.type << " " << c.value;
}

TEST (FileMagic, ChainsAndSizes)
{
  // The head and the open file hold the same eight bytes; the file is there for the size tests. An
  // & after an offset ties its triple to the next one, so both must hold: AB at 0, and then byte
  // 67, which is C, at offset 2.
  vesk_test::TempDir dir;
  const std::string path = dir.write ("f", "ABCDEFGH");
  FILE *file = std::fopen (path.c_str (), "rb");
  const guchar *head = reinterpret_cast<const guchar *> ("ABCDEFGH");
  struct Case
  {
    const char *magics;
    int code;
  } cases[] = {
    { "0&,string,AB,2,byte,67", FILE_MATCH_MAGIC },       // both hold
    { "0&,string,AB,2,byte,68", FILE_MATCH_NONE },
    { "0&,string,XX,2,byte,67", FILE_MATCH_NONE },
    { "&0,string,AB", FILE_MATCH_NONE },                  // an offset must start with a number
    { "0&,string,AB", FILE_MATCH_NONE },                  // the chain's last triple is missing
    { "0,string,XX,0,size,>4", FILE_MATCH_SIZE },         // the last triple's own code
    { "0,size,8,0,string,AB", FILE_MATCH_SIZE },          // the first match ends the walk
    { "0,string,XX,0,string", FILE_MATCH_NONE },          // an incomplete triple ends it
  };
  for (const Case &c : cases)
    {
      GSList *magics = plug_in_extensions_parse (c.magics);
      // The code is that of the triple that ended the walk. In "0,size,8,0,string,AB" the size
      // matches first, so the answer stays FILE_MATCH_SIZE although the string after it would have
      // given the stronger FILE_MATCH_MAGIC.
      EXPECT_EQ (file_check_magic_list (magics, 8, head, file), c.code) << c.magics;
      g_slist_free_full (magics, g_free);
    }
  std::fclose (file);
}

TEST (FileMagic, Unescape)
{
  struct Case
  {
    const char *text;
    std::string bytes;
  } cases[] = {
    { "vesk\\040kel\\040", "vesk kel " },
    { "\\0101", std::string ("A") },       // four octal digits at most: \0101 is 65
    { "\\01012", "A2" },
    { "\\4", "4" },                        // 4 starts no octal number
    { "\\n\\t\\a\\b\\f\\r\\v", "\n\t\a\b\f\r\v" },
    { "a\\\\b", "a\\b" },
    { "end\\", "end\\" },
    { "\\777", std::string ("7") + "77" }, // 7 starts no octal number either
    { "\\0", std::string (1, '\0') },
  };
  for (const Case &c : cases)
    {
      // Longer than any expected result, so no case here is cut short. An octal number takes up to
      // four digits and must start with 0 to 3: \01012 is \0101, the letter A, followed by a plain
      // 2. Before any other character that names no escape the backslash is dropped.
      guchar buffer[16];
      int length = 0;
      file_magic_unescape (c.text, buffer, sizeof buffer, &length);
      // Built from the length, not as a C string, because \0 yields a zero byte that belongs to
      // the result.
      EXPECT_EQ (std::string (reinterpret_cast<char *> (buffer), size_t (length)), c.bytes)
        << c.text;
    }
  guchar small[3];
  int length = 0;
  // Six characters into three bytes: the copy stops at the buffer's size, and the length reports
  // what was stored, with no closing zero counted.
  file_magic_unescape ("abcdef", small, 3, &length);
  EXPECT_EQ (length, 3);
}

TEST (FileDialog, ExtensionReplacesTheBaseNamesOwn)
{
  struct Case
  {
    const char *typed;
    const char *result;   // none: unchanged
  } cases[] = {
    { "a.b/pic.jpg", "a.b/pic.png" },
    { "pic", "pic.png" },
    { "a.b/pic", "a.b/pic.png" },   // the folder's dot is not the extension's
    { ".png", nullptr },
    { "dir/.hidden", nullptr },
    { "", nullptr },
    { "dir/", nullptr },
  };
  for (const Case &c : cases)
    {
      char *result = file_name_set_extension (c.typed, "png");
      // A null result means that the typed name is to be left alone; EXPECT_STREQ takes two null
      // pointers as equal, and g_free accepts null.
      EXPECT_STREQ (result, c.result) << c.typed;
      g_free (result);
    }
}

// Registration through the procedures the plug-in manager runs, and the
// menus made from the lists.

ProcArg register_args[] = { { PDB_STRING, "procedure_name", "" },
                            { PDB_STRING, "extensions", "" },
                            { PDB_STRING, "prefixes", "" },
                            { PDB_STRING, "magics", "" } };

// Makes a database record around the given function. All records made here share register_args, so
// one that needs other arguments must be given its own array and count, as the wrong saver below
// is.
ProcRecord register_proc (const char *name, ArgMarshal invoker)
{
  ProcRecord r = {};
  r.name = name;
  r.blurb = r.help = r.author = r.copyright = r.date = "";
  r.proc_type = INTERNAL;
  r.num_args = 4;
  r.args = register_args;
  r.exec_method.internal.marshal_func = invoker;
  return r;
}

// The string still belongs to the argument, so it is good for the length of the call.
const char *text (Argument *args, int i)
{
  return static_cast<const char *> (args[i].value.pdb_pointer);
}

// The lambda names the record that is being initialised. That works because the record is a
// global, which needs no capture, and because the body runs only when the procedure is executed. A
// lambda without captures also converts to the plain function pointer the record holds.
ProcRecord load_register = register_proc ("vesk_register_magic_load_handler", [] (Argument *args) {
  return procedural_db_return_args (&load_register,
                                    file_ops_register_load_handler (text (args, 0), text (args, 1),
                                                                    text (args, 2), text (args, 3)));
});
ProcRecord save_register = register_proc ("vesk_register_save_handler", [] (Argument *args) {
  return procedural_db_return_args (&save_register,
                                    file_ops_register_save_handler (text (args, 0), text (args, 1),
                                                                    text (args, 2)));
});

// Walks through start-up in the program's order: the two registering procedures enter the database
// before plug_in_add_to_db can need them, and the handler lists are looked at after
// file_ops_post_init.
TEST (FileOps, NativeHandlersRegisterAndMatch)
{
  run_without_interface = TRUE;
  vimage_init ();
  procedural_db_init ();
  procedural_db_register (&load_register);
  procedural_db_register (&save_register);
  file_ops_pre_init ();
  kel_init ();
  plug_in_add_to_db ();
  file_ops_post_init ();

  ASSERT_EQ (g_slist_length (load_procs), 1u);
  ASSERT_EQ (g_slist_length (save_procs), 1u);
  PlugInProcDef *load = static_cast<PlugInProcDef *> (load_procs->data);
  PlugInProcDef *save = static_cast<PlugInProcDef *> (save_procs->data);
  EXPECT_STREQ (load->db_info.name, "vesk_kel_load");
  EXPECT_STREQ (save->db_info.name, "vesk_kel_save");
  // The six low bits are set. The sensitivity checks further down narrow this mask and then put it
  // back.
  EXPECT_EQ (save->image_types_val, 0x3f);
  ASSERT_TRUE (menus_find_item ("<Load>/KEL"));
  // The menu item carries the handler itself, which is what file_load_type_callback receives when
  // the item is chosen.
  EXPECT_EQ (menus_find_item ("<Load>/KEL")->callback_data, load);
  ASSERT_TRUE (menus_find_item ("<Save>/KEL"));

  vesk_test::TempDir dir;
  VeskImage *img = vimage_new (4, 4, RGB);
  vesk_image_add_layer (img, layer_new (img, 4, 4, RGB_IMAGE, "L", 255, NORMAL_MODE), -1);
  // The extension is one the native handler does not list, so finding it again rests on the bytes
  // alone.
  const std::string path = dir.file ("picture.data");
  ASSERT_TRUE (kel_save_file (img, path.c_str (), COMPRESS_RLE));
  g_object_unref (img);
  EXPECT_EQ (file_proc_find (load_procs, path.c_str ()), load);   // by its first bytes
  // This file does not exist, so the other way is tested: by extension, with its case ignored.
  EXPECT_EQ (file_proc_find (save_procs, dir.file ("x.KEL").c_str ()), save);

  // The menus pick a handler and set it back to none.
  file_load_type_callback (nullptr, load);
  EXPECT_EQ (load_file_proc, load);
  file_load_type_automatic (nullptr, nullptr);
  EXPECT_EQ (load_file_proc, nullptr);
  file_save_type_callback (nullptr, save);
  EXPECT_EQ (save_file_proc, save);
  file_save_type_by_extension (nullptr, nullptr);
  EXPECT_EQ (save_file_proc, nullptr);

  // The item is usable when the image's type bit is in the handler's mask: 1 and 2 share no bit, 1
  // and 1 do. The handler is the registry's own, hence the restoring afterwards.
  save->image_types_val = 1;
  file_save_menu_set_sensitive (save_procs, 2);
  EXPECT_FALSE (menus_find_item ("<Save>/KEL")->sensitive);
  file_save_menu_set_sensitive (save_procs, 1);
  EXPECT_TRUE (menus_find_item ("<Save>/KEL")->sensitive);
  save->image_types_val = 0x3f;

  // A save handler must take an image, then a drawable.
  static ProcArg wrong_args[] = { { PDB_INT32, "", "" }, { PDB_DRAWABLE, "", "" },
                                  { PDB_DRAWABLE, "", "" }, { PDB_STRING, "", "" },
                                  { PDB_STRING, "", "" } };
  // Static, as the database is handed its address and the test does not take it out again. The
  // null function is harmless, since registering looks at the arguments and does not run the
  // procedure. Here the second argument is a drawable where an image belongs.
  static ProcRecord wrong = register_proc ("test_wrong_saver", nullptr);
  wrong.num_args = 5;
  wrong.args = wrong_args;
  procedural_db_register (&wrong);
  vesk_test::LogCapture log;
  EXPECT_FALSE (file_ops_register_save_handler ("test_wrong_saver", "w", nullptr));
  EXPECT_TRUE (log.contains ("save handler \"test_wrong_saver\" does not take the standard save "
                             "handler args"));
  EXPECT_FALSE (file_ops_register_load_handler ("test_nobody", "n", nullptr, nullptr));
  EXPECT_TRUE (log.contains ("attempt to register non-existant load handler \"test_nobody\""));
  // Neither refused registration may leave an entry behind.
  EXPECT_EQ (g_slist_length (save_procs), 1u);
}

} // namespace
