// The editor's end of a plug-in's pipes, without a plug-in process: the
// bytes a plug-in sends arrive in whatever pieces the pipe gives them, and
// whatever the pieces, the editor serves the same messages, fills the same
// tiles and answers the same bytes.  The same for the plug-in's end that
// the project's own plug-ins use.

#include "model/image_stack.h"
#include "model/layer.h"
#include "model/veskimage.h"
#include "pixels/tile.h"
#include "pixels/tile_manager.h"
#include "platform/process.h"
#include "procedures/plug_in.h"
#include "support/test_support.h"
#include "tests/plugins/cpp/plug_in_peer.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes of messages as the codec writes them.
std::string captured;

gboolean capture (GIOChannel *, const guint8 *buf, gulong count)
{
  captured.append (reinterpret_cast<const char *> (buf), count);
  return TRUE;
}

gboolean no_flush (GIOChannel *)
{
  return TRUE;
}

template <typename Send>
std::string bytes_of (Send send)
{
  captured.clear ();
  wire_set_writer (capture);
  wire_set_flusher (no_flush);
  send ();
  return captured;
}

std::string tile_req (gint32 drawable_ID, gint32 tile_num)
{
  return bytes_of ([&] {
    ProtoTileReq req = { drawable_ID, tile_num, 0 };
    proto_tile_req_write (nullptr, &req);
  });
}

std::string tile_data (gint32 drawable_ID, gint32 tile_num, gint32 width, gint32 height,
                       std::vector<guint8> pixels)
{
  return bytes_of ([&] {
    ProtoTileData data = { drawable_ID, tile_num, 0, pixels.empty () ? 0 : 4, width, height, 0,
                           pixels.empty () ? nullptr : pixels.data () };
    proto_tile_data_write (nullptr, &data);
  });
}

std::string tile_ack ()
{
  return bytes_of ([] { proto_tile_ack_write (nullptr); });
}

std::string type_12 ()
{
  return bytes_of ([] { proto_type_12_write (nullptr); });
}

std::vector<guint8> pattern (size_t size, int seed)
{
  std::vector<guint8> p (size);
  for (size_t i = 0; i < size; i++)
    p[i] = guint8 (i * 7 + size_t (seed) * 13 + (i >> 8));
  return p;
}

// The messages one after another; splits gets the places to cut them at:
// the start, every boundary between messages and the byte before it, and
// the given offsets into each message.
std::string joined (const std::vector<std::string> &messages, std::initializer_list<size_t> offsets,
                    std::set<size_t> *splits)
{
  std::string stream;
  splits->insert (0);
  for (const std::string &m : messages)
    {
      for (size_t at : offsets)
        if (at < m.size ())
          splits->insert (stream.size () + at);
      if (stream.size () > 0)
        splits->insert (stream.size () - 1);
      stream += m;
      splits->insert (stream.size ());
    }
  return stream;
}

std::vector<guint8> tile_bytes (TileManager *tm, int n)
{
  Tile *tile = tile_manager_get (tm, n, TRUE, FALSE);
  std::vector<guint8> bytes (tile->data, tile->data + tile_size (tile));
  tile_release (tile, FALSE);
  return bytes;
}

// A plug-in record on two pipes, open, with no program behind it, and a
// layer of one whole and one cut tile (64 and 36 pixels wide).
struct PlugInPipe : testing::Test
{
  PlugIn *plug_in = nullptr;
  int to_editor[2] = { -1, -1 }, from_editor[2] = { -1, -1 };
  VeskImage *image = nullptr;
  VeskLayer *layer = nullptr;

  void SetUp () override
  {
    // A plug-in closed halfway leaves the writing side writing to no one.
    process_ignore_sigpipe ();
    proto_init ();
    image = vesk_image_new (100, 64, RGB);
    layer = layer_new (image, 100, 64, RGBA_IMAGE, "layer", 255, NORMAL_MODE);
    vesk_image_add_layer (image, layer, 0);
    ASSERT_TRUE (process_pipe (to_editor) && process_pipe (from_editor));
    process_set_nonblocking (to_editor[0]);
    process_set_nonblocking (from_editor[0]);
    process_set_nonblocking (from_editor[1]);
    plug_in = plug_in_new ("/plug-ins/prog");
    plug_in->my_read = wire_channel_new (to_editor[0]);
    plug_in->my_write = wire_channel_new (from_editor[1]);
    plug_in->open = TRUE;
    // Held, so that the record outlives its closing until the test looks.
    plug_in_push (plug_in);
  }
  void TearDown () override
  {
    // Closing closes the editor's two ends.
    plug_in_destroy (plug_in);
    plug_in_pop ();
    for (int fd : { to_editor[1], from_editor[0] })
      if (fd >= 0)
        close (fd);
    g_object_unref (image);
    wire_clear_error ();
  }

  void clear_tiles ()
  {
    TileManager *tm = layer->drawable.tiles;
    for (int n = 0; n < 2; n++)
      {
        Tile *tile = tile_manager_get (tm, n, TRUE, TRUE);
        std::fill (tile->data, tile->data + tile_size (tile), guint8 (0));
        tile_release (tile, TRUE);
      }
  }

  std::string drain () { return vesk_test::read_available (from_editor[0]); }

  // Sends the first `split` bytes of the stream, then the rest once the
  // editor has read all of the first part, and serves messages until the
  // editor has answered `answer` bytes or closed the plug-in.
  std::string serve (const std::string &stream, size_t split, size_t answer)
  {
    EXPECT_TRUE (peer_write (stream.data (), split));
    std::thread rest ([&] {
      int queued;
      while (ioctl (to_editor[0], FIONREAD, &queued) == 0 && queued > 0)
        std::this_thread::yield ();
      peer_write (stream.data () + split, stream.size () - split);
    });
    std::string answered;
    while (plug_in->open && answered.size () < answer)
      {
        plug_in_recv_message (plug_in->my_read, G_IO_IN, plug_in);
        answered += drain ();
      }
    rest.join ();
    return answered;
  }

  bool peer_write (const char *bytes, size_t count)
  {
    while (count > 0)
      {
        ssize_t n = write (to_editor[1], bytes, count);
        if (n <= 0)
          return false;
        bytes += n;
        count -= size_t (n);
      }
    return true;
  }
};

} // namespace

// Two tiles written, one read back, then a message the editor passes by:
// cut at every boundary of a message and of a tile's head, at a few places
// in its pixels, and not at all (everything in one read).
TEST_F (PlugInPipe, TilesArriveWholeWhereverThePipeCutsThem)
{
  const gint32 ID = layer->drawable.ID;
  TileManager *tm = layer->drawable.tiles;
  const std::vector<guint8> cut = pattern (36 * 64 * 4, 1), whole = pattern (64 * 64 * 4, 2);
  const std::vector<std::string> messages = {
    tile_req (-1, 0), tile_data (ID, 1, 36, 64, cut), tile_req (-1, 0),
    tile_data (ID, 0, 64, 64, whole), tile_req (ID, 1), tile_ack (), type_12 ()
  };
  const std::string go_ahead = tile_data (-1, 0, 0, 0, {});
  const std::string answer = go_ahead + tile_ack () + go_ahead + tile_ack ()
                             + tile_data (ID, 1, 36, 64, cut);

  std::set<size_t> splits;
  const std::string stream = joined (messages, { 1, 2, 3, 4, 5, 8, 31, 32, 33, 100, 9000 }, &splits);

  for (size_t split : splits)
    {
      SCOPED_TRACE ("cut after byte " + std::to_string (split));
      clear_tiles ();
      EXPECT_EQ (serve (stream, split, answer.size ()), answer);
      EXPECT_TRUE (plug_in->open);
      EXPECT_EQ (tile_bytes (tm, 1), cut);
      EXPECT_EQ (tile_bytes (tm, 0), whole);
      // The passed-by message came in the same read or alone; either way
      // nothing is left over.
      if (plug_in->read_start == plug_in->read_end)
        {
          int queued = 0;
          ioctl (to_editor[0], FIONREAD, &queued);
          if (queued > 0)
            plug_in_recv_message (plug_in->my_read, G_IO_IN, plug_in);
        }
      EXPECT_EQ (plug_in->read_start, plug_in->read_end);
      EXPECT_EQ (drain (), "");
    }
}

// A tile that stops halfway, or a message that is no tile where one must
// come, ends the plug-in; the tile it named keeps its pixels.
TEST_F (PlugInPipe, ABrokenTileEndsThePlugInAndLeavesTheTile)
{
  struct Case
  {
    std::string stream;
    bool close_pipe;
    const char *message;
  };
  // The layer's ID is the first case's: each case has a layer of its own,
  // and the codec's bytes are made once the layer is there.
  for (int k = 0; k < 3; k++)
    {
      if (k > 0)
        {
          TearDown ();
          SetUp ();
        }
      const gint32 ID = layer->drawable.ID;
      const Case cases[] = {
        { tile_req (-1, 0) + tile_data (ID, 0, 64, 64, pattern (64 * 64 * 4, 3)).substr (0, 10000),
          true, "unexpected EOF" },
        { tile_req (-1, 0) + type_12 (), false, "expected tile data and received: 12" },
        { tile_req (-1, 0) + tile_data (ID, 0, 64, 63, pattern (64 * 63 * 4, 3)), false,
          "plug-in requested invalid tile (killing)" },
      };
      const Case &c = cases[k];
      SCOPED_TRACE (c.message);
      const std::vector<guint8> before = tile_bytes (layer->drawable.tiles, 0);
      vesk_test::LogCapture log;
      ASSERT_TRUE (peer_write (c.stream.data (), c.stream.size ()));
      if (c.close_pipe)
        {
          close (to_editor[1]);
          to_editor[1] = -1;
        }
      plug_in_recv_message (plug_in->my_read, G_IO_IN, plug_in);
      EXPECT_FALSE (plug_in->open);
      EXPECT_TRUE (log.contains (c.message));
      EXPECT_EQ (tile_bytes (layer->drawable.tiles, 0), before);
    }
}

// A plug-in that stops in the middle of a tile is waited for as long as
// the stall bound, and ended; one that has been answered and stays quiet is
// waited for only briefly, and left open for the main loop.
TEST_F (PlugInPipe, AStalledTileEndsThePlugInAQuietPlugInIsLeftOpen)
{
  const int stall = plug_in_stall_timeout;
  plug_in_stall_timeout = 300;
  // No tile after the go-ahead, no acknowledgement of a tile, and a tile
  // sent and acknowledged.
  for (int k = 0; k < 3; k++)
    {
      // Each case has a layer of its own.
      const gint32 ID = layer->drawable.ID;
      const std::string stream[] = { tile_req (-1, 0), tile_req (ID, 0),
                                     tile_req (-1, 0)
                                       + tile_data (ID, 0, 64, 64, pattern (64 * 64 * 4, 9)) };
      const bool stalls = k < 2;
      SCOPED_TRACE (k);
      vesk_test::LogCapture log;
      ASSERT_TRUE (peer_write (stream[k].data (), stream[k].size ()));
      const auto start = std::chrono::steady_clock::now ();
      plug_in_recv_message (plug_in->my_read, G_IO_IN, plug_in);
      const auto took = std::chrono::steady_clock::now () - start;
      EXPECT_EQ (plug_in->open, !stalls);
      EXPECT_EQ (log.contains ("did not answer in time"), stalls);
      EXPECT_EQ (took >= std::chrono::milliseconds (300), stalls);
      TearDown ();
      SetUp ();
    }
  plug_in_stall_timeout = stall;
}

// Tiles a plug-in asks for land straight in its buffer when that has their
// size; one of another size, a message that is no tile and what comes after
// them read as they were sent, wherever the pipe cuts the stream: at every
// boundary of a message and of a tile's head, and in its pixels.
TEST (PlugInPeer, TilesReadAsSentWhereverThePipeCutsThem)
{
  proto_init ();
  peer::Pipes &p = peer::pipes ();

  // Read in turn: the first tile (nowhere to land), a smaller one, a larger
  // one, one that lands, then a message where a tile was asked for, and a
  // tile read as a message.
  const std::vector<std::vector<guint8>> tiles = { pattern (64 * 64 * 4, 4), pattern (36 * 64 * 4, 5),
                                                   pattern (64 * 64 * 4, 6), pattern (64 * 64 * 4, 7) };
  const std::vector<guint8> last = pattern (8 * 8 * 4, 8);
  std::vector<std::string> messages;
  std::string asked;
  for (size_t n = 0; n < tiles.size (); n++)
    {
      messages.push_back (tile_data (1, gint32 (n), n == 1 ? 36 : 64, 64, tiles[n]));
      asked += tile_req (1, gint32 (n)) + tile_ack ();
    }
  messages.push_back (type_12 ());
  asked += tile_req (1, gint32 (tiles.size ()));
  messages.push_back (tile_data (1, 9, 8, 8, last));

  std::set<size_t> splits;
  const std::string stream = joined (messages, { 1, 4, 5, 31, 32, 33, 4096, 9000, 16000 }, &splits);
  ASSERT_LT (stream.size (), size_t (65536));   // the pipe holds it whole

  for (size_t split : splits)
    {
      SCOPED_TRACE ("cut after byte " + std::to_string (split));
      // The stream ends after its last byte: a byte lost is a failed read.
      int to_peer[2], from_peer[2];
      ASSERT_TRUE (process_pipe (to_peer) && process_pipe (from_peer));
      process_set_nonblocking (from_peer[0]);
      p.in = wire_channel_new (to_peer[0]);
      p.out = wire_channel_new (from_peer[1]);
      p.input_pos = p.input_end = 0;
      wire_set_reader (peer::read);
      wire_set_writer (peer::write);
      wire_set_flusher (peer::flush);
      ASSERT_EQ (write (to_peer[1], stream.data (), split), ssize_t (split));
      std::thread rest ([&] {
        int queued;
        while (ioctl (to_peer[0], FIONREAD, &queued) == 0 && queued > 0)
          std::this_thread::yield ();
        if (write (to_peer[1], stream.data () + split, stream.size () - split) < 0)
          ADD_FAILURE ();
        close (to_peer[1]);
      });
      std::vector<guint8> data;
      ProtoTileData info;
      for (size_t n = 0; n < tiles.size (); n++)
        {
          EXPECT_TRUE (peer::get_tile (1, gint32 (n), 0, &info, &data));
          EXPECT_EQ (info.tile_num, gint32 (n));
          EXPECT_EQ (data, tiles[n]);
        }
      EXPECT_FALSE (peer::get_tile (1, gint32 (tiles.size ()), 0, &info, &data));
      WireMessage msg;
      if (peer::recv (&msg))
        {
          const ProtoTileData *tile = static_cast<ProtoTileData *> (msg.data);
          const bool whole = msg.type == PROTO_TILE_DATA && tile->tile_num == 9
                             && proto_tile_data_bytes (tile) == gint32 (last.size ());
          EXPECT_TRUE (whole);
          if (whole)
            {
              EXPECT_EQ (std::vector<guint8> (tile->data, tile->data + last.size ()), last);
            }
          wire_destroy (&msg);
        }
      else
        ADD_FAILURE () << "the tile after the message was not read";
      rest.join ();
      EXPECT_EQ (p.input_pos, p.input_end);
      EXPECT_EQ (vesk_test::read_available (from_peer[0]), asked);
      g_io_channel_unref (p.in);
      g_io_channel_unref (p.out);
      p.in = p.out = nullptr;
      for (int fd : { to_peer[0], from_peer[0], from_peer[1] })
        close (fd);
      wire_clear_error ();
    }
}
