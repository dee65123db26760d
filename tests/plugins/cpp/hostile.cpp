// Plug-ins that break the protocol, one behaviour per program
// (HOSTILE_MODE).  Each but "silent" and "impostor" installs
// "hostile_<mode>" (one INT32 argument, one INT32 value) when queried and
// misbehaves when run:
//
//   crash        sends half a procedure call, then dies
//   garbage      sends bytes that are no message
//   huge         announces a string of about 2 GiB, then waits
//   wrong_types  returns a string where an INT32 belongs
//   lingers      returns properly, then does not exit
//   bad_tile     sends a tile of the wrong size for drawable <argument>
//   silent       never answers the query and never exits
//   impostor     installs "test_sum", the name of a procedure of the editor's
//   recursive    runs hostile_recursive, its own procedure, with <argument> + 1
//   ping, pong   run each other's procedure (hostile_pong, hostile_ping)
//                with <argument> + 1
//
// The last three answer the deepest <argument> that ran: the value their
// inner call returned, or their own argument when that call failed.

#include "tests/plugins/cpp/plug_in_peer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string mode = HOSTILE_MODE;

void hang ()
{
  for (;;)
    pause ();
}

void send_raw (const void *bytes, size_t count)
{
  peer::write (peer::pipes ().out, static_cast<const guint8 *> (bytes), gulong (count));
  peer::flush (peer::pipes ().out);
}

} // namespace

int main (int argc, char **argv)
{
  if (!peer::init (argc, argv))
    return 1;
  if (mode == "silent")
    hang ();

  std::string proc = mode == "impostor" ? "test_sum" : "hostile_" + mode;
  if (peer::pipes ().query)
    {
      bool ok = peer::install (proc.c_str (), nullptr, nullptr, PLUGIN, { { PDB_INT32, "x" } },
                               { { PDB_INT32, "y" } })
                && proto_quit_write (peer::pipes ().out);
      return ok ? 0 : 1;
    }

  WireMessage msg;
  if (!peer::recv (&msg))
    return 1;
  wire_destroy (&msg);
  if (!peer::recv (&msg) || msg.type != PROTO_PROC_RUN)
    return 1;
  ProtoProcRun *run = static_cast<ProtoProcRun *> (msg.data);
  gint32 drawable = run->nparams > 0 ? run->params[0].data.d_int32 : 0;
  wire_destroy (&msg);

  const std::string callee = mode == "ping"   ? "hostile_pong"
                             : mode == "pong" ? "hostile_ping"
                                              : mode == "recursive" ? proc : "";
  if (!callee.empty ())
    {
      const gint32 depth = drawable;
      WireMessage reply;
      if (!peer::run_procedure (callee.c_str (), { peer::int32 (depth + 1) }, &reply))
        return 1;
      ProtoProcRun *inner = static_cast<ProtoProcRun *> (reply.data);
      const bool ran = inner->nparams == 2 && inner->params[0].data.d_int32 == PDB_SUCCESS;
      const gint32 deepest = ran ? inner->params[1].data.d_int32 : depth;
      wire_destroy (&reply);
      peer::send_return (PROTO_PROC_RETURN, proc.c_str (),
                         { peer::status (PDB_SUCCESS), peer::int32 (deepest) });
      return 0;
    }

  if (mode == "crash")
    {
      // The type, and a name length whose bytes never come.
      const guint8 half[] = { 0, 0, 0, 5, 0, 0, 0, 9, 't', 'e' };
      send_raw (half, sizeof half);
      abort ();
    }
  if (mode == "garbage")
    {
      const char garbage[] = "\x7f\x00\x12\x34this is not a message of the protocol";
      send_raw (garbage, sizeof garbage);
      hang ();
    }
  if (mode == "huge")
    {
      const guint8 huge[] = { 0, 0, 0, 5, 0x7f, 0xff, 0xff, 0xf0, 'a', 'b', 'c' };
      send_raw (huge, sizeof huge);
      hang ();
    }
  if (mode == "wrong_types")
    {
      peer::send_return (PROTO_PROC_RETURN, proc.c_str (),
                         { peer::status (PDB_SUCCESS), peer::string ("not a number") });
      return 0;
    }
  if (mode == "bad_tile")
    {
      std::vector<guint8> zeros (4 * 64 * 64);
      peer::put_tile (drawable, 0, 0, 4, 64, 64, zeros.data ());
      hang ();
    }
  if (mode == "lingers")
    {
      peer::send_return (PROTO_PROC_RETURN, proc.c_str (),
                         { peer::status (PDB_SUCCESS), peer::int32 (42) });
      hang ();
    }
  return 1;
}
