// The plug-in manager's test fixture.

#include "plug_in_support.h"

#include "app/app_procs.h"
#include "app/menus.h"
#include "config/settings.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/parasite.h"
#include "model/veskimage.h"

#include <errno.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plug_in_test {

// Gives tests of the plug-in manager internal procedures for plug-ins to call, drawables with
// known pixels, arguments of every wire type, and a fixture that starts and ends the manager. A
// test copies programs into its own folder and calls init; the plug-ins may then call the test_
// procedures, which read Drawables::entries or append to handler_calls. Both outlive a single
// test, so the Drawables destructor empties the first and SetUp the second. Freeing the database
// forgets the records, so SetUp and restart both register them. TearDown ends the plug-ins before
// it looks for leftover children.
std::map<int, Drawables::Entry> Drawables::entries;
std::vector<HandlerCall> handler_calls;

namespace {

namespace fs = std::filesystem;

// The editor-side procedures the testers call.

ProcArg sum_args[] = { { PDB_INT32, "a", "" }, { PDB_INT32, "b", "" } };
// Value rows leave out the status, which procedural_db_return_args puts in cell 0, so "sum" is
// values[1].
ProcArg sum_values[] = { { PDB_INT32, "sum", "" } };
ProcArg info_args[] = { { PDB_DRAWABLE, "drawable", "" } };
ProcArg info_values[] = { { PDB_INT32, "width", "" }, { PDB_INT32, "height", "" },
                          { PDB_INT32, "bpp", "" } };
ProcArg call_args[] = { { PDB_STRING, "procedure", "" }, { PDB_INT32, "value", "" } };
ProcArg call_values[] = { { PDB_INT32, "result", "" } };
ProcArg merge_args[] = { { PDB_DRAWABLE, "drawable", "" } };
ProcArg handler_args[] = { { PDB_STRING, "procedure", "" }, { PDB_STRING, "extensions", "" },
                           { PDB_STRING, "prefixes", "" }, { PDB_STRING, "magics", "" } };

// Declared ahead because each record below names its invoker, while each invoker passes its own
// record to procedural_db_return_args.
Argument *test_sum (Argument *args);
Argument *test_drawable_info (Argument *args);
Argument *test_call_temp (Argument *args);
Argument *test_merge_shadow (Argument *args);
Argument *test_register_handler (Argument *args);

// Builds a record of the INTERNAL kind. The rows are kept by pointer, so they must live as long as
// the record; here both are at namespace scope.
ProcRecord internal (const char *name, int nargs, ProcArg *args, int nvalues, ProcArg *values,
                     ArgMarshal invoker)
{
  ProcRecord r = {};
  r.name = name;
  // Empty texts rather than the null that the zeroed record would leave in these fields.
  r.blurb = r.help = r.author = r.copyright = r.date = "";
  r.proc_type = INTERNAL;
  r.num_args = nargs;
  r.args = args;
  r.num_values = nvalues;
  r.values = values;
  r.exec_method.internal.marshal_func = invoker;
  return r;
}

ProcRecord sum_proc = internal ("test_sum", 2, sum_args, 1, sum_values, test_sum);
ProcRecord info_proc = internal ("test_drawable_info", 1, info_args, 3, info_values,
                                 test_drawable_info);
ProcRecord call_proc = internal ("test_call_temp", 2, call_args, 1, call_values, test_call_temp);
ProcRecord merge_proc = internal ("test_merge_shadow", 1, merge_args, 0, nullptr,
                                  test_merge_shadow);
ProcRecord handler_proc = internal ("vesk_register_magic_load_handler", 4, handler_args, 0,
                                    nullptr, test_register_handler);

Argument *test_sum (Argument *args)
{
  Argument *values = procedural_db_return_args (&sum_proc, TRUE);
  values[1].value.pdb_int = args[0].value.pdb_int + args[1].value.pdb_int;
  return values;
}

// Answers from the entries map, not from the drawable itself, so an ID given to add_size_only gets
// its made-up size here. An ID missing from the map gives a failure status and no sizes.
Argument *test_drawable_info (Argument *args)
{
  auto it = Drawables::entries.find (args[0].value.pdb_int);
  Argument *values = procedural_db_return_args (&info_proc, it != Drawables::entries.end ());
  if (it != Drawables::entries.end ())
    {
      values[1].value.pdb_int = it->second.width;
      values[2].value.pdb_int = it->second.height;
      values[3].value.pdb_int = it->second.bpp;
    }
  return values;
}

// Writes the drawable's shadow buffer back into it, as a filter's last step.
Argument *test_merge_shadow (Argument *args)
{
  // The lookup decides the status: an unknown ID merges nothing and is reported as a failure.
  VeskDrawable *drawable = vesk_drawable_get_by_ID (args[0].value.pdb_int);
  if (drawable)
    vesk_drawable_merge_shadow (drawable, TRUE);
  return procedural_db_return_args (&merge_proc, drawable != nullptr);
}

// Runs the named temporary procedure with (0, value) and answers its value.
Argument *test_call_temp (Argument *args)
{
  // The caller's cells are (procedure name, value), while the temporary procedure takes two
  // integers, so the value stays second and the name gives way to a 0.
  Argument cells[2] = { int32_arg (0), int32_arg (args[1].value.pdb_int) };
  gint n = 0;
  Argument *result = procedural_db_execute (static_cast<const char *> (args[0].value.pdb_pointer),
                                            cells, 2, &n);
  // n leaves out the status, so n == 1 means exactly one value follows it. Without this test
  // result[1] could lie past the end, as for an unknown name, where only the status cell comes
  // back.
  bool ok = result[0].value.pdb_int == PDB_SUCCESS && n == 1;
  Argument *values = procedural_db_return_args (&call_proc, ok);
  if (ok)
    values[1].value.pdb_int = result[1].value.pdb_int;
  // Freed only after result[1] has been copied into the answer; n + 1 counts the status cell too.
  procedural_db_destroy_args (result, n + 1);
  return values;
}

// A std::string cannot be built from a null pointer, so a null text is logged as an empty one.
const char *text_or_empty (const Argument &a)
{
  return a.value.pdb_pointer ? static_cast<const char *> (a.value.pdb_pointer) : "";
}

Argument *test_register_handler (Argument *args)
{
  const char *texts[4];
  for (int i = 0; i < 4; i++)
    texts[i] = static_cast<const char *> (args[i].value.pdb_pointer);
  // Logged before the handler is looked up, so a call that ends in failure is recorded as well.
  // The log turns null texts into empty ones, but plug_in_file_handler below still gets the nulls.
  handler_calls.push_back ({ text_or_empty (args[0]), text_or_empty (args[1]),
                             text_or_empty (args[2]), text_or_empty (args[3]) });
  bool found = plug_in_file_handler (texts[0], texts[1], texts[2], texts[3]) != nullptr;
  return procedural_db_return_args (&handler_proc, found);
}

// The copy is its owner's alone to change, whatever the umask the build ran
// under, or the manager would not run it.
void copy_program (const std::string &from, const std::string &to)
{
  // Overwriting lets a test copy the same program into the folder twice; without the option
  // copy_file would fail on the second copy.
  fs::copy_file (from, to, fs::copy_options::overwrite_existing);
  // Takes the source's mode and clears two bits: 0775 becomes 0755, so the execute bits survive.
  fs::permissions (to, fs::status (from).permissions ()
                         & ~(fs::perms::group_write | fs::perms::others_write));
}

// The first byte is zero, so the data cannot be measured as a C string; its length of 5 has to
// travel with it.
const guint8 parasite_bytes[] = { 0, 34, 92, 26, 65 };

// A parasite that asks for copies on its owner's parent and grandparent,
// with flags in all three bytes: every bit must cross the wire.
Parasite *every_flag_parasite ()
{
  Parasite *p = parasite_new ("a", 0, sizeof parasite_bytes, parasite_bytes);
  // 3 sits in the lowest byte, 0x200 in the second and 0x20000 in the third, so losing any one
  // byte of the flags changes the value that parasite_compare sees.
  p->flags = PARASITE_ATTACH_GRANDPARENT | 0x20000 | PARASITE_ATTACH_PARENT | 0x200 | 3;
  return p;
}

} // namespace

std::string plug_in_folder (const std::string &name)
{
  return std::string (VESK_TEST_PLUG_INS) + "/" + name;
}

bool have_python ()
{
  char *python = g_find_program_in_path ("python3");
  g_free (python);
  return python != nullptr;
}

bool no_children ()
{
  int status;
  // waitpid answers 0 while a child still runs and a process ID when one has ended; only -1 with
  // ECHILD means there are none. A child that has ended is reaped by this very call, so a false
  // answer may not repeat.
  return waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Counts the children by reading /proc, which leaves them as they are, where waitpid would reap
// one that has ended. Two conditions must hold: no child in state Z, and as many children as
// running_plug_ins has entries.
bool only_running_plug_ins ()
{
  int children = 0;
  bool zombie = false;
  for (const auto &entry : fs::directory_iterator ("/proc"))
    {
      std::string stat = vesk_test::read_file (entry.path ().string () + "/stat");
      // pid (comm) state ppid ...: the name may hold blanks and parentheses.
      size_t close = stat.rfind (')');
      // Entries of /proc that are not processes have no such text and are passed over here.
      if (close == std::string::npos)
        continue;
      char state = 0;
      int ppid = 0;
      // Reads on from the last parenthesis: "42 (a) b) S 7" gives state S and parent 7, where
      // stopping at the first one would take "b" for the state.
      if (std::sscanf (stat.c_str () + close + 1, " %c %d", &state, &ppid) != 2
          || ppid != getpid ())
        continue;
      children++;
      zombie = zombie || state == 'Z';
    }
  return !zombie && children == int (g_slist_length (running_plug_ins));
}

// Runs after TearDown, since the fixture's members are destroyed last, so the images outlive the
// plug-ins that use them. Size-only entries hold no image to release.
Drawables::~Drawables ()
{
  for (auto &[id, e] : entries)
    if (e.image)
      g_object_unref (e.image);
  // The map is static; entries left here would be visible to the next test and point at released
  // images.
  entries.clear ();
}

// Makes one image per drawable, because the shadow buffer belongs to the image and two layers of
// one image would share it. bpp must be 1 to 4, as it indexes the table of types: 2 picks
// GRAYA_IMAGE in a GRAY image, 4 picks RGBA_IMAGE in an RGB one.
int Drawables::add (int width, int height, int bpp, unsigned seed)
{
  static const int types[] = { GRAY_IMAGE, GRAYA_IMAGE, RGB_IMAGE, RGBA_IMAGE };
  VeskImage *image = vesk_image_new (width, height, bpp <= 2 ? GRAY : RGB);
  VeskLayer *layer = layer_new (image, width, height, types[bpp - 1], "layer", 255, NORMAL_MODE);
  vesk_image_add_layer (image, layer, 0);
  VeskDrawable *drawable = &layer->drawable;

  // The pattern depends on both tile number and offset, so swapped tiles or shifted bytes show up.
  // With seed 0, tile 1 starts with 7919 >> 2 = 1979, which the cast to guint8 cuts to 187.
  for (TileManager *tm : { drawable->tiles, vesk_drawable_shadow (drawable) })
    for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
      {
        Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
        for (int i = 0; i < tile_size (tile); i++)
          tile->data[i] = tm == drawable->tiles
                            ? guint8 ((seed + unsigned (n) * 7919u + unsigned (i) * 31u) >> 2)
                            : 0;
        tile_release (tile, TRUE);
      }
  entries[drawable->ID] = { image, width, height, bpp };
  return drawable->ID;
}

void Drawables::add_size_only (int ID, int width, int height, int bpp)
{
  entries[ID] = { nullptr, width, height, bpp };
}

// Joins whole tiles in tile order, not rows of the image, so the result compares only with another
// one read in the same way. An ID that names no drawable gives an empty vector.
std::vector<guint8> Drawables::pixels (int ID, bool shadow) const
{
  VeskDrawable *drawable = vesk_drawable_get_by_ID (ID);
  if (!drawable)
    return {};
  TileManager *tm = shadow ? drawable->image->shadow : drawable->tiles;
  std::vector<guint8> bytes;
  for (int n = 0; n < tm->ntile_rows * tm->ntile_cols; n++)
    {
      Tile *tile = tile_manager_get (tm, n, TRUE, FALSE);
      bytes.insert (bytes.end (), tile->data, tile->data + tile_size (tile));
      tile_release (tile, FALSE);
    }
  return bytes;
}

Argument int32_arg (gint32 value, gint32 type)
{
  Argument a = {};
  a.arg_type = type;
  a.value.pdb_int = value;
  return a;
}

// The cell borrows the text, often a literal, so it must not go to a function that frees its
// strings.
Argument string_arg (const char *text)
{
  Argument a = {};
  a.arg_type = PDB_STRING;
  a.value.pdb_pointer = const_cast<char *> (text);
  return a;
}

// The pointers in these cells are heap blocks that belong to the list, and free_every_type_args
// releases them. Copying the vector, as passing it to Manager::run does, copies the pointers and
// not the blocks, so only one copy may be freed. Each array is preceded by an INT32 cell with its
// element count, which expect_every_type_values relies on.
std::vector<Argument> every_type_args ()
{
  auto pointer = [] (gint32 type, gpointer p) {
    Argument a = {};
    a.arg_type = type;
    a.value.pdb_pointer = p;
    return a;
  };
  Argument f = {};
  f.arg_type = PDB_FLOAT;
  // -0.1 has no exact binary form and is compared for equality, so any rounding on the way shows.
  // Likewise -1e-300 below would become zero in single precision.
  f.value.pdb_float = -0.1;
  static const gint32 int32s[] = { -1, 0, 2147483647 };
  static const gint16 int16s[] = { -32768, 12345 };
  static const guint8 int8s[] = { 0, 0x7f, 0x80, 0xff };
  static const gdouble floats[] = { 0.5, -1e-300 };
  char **strings = g_new0 (char *, 2);
  strings[0] = g_strdup ("first");
  // A null element must come back as null and not as an empty string; EXPECT_STREQ tells the two
  // apart.
  strings[1] = nullptr;
  guint8 *color = g_new (guint8, 3);
  color[0] = 1;
  color[1] = 128;
  color[2] = 255;
  return {
    int32_arg (-123456),
    int32_arg (-2, PDB_INT16),
    int32_arg (-3, PDB_INT8),
    f,
    pointer (PDB_STRING, g_strdup ("a \"quoted\" text\nwith a line")),
    int32_arg (3),
    pointer (PDB_INT32ARRAY, g_memdup2 (int32s, sizeof int32s)),
    int32_arg (2),
    pointer (PDB_INT16ARRAY, g_memdup2 (int16s, sizeof int16s)),
    int32_arg (4),
    pointer (PDB_INT8ARRAY, g_memdup2 (int8s, sizeof int8s)),
    int32_arg (2),
    pointer (PDB_FLOATARRAY, g_memdup2 (floats, sizeof floats)),
    int32_arg (2),
    pointer (PDB_STRINGARRAY, strings),
    pointer (PDB_COLOR, color),
    int32_arg (11, PDB_DISPLAY),
    int32_arg (12, PDB_IMAGE),
    int32_arg (13, PDB_LAYER),
    int32_arg (14, PDB_CHANNEL),
    int32_arg (15, PDB_DRAWABLE),
    int32_arg (16, PDB_SELECTION),
    int32_arg (17, PDB_BOUNDARY),
    int32_arg (18, PDB_PATH),
    pointer (PDB_PARASITE, every_flag_parasite ()),
    int32_arg (PDB_PASS_THROUGH, PDB_STATUS),
  };
}

// Hands over a g_memdup2 copy of the cells, because the vector's own storage is the vector's to
// release. Clearing the vector then drops its pointers to the blocks just freed.
void free_every_type_args (std::vector<Argument> &args)
{
  plug_in_args_destroy (static_cast<Argument *> (g_memdup2 (args.data (),
                                                            sizeof (Argument) * args.size ())),
                        gint (args.size ()), TRUE);
  args.clear ();
}

// Walks both lists in step, one cell apart because values[0] is the status. The ASSERT lines leave
// this function only, so the calling test carries on after a mismatch.
void expect_every_type_values (const Argument *values, int nvalues,
                               const std::vector<Argument> &args)
{
  ASSERT_EQ (nvalues, int (args.size ()) + 1);
  EXPECT_EQ (values[0].arg_type, PDB_STATUS);
  EXPECT_EQ (values[0].value.pdb_int, PDB_SUCCESS);
  // Holds the latest INT32 value, which by the layout of the list is the count of the array after
  // it. The leading -123456 lands here too, but the 3 before the first array replaces it.
  gint length = 0;
  for (size_t i = 0; i < args.size (); i++)
    {
      const Argument &want = args[i];
      const Argument &got = values[i + 1];
      SCOPED_TRACE ("value " + std::to_string (i));
      ASSERT_EQ (got.arg_type, want.arg_type);
      switch (want.arg_type)
        {
        case PDB_FLOAT:
          EXPECT_EQ (got.value.pdb_float, want.value.pdb_float);
          break;
        case PDB_STRING:
          EXPECT_STREQ (static_cast<char *> (got.value.pdb_pointer),
                        static_cast<char *> (want.value.pdb_pointer));
          break;
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
          {
            // Element size in bytes, times the count: three INT32 elements compare 12 bytes, two
            // floats 16.
            size_t size = want.arg_type == PDB_INT32ARRAY   ? 4
                          : want.arg_type == PDB_INT16ARRAY ? 2
                          : want.arg_type == PDB_INT8ARRAY  ? 1
                                                            : 8;
            EXPECT_EQ (std::memcmp (got.value.pdb_pointer, want.value.pdb_pointer,
                                    size * size_t (length)),
                       0);
          }
          break;
        case PDB_STRINGARRAY:
          {
            char **a = static_cast<char **> (got.value.pdb_pointer);
            char **b = static_cast<char **> (want.value.pdb_pointer);
            for (gint j = 0; j < length; j++)
              EXPECT_STREQ (a[j], b[j]);
          }
          break;
        case PDB_COLOR:
          EXPECT_EQ (std::memcmp (got.value.pdb_pointer, want.value.pdb_pointer, 3), 0);
          break;
        case PDB_PARASITE:
          EXPECT_TRUE (parasite_compare (static_cast<const Parasite *> (got.value.pdb_pointer),
                                         static_cast<const Parasite *> (want.value.pdb_pointer)));
          break;
        default:
          EXPECT_EQ (got.value.pdb_int, want.value.pdb_int);
          break;
        }
      // Taken from the expected list, so a wrong count received fails its own comparison without
      // changing how many bytes are read.
      if (want.arg_type == PDB_INT32)
        length = want.value.pdb_int;
    }
}

// The database must exist before the records go in. The timeouts are globals of the manager, set
// anew for each test.
void Manager::SetUp ()
{
  procedural_db_init ();
  for (ProcRecord *r : { &sum_proc, &info_proc, &call_proc, &merge_proc, &handler_proc })
    procedural_db_register (r);
  handler_calls.clear ();
  plug_in_query_timeout = 20000;
  plug_in_stall_timeout = 30000;
  plug_in_exit_timeout = 2000;
  verbose_startup = TRUE;
}

// Ends the plug-in side first and the database after it, in the order restart also uses. The child
// check comes last, when no plug-in should be left running.
void Manager::TearDown ()
{
  plug_in_proc_defs_free ();
  procedural_db_free ();
  g_free (plug_in_path);
  // Nulled so that the g_free in the next test's init has nothing to free twice.
  plug_in_path = nullptr;
  g_free (pluginrc_path);
  pluginrc_path = nullptr;
  verbose_startup = FALSE;
  EXPECT_TRUE (no_children ()) << "a plug-in process was left behind";
}

std::string Manager::copy_programs (const std::string &from, const std::vector<std::string> &names,
                                     const std::string &to)
{
  std::string folder = dir.file (to);
  fs::create_directories (folder);
  // Sets mode 0755 outright, so the umask cannot leave the folder writable by others.
  fs::permissions (folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                             | fs::perms::others_read | fs::perms::others_exec);
  for (const std::string &name : names)
    copy_program (plug_in_folder (from) + "/" + name, folder + "/" + name);
  return folder;
}

// Both copies land in the same "plug-ins" folder, so either result would do. With no hostile names
// the second call merely answers the folder. Without Python the py_tester program is left out, so
// its procedures are not there to call.
std::string Manager::copy_plug_ins (const std::vector<std::string> &hostile)
{
  std::vector<std::string> names = { "cpp_tester", "vesk_wire.py" };
  if (have_python ())
    names.push_back ("py_tester");
  copy_programs ("good", names, "plug-ins");
  return copy_programs ("hostile", hostile, "plug-ins");
}

// May be called again after restart: the old paths are freed first, and g_free accepts the null of
// a first call. The new ones are g_strdup copies because TearDown frees them with g_free.
void Manager::init (const std::string &path)
{
  g_free (plug_in_path);
  plug_in_path = g_strdup (path.c_str ());
  g_free (pluginrc_path);
  pluginrc_path = g_strdup (pluginrc ().c_str ());

  vesk_test::PrintCapture capture;
  plug_in_init ();
  // Read while the capture is still alive; it ends with this function.
  output = capture.text ();
}

// Leaves the test's folder alone, so a pluginrc written by the first init is there for the next
// one. handler_calls is kept as well and goes on growing.
void Manager::restart ()
{
  plug_in_proc_defs_free ();
  procedural_db_free ();
  procedural_db_init ();
  for (ProcRecord *r : { &sum_proc, &info_proc, &call_proc, &merge_proc, &handler_proc })
    procedural_db_register (r);
  EXPECT_TRUE (no_children ());
}

Argument *Manager::run (const char *name, std::vector<Argument> args, gint *nvalues)
{
  gint n = 0;
  // The database's count leaves out the status, while *nvalues includes it. Callers therefore pass
  // it unchanged to procedural_db_destroy_args, as run_status does.
  Argument *values = procedural_db_execute (name, args.data (), gint (args.size ()), &n);
  *nvalues = n + 1;
  return values;
}

gint Manager::run_status (const char *name, gint arg)
{
  gint n;
  Argument *values = run (name, { int32_arg (arg) }, &n);
  gint status = values[0].value.pdb_int;
  procedural_db_destroy_args (values, n);
  return status;
}

} // namespace plug_in_test
