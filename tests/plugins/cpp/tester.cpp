// A plug-in program on the editor's own codec.  Its procedures, named
// plug_in_<p>_... for the prefix PLUG_IN_PREFIX, are the same as those of
// the Python tester:
//
//   <p>_echo      answers every argument it is given, one of every type
//   <p>_invert    inverts a drawable tile by tile into its shadow, asking
//                 the editor's "test_drawable_info" for the drawable's size,
//                 has "test_merge_shadow" merge it, reads the first shadow
//                 tile back and puts the first tile back as it was
//   <p>_callback  calls procedures of the editor: "test_sum", an unknown
//                 one, and "test_sum" with arguments of the wrong types
//   <p>_temp      installs <p>_temp_double and has the editor run it
//                 through "test_call_temp"
//   <p>_server    an extension serving <p>_serve_double and <p>_serve_echo
//   <p>_load      a load handler, registered during the query

#include "tests/plugins/cpp/plug_in_peer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One program serves two kinds of start, and main tells them apart. For a query it describes its
// procedures to the editor, registers the load handler and quits. Otherwise it reads the
// configuration and one run request, passes the request to the function matching its name, and
// sends back the list of values that function returns, with a status first. The server procedure
// sends no such list: it acknowledges its start, then answers temporary runs until told to quit.
const std::string prefix = PLUG_IN_PREFIX;

std::string name (const char *suffix)
{
  return "plug_in_" + prefix + "_" + suffix;
}

// Each array row comes straight after an int32 count row, n1 before int32s and so on up to n5
// before strings, so the order matters. Echo procedures use the table for both arguments and
// results.
const std::vector<peer::Row> all_types = {
  { PDB_INT32, "int32" },       { PDB_INT16, "int16" },         { PDB_INT8, "int8" },
  { PDB_FLOAT, "float" },       { PDB_STRING, "string" },       { PDB_INT32, "n1" },
  { PDB_INT32ARRAY, "int32s" }, { PDB_INT32, "n2" },            { PDB_INT16ARRAY, "int16s" },
  { PDB_INT32, "n3" },          { PDB_INT8ARRAY, "int8s" },     { PDB_INT32, "n4" },
  { PDB_FLOATARRAY, "floats" }, { PDB_INT32, "n5" },            { PDB_STRINGARRAY, "strings" },
  { PDB_COLOR, "color" },       { PDB_DISPLAY, "display" },     { PDB_IMAGE, "image" },
  { PDB_LAYER, "layer" },       { PDB_CHANNEL, "channel" },     { PDB_DRAWABLE, "drawable" },
  { PDB_SELECTION, "selection" }, { PDB_BOUNDARY, "boundary" }, { PDB_PATH, "path" },
  { PDB_PARASITE, "parasite" }, { PDB_STATUS, "status" },
};

// The installs form a && chain, so the first one that fails skips the rest and makes the query
// fail.
bool query ()
{
  bool ok = peer::install (name ("echo").c_str (), nullptr, nullptr, PLUGIN, all_types,
                           all_types)
            && peer::install (name ("invert").c_str (),
                              ("<Image>/Filters/Test/" + prefix + " invert").c_str (),
                              "RGB*, GRAY*", PLUGIN,
                              { { PDB_INT32, "run_mode" }, { PDB_IMAGE, "image" },
                                { PDB_DRAWABLE, "drawable" } },
                              {})
            && peer::install (name ("callback").c_str (), nullptr, nullptr, PLUGIN,
                              { { PDB_INT32, "a" }, { PDB_INT32, "b" } },
                              { { PDB_INT32, "sum" }, { PDB_INT32, "unknown_count" },
                                { PDB_INT32, "unknown_type" }, { PDB_INT32, "wrong_status" },
                                { PDB_INT32, "wrong_count" } })
            && peer::install (name ("temp").c_str (), nullptr, nullptr, PLUGIN,
                              { { PDB_INT32, "value" } }, { { PDB_INT32, "result" } })
            && peer::install (name ("server").c_str (), nullptr, nullptr, EXTENSION, {}, {})
            && peer::install (name ("load").c_str (), ("<Load>/" + prefix + " test").c_str (),
                              nullptr, PLUGIN,
                              { { PDB_INT32, "run_mode" }, { PDB_STRING, "filename" },
                                { PDB_STRING, "raw_filename" } },
                              { { PDB_IMAGE, "image" } });
  if (!ok)
    return false;

  WireMessage reply;
  std::string load = name ("load");
  // The handler is registered by procedure name, so the install of that procedure comes first. It
  // covers the extensions tst and tist, and the text TST at offset 0.
  if (!peer::run_procedure ("vesk_register_magic_load_handler",
                            { peer::string (load.c_str ()), peer::string ("tst,tist"),
                              peer::string (""), peer::string ("0,string,TST") },
                            &reply))
    return false;
  wire_destroy (&reply);
  return proto_quit_write (peer::pipes ().out);
}

std::vector<ProtoParam> echo (ProtoProcRun *run)
{
  // The status goes first, moving the arguments up by one place. The parameters are copied as
  // plain structs, so their strings and arrays still belong to run, which must outlive the result.
  std::vector<ProtoParam> values = { peer::status (PDB_SUCCESS) };
  values.insert (values.end (), run->params, run->params + run->nparams);
  return values;
}

std::vector<ProtoParam> invert (ProtoProcRun *run)
{
  std::vector<ProtoParam> failure = { peer::status (PDB_EXECUTION_ERROR) };
  if (run->nparams < 3)
    return failure;
  gint32 drawable = run->params[2].data.d_int32;

  ProtoParam id = {};
  id.type = PDB_DRAWABLE;
  id.data.d_int32 = drawable;
  WireMessage reply;
  if (!peer::run_procedure ("test_drawable_info", { id }, &reply))
    return failure;
  ProtoProcRun *info = static_cast<ProtoProcRun *> (reply.data);
  // The count is checked before any value is read, as a reply with an error may be shorter than
  // the status and three values expected here.
  bool known = info->nparams == 4 && info->params[0].data.d_int32 == PDB_SUCCESS;
  gint32 width = known ? info->params[1].data.d_int32 : 0;
  gint32 height = known ? info->params[2].data.d_int32 : 0;
  wire_destroy (&reply);
  if (!known)
    return failure;

  // Every tile inverted into the shadow, which the editor then merges into
  // the drawable.
  const gint32 tiles = ((width + 63) / 64) * ((height + 63) / 64);
  std::vector<guint8> data, first, first_inverted;
  // Tiles are 64 pixels a side, and partial ones at the edges count as whole: 100 by 65 pixels
  // make 2 * 2 = 4 tiles, numbered 0 to 3.
  for (gint32 t = 0; t < tiles; t++)
    {
      ProtoTileData tile;
      // The third argument is 0 for the drawable and 1 for its shadow. Writing only to the shadow
      // keeps the drawable unchanged until the merge.
      if (!peer::get_tile (drawable, t, 0, &tile, &data))
        return failure;
      if (t == 0)
        first = data;
      for (guint8 &byte : data)
        byte = guint8 (255 - byte);
      if (t == 0)
        first_inverted = data;
      if (!peer::put_tile (drawable, t, 1, tile.bpp, tile.width, tile.height, data.data ()))
        return failure;
    }
  if (!peer::run_procedure ("test_merge_shadow", { id }, &reply))
    return failure;
  ProtoProcRun *merged = static_cast<ProtoProcRun *> (reply.data);
  bool ok = merged->nparams >= 1 && merged->params[0].data.d_int32 == PDB_SUCCESS;
  wire_destroy (&reply);

  // The shadow reads back as written; the first tile goes back into the
  // drawable itself as it was.
  ProtoTileData tile;
  // The order of these tests matters: get_tile fills both data, for the comparison, and tile,
  // whose size put_tile needs. On success the first tile has its old bytes again and the others
  // stay inverted.
  if (!ok || !peer::get_tile (drawable, 0, 1, &tile, &data) || data != first_inverted
      || !peer::put_tile (drawable, 0, 0, tile.bpp, tile.width, tile.height, first.data ()))
    return failure;
  return { peer::status (PDB_SUCCESS) };
}

// The outcomes of the three calls are reported, not judged: the status is a success even if the
// editor refused the last two. An error means too few arguments or a run_procedure that returned
// false.
std::vector<ProtoParam> callback (ProtoProcRun *run)
{
  std::vector<ProtoParam> failure = { peer::status (PDB_EXECUTION_ERROR) };
  if (run->nparams < 2)
    return failure;
  ProtoParam a = run->params[0], b = run->params[1];

  WireMessage reply;
  if (!peer::run_procedure ("test_sum", { a, b }, &reply))
    return failure;
  ProtoProcRun *sum = static_cast<ProtoProcRun *> (reply.data);
  gint32 total = sum->nparams == 2 ? sum->params[1].data.d_int32 : -1;
  wire_destroy (&reply);

  if (!peer::run_procedure ("no_such_procedure", {}, &reply))
    return failure;
  ProtoProcRun *unknown = static_cast<ProtoProcRun *> (reply.data);
  gint32 unknown_count = unknown->nparams;
  gint32 unknown_type = unknown->nparams > 0 ? unknown->params[0].type : -1;
  wire_destroy (&reply);

  // Only the first argument has a wrong type. The number of arguments is the same as in the good
  // call above, so the count is no reason to refuse it.
  if (!peer::run_procedure ("test_sum", { peer::string ("x"), b }, &reply))
    return failure;
  ProtoProcRun *wrong = static_cast<ProtoProcRun *> (reply.data);
  gint32 wrong_status = wrong->nparams > 0 ? wrong->params[0].data.d_int32 : -1;
  gint32 wrong_count = wrong->nparams;
  wire_destroy (&reply);

  return { peer::status (PDB_SUCCESS), peer::int32 (total), peer::int32 (unknown_count),
           peer::int32 (unknown_type), peer::int32 (wrong_status), peer::int32 (wrong_count) };
}

// Doubles the second argument, the first being the run mode, so x = 21 gives 42. Both temp_double
// and serve_double are answered by it.
std::vector<ProtoParam> serve_double (ProtoProcRun *run)
{
  if (run->nparams < 2)
    return { peer::status (PDB_CALLING_ERROR) };
  return { peer::status (PDB_SUCCESS), peer::int32 (2 * run->params[1].data.d_int32) };
}

std::vector<ProtoParam> temp (ProtoProcRun *run)
{
  std::vector<ProtoParam> failure = { peer::status (PDB_EXECUTION_ERROR) };
  std::string temp_name = name ("temp_double");
  if (run->nparams < 1
      || !peer::install (temp_name.c_str (), ("<Toolbox>/Xtns/" + prefix + " temp double").c_str (),
                         nullptr, TEMPORARY, { { PDB_INT32, "run_mode" }, { PDB_INT32, "x" } },
                         { { PDB_INT32, "doubled" } }))
    return failure;

  WireMessage reply;
  // The editor runs temp_double while this call still waits for its own reply. The lambda answers
  // that nested run, so it has to be passed along with the call.
  if (!peer::run_procedure ("test_call_temp",
                            { peer::string (temp_name.c_str ()), run->params[0] }, &reply,
                            [] (ProtoProcRun *r) { return serve_double (r); }))
    return failure;
  ProtoProcRun *result = static_cast<ProtoProcRun *> (reply.data);
  gint32 value = result->nparams == 2 ? result->params[1].data.d_int32 : -1;
  wire_destroy (&reply);
  return { peer::status (PDB_SUCCESS), peer::int32 (value) };
}

int serve ()
{
  // The acknowledgement is written last, and only if both installs succeeded, so the editor has
  // been told of the procedures before it.
  if (!peer::install (name ("serve_double").c_str (), nullptr, nullptr, TEMPORARY,
                      { { PDB_INT32, "run_mode" }, { PDB_INT32, "x" } },
                      { { PDB_INT32, "doubled" } })
      || !peer::install (name ("serve_echo").c_str (), nullptr, nullptr, TEMPORARY, all_types,
                         all_types)
      || !proto_extension_ack_write (peer::pipes ().out))
    return 1;
  for (;;)
    {
      WireMessage msg;
      if (!peer::recv (&msg))
        return 1;
      // A quit message ends the server with 0. A failed read, an unexpected message type or a
      // failed answer ends it with 1.
      if (msg.type == PROTO_QUIT)
        return 0;
      if (msg.type != PROTO_TEMP_PROC_RUN)
        return 1;
      ProtoProcRun *run = static_cast<ProtoProcRun *> (msg.data);
      // Every name but serve_double goes to echo, even a null one, which counts as empty here.
      bool doubles = name ("serve_double") == (run->name ? run->name : "");
      if (!peer::serve_temp_run (&msg, doubles ? serve_double : echo))
        return 1;
    }
}

} // namespace

int main (int argc, char **argv)
{
  if (!peer::init (argc, argv))
    {
      std::fprintf (stderr, "%s is a plug-in of the editor\n", argv[0]);
      return 1;
    }
  if (peer::pipes ().query)
    return query () ? 0 : 1;

  WireMessage config, msg;
  if (!peer::recv (&config) || config.type != PROTO_CONFIG)
    return 1;
  wire_destroy (&config);
  if (!peer::recv (&msg) || msg.type != PROTO_PROC_RUN)
    return 1;

  ProtoProcRun *run = static_cast<ProtoProcRun *> (msg.data);
  std::string proc = run->name ? run->name : "";
  if (proc == name ("server"))
    {
      // The request isn't needed by the loop, so it is released before serve starts rather than
      // after.
      wire_destroy (&msg);
      return serve ();
    }

  std::vector<ProtoParam> values;
  if (proc == name ("echo"))
    values = echo (run);
  else if (proc == name ("invert"))
    values = invert (run);
  else if (proc == name ("callback"))
    values = callback (run);
  else if (proc == name ("temp"))
    values = temp (run);
  else if (proc == name ("load"))
    {
      // No file is read: whatever the filename, the answer is an image with the fixed id 7.
      ProtoParam image = {};
      image.type = PDB_IMAGE;
      image.data.d_int32 = 7;
      values = { peer::status (PDB_SUCCESS), image };
    }
  else
    values = { peer::status (PDB_CALLING_ERROR) };

  bool ok = peer::send_return (PROTO_PROC_RETURN, run->name, values);
  // The request is released only after the reply is sent, because run->name and the values from
  // echo point into it.
  wire_destroy (&msg);
  return ok ? 0 : 1;
}
