#pragma once

// The plug-in's side of the editor's pipes, on the editor's own codec:
// the command line, buffered reading and writing, and the calls a plug-in
// makes (install, run a procedure, tiles).  Header-only, so that the test
// plug-ins and the benchmark's peer share it.

#include "platform/process.h"
#include "procedures/procedural_db.h"
#include "procedures/proto.h"

#include <glib.h>

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace peer {

struct Pipes
{
  GIOChannel *in = nullptr;
  GIOChannel *out = nullptr;
  bool query = false;
  // Output waits until the plug-in waits for input, so that messages sent
  // back to back travel together; the last one before exiting must then
  // be flushed by hand.
  bool lazy = false;
  std::string output;           // bytes not yet written
  guint8 input[65536];          // bytes read ahead: input_pos..input_end
  size_t input_pos = 0;
  size_t input_end = 0;
};

inline Pipes &pipes ()
{
  static Pipes p;
  return p;
}

inline bool write_all (int fd, const char *data, size_t count)
{
  while (count > 0)
    {
      ssize_t n = ::write (fd, data, count);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      count -= size_t (n);
    }
  return true;
}

inline gboolean flush (GIOChannel *channel)
{
  Pipes &p = pipes ();
  bool ok = write_all (g_io_channel_unix_get_fd (channel), p.output.data (), p.output.size ());
  p.output.clear ();
  return ok;
}

inline gboolean flush_unless_lazy (GIOChannel *channel)
{
  return pipes ().lazy || flush (channel);
}

// Blocks of at least this many bytes (a tile's pixels) are not copied
// through the buffers: written at once together with what is buffered
// before them, read straight into their place.
constexpr size_t direct_bytes = 4096;

inline gboolean write (GIOChannel *channel, const guint8 *buf, gulong count)
{
  Pipes &p = pipes ();
  if (count < direct_bytes)
    {
      p.output.append (reinterpret_cast<const char *> (buf), count);
      return p.output.size () < 65536 || flush (channel);
    }
  // One gathered write: the message head buffered so far and the block.
  iovec parts[2] = { { p.output.data (), p.output.size () },
                     { const_cast<guint8 *> (buf), count } };
  if (!process_write_parts (g_io_channel_unix_get_fd (channel), parts, 2, nullptr, nullptr))
    return FALSE;
  p.output.clear ();
  return TRUE;
}

inline gboolean read (GIOChannel *channel, guint8 *buf, gulong count)
{
  Pipes &p = pipes ();
  while (count > 0)
    {
      if (p.input_pos == p.input_end)
        {
          if (!p.output.empty () && !flush (p.out))
            return FALSE;
          const bool direct = count >= direct_bytes;
          ssize_t n;
          do
            n = ::read (g_io_channel_unix_get_fd (channel), direct ? buf : p.input,
                        direct ? count : sizeof p.input);
          while (n < 0 && errno == EINTR);
          if (n <= 0)
            return FALSE;
          if (direct)
            {
              buf += n;
              count -= gulong (n);
              continue;
            }
          p.input_pos = 0;
          p.input_end = size_t (n);
        }
      size_t piece = std::min<size_t> (count, p.input_end - p.input_pos);
      std::memcpy (buf, p.input + p.input_pos, piece);
      p.input_pos += piece;
      buf += piece;
      count -= piece;
    }
  return TRUE;
}

// Reads "-vesk" <read fd> <write fd> and "-query" or the tile size.
inline bool init (int argc, char **argv)
{
  if (argc < 5 || std::strcmp (argv[1], "-vesk") != 0)
    return false;
  Pipes &p = pipes ();
  p.in = wire_channel_new (std::atoi (argv[2]));
  p.out = wire_channel_new (std::atoi (argv[3]));
  p.query = std::strcmp (argv[4], "-query") == 0;
  proto_init ();
  wire_set_reader (read);
  wire_set_writer (write);
  wire_set_flusher (flush_unless_lazy);
  return true;
}

inline bool recv (WireMessage *msg)
{
  return wire_read_msg (pipes ().in, msg);
}

struct Row
{
  gint32 type;
  const char *name;
};

inline bool install (const char *name, const char *menu_path, const char *image_types,
                     gint32 type, const std::vector<Row> &params,
                     const std::vector<Row> &returns)
{
  std::vector<ProtoParamDef> p, r;
  for (const Row &row : params)
    p.push_back ({ row.type, const_cast<char *> (row.name), const_cast<char *> ("") });
  for (const Row &row : returns)
    r.push_back ({ row.type, const_cast<char *> (row.name), const_cast<char *> ("") });
  char blurb[] = "test procedure", help[] = "", author[] = "vesk", year[] = "2024";
  ProtoProcInstall install = { const_cast<char *> (name), blurb, help, author, author, year,
                               const_cast<char *> (menu_path), const_cast<char *> (image_types),
                               type, gint32 (p.size ()), gint32 (r.size ()), p.data (), r.data () };
  return proto_proc_install_write (pipes ().out, &install);
}

inline bool uninstall (const char *name)
{
  ProtoProcUninstall u = { const_cast<char *> (name) };
  return proto_proc_uninstall_write (pipes ().out, &u);
}

inline ProtoParam int32 (gint32 v)
{
  ProtoParam p = {};
  p.type = PDB_INT32;
  p.data.d_int32 = v;
  return p;
}

inline ProtoParam status (gint32 v)
{
  ProtoParam p = int32 (v);
  p.type = PDB_STATUS;
  return p;
}

inline ProtoParam string (const char *text)
{
  ProtoParam p = {};
  p.type = PDB_STRING;
  p.data.d_string = const_cast<char *> (text);
  return p;
}

// Answers a temporary procedure's run: params in, values out.
using TempHandler = std::function<std::vector<ProtoParam> (ProtoProcRun *run)>;

// Sends a message of kind PROC_RETURN or TEMP_PROC_RETURN.
inline bool send_return (guint32 kind, const char *name, std::vector<ProtoParam> values)
{
  ProtoProcRun ret = { const_cast<char *> (name), gint32 (values.size ()), values.data () };
  return kind == PROTO_PROC_RETURN ? proto_proc_return_write (pipes ().out, &ret)
                                   : proto_temp_proc_return_write (pipes ().out, &ret);
}

// Serves a temporary procedure's run message and frees it.
inline bool serve_temp_run (WireMessage *msg, const TempHandler &handler)
{
  ProtoProcRun *run = static_cast<ProtoProcRun *> (msg->data);
  std::vector<ProtoParam> values = handler (run);
  bool ok = send_return (PROTO_TEMP_PROC_RETURN, run->name, values);
  wire_destroy (msg);
  return ok;
}

// Runs a procedure of the editor and answers its return message (to be
// freed with wire_destroy); runs of temporary procedures that arrive
// meanwhile are served.
inline bool run_procedure (const char *name, std::vector<ProtoParam> params, WireMessage *reply,
                           const TempHandler &temp_handler = nullptr)
{
  ProtoProcRun run = { const_cast<char *> (name), gint32 (params.size ()), params.data () };
  if (!proto_proc_run_write (pipes ().out, &run))
    return false;
  for (;;)
    {
      if (!recv (reply))
        return false;
      if (reply->type == PROTO_PROC_RETURN)
        return true;
      if (reply->type == PROTO_TEMP_PROC_RUN && temp_handler)
        {
          if (!serve_temp_run (reply, temp_handler))
            return false;
          continue;
        }
      wire_destroy (reply);
      return false;
    }
}

// Asks for a tile; data gets its bytes, read from the pipe straight into
// it (no message holds them on the way).  With nothing read ahead, one
// gathered read takes the message's type and head into the buffer, a
// tile's pixels of data's present size into data, and what follows them
// into the buffer behind; a message that turns out otherwise is put back
// in order into the buffer and read as usual.
inline bool get_tile (gint32 drawable_ID, gint32 tile_num, gint32 shadow, ProtoTileData *info,
                      std::vector<guint8> *data)
{
  ProtoTileReq req = { drawable_ID, tile_num, shadow };
  if (!proto_tile_req_write (pipes ().out, &req))
    return false;
  Pipes &p = pipes ();
  constexpr size_t head = 4 + 7 * 4;
  size_t landed = 0, behind = 0;
  if (p.input_pos == p.input_end && !data->empty () && data->size () <= sizeof p.input - head
      && !wire_error ())
    {
      if (!p.output.empty () && !flush (p.out))
        return false;
      iovec parts[3] = { { p.input, head },
                         { data->data (), data->size () },
                         { p.input + head + data->size (), sizeof p.input - head - data->size () } };
      ssize_t n;
      do
        n = ::readv (g_io_channel_unix_get_fd (p.in), parts, 3);
      while (n < 0 && errno == EINTR);
      if (n <= 0)
        return false;
      p.input_pos = 0;
      p.input_end = std::min (size_t (n), head);
      landed = std::min (size_t (n) - p.input_end, data->size ());
      behind = size_t (n) - p.input_end - landed;
    }
  // The bytes after the head, back in the buffer in the order they came.
  auto put_back = [&] {
    if (landed == 0)
      return;
    std::memcpy (p.input + head, data->data (), landed);
    p.input_end = head + landed + behind;
    landed = behind = 0;
  };
  guint32 type;
  if (!wire_read_type (p.in, &type))
    return false;
  if (type != PROTO_TILE_DATA)
    {
      put_back ();
      WireMessage msg;
      if (wire_read_body (p.in, type, &msg))
        wire_destroy (&msg);
      return false;
    }
  if (!proto_tile_data_read_head (p.in, info))
    return false;
  const size_t size = size_t (proto_tile_data_bytes (info));
  if (size != data->size ())
    {
      put_back ();
      data->resize (size);
    }
  else if (landed == size)
    {
      p.input_pos = head + size;
      p.input_end = head + size + behind;
    }
  return wire_read_int8 (p.in, data->data () + landed, gint (size - landed))
         && proto_tile_ack_write (p.out);
}

// Sends a tile of the given shape.
inline bool put_tile (gint32 drawable_ID, gint32 tile_num, gint32 shadow, gint32 bpp,
                      gint32 width, gint32 height, guint8 *data)
{
  ProtoTileReq req = { -1, 0, 0 };
  if (!proto_tile_req_write (pipes ().out, &req))
    return false;
  WireMessage msg;
  if (!recv (&msg))
    return false;
  bool go = msg.type == PROTO_TILE_DATA;
  wire_destroy (&msg);
  if (!go)
    return false;
  ProtoTileData tile = { drawable_ID, tile_num, shadow, bpp, width, height, 0, data };
  if (!proto_tile_data_write (pipes ().out, &tile))
    return false;
  if (!recv (&msg))
    return false;
  bool acked = msg.type == PROTO_TILE_ACK;
  wire_destroy (&msg);
  return acked;
}

} // namespace peer
