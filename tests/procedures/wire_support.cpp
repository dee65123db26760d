// Messages to and from memory, and the fixture messages.

#include "wire_support.h"

#include "procedures/procedural_db.h"

#include <cstring>

namespace wire_test {

namespace {

// The hooks below get no pointer to an object, so they find their buffers here. MemoryWire's
// constructor sets it and its destructor clears it, so two must not overlap: the second would take
// over the hooks, and its end would leave them null.
MemoryWire *current = nullptr;

// All or nothing: a request for more than is left takes no bytes and leaves pos where it was, as
// at the end of a truncated message.
gboolean memory_read (GIOChannel *, guint8 *buf, gulong count)
{
  // Subtracting from the size, rather than adding count to pos, keeps a huge count from
  // overflowing. It relies on pos not being past the end of input.
  if (current->input.size () - current->pos < count)
    return FALSE;
  std::memcpy (buf, current->input.data () + current->pos, count);
  current->pos += count;
  return TRUE;
}

// Appends, because one message arrives in several writes; whoever wants a single value's bytes
// clears written first.
gboolean memory_write (GIOChannel *, const guint8 *buf, gulong count)
{
  current->written.append (reinterpret_cast<const char *> (buf), count);
  return TRUE;
}

gboolean memory_flush (GIOChannel *)
{
  current->flushes++;
  return TRUE;
}

// Fixture strings are heap copies because wire_destroy gets the messages in the end and must not
// meet a literal. g_strdup turns null into null, which is how the null strings below come about.
char *dup (const char *text)
{
  return g_strdup (text);
}

// Also used for statuses and object IDs, whose value sits in d_int32 too.
ProtoParam int32 (gint32 type, gint32 value)
{
  ProtoParam p = {};
  p.type = type;
  p.data.d_int32 = value;
  return p;
}

ProtoParam text (const char *value)
{
  ProtoParam p = {};
  p.type = PDB_STRING;
  p.data.d_string = dup (value);
  return p;
}

// Copies the elements as they are. For an array of char * that means the pointers, so the strings
// must already be heap copies and now belong to the array.
template <typename T>
T *copy_array (std::initializer_list<T> values)
{
  T *array = g_new (T, values.size ());
  std::copy (values.begin (), values.end (), array);
  return array;
}

// The size comes from the std::string, so a NUL inside the data counts. Empty data becomes a null
// pointer with size 0.
ProtoParam parasite (const char *name, gint32 flags, const std::string &data)
{
  ProtoParam p = {};
  p.type = PDB_PARASITE;
  p.data.d_parasite.name = dup (name);
  p.data.d_parasite.flags = flags;
  p.data.d_parasite.size = static_cast<gint32> (data.size ());
  p.data.d_parasite.data = data.empty () ? nullptr : g_memdup2 (data.data (), data.size ());
  return p;
}

// Serves the run and return messages, temporary or not, which share one payload struct. The
// message takes over whatever the parameters point to; the vector gives up only its own storage.
WireMessage proc_run (guint32 type, const char *name, std::vector<ProtoParam> params)
{
  ProtoProcRun *run = g_new0 (ProtoProcRun, 1);
  run->name = dup (name);
  run->nparams = static_cast<gint32> (params.size ());
  if (!params.empty ())
    {
      run->params = g_new (ProtoParam, params.size ());
      std::copy (params.begin (), params.end (), run->params);
    }
  return { type, run };
}

// The order matters twice: an array takes its length from the int32 just before it, and the tests
// look parameters up by index, such as 7 for the null string and 20 for the string array. Add new
// ones at the end or adjust those indexes.
std::vector<ProtoParam> every_type ()
{
  std::vector<ProtoParam> p;
  p.push_back (int32 (PDB_INT32, 3));
  ProtoParam i16 = {};
  i16.type = PDB_INT16;
  i16.data.d_int16 = -2;
  p.push_back (i16);
  ProtoParam i8 = {};
  i8.type = PDB_INT8;
  i8.data.d_int8 = -5;
  p.push_back (i8);
  for (double v : { 0.5, -1234.5678e100, 1e-300 })
    {
      ProtoParam f = {};
      f.type = PDB_FLOAT;
      f.data.d_float = v;
      p.push_back (f);
    }
  p.push_back (text ("h\xc3\xa9llo"));
  // Null and empty must stay distinct: null is a bare length of 0, empty is length 1 and a NUL.
  p.push_back (text (nullptr));
  p.push_back (text (""));

  p.push_back (int32 (PDB_INT32, 3));
  ProtoParam a32 = {};
  a32.type = PDB_INT32ARRAY;
  a32.data.d_int32array = copy_array<gint32> ({ 1, -1, 2147483647 });
  p.push_back (a32);

  p.push_back (int32 (PDB_INT32, 2));
  ProtoParam a16 = {};
  a16.type = PDB_INT16ARRAY;
  a16.data.d_int16array = copy_array<gint16> ({ -32768, 32767 });
  p.push_back (a16);

  p.push_back (int32 (PDB_INT32, 4));
  ProtoParam a8 = {};
  a8.type = PDB_INT8ARRAY;
  a8.data.d_int8array = copy_array<gint8> ({ 0, 127, -128, -1 });
  p.push_back (a8);

  // A count of 0 goes with a null array, and the decoded array is expected to be null as well.
  p.push_back (int32 (PDB_INT32, 0));
  ProtoParam empty8 = {};
  empty8.type = PDB_INT8ARRAY;
  p.push_back (empty8);

  p.push_back (int32 (PDB_INT32, 3));
  ProtoParam af = {};
  af.type = PDB_FLOATARRAY;
  // -0.0 equals 0.0 as a number, so it takes a comparison of the encoded bytes to show a sign lost
  // in decoding.
  af.data.d_floatarray = copy_array<gdouble> ({ 3.25, -0.0, 6.02214076e23 });
  p.push_back (af);

  p.push_back (int32 (PDB_INT32, 3));
  ProtoParam as = {};
  as.type = PDB_STRINGARRAY;
  as.data.d_stringarray = copy_array<char *> ({ dup ("a"), nullptr, dup ("") });
  p.push_back (as);

  ProtoParam color = {};
  color.type = PDB_COLOR;
  color.data.d_color.red = 255;
  color.data.d_color.green = 128;
  color.data.d_color.blue = 0;
  p.push_back (color);

  ProtoParam region = {};
  region.type = PDB_REGION;
  p.push_back (region);

  // The value depends on the type, so a mix-up between neighbours shows: type 15 would carry 1499
  // and type 16 would carry 1599.
  for (gint32 type = PDB_DISPLAY; type <= PDB_PATH; type++)
    p.push_back (int32 (type, type * 100 - 1));

  // The explicit length 4 keeps the NUL and the x after it; without it the string would stop at
  // "hi".
  p.push_back (parasite ("vesk-comment", 1, std::string ("hi\0x", 4)));
  p.push_back (parasite (nullptr, 0, ""));
  p.push_back (parasite ("empty", 0x8000, ""));
  p.push_back (int32 (PDB_STATUS, PDB_SUCCESS));

  ProtoParam end = {};
  end.type = PDB_END;
  p.push_back (end);
  // A type number outside the named ones must still get through the round trip.
  ProtoParam unknown = {};
  unknown.type = 99;
  p.push_back (unknown);
  return p;
}

ProtoTileReq *new_tile_req (gint32 drawable_ID, gint32 tile_num, gint32 shadow)
{
  ProtoTileReq *req = g_new0 (ProtoTileReq, 1);
  *req = { drawable_ID, tile_num, shadow };
  return req;
}

ProtoParamDef def (gint32 type, const char *name, const char *description)
{
  return { type, dup (name), dup (description) };
}

} // namespace

MemoryWire::MemoryWire ()
{
  // Set before the hooks are installed, since they dereference it.
  current = this;
  // Runs for each MemoryWire and again in free_fixtures, so it has to bear repeated calls.
  proto_init ();
  wire_set_reader (memory_read);
  wire_set_writer (memory_write);
  wire_set_flusher (memory_flush);
  wire_clear_error ();
}

MemoryWire::~MemoryWire ()
{
  // The hooks go before current does, and the error flag is cleared so that a failure provoked in
  // one test cannot stop the next.
  wire_set_reader (nullptr);
  wire_set_writer (nullptr);
  wire_set_flusher (nullptr);
  wire_clear_error ();
  current = nullptr;
}

std::string MemoryWire::encode (WireMessage *msg)
{
  written.clear ();
  wire_clear_error ();
  // Installed again on each call because a test may have put in another writer or none. The result
  // of the write is not passed on: after a failure the string holds what was written up to then.
  wire_set_writer (memory_write);
  wire_write_msg (nullptr, msg);
  return written;
}

bool MemoryWire::decode (const std::string &bytes, WireMessage *msg, size_t *consumed)
{
  // A copy, so the argument may be a temporary. encode leaves input and pos alone, which lets a
  // test nest encode inside decode.
  input = bytes;
  pos = 0;
  wire_clear_error ();
  wire_set_reader (memory_read);
  bool ok = wire_read_msg (nullptr, msg);
  // Set after a failure too, when it tells how far reading got.
  if (consumed)
    *consumed = pos;
  return ok;
}

// The order is part of the contract with the Python peer, whose stream is compared message by
// message in this sequence. The names are the keys the tests look up.
std::vector<Fixture> make_fixtures ()
{
  std::vector<Fixture> f;
  f.push_back ({ "quit", { PROTO_QUIT, nullptr } });

  // The 0 after install_cmap and the last cube value, 24, do not reach the wire; a decoded
  // configuration has 0 where the 24 was.
  ProtoConfig *config = g_new0 (ProtoConfig, 1);
  *config = { 3, 64, 64, -1, 2.2, 1, 0, { 6, 7, 4, 24 }, 5 };
  f.push_back ({ "config", { PROTO_CONFIG, config } });

  f.push_back ({ "tile_req", { PROTO_TILE_REQ, new_tile_req (7, 12, 1) } });
  f.push_back ({ "tile_req_put", { PROTO_TILE_REQ, new_tile_req (-1, 0, 0) } });
  f.push_back ({ "tile_ack", { PROTO_TILE_ACK, nullptr } });

  // Three bytes a pixel, 2 by 2, makes the 12 bytes allocated. The fill runs from 0 to 11 * 21 =
  // 231, so it fits a byte and no two are alike.
  ProtoTileData *data = g_new0 (ProtoTileData, 1);
  *data = { 7, 3, 0, 3, 2, 2, 0, static_cast<guint8 *> (g_malloc (12)) };
  for (int i = 0; i < 12; i++)
    data->data[i] = static_cast<guint8> (i * 21);
  f.push_back ({ "tile_data", { PROTO_TILE_DATA, data } });
  ProtoTileData *announce = g_new0 (ProtoTileData, 1);
  *announce = { -1, 0, 0, 0, 0, 0, 0, nullptr };
  f.push_back ({ "tile_data_announce", { PROTO_TILE_DATA, announce } });
  // With the last flag at 1 the pixels are not in the message, so data stays null despite the 64
  // by 64 size.
  ProtoTileData *shm = g_new0 (ProtoTileData, 1);
  *shm = { 5, 1, 1, 4, 64, 64, 1, nullptr };
  f.push_back ({ "tile_data_shm", { PROTO_TILE_DATA, shm } });

  f.push_back ({ "proc_run_empty", proc_run (PROTO_PROC_RUN, "foo", {}) });
  f.push_back ({ "proc_run_every_type", proc_run (PROTO_PROC_RUN, "vesk_every_type", every_type ()) });

  ProtoParam names = {};
  names.type = PDB_STRINGARRAY;
  names.data.d_stringarray = copy_array<char *> ({ dup ("only") });
  f.push_back ({ "proc_return",
                 proc_run (PROTO_PROC_RETURN, "vesk_every_type",
                           { int32 (PDB_STATUS, PDB_SUCCESS), int32 (PDB_INT32, 1), names }) });
  f.push_back ({ "temp_proc_run",
                 proc_run (PROTO_TEMP_PROC_RUN, "temp_plugin_number_0",
                           { int32 (PDB_INT32, 0), int32 (PDB_IMAGE, 1),
                             int32 (PDB_DRAWABLE, 2) }) });
  f.push_back ({ "temp_proc_return",
                 proc_run (PROTO_TEMP_PROC_RETURN, "temp_plugin_number_0",
                           { int32 (PDB_STATUS, PDB_EXECUTION_ERROR) }) });

  ProtoProcInstall *install = g_new0 (ProtoProcInstall, 1);
  install->name = dup ("plug_in_test");
  install->blurb = dup ("Tests");
  install->help = dup ("Help\ntext");
  install->author = dup ("A. Author");
  install->copyright = dup ("A. Author");
  install->date = dup ("2024");
  install->menu_path = dup ("<Image>/Filters/Test");
  install->image_types = dup ("RGB*, GRAY*");
  install->type = PLUGIN;
  // Must match the number of elements assigned below, since g_new leaves the array uninitialised.
  install->nparams = 3;
  install->params = g_new (ProtoParamDef, 3);
  install->params[0] = def (PDB_INT32, "run_mode", "Interactive, non-interactive");
  install->params[1] = def (PDB_IMAGE, "image", "Input image");
  install->params[2] = def (PDB_DRAWABLE, "drawable", "Input drawable");
  install->nreturn_vals = 1;
  install->return_vals = g_new (ProtoParamDef, 1);
  install->return_vals[0] = def (PDB_STRING, "result", nullptr);
  f.push_back ({ "proc_install", { PROTO_PROC_INSTALL, install } });

  // The opposite extreme: the other strings stay null and both counts 0 from g_new0.
  ProtoProcInstall *bare = g_new0 (ProtoProcInstall, 1);
  bare->name = dup ("extension_bare");
  bare->type = EXTENSION;
  f.push_back ({ "proc_install_bare", { PROTO_PROC_INSTALL, bare } });

  ProtoProcUninstall *uninstall = g_new0 (ProtoProcUninstall, 1);
  uninstall->name = dup ("temp_plugin_number_0");
  f.push_back ({ "proc_uninstall", { PROTO_PROC_UNINSTALL, uninstall } });
  f.push_back ({ "extension_ack", { PROTO_EXTENSION_ACK, nullptr } });
  f.push_back ({ "type_12", { PROTO_TYPE_12, nullptr } });
  return f;
}

void free_fixtures (std::vector<Fixture> &fixtures)
{
  // Makes the message types known to wire_destroy even if the caller has no MemoryWire.
  proto_init ();
  for (auto &fixture : fixtures)
    wire_destroy (&fixture.msg);
  // The entries now point to freed data; emptying the vector makes a second call harmless.
  fixtures.clear ();
}

std::string hex (const std::string &bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned matters: a signed char of 0x80 or more would shift to a negative index. As it is,
  // 0xfd gives digits 15 and 13, "fd".
  for (unsigned char c : bytes)
    {
      if (!out.empty ())
        out += ' ';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  return out;
}

} // namespace wire_test
