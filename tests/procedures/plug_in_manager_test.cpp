// The plug-in manager's own rules, without a plug-in process: what an
// install may do, argument conversion, image types, "pluginrc" and its
// statements, the write buffer and the menu callback.

#include "app/menus.h"
#include "config/veskrc.h"
#include "model/parasite.h"
#include "procedures/plug_in.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Name and description are shared literals, cast only because the message structure has non-const
// pointers. Nothing may write to them or free them.
ProtoParamDef def (gint32 type)
{
  return { type, const_cast<char *> ("p"), const_cast<char *> ("") };
}

struct Install
{
  const char *name;
  const char *menu_path;
  gint32 type;
  std::vector<ProtoParamDef> params;
  std::vector<ProtoParamDef> values;

  // The message is handed straight to the handler, as if it had just arrived from the current
  // plug-in. It borrows the strings and vectors of this object, so its pointers are good only
  // during the call.
  void send () const
  {
    ProtoProcInstall msg = {};
    msg.name = const_cast<char *> (name);
    msg.menu_path = const_cast<char *> (menu_path);
    msg.type = type;
    msg.nparams = gint32 (params.size ());
    msg.params = const_cast<ProtoParamDef *> (params.data ());
    msg.nreturn_vals = gint32 (values.size ());
    msg.return_vals = const_cast<ProtoParamDef *> (values.data ());
    plug_in_handle_proc_install (&msg);
  }
};

// A plug-in record that is current but runs no program.
struct FakePlugIn : testing::Test
{
  PlugIn *plug_in = nullptr;
  // The install handlers receive only a message and take the sender from the plug-in stack. The
  // record must therefore be pushed before any test sends an install.
  void SetUp () override
  {
    procedural_db_init ();
    plug_in = plug_in_new ("/plug-ins/prog");
    plug_in_push (plug_in);
  }
  void TearDown () override
  {
    // The record leaves the stack before it is destroyed, so the current plug-in never points at
    // freed memory. The procedure database goes last, because the records taken down before it may
    // still be registered there.
    plug_in_pop ();
    plug_in_destroy (plug_in);
    plug_in_proc_defs_free ();
    procedural_db_free ();
  }
};

// Counting is destructive: each round unregisters the record it found, so that one hidden behind
// it under the same name can turn up. Afterwards no record of that name is left.
gint records_named (const char *name)
{
  gint n = 0;
  while (procedural_db_lookup (name))
    {
      procedural_db_unregister (name);
      n++;
    }
  return n;
}

} // namespace

TEST_F (FakePlugIn, InstallsAreCheckedAgainstTheirMenuLocation)
{
  // The menu prefix fixes the leading parameters. "<Image>" wants INT32, IMAGE, DRAWABLE in that
  // order, "<Save>" adds two strings, and "<Toolbox>" does not accept an empty list. An array must
  // directly follow an INT32, among parameters and return values alike, so an array at index 0
  // always fails. A PLUGIN type is accepted only during a query.
  struct Case
  {
    Install install;
    const char *refusal;   // nullptr: installed
  } cases[] = {
    { { "t_image", "<Image>/Filters/x", TEMPORARY,
        { def (PDB_INT32), def (PDB_IMAGE), def (PDB_DRAWABLE) }, {} },
      nullptr },
    { { "t_swapped", "<Image>/Filters/x", TEMPORARY,
        { def (PDB_INT32), def (PDB_DRAWABLE), def (PDB_IMAGE) }, {} },
      "plug-in \"/plug-ins/prog\" attempted to install procedure \"t_swapped\" which does not "
      "take the standard plug-in args" },
    { { "t_toolbox", "<Toolbox>/Xtns/x", TEMPORARY, {}, {} },
      "which does not take the standard plug-in args" },
    { { "t_save", "<Save>/x", TEMPORARY,
        { def (PDB_INT32), def (PDB_IMAGE), def (PDB_DRAWABLE), def (PDB_STRING),
          def (PDB_STRING) }, {} },
      nullptr },
    { { "t_elsewhere", "<Elsewhere>/x", TEMPORARY, { def (PDB_INT32) }, {} },
      "in an invalid menu location.  Use either \"<Toolbox>\", \"<Image>\", \"<Load>\", or "
      "\"<Save>\"." },
    { { "t_array", nullptr, TEMPORARY, { def (PDB_INT32), def (PDB_INT16ARRAY) }, {} }, nullptr },
    { { "t_array_after_string", nullptr, TEMPORARY, { def (PDB_STRING), def (PDB_INT16ARRAY) }, {} },
      "fails to comply with the array parameter passing standard.  Argument 1 is noncompliant." },
    { { "t_array_first", nullptr, TEMPORARY, { def (PDB_STRINGARRAY) }, {} },
      "Argument 0 is noncompliant." },
    { { "t_array_value", nullptr, TEMPORARY, {}, { def (PDB_FLOATARRAY) } },
      "Return value 0 is noncompliant." },
    { { "", nullptr, TEMPORARY, {}, {} }, "without a name" },
    { { "t_plugin", nullptr, PLUGIN, {}, {} }, "while it was not queried" },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.install.name);
      // A new capture for each case keeps an earlier refusal from satisfying a later check. An
      // accepted install must log nothing at all.
      vesk_test::LogCapture log;
      c.install.send ();
      if (c.refusal)
        {
          EXPECT_TRUE (log.contains (c.refusal)) << (log.messages ().empty () ? "" : log.messages ()[0]);
          // A refused install must not leave a half-made record behind.
          EXPECT_EQ (procedural_db_lookup (c.install.name), nullptr);
        }
      else
        {
          EXPECT_TRUE (log.messages ().empty ());
          ProcRecord *rec = procedural_db_lookup (c.install.name);
          ASSERT_NE (rec, nullptr);
          EXPECT_EQ (rec->proc_type, TEMPORARY);
          // The record points back to the plug-in that installed it, which is how a later install
          // or a close can tell whose procedure it is.
          EXPECT_EQ (rec->exec_method.temporary.plug_in, plug_in);
        }
    }
  // The entry comes from "t_image"; "t_swapped" asked for the same path but was refused.
  EXPECT_NE (menus_find_item ("<Image>/Filters/x"), nullptr);
}

namespace {
// The listener is a plain function without a data argument, so it reports through these globals.
int close_notified = 0;
bool temp_gone_at_notify = false;
void on_plug_in_closed ()
{
  close_notified++;
  // The lookup runs inside the notification, so it shows the order: the procedure must be gone by
  // the time listeners hear of the close.
  temp_gone_at_notify = procedural_db_lookup ("t_closing") == nullptr;
}
} // namespace

TEST_F (FakePlugIn, ClosingRetiresItsProceduresThenTellsTheListeners)
{
  Install temp = { "t_closing", nullptr, TEMPORARY, { def (PDB_INT32) }, {} };
  temp.send ();
  ASSERT_NE (procedural_db_lookup ("t_closing"), nullptr);
  plug_in_add_close_notify (on_plug_in_closed);
  plug_in_add_close_notify (on_plug_in_closed);   // kept once
  // No program was started, so the record is marked open by hand before it is closed.
  plug_in->open = TRUE;
  plug_in_close (plug_in, FALSE);
  EXPECT_EQ (close_notified, 1);
  EXPECT_TRUE (temp_gone_at_notify);
}

TEST_F (FakePlugIn, TemporaryProceduresReplaceOnlyTheirOwn)
{
  Install temp = { "t_twice", "<Toolbox>/Xtns/Twice", TEMPORARY, { def (PDB_INT32) }, {} };
  int items = menus_n_items ();
  temp.send ();
  temp.send ();
  // The second install replaces the first, so neither the menu nor the plug-in's own list gets a
  // duplicate.
  EXPECT_EQ (menus_n_items (), items + 1);
  ASSERT_NE (procedural_db_lookup ("t_twice"), nullptr);
  EXPECT_EQ (g_slist_length (plug_in->temp_proc_defs), 1u);

  // Neither a built-in procedure nor another plug-in's may be taken over.
  static ProcArg none[] = { { PDB_INT32, "x", "" } };
  ProcRecord builtin = {};
  builtin.name = "t_builtin";
  builtin.proc_type = INTERNAL;
  builtin.num_args = 1;
  builtin.args = none;
  // The database keeps the pointer itself, as the lookup below shows. The record is a local
  // variable, so it has to be unregistered before the test ends.
  procedural_db_register (&builtin);
  vesk_test::LogCapture log;
  Install { "t_builtin", nullptr, TEMPORARY, {}, {} }.send ();
  EXPECT_TRUE (log.contains ("which would replace an existing procedure"));
  EXPECT_EQ (procedural_db_lookup ("t_builtin"), &builtin);

  PlugIn *other = plug_in_new ("/plug-ins/other");
  // While the other plug-in is on top of the stack, the same install counts as its own and is
  // refused, because the name belongs to the first plug-in. After the pop, the first one is
  // current again for the uninstall.
  plug_in_push (other);
  temp.send ();
  plug_in_pop ();
  EXPECT_EQ (procedural_db_lookup ("t_twice")->exec_method.temporary.plug_in, plug_in);
  plug_in_destroy (other);
  procedural_db_unregister ("t_builtin");

  ProtoProcUninstall uninstall = { const_cast<char *> ("t_twice") };
  plug_in_handle_proc_uninstall (&uninstall);
  // Uninstalling must undo all three traces of the install: the database record, the menu entry
  // and the plug-in's list element.
  EXPECT_EQ (records_named ("t_twice"), 0);
  EXPECT_EQ (menus_find_item ("<Toolbox>/Xtns/Twice"), nullptr);
  EXPECT_EQ (plug_in->temp_proc_defs, nullptr);
}

TEST_F (FakePlugIn, AQueryRecordsInstallsOfItsProgram)
{
  PlugInDef queried = {};
  queried.prog = const_cast<char *> ("/plug-ins/prog");
  // Setting a definition puts the record into query mode. Installs of type PLUGIN and EXTENSION
  // are now collected in that definition instead of being refused.
  plug_in->plug_in_def = &queried;
  Install first = { "q_proc", "<Load>/Q", PLUGIN,
                    { def (PDB_INT32), def (PDB_STRING), def (PDB_STRING) }, {} };
  first.send ();
  first.send ();
  Install { "q_ext", nullptr, EXTENSION, {}, {} }.send ();
  // "q_proc" was sent twice but counts once, since a repeated name replaces the earlier entry.
  ASSERT_EQ (g_slist_length (queried.proc_defs), 2u);
  // The newest entry is at the head of the list, so "q_ext" comes first.
  PlugInProcDef *ext = static_cast<PlugInProcDef *> (queried.proc_defs->data);
  EXPECT_STREQ (ext->db_info.name, "q_ext");
  EXPECT_STREQ (ext->prog, "/plug-ins/prog");
  // Nothing is registered before start-up registers it.
  EXPECT_EQ (procedural_db_lookup ("q_proc"), nullptr);

  // The file-handler procedures reach the queried program's definition.
  PlugInProcDef *load = plug_in_file_handler ("q_proc", "a, b\tc", nullptr, "0,string,Q");
  ASSERT_NE (load, nullptr);
  // Commas, blanks and tabs all separate extensions, and a run of them makes no empty entry: "a,
  // b\tc" gives a, b and c. A null text, as for the prefixes, gives an empty list.
  ASSERT_EQ (g_slist_length (load->extensions_list), 3u);
  EXPECT_STREQ (static_cast<char *> (g_slist_nth_data (load->extensions_list, 2)), "c");
  EXPECT_EQ (load->prefixes_list, nullptr);
  EXPECT_STREQ (plug_in_proc_image_types ("q_proc"), nullptr);
  EXPECT_STREQ (plug_in_proc_menu_path ("q_proc"), "<Load>/Q");

  // The entries are destroyed while the list cells stay, so reading the next pointer afterwards is
  // valid. The cells are freed in one go after the loop.
  for (GSList *l = queried.proc_defs; l; l = l->next)
    plug_in_proc_def_destroy (static_cast<PlugInProcDef *> (l->data), FALSE);
  g_slist_free (queried.proc_defs);
  // The definition is a local variable, so the plug-in must let go of it before TearDown destroys
  // the plug-in.
  plug_in->plug_in_def = nullptr;
}

TEST (PlugInImageTypes, BitsAreCombined)
{
  // RGB, GRAY and INDEXED are 1, 2 and 4, and their alpha forms 8, 16 and 32. A star adds the
  // alpha form, so "RGB*, GRAY" is 1 + 8 + 2 = 11. No text at all means the three plain types, 7,
  // while an empty text means none. Case matters, names need no separator between them, and
  // characters that start no name are skipped.
  struct Case
  {
    const char *text;
    int mask;
  } cases[] = {
    { nullptr, 7 },       { "", 0 },           { "RGB*, GRAY", 11 }, { "INDEXEDA", 32 },
    { "rgb", 0 },         { "RGB, RGB", 1 },   { "RGB*, RGBA", 9 },  { "GRAY*,INDEXED*", 54 },
    { "xRGBA", 8 },       { "RGBGRAY", 3 },    { "*, INDEXED", 4 },
  };
  for (const Case &c : cases)
    EXPECT_EQ (plug_in_image_types_parse (c.text), c.mask) << (c.text ? c.text : "(null)");
}

TEST (PlugInArguments, EveryTypeConvertsBothWays)
{
  static gint32 int32s[] = { 7, -8 };
  static guint8 int8s[] = { 1, 2, 3 };
  static const char *texts[] = { "x", nullptr };
  static guint8 color[] = { 9, 8, 7 };
  static const guint8 bytes[] = { 0, 1 };
  // A plug-in's parasite may ask for copies on the parent and grandparent:
  // every flag bit crosses.
  Parasite *parasite = parasite_new ("p", 0, 2, bytes);
  parasite->flags = PARASITE_ATTACH_GRANDPARENT | PARASITE_ATTACH_PARENT | 0x100 | 1;
  // An array carries no length of its own; the INT32 before it gives the count. That is why a 2
  // stands before the two INT32 values and a 3 before the three INT8 values.
  Argument args[10] = {};
  args[0] = { PDB_INT32, { 2 } };
  args[1].arg_type = PDB_INT32ARRAY;
  args[1].value.pdb_pointer = int32s;
  // Only the low 16 bits survive: -40000 + 65536 = 25536.
  args[2] = { PDB_INT16, { -40000 } };      // cut to 16 bits
  // The low 8 bits of 200 read as a signed number are 200 - 256 = -56.
  args[3] = { PDB_INT8, { 200 } };          // cut to 8 bits, read back with sign
  args[4].arg_type = PDB_COLOR;
  args[4].value.pdb_pointer = color;
  args[5].arg_type = PDB_COLOR;             // none: black
  args[6] = { PDB_INT32, { 3 } };
  args[7].arg_type = PDB_INT8ARRAY;
  args[7].value.pdb_pointer = int8s;
  args[8].arg_type = PDB_PARASITE;
  args[8].value.pdb_pointer = parasite;
  args[9].arg_type = PDB_STRINGARRAY;       // after an INT32 of 3? no: after the INT8ARRAY
  args[9].value.pdb_pointer = texts;

  for (gboolean full : { gboolean (FALSE), gboolean (TRUE) })
    {
      SCOPED_TRACE (full ? "copies" : "shared");
      ProtoParam *params = plug_in_args_to_params (args, 10, full);
      EXPECT_EQ (params[2].data.d_int16, gint16 (-40000));
      EXPECT_EQ (params[3].data.d_int8, gint8 (200));
      EXPECT_EQ (params[4].data.d_color.green, 8);
      EXPECT_EQ (params[5].data.d_color.red + params[5].data.d_color.green
                   + params[5].data.d_color.blue, 0);
      // Without full copies the parameter holds the caller's own array, and with them a new one.
      EXPECT_EQ (params[1].data.d_int32array == int32s, !full);
      EXPECT_STREQ (params[8].data.d_parasite.name, "p");
      EXPECT_EQ (params[8].data.d_parasite.size, 2);
      EXPECT_EQ (guint32 (params[8].data.d_parasite.flags), parasite->flags);

      Argument *back = plug_in_params_to_args (params, 10, full);
      EXPECT_EQ (back[2].value.pdb_int, gint16 (-40000));
      EXPECT_EQ (back[3].value.pdb_int, -56);
      EXPECT_EQ (static_cast<gint32 *> (back[1].value.pdb_pointer)[1], -8);
      EXPECT_EQ (static_cast<guint8 *> (back[7].value.pdb_pointer)[2], 3);
      // A colour changes form on the way, from three bytes to a structure with named fields, so
      // coming back needs a new block in either mode.
      EXPECT_NE (back[4].value.pdb_pointer, color) << "a colour is always a copy";
      EXPECT_EQ (std::memcmp (back[4].value.pdb_pointer, color, 3), 0);
      const Parasite *got = static_cast<const Parasite *> (back[8].value.pdb_pointer);
      EXPECT_NE (got, parasite);
      EXPECT_TRUE (parasite_compare (got, parasite));
      // The two attach flags make up 0x808000, and 0x100 and 1 are added to them. Cutting the
      // flags to 8 or 16 bits would lose the highest one.
      EXPECT_EQ (got->flags, 0x808101u);
      // Both destroy calls must get the same flag as the conversions. With the wrong one they
      // would free the static arrays above, or leak the copies.
      plug_in_args_destroy (back, 10, full);
      plug_in_params_destroy (params, 10, full);
    }
  parasite_free (parasite);
  // A count of zero gives a null pointer rather than an empty array, so callers must not read from
  // the result.
  EXPECT_EQ (plug_in_params_to_args (nullptr, 0, TRUE), nullptr);
  EXPECT_EQ (plug_in_args_to_params (args, 0, TRUE), nullptr);
}

TEST (PlugInArguments, RegionsAreNotCarried)
{
  Argument region = {};
  region.arg_type = PDB_REGION;
  vesk_test::LogCapture log;
  // An unsupported type is reported but does not stop the conversion. The array still comes back
  // and has to be destroyed as usual.
  ProtoParam *params = plug_in_args_to_params (&region, 1, FALSE);
  EXPECT_TRUE (log.contains ("the \"region\" arg type is not currently supported"));
  plug_in_params_destroy (params, 1, FALSE);
}

TEST (PlugInWriteBuffer, FlushesWholeBuffers)
{
  int fds[2];
  ASSERT_EQ (pipe (fds), 0);
  // The read end must not block, so that draining returns what has arrived instead of waiting for
  // more. Nobody reads during a write, so all the data written in between has to fit into the
  // pipe.
  fcntl (fds[0], F_SETFL, O_NONBLOCK);
  PlugIn *plug_in = plug_in_new ("/plug-ins/prog");
  plug_in->my_write = wire_channel_new (fds[1]);
  // plug_in_write gets only a channel and finds the buffer through the current plug-in, so the
  // record has to be pushed first.
  plug_in_push (plug_in);

  auto drain = [&] { return vesk_test::read_available (fds[0]); };
  std::string bytes (600, 'a');
  // Counting bytes make lost or reordered data visible, which 600 equal ones would not.
  for (size_t i = 0; i < bytes.size (); i++)
    bytes[i] = char (i);
  ASSERT_TRUE (plug_in_write (plug_in->my_write, reinterpret_cast<const guint8 *> (bytes.data ()),
                              600));
  // The buffer holds 512 bytes and is sent when full. Of 600 bytes the first 512 go out, and the
  // other 88 wait for more data or a flush.
  EXPECT_EQ (drain (), bytes.substr (0, 512));
  EXPECT_EQ (plug_in->write_buffer_index, 88);

  // A tile's worth goes out whole, in order, with what was buffered.
  std::string tile (16384, 't');
  ASSERT_TRUE (plug_in_write (plug_in->my_write, reinterpret_cast<const guint8 *> (tile.data ()),
                              tile.size ()));
  // With the 88 bytes waiting, the tile makes 16472 bytes: 32 full buffers and again 88 left over.
  // Only the flush sends those.
  ASSERT_TRUE (plug_in_flush (plug_in->my_write));
  EXPECT_EQ (drain (), bytes.substr (512) + tile);
  EXPECT_EQ (plug_in->write_buffer_index, 0);

  plug_in_pop ();
  g_io_channel_unref (plug_in->my_write);
  // The channel has been released, so the pointer is cleared before plug_in_destroy can come
  // across it.
  plug_in->my_write = nullptr;
  plug_in_destroy (plug_in);
  close (fds[0]);
  close (fds[1]);
}

TEST (PlugInCallback, RunsFromTheActiveDisplayOnly)
{
  static ProcArg image_args[] = { { PDB_INT32, "run_mode", "" }, { PDB_IMAGE, "image", "" },
                                  { PDB_DRAWABLE, "drawable", "" } };
  ProcRecord rec = {};
  rec.name = "cb";
  rec.num_args = 3;
  rec.args = image_args;
  // No display is active in this test, so PLUGIN and TEMPORARY each stop with their own warning.
  // INTERNAL is refused for its type, since the menu callback runs no built-in procedures.
  struct Case
  {
    PDBProcType type;
    const char *warning;
  } cases[] = {
    { PLUGIN, "Uh-oh, no active vdisplay for the plug-in!" },
    { TEMPORARY, "Uh-oh, no active vdisplay for the temporary procedure!" },
    { INTERNAL, "Unknown procedure type." },
  };
  for (const Case &c : cases)
    {
      rec.proc_type = c.type;
      vesk_test::LogCapture log;
      plug_in_callback (nullptr, &rec);
      EXPECT_TRUE (log.contains (c.warning));
      // A run that never started must not be remembered as the one to repeat.
      EXPECT_EQ (repeat_plug_in_proc, nullptr);
    }
}

// "pluginrc" and the plug-in statements.

namespace {

struct Pluginrc : testing::Test
{
  vesk_test::TempDir dir;

  // The definitions were allocated by hand or by the parser, so they are freed piece by piece
  // here. The global list is reset to null because one test calls this in the middle, and the
  // second run must find an empty list.
  void TearDown () override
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
    plug_in_proc_defs_free ();
  }

  // This stands in for the search of the plug-in directories: the program is known by path and
  // time and marked for querying. A matching "pluginrc" entry clears that mark. Appending keeps
  // the order in which the tests add programs.
  PlugInDef *scanned (const char *prog, time_t mtime)
  {
    PlugInDef *def = g_new0 (PlugInDef, 1);
    def->prog = g_strdup (prog);
    def->mtime = mtime;
    def->query = TRUE;
    plug_in_def_list = g_slist_append (plug_in_def_list, def);
    return def;
  }

  struct Parsed
  {
    bool ok;
    std::string printed;
  };
  Parsed parse (const std::string &text)
  {
    std::string path = dir.write ("pluginrc", text);
    std::string printed;
    // A print handler is a plain function pointer, so the lambda cannot capture anything and
    // reaches the text through this static pointer. It is set anew on each call, because the
    // string it points to is a local variable.
    static std::string *sink;
    sink = &printed;
    GPrintFunc old = g_set_print_handler ([] (const gchar *t) { *sink += t; });
    bool ok = parse_veskrc_file (path.c_str ());
    // The old handler returns before the local string goes away; a later print would otherwise
    // write to a dead object.
    g_set_print_handler (old);
    return { ok, printed };
  }
};

PlugInProcDef *proc_def (const char *name, PDBProcType type, int nargs, int nvalues)
{
  PlugInProcDef *pd = g_new0 (PlugInProcDef, 1);
  pd->db_info.name = g_strdup (name);
  // Quotes, a line break, a backslash, a carriage return and the 0x1a character all need escaping
  // in the file. Every text is a separate copy, because the record frees its own strings.
  pd->db_info.blurb = g_strdup ("Blurb with \"quotes\" and a\nline");
  pd->db_info.help = g_strdup ("");
  pd->db_info.author = g_strdup ("A \\ B");
  pd->db_info.copyright = g_strdup ("C");
  pd->db_info.date = g_strdup ("1999");
  pd->db_info.proc_type = type;
  pd->db_info.num_args = nargs;
  // g_new0 returns null for a count of zero, so at least one element is allocated to keep the
  // pointer valid.
  pd->db_info.args = g_new0 (ProcArg, nargs ? nargs : 1);
  for (int i = 0; i < nargs; i++)
    pd->db_info.args[i] = { i == 0 ? PDB_INT32 : PDB_IMAGE, g_strdup ("arg"), g_strdup ("d\x1a") };
  pd->db_info.num_values = nvalues;
  pd->db_info.values = g_new0 (ProcArg, nvalues ? nvalues : 1);
  for (int i = 0; i < nvalues; i++)
    pd->db_info.values[i] = { PDB_STRING, g_strdup ("v"), g_strdup ("\r") };
  return pd;
}

} // namespace

TEST_F (Pluginrc, IsWrittenInItsLayout)
{
  PlugInDef *def = scanned ("/p/one", 1234567890);
  PlugInProcDef *a = proc_def ("plug_in_a\"b", PLUGIN, 2, 1);
  a->menu_path = g_strdup ("<Image>/A");
  a->image_types = g_strdup ("RGB*");
  def->proc_defs = g_slist_append (def->proc_defs, a);
  def->proc_defs = g_slist_append (def->proc_defs, proc_def ("extension_b", EXTENSION, 0, 0));
  scanned ("/p/none", 1);   // no procedures: not written
  PlugInDef *third = scanned ("/p/three", 5);
  third->proc_defs = g_slist_append (third->proc_defs, proc_def ("c", PLUGIN, 1, 0));

  std::string path = dir.file ("pluginrc");
  ASSERT_TRUE (plug_in_write_rc (path.c_str ()));
  const std::string i23 (23, ' ');
  const std::string strings_a = i23 + "\"Blurb with \\\"quotes\\\" and a\\nline\"\n" + i23
                                + "\"\"\n" + i23 + "\"A \\\\ B\"\n" + i23 + "\"C\"\n" + i23
                                + "\"1999\"\n";
  // Each record gives its name and type, the five common strings, the menu path, three more texts,
  // the image types and the two counts. The arguments follow, then the return values. Null texts
  // are written as empty ones. The closing brackets join the last argument line, or stand on a
  // line of their own when there is none.
  std::string expected =
    "(plug-in-def \"/p/one\" 1234567890\n"
    "             (proc-def \"plug_in_a\\\"b\" 1\n"
    + strings_a + i23 + "\"<Image>/A\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n"
    + i23 + "\"RGB*\"\n" + i23 + "2 1\n"
    + i23 + "(proc-arg 0 \"arg\"\"d\\z\")\n"
    + i23 + "(proc-arg 13 \"arg\"\"d\\z\")\n"
    + i23 + "(proc-arg 4 \"v\"\"\\r\"))\n"
    "             (proc-def \"extension_b\" 2\n"
    + strings_a + i23 + "\"\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n" + i23
    + "\"\"\n" + i23 + "0 0\n"
    "))\n"
    "\n"
    "(plug-in-def \"/p/three\" 5\n"
    "             (proc-def \"c\" 1\n"
    + strings_a + i23 + "\"\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n" + i23 + "\"\"\n" + i23
    + "\"\"\n" + i23 + "1 0\n" + i23 + "(proc-arg 0 \"arg\"\"d\\z\")))\n";
  EXPECT_EQ (vesk_test::read_file (path), expected);

  // Read back for the same programs, the records come back whole.
  std::string text = vesk_test::read_file (path);
  // Clearing the list first makes sure that what is checked below came from the file. The two
  // programs are then added again with the same times, because an entry for an unknown program
  // would be dropped.
  TearDown ();
  scanned ("/p/one", 1234567890);
  scanned ("/p/three", 5);
  Parsed parsed = parse (text);
  ASSERT_TRUE (parsed.ok) << parsed.printed;
  ASSERT_EQ (g_slist_length (plug_in_def_list), 2u);
  PlugInDef *back = static_cast<PlugInDef *> (plug_in_def_list->data);
  // The cached entry replaces the need to run the program, so it is no longer marked for a query.
  EXPECT_FALSE (back->query);
  ASSERT_EQ (g_slist_length (back->proc_defs), 2u);
  PlugInProcDef *a2 = static_cast<PlugInProcDef *> (back->proc_defs->data);
  EXPECT_STREQ (a2->db_info.name, "plug_in_a\"b");
  EXPECT_STREQ (a2->db_info.blurb, "Blurb with \"quotes\" and a\nline");
  EXPECT_STREQ (a2->db_info.author, "A \\ B");
  EXPECT_STREQ (a2->db_info.args[1].description, "d\x1a");
  EXPECT_EQ (a2->db_info.args[1].arg_type, PDB_IMAGE);
  EXPECT_STREQ (a2->db_info.values[0].description, "\r");
  // The mask is worked out from the text while reading: "RGB*" gives 1 + 8 = 9.
  EXPECT_EQ (a2->image_types_val, 9);
  EXPECT_EQ (a2->extensions, nullptr);
  // Time and program path are not part of the procedure's own statement; they are taken over from
  // the enclosing definition.
  EXPECT_EQ (a2->mtime, 1234567890);
  EXPECT_STREQ (a2->prog, "/p/one");
  PlugInProcDef *b2 = static_cast<PlugInProcDef *> (back->proc_defs->next->data);
  EXPECT_EQ (b2->image_types_val, 0) << "an empty image-types text keeps the mask 0";
  EXPECT_EQ (b2->db_info.proc_type, EXTENSION);
}

TEST_F (Pluginrc, EntriesMatchScannedProgramsExactly)
{
  const std::string entry = "(plug-in-def \"%s\" %d (proc-def \"p\" 1 \"\" \"\" \"\" \"\" \"\" "
                            "\"<Load>/P\" \"\" \"\" \"\" \"\" 0 0))\n";
  auto text = [&] (const char *prog, int mtime) {
    char *t = g_strdup_printf (entry.c_str (), prog, mtime);
    std::string s = t;
    g_free (t);
    return s;
  };
  scanned ("/p/same", 7);
  scanned ("/p/newer", 8);
  scanned ("/p/Case", 9);
  pluginrc_dirty = FALSE;
  // Each entry but the first misses in one way: an older time, a different letter case, another
  // directory, no such program. The one from "/q" prints nothing, because a program with the file
  // name "same" exists, but it does not count as a match.
  Parsed parsed = parse (text ("/p/same", 7) + text ("/p/newer", 7) + text ("/p/case", 9)
                         + text ("/q/same", 7) + text ("/p/gone", 1));
  ASSERT_TRUE (parsed.ok);
  std::vector<bool> queried;
  for (GSList *l = plug_in_def_list; l; l = l->next)
    queried.push_back (static_cast<PlugInDef *> (l->data)->query);
  // Only the entry of the same path and time replaces its program; paths
  // compare exactly.
  EXPECT_EQ (queried, (std::vector<bool>{ false, true, true }));
  PlugInDef *same = static_cast<PlugInDef *> (plug_in_def_list->data);
  PlugInProcDef *load = static_cast<PlugInProcDef *> (same->proc_defs->data);
  EXPECT_STREQ (load->extensions, "") << "a load handler without file texts gets empty ones";
  EXPECT_EQ (parsed.printed,
             "\"/p/case\" executable not found\n\"/p/gone\" executable not found\n");
  // Entries that no longer fit the scanned programs mark the file as outdated, so the flag was
  // cleared before parsing to make the change visible.
  EXPECT_TRUE (pluginrc_dirty);
}

TEST_F (Pluginrc, ABrokenRecordEndsTheFile)
{
  // The records break one rule each: an unknown statement, a type other than 1 or 2, fewer
  // arguments than announced, a negative count, more arguments than announced, and a number where
  // the path belongs.
  const char *records[] = {
    "(plug-in-def \"/p/x\" 1 (bogus))",
    "(plug-in-def \"/p/x\" 1 (proc-def \"p\" 3 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" 0 0))",
    "(plug-in-def \"/p/x\" 1 (proc-def \"p\" 1 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" 2 0"
    " (proc-arg 0 \"a\" \"b\")))",
    "(plug-in-def \"/p/x\" 1 (proc-def \"p\" 1 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" -1 0))",
    "(plug-in-def \"/p/x\" 1 (proc-def \"p\" 1 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" 0 0"
    " (proc-arg 0 \"a\" \"b\")))",
    "(plug-in-def 1 \"/p/x\")",
  };
  for (const char *record : records)
    {
      SCOPED_TRACE (record);
      vesk_test::LogCapture log;
      // The second definition is well formed but names a program that was not scanned. Reading it
      // would print "executable not found", so silence about "/p/y" shows that parsing stopped.
      Parsed parsed = parse (std::string (record) + "\n(plug-in-def \"/p/y\" 1)\n");
      EXPECT_FALSE (parsed.ok);
      EXPECT_TRUE (log.contains ("error parsing pluginrc"));
      EXPECT_EQ (parsed.printed.find ("/p/y"), std::string::npos) << "the rest is not read";
    }
}

TEST_F (Pluginrc, PlugInStatementsNameMenuEntries)
{
  // A "plug-in" statement takes one to three strings, and "menu-path" needs exactly two. All the
  // cases feed the same global list, so their order matters for the checks after the loop.
  struct Case
  {
    const char *text;
    bool ok;
  } cases[] = {
    { "(plug-in \"foo\" \"<Image>/Foo\")", true },
    { "(plug-in \"plug_in_bar\" \"<Image>/Bar\" \"<shift>b\")", true },
    { "(plug-in \"foo\" \"<Image>/Foo again\")", true },
    { "(plug-in \"lonely\")", true },
    { "(plug-in \"a\" \"b\" \"c\" \"d\")", false },
    { "(plug-in 3)", false },
    { "(menu-path \"<Image>/X\" \"<control>x\")", true },
    { "(menu-path \"<Image>/X\")", false },
  };
  for (const Case &c : cases)
    EXPECT_EQ (parse (std::string (c.text) + "\n").ok, c.ok) << c.text;

  // Three statements with a menu path leave two entries, because the second one for "foo" replaces
  // the first. "lonely" is accepted but adds nothing, having no menu path.
  ASSERT_EQ (g_slist_length (rc_menu_entry_list), 2u);
  PlugInProcDef *bar = static_cast<PlugInProcDef *> (rc_menu_entry_list->data);
  PlugInProcDef *foo = static_cast<PlugInProcDef *> (rc_menu_entry_list->next->data);
  EXPECT_STREQ (bar->db_info.name, "plug_in_bar");
  EXPECT_STREQ (bar->accelerator, "<shift>b");
  // A name without the "plug_in_" prefix gets it added, while "plug_in_bar" already has it and
  // stays as it is.
  EXPECT_STREQ (foo->db_info.name, "plug_in_foo");
  EXPECT_STREQ (foo->menu_path, "<Image>/Foo again");
  EXPECT_EQ (foo->accelerator, nullptr);
}

TEST (PluginrcStrings, AreEscapedAndCutToWhatTheReaderTakes)
{
  GString *out = g_string_new (nullptr);
  plug_in_write_rc_string (out, nullptr);
  plug_in_write_rc_string (out, "");
  plug_in_write_rc_string (out, "a\"b\\c\nd\re\x1a");
  // The first two pairs of quotes come from the null and the empty text, which look the same in
  // the file. No separator is written between strings; that is left to the caller.
  EXPECT_STREQ (out->str, "\"\"\"\"\"a\\\"b\\\\c\\nd\\re\\z\"");
  g_string_truncate (out, 0);
  std::string long_text (5000, 'x');
  plug_in_write_rc_string (out, long_text.c_str ());
  // The text is cut to one character less than the reader's token buffer, which leaves room for
  // the closing zero. The two added are the quotes.
  EXPECT_EQ (out->len, gsize (VESKRC_TOKENBUF_SIZE - 1 + 2));
  g_string_free (out, TRUE);
}
