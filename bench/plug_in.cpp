// The plug-in pipes beside bare pipes, in one run: the round trip of a
// trivial procedure of a running plug-in (temporary run -> return) against
// a ping-pong of the same byte counts between two processes, and 64x64 RGBA
// tiles read and written by a plug-in against the same messages exchanged
// in the same lockstep on bare pipes (the protocol's own limit; ratio), and
// beside a raw stream of the pixel bytes (shown, no ratio: it waits for no
// answer).
//
// Like for like: every side keeps what it sends and receives in a plane of
// its own, one place per message, as the editor's tiles and the plug-in's
// buffers are (the bare sides would otherwise move every tile through one
// small buffer that never leaves the cache).  Once per run, before the
// timing, the tiles are checked to arrive as they were sent, both ways.
//
// The plug-in is this program itself: started with "-vesk" it serves as
// the plug-in, on the editor's codec (the test plug-ins' peer side).

#include "bench/bench_support.h"
#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/tile.h"
#include "pixels/tile_cache.h"
#include "pixels/tile_manager.h"
#include "platform/process.h"
#include "procedures/plug_in.h"
#include "tests/plugins/cpp/plug_in_peer.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int tile_side = 64;
constexpr int tile_bpp = 4;
constexpr int tile_bytes = tile_side * tile_side * tile_bpp;

// The plug-in's side.

std::vector<ProtoParam> serve_trivial (ProtoProcRun *run)
{
  return { peer::status (PDB_SUCCESS), peer::int32 (run->nparams ? run->params[0].data.d_int32 : 0) };
}

// Byte i of tile t as the side that sends it fills it: the editor's tiles
// (sent when the plug-in reads) and the plug-in's (sent when it writes)
// differ.
guint8 pattern (bool from_plug_in, gint32 t, size_t i)
{
  return guint8 ((from_plug_in ? 131 : 7) * t + i * (from_plug_in ? 5 : 3));
}

// (INT32 drawable, INT32 tiles, INT32 put, INT32 check): reads or writes
// that many tiles; check: a tile read must hold what the editor filled it
// with.
std::vector<ProtoParam> serve_tiles (ProtoProcRun *run)
{
  // One place per tile for those read, and the tiles it writes.
  static std::vector<std::vector<guint8>> received, sent;
  gint32 drawable = run->params[0].data.d_int32;
  gint32 tiles = run->params[1].data.d_int32;
  bool put = run->params[2].data.d_int32 != 0;
  bool check = run->params[3].data.d_int32 != 0;
  if (sent.size () != size_t (tiles))
    {
      received.assign (size_t (tiles), std::vector<guint8> (tile_bytes));
      sent.assign (size_t (tiles), std::vector<guint8> (tile_bytes));
      for (gint32 t = 0; t < tiles; t++)
        for (size_t i = 0; i < size_t (tile_bytes); i++)
          sent[size_t (t)][i] = pattern (true, t, i);
    }
  for (gint32 t = 0; t < tiles; t++)
    {
      std::vector<guint8> &data = (put ? sent : received)[size_t (t)];
      ProtoTileData info;
      bool ok = put ? peer::put_tile (drawable, t, 0, tile_bpp, tile_side, tile_side, data.data ())
                    : peer::get_tile (drawable, t, 0, &info, &data);
      ok = ok && (put || data.size () == size_t (tile_bytes));
      for (size_t i = 0; ok && check && !put && i < data.size (); i++)
        ok = data[i] == pattern (false, t, i);
      if (!ok)
        return { peer::status (PDB_EXECUTION_ERROR) };
    }
  return { peer::status (PDB_SUCCESS) };
}

int serve ()
{
  WireMessage msg;
  if (!peer::recv (&msg) || msg.type != PROTO_CONFIG)
    return 1;
  wire_destroy (&msg);
  if (!peer::recv (&msg) || msg.type != PROTO_PROC_RUN)
    return 1;
  wire_destroy (&msg);
  if (!peer::install ("bench_trivial", nullptr, nullptr, TEMPORARY, { { PDB_INT32, "x" } },
                      { { PDB_INT32, "x" } })
      || !peer::install ("bench_tiles", nullptr, nullptr, TEMPORARY,
                         { { PDB_INT32, "drawable" }, { PDB_INT32, "tiles" }, { PDB_INT32, "put" },
                           { PDB_INT32, "check" } },
                         {})
      || !proto_extension_ack_write (peer::pipes ().out))
    return 1;
  for (;;)
    {
      if (!peer::recv (&msg))
        return 1;
      if (msg.type == PROTO_QUIT)
        return 0;
      if (msg.type != PROTO_TEMP_PROC_RUN)
        return 1;
      bool tiles = !std::strcmp (static_cast<ProtoProcRun *> (msg.data)->name, "bench_tiles");
      if (!peer::serve_temp_run (&msg, tiles ? serve_tiles : serve_trivial))
        return 1;
    }
}

// Runs before main: the benchmark's own argument parser would refuse the
// plug-in's command line.
__attribute__ ((constructor)) void plug_in_side (int argc, char **argv, char **)
{
  if (argc >= 5 && !std::strcmp (argv[1], "-vesk") && peer::init (argc, argv))
    {
      peer::pipes ().lazy = true;
      _exit (serve ());
    }
}

// The editor's side.

ProcArg no_args[1] = {};
ProcRecord server = {};
char *self_path = nullptr;

// Starts the plug-in once for the whole run.
void start_plug_in ()
{
  if (procedural_db_lookup ("bench_trivial"))
    return;
  process_ignore_sigpipe ();
  proto_init ();
  procedural_db_init ();
  self_path = g_file_read_link ("/proc/self/exe", nullptr);
  server.name = "bench_server";
  server.proc_type = EXTENSION;
  server.args = no_args;
  server.exec_method.extension.filename = self_path;
  plug_in_run (&server, nullptr, 0, FALSE, TRUE, -1);
  if (!procedural_db_lookup ("bench_trivial"))
    std::abort ();
  // The planes stay in memory: the pipes are measured, not the swap file.
  tile_cache_set_size (std::size_t (1) << 30);
  std::atexit (plug_in_kill);
}

Argument int32_cell (gint32 value)
{
  Argument a = {};
  a.arg_type = PDB_INT32;
  a.value.pdb_int = value;
  return a;
}

// Runs a temporary procedure of the plug-in: TRUE on success, with its
// first value (an INT32, when it has one) in *value.
bool run_temp (const char *name, std::vector<Argument> args, gint32 *value = nullptr)
{
  gint n = 0;
  Argument *values = procedural_db_execute (name, args.data (), gint (args.size ()), &n);
  bool ok = values[0].value.pdb_int == PDB_SUCCESS;
  if (value)
    *value = n > 0 ? values[1].value.pdb_int : 0;
  procedural_db_destroy_args (values, n + 1);
  return ok;
}

// The reference: a second process on two bare pipes.  Both sides run the
// same rounds of steps, each step some bytes one way, until the input ends.
// Each side keeps every step's bytes in a place of its own in a plane.
struct Step
{
  bool editor_writes;
  size_t bytes;
};

bool read_exactly (int fd, char *buf, size_t count)
{
  while (count > 0)
    {
      ssize_t n = read (fd, buf, count);
      if (n <= 0)
        return false;
      buf += n;
      count -= size_t (n);
    }
  return true;
}

struct BarePeer
{
  std::vector<Step> steps;
  std::vector<char> plane;
  int to_peer = -1, from_peer = -1;
  pid_t pid = -1;

  explicit BarePeer (std::vector<Step> round) : steps (std::move (round))
  {
    size_t total = 0;
    for (const Step &s : steps)
      total += s.bytes;
    plane.assign (total, 1);
    int a[2], b[2];
    if (pipe (a) != 0 || pipe (b) != 0)
      std::abort ();
    pid = fork ();
    if (pid == 0)
      {
        close (a[1]);
        close (b[0]);
        for (;;)
          {
            char *at = plane.data ();
            for (const Step &s : steps)
              {
                if (s.editor_writes ? !read_exactly (a[0], at, s.bytes)
                                    : !peer::write_all (b[1], at, s.bytes))
                  _exit (0);
                at += s.bytes;
              }
          }
      }
    close (a[0]);
    close (b[1]);
    to_peer = a[1];
    from_peer = b[0];
  }
  ~BarePeer ()
  {
    close (to_peer);
    close (from_peer);
    int status;
    waitpid (pid, &status, 0);
  }
  void round ()
  {
    char *at = plane.data ();
    for (const Step &s : steps)
      {
        if (s.editor_writes ? !peer::write_all (to_peer, at, s.bytes)
                            : !read_exactly (from_peer, at, s.bytes))
          std::abort ();
        at += s.bytes;
      }
  }
};

// What a temporary run of bench_trivial puts on the pipes: the run
// (type, name, one INT32) and the return (type, name, status and INT32).
constexpr size_t trivial_name = sizeof "bench_trivial";
constexpr size_t run_bytes = 4 + 4 + trivial_name + 4 + 8;
constexpr size_t return_bytes = 4 + 4 + trivial_name + 4 + 8 + 8;

void BM_TrivialProcedureVsPipePingPong (benchmark::State &state)
{
  start_plug_in ();
  BarePeer bare ({ { true, run_bytes }, { false, return_bytes } });
  gint32 echoed = 0;
  bench_expect (run_temp ("bench_trivial", { int32_cell (12345) }, &echoed) && echoed == 12345,
                "bench_trivial does not answer its argument");

  double ours = 0, reference = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      if (!run_temp ("bench_trivial", { int32_cell (1) }))
        std::abort ();
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      bare.round ();
      reference += seconds_since (start);
    }
  const double n = double (state.iterations ());
  state.counters["us_per_call"] = ours / n * 1e6;
  state.counters["pipe_us"] = reference / n * 1e6;
  state.counters["ratio"] = reference / ours;
}
BENCHMARK (BM_TrivialProcedureVsPipePingPong)->UseManualTime ()->MinTime (1.0)->Apply (bench_min_max);

// The messages of one run of bench_tiles: the run, then those of each
// tile, then the return.  A tile read: the plug-in asks, gets the tile and
// acknowledges it; written: it asks, is told to go ahead, sends the tile
// and gets the acknowledgement.
constexpr size_t req_bytes = 4 + 3 * 4;
constexpr size_t data_bytes = 4 + 7 * 4 + tile_bytes;
constexpr size_t go_ahead_bytes = 4 + 7 * 4;
constexpr size_t ack_bytes = 4;
// The run of bench_tiles around them: the run (type, name, four INT32) and
// the return (type, name, the status).
constexpr size_t tiles_name = sizeof "bench_tiles";
constexpr size_t tiles_run_bytes = 4 + 4 + tiles_name + 4 + 4 * 8;
constexpr size_t tiles_return_bytes = 4 + 4 + tiles_name + 4 + 8;

std::vector<Step> tile_messages (bool put, gint32 tiles)
{
  std::vector<Step> round = { { true, tiles_run_bytes } };
  for (gint32 t = 0; t < tiles; t++)
    if (put)
      round.insert (round.end (), { { false, req_bytes }, { true, go_ahead_bytes },
                                    { false, data_bytes }, { true, ack_bytes } });
    else
      round.insert (round.end (), { { false, req_bytes }, { true, data_bytes },
                                    { false, ack_bytes } });
  round.push_back ({ false, tiles_return_bytes });
  return round;
}

// Fills every tile of the plane with the pattern of the side given.
void fill_tiles (TileManager *plane, gint32 tiles, bool from_plug_in)
{
  for (gint32 t = 0; t < tiles; t++)
    {
      Tile *tile = tile_manager_get (plane, t, TRUE, TRUE);
      for (size_t i = 0; i < size_t (tile_bytes); i++)
        tile->data[i] = pattern (from_plug_in, t, i);
      tile_release (tile, TRUE);
    }
}

// Whether every tile holds the pattern of the side given.
bool tiles_hold (TileManager *plane, gint32 tiles, bool from_plug_in)
{
  bool same = true;
  for (gint32 t = 0; same && t < tiles; t++)
    {
      Tile *tile = tile_manager_get (plane, t, TRUE, FALSE);
      for (size_t i = 0; same && i < size_t (tile_bytes); i++)
        same = tile->data[i] == pattern (from_plug_in, t, i);
      tile_release (tile, FALSE);
    }
  return same;
}

// Tiles of a plane of `tiles` 64x64 RGBA tiles, read (put 0) or written
// (put 1) by the plug-in, against the same messages sent in the same
// lockstep through bare pipes, and beside the same pixel bytes streamed
// through a bare pipe in the same direction.
void BM_TilesVsLockstep (benchmark::State &state)
{
  start_plug_in ();
  const gint32 tiles = gint32 (state.range (0));
  const bool put = state.range (1) != 0;
  // A layer of an image: the plug-in finds it by its ID.
  VeskImage *image = vesk_image_new (tile_side * tiles, tile_side, RGB);
  VeskLayer *layer = layer_new (image, tile_side * tiles, tile_side, RGBA_IMAGE, "bench", 255,
                                NORMAL_MODE);
  vesk_image_add_layer (image, layer, 0);
  const gint32 drawable_ID = layer->drawable.ID;
  TileManager *plane = layer->drawable.tiles;
  fill_tiles (plane, tiles, false);
  const size_t bytes = size_t (tiles) * tile_bytes;
  // The pixels one way, one byte the other.
  BarePeer stream ({ { !put, put ? 1 : bytes }, { put, put ? bytes : 1 } });
  BarePeer lockstep (tile_messages (put, tiles));

  // Once, untimed: the tiles arrive as they were sent (those read are
  // checked by the plug-in).
  bench_expect (run_temp ("bench_tiles", { int32_cell (drawable_ID), int32_cell (tiles),
                                           int32_cell (put), int32_cell (1) }),
                "the plug-in read tiles that differ from the editor's");
  bench_expect (tiles_hold (plane, tiles, put),
                "a tile written by the plug-in differs from what it sent");

  double ours = 0, streamed = 0, stepped = 0;
  for (auto _ : state)
    {
      Clock::time_point start = Clock::now ();
      if (!run_temp ("bench_tiles", { int32_cell (drawable_ID), int32_cell (tiles),
                                      int32_cell (put), int32_cell (0) }))
        std::abort ();
      double t = seconds_since (start);
      ours += t;
      state.SetIterationTime (t);

      start = Clock::now ();
      lockstep.round ();
      stepped += seconds_since (start);
      start = Clock::now ();
      stream.round ();
      streamed += seconds_since (start);
    }
  const double total = double (bytes) * double (state.iterations ());
  state.SetBytesProcessed (int64_t (total));
  state.counters["tiles_MiBps"] = total / ours / double (1 << 20);
  state.counters["lockstep_MiBps"] = total / stepped / double (1 << 20);
  state.counters["stream_MiBps"] = total / streamed / double (1 << 20);
  state.counters["ratio"] = stepped / ours;
  g_object_unref (image);
}
BENCHMARK (BM_TilesVsLockstep)
  ->ArgNames ({ "tiles", "put" })
  ->Args ({ 64, 0 })
  ->Args ({ 64, 1 })
  ->Args ({ 1024, 0 })
  ->Args ({ 1024, 1 })
  ->UseManualTime ()
  ->Apply (bench_min_max);

} // namespace
