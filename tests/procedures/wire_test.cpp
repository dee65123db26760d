// The wire layer and the protocol codec: exact bytes, round trips, and
// input from a broken or hostile peer.

#include "procedures/procedural_db.h"
#include "procedures/proto.h"
#include "support/test_support.h"
#include "wire_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstring>

using wire_test::hex;
using wire_test::MemoryWire;

namespace {

// Builds the expected bytes without the codec, so that a mistake there cannot cancel out. Most
// significant byte first: 57 is 00 00 00 39 and -1 is ff ff ff ff. The cast to unsigned keeps the
// shifts well defined for negative values.
std::string be32 (gint32 v)
{
  guint32 u = static_cast<guint32> (v);
  return { char (u >> 24), char (u >> 16), char (u >> 8), char (u) };
}

// The length counts the closing NUL: "foo" becomes 00 00 00 04 66 6f 6f 00. A null string cannot
// be made this way; it is be32 (0) alone.
std::string str (const std::string &s)
{
  return be32 (gint32 (s.size () + 1)) + s + std::string (1, '\0');
}

// A double travels as decimal text in the form of a string, so malformed numbers can be built with
// str too.
std::string double_text (const std::string &digits)
{
  return str (digits);
}

std::string fifty_zeros ()
{
  return std::string (50, '0');
}

// googletest makes a new object for each test. mem comes first, so memory is in place before the
// fixtures are built, and TearDown frees them while it still is.
struct Wire : testing::Test
{
  MemoryWire mem;
  std::vector<wire_test::Fixture> fixtures = wire_test::make_fixtures ();
  void TearDown () override { wire_test::free_fixtures (fixtures); }

  // The pointer leads into the vector, so it holds until TearDown. An unknown name fails the test
  // but still returns a message, so that the caller has something to encode.
  WireMessage *fixture (const std::string &name)
  {
    for (auto &f : fixtures)
      if (f.name == name)
        return &f.msg;
    ADD_FAILURE () << "no fixture " << name;
    return &fixtures[0].msg;
  }

  // Decodes bytes that must fail, and checks that nothing is kept.
  void expect_refused (const std::string &bytes, const std::string &what)
  {
    // Starts from a bogus type and pointer, to show that a failed read itself puts null in data.
    // Were the old pointer left there, a later wire_destroy could follow it.
    WireMessage msg = { 77, reinterpret_cast<gpointer> (1) };
    EXPECT_FALSE (mem.decode (bytes, &msg)) << what;
    EXPECT_EQ (msg.data, nullptr) << what;
    // Refused contents must set the error flag just as a short read does.
    EXPECT_TRUE (wire_error ()) << what;
  }
};

} // namespace

TEST_F (Wire, ValuesHaveTheirExactBytes)
{
  guint32 one = 1;
  guint16 minus_two = 0xfffe;
  gchar ab[] = "ab";
  gchar *strings[] = { ab, nullptr };
  gdouble half = 0.5;

  // The value writers are called directly here, without encode, so written has to be emptied by
  // hand before each.
  mem.written.clear ();
  ASSERT_TRUE (wire_write_int32 (nullptr, &one, 1));
  EXPECT_EQ (hex (mem.written), "00 00 00 01");
  mem.written.clear ();
  ASSERT_TRUE (wire_write_int16 (nullptr, &minus_two, 1));
  EXPECT_EQ (hex (mem.written), "ff fe");
  mem.written.clear ();
  // "ab" has length 3 with its NUL; the null string adds four zero bytes and nothing more.
  ASSERT_TRUE (wire_write_string (nullptr, strings, 2));
  EXPECT_EQ (hex (mem.written), "00 00 00 03 61 62 00 00 00 00 00");
  mem.written.clear ();
  ASSERT_TRUE (wire_write_double (nullptr, &half, 1));
  // The length is 2 for "5.", 50 zeros, 4 for "e-01" and 1 for the NUL: 57.
  EXPECT_EQ (mem.written, be32 (57) + "5." + fifty_zeros () + "e-01" + std::string (1, '\0'));

  // A count of 0 or less moves nothing and succeeds.
  mem.written.clear ();
  EXPECT_TRUE (wire_write_int32 (nullptr, &one, 0));
  EXPECT_TRUE (wire_read_string (nullptr, strings, -1));
  EXPECT_TRUE (mem.written.empty ());
}

TEST_F (Wire, DoublesAreWrittenInTheCLocaleWhateverTheLocale)
{
  const char *old = setlocale (LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // The toolkit's start-up takes the user's number format; build one with a
  // decimal comma when the system has none installed.
  vesk_test::TempDir locales;
  if (!setlocale (LC_NUMERIC, "de_DE.UTF-8"))
    {
      // The outcome is judged by the setlocale below, not by the program's result.
      vesk_test::run_program ("/usr/bin/localedef",
                              { "-i", "de_DE", "-f", "UTF-8", locales.file ("de_DE.UTF-8") }, {});
      // Needed only while setlocale looks the locale up, so it is removed straight after and does
      // not affect later lookups.
      g_setenv ("LOCPATH", locales.path ().c_str (), TRUE);
      bool made = setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
      g_unsetenv ("LOCPATH");
      if (!made)
        GTEST_SKIP () << "no locale with a decimal comma";
    }
  ASSERT_STREQ (localeconv ()->decimal_point, ",");

  // In this locale plain printf formatting would give "2,5", and plain strtod would stop at the
  // point and read 2.
  gdouble value = 2.5;
  mem.written.clear ();
  wire_write_double (nullptr, &value, 1);
  gdouble back = 0;
  // A lone double is no message, so the bytes are handed to the reader by hand instead of through
  // decode.
  mem.input = mem.written;
  mem.pos = 0;
  EXPECT_TRUE (wire_read_double (nullptr, &back, 1));
  // Restored before the checks, which do not depend on the locale.
  setlocale (LC_NUMERIC, saved.c_str ());
  // The text starts after the four length bytes.
  EXPECT_EQ (mem.written.substr (4, 3), "2.5");
  EXPECT_EQ (back, 2.5);
}

TEST_F (Wire, MessagesHaveTheirExactLayout)
{
  EXPECT_EQ (mem.encode (fixture ("proc_run_empty")), be32 (5) + str ("foo") + be32 (0));

  // An int8 array takes its length from the int32 before it; a colour is
  // three bytes; a parasite without a name is its type and a null string.
  ProtoParam params[4] = {};
  // These parameters live on the stack, so the message is encoded but must not go to wire_destroy.
  params[0].type = PDB_INT32;
  params[0].data.d_int32 = 3;
  params[1].type = PDB_INT8ARRAY;
  gint8 bytes[3] = { 1, 2, -3 };
  params[1].data.d_int8array = bytes;
  params[2].type = PDB_COLOR;
  params[2].data.d_color = { 10, 20, 30 };
  params[3].type = PDB_PARASITE;
  char name[] = "run";
  ProtoProcRun run = { name, 4, params };
  WireMessage msg = { PROTO_PROC_RUN, &run };
  // Each value follows its type number: 0 for the int32, 7 for the int8 array, 10 for the colour,
  // 20 for the parasite. The array has no length of its own, and its -3 is the byte fd.
  EXPECT_EQ (hex (mem.encode (&msg)),
             hex (be32 (5) + str ("run") + be32 (4) + be32 (0) + be32 (3) + be32 (7)
                  + "\x01\x02\xfd" + be32 (10) + "\x0a\x14\x1e" + be32 (20) + be32 (0)));

  // The configuration: four int32, gamma, install_cmap, three of the four
  // colour-cube values, the display.
  std::string config = mem.encode (fixture ("config"));
  // The type takes 4 bytes, four int32 take 16, gamma 4 + 57 = 61, four single bytes 4 and the
  // display 4: 89 in all.
  EXPECT_EQ (config.size (), 4u + 16 + 61 + 4 + 4);
  EXPECT_EQ (config.substr (0, 20), be32 (1) + be32 (3) + be32 (64) + be32 (64) + be32 (-1));
  EXPECT_EQ (config.substr (20, 4), be32 (57));
  // 4 + 16 + 61 = 81 is where gamma ends.
  EXPECT_EQ (hex (config.substr (81)), "01 06 07 04 00 00 00 05");

  EXPECT_EQ (mem.encode (fixture ("tile_data")),
             be32 (4) + be32 (7) + be32 (3) + be32 (0) + be32 (3) + be32 (2) + be32 (2)
             + be32 (0) + std::string (reinterpret_cast<char *> (
                                         static_cast<ProtoTileData *> (fixture ("tile_data")->data)->data),
                                       12));
  // The type and seven int32, 32 bytes: a 64 by 64 tile whose pixels are not in the message.
  EXPECT_EQ (mem.encode (fixture ("tile_data_shm")).size (), 4u + 7 * 4);
  EXPECT_EQ (mem.encode (fixture ("quit")), be32 (0));
  EXPECT_EQ (mem.encode (fixture ("type_12")), be32 (12));
}

TEST_F (Wire, EveryMessageRoundTripsAndEverySenderFlushes)
{
  // Compares by encoding again, which covers each payload without a comparison per struct. A field
  // missing from both reader and writer would slip through, hence the look at single values
  // further down.
  for (auto &f : fixtures)
    {
      SCOPED_TRACE (f.name);
      std::string bytes = mem.encode (&f.msg);
      WireMessage back;
      size_t consumed = 0;
      ASSERT_TRUE (mem.decode (bytes, &back, &consumed));
      // Messages follow one another without separators, so a reader that took a byte too few or
      // too many would spoil the next one.
      EXPECT_EQ (consumed, bytes.size ());
      EXPECT_EQ (back.type, f.msg.type);
      EXPECT_EQ (hex (mem.encode (&back)), hex (bytes));
      wire_destroy (&back);
    }

  // The decoded parameters hold what was sent.
  WireMessage back;
  ASSERT_TRUE (mem.decode (mem.encode (fixture ("proc_run_every_type")), &back));
  ProtoProcRun *run = static_cast<ProtoProcRun *> (back.data);
  EXPECT_STREQ (run->name, "vesk_every_type");
  EXPECT_EQ (run->params[1].data.d_int16, -2);
  EXPECT_EQ (run->params[2].data.d_int8, -5);
  // Exact equality is right here: the text has 51 significant digits, and 17 are enough to restore
  // a double.
  EXPECT_EQ (run->params[4].data.d_float, -1234.5678e100);
  EXPECT_EQ (run->params[7].data.d_string, nullptr);
  EXPECT_STREQ (run->params[8].data.d_string, "");
  EXPECT_EQ (run->params[10].data.d_int32array[2], 2147483647);
  EXPECT_EQ (run->params[16].data.d_int8array, nullptr);
  EXPECT_EQ (run->params[20].data.d_stringarray[1], nullptr);
  wire_destroy (&back);

  ProtoConfig *sent = static_cast<ProtoConfig *> (fixture ("config")->data);
  ASSERT_TRUE (mem.decode (mem.encode (fixture ("config")), &back));
  ProtoConfig *config = static_cast<ProtoConfig *> (back.data);
  EXPECT_EQ (config->gamma, sent->gamma);
  EXPECT_EQ (config->color_cube[2], 4);
  // Sent as 24, but the fourth value is not on the wire.
  EXPECT_EQ (config->color_cube[3], 0);
  wire_destroy (&back);

  typedef gboolean (*Sender) (GIOChannel *);
  // From here on just the senders below are to be counted: four without a payload, then two with
  // one, makes 6.
  mem.flushes = 0;
  for (Sender send : { proto_quit_write, proto_tile_ack_write, proto_extension_ack_write,
                       proto_type_12_write })
    EXPECT_TRUE (send (nullptr));
  EXPECT_TRUE (proto_config_write (nullptr, sent));
  EXPECT_TRUE (proto_proc_run_write (nullptr, static_cast<ProtoProcRun *> (fixture ("proc_run_empty")->data)));
  EXPECT_EQ (mem.flushes, 6);
}

TEST_F (Wire, EveryTruncationFailsCleanly)
{
  vesk_test::LogCapture log;
  for (auto &f : fixtures)
    {
      std::string bytes = mem.encode (&f.msg);
      // Starts at 0, the empty input, and stops one byte short of the whole message. Cuts inside
      // the type matter too: data must be null even when no type could be read.
      for (size_t cut = 0; cut < bytes.size (); cut++)
        expect_refused (bytes.substr (0, cut), f.name + " cut at " + std::to_string (cut));
    }
  EXPECT_TRUE (log.contains ("wire_read: error"));
}

TEST_F (Wire, HostileInputIsRefused)
{
  // The start shared by the cases about parameters: type and name, so that the parameter count
  // comes next.
  const std::string run = be32 (PROTO_PROC_RUN) + str ("p");
  const std::string i32 = be32 (PDB_INT32);
  // Each case names the log text it must cause, since input that slipped past its check would
  // often fail anyway, for want of bytes, with another message. Limits are overstepped by one
  // where possible, such as a width of 65. In the install case the 32 zero bytes are eight null
  // strings, followed by the type and a count of -1.
  struct { const char *what; std::string bytes; const char *message; } cases[] = {
    { "unknown message type", be32 (13), "could not find handler for message: 13" },
    { "negative string length", be32 (PROTO_PROC_UNINSTALL) + be32 (-1), "bad string length" },
    { "string over the limit", be32 (PROTO_PROC_UNINSTALL) + be32 (WIRE_MAX_STRING + 1),
      "bad string length" },
    { "string length with no bytes behind it", be32 (PROTO_PROC_UNINSTALL) + be32 (WIRE_MAX_STRING) + "abc",
      "wire_read: error" },
    { "negative parameter count", run + be32 (-1), "count -1 out of range" },
    { "too many parameters", run + be32 (PROTO_MAX_PARAMS + 1), "out of range" },
    { "array first", run + be32 (1) + be32 (PDB_INT8ARRAY), "no valid length" },
    { "array after a float", run + be32 (2) + be32 (PDB_FLOAT) + double_text ("3") + be32 (PDB_INT8ARRAY),
      "no valid length" },
    { "array after a negative count", run + be32 (2) + i32 + be32 (-1) + be32 (PDB_INT32ARRAY),
      "no valid length" },
    { "array over the limit", run + be32 (2) + i32 + be32 (PROTO_MAX_ARRAY + 1) + be32 (PDB_STRINGARRAY),
      "no valid length" },
    { "array longer than its bytes", run + be32 (2) + i32 + be32 (1 << 20) + be32 (PDB_FLOATARRAY),
      "wire_read: error" },
    { "number without text", run + be32 (1) + be32 (PDB_FLOAT) + be32 (0), "bad number" },
    { "number that is no number", run + be32 (1) + be32 (PDB_FLOAT) + str ("abc"), "bad number" },
    { "number text too long", run + be32 (1) + be32 (PDB_FLOAT) + str (std::string (200, '1')),
      "bad number" },
    { "negative parasite size", run + be32 (1) + be32 (PDB_PARASITE) + str ("n") + be32 (0) + be32 (-5),
      "out of range" },
    { "negative install count", be32 (PROTO_PROC_INSTALL) + std::string (32, '\0') + be32 (1) + be32 (-1),
      "out of range" },
    { "tile of five bytes a pixel", be32 (PROTO_TILE_DATA) + be32 (1) + be32 (0) + be32 (0) + be32 (5)
                                      + be32 (1) + be32 (1) + be32 (0), "out of range" },
    { "tile too wide", be32 (PROTO_TILE_DATA) + be32 (1) + be32 (0) + be32 (0) + be32 (4)
                         + be32 (65) + be32 (1) + be32 (0), "out of range" },
    { "tile of negative height", be32 (PROTO_TILE_DATA) + be32 (1) + be32 (0) + be32 (0) + be32 (4)
                                   + be32 (64) + be32 (-64) + be32 (0), "out of range" },
  };
  for (const auto &c : cases)
    {
      // A fresh capture for each case, so that a message from an earlier one cannot satisfy the
      // check.
      vesk_test::LogCapture log;
      expect_refused (c.bytes, c.what);
      EXPECT_TRUE (log.contains (c.message)) << c.what;
    }
}

TEST_F (Wire, ReceivedStringsAlwaysEndInANul)
{
  WireMessage msg;
  // The length says 3, but the last byte is c and not a NUL. The reader puts the NUL over it, so
  // the name is "ab" and never runs past its buffer.
  ASSERT_TRUE (mem.decode (be32 (PROTO_PROC_UNINSTALL) + be32 (3) + "abc", &msg));
  EXPECT_STREQ (static_cast<ProtoProcUninstall *> (msg.data)->name, "ab");
  wire_destroy (&msg);
}

namespace {

// Handlers are plain functions, so the test passes them the amount through this variable.
gsize charge_each = 0;

// Charges twice without allocating or reading anything; a refused first charge skips the second.
// With data null there is nothing to destroy.
gboolean charging_read (GIOChannel *, WireMessage *msg)
{
  msg->data = nullptr;
  return wire_charge (charge_each) && wire_charge (charge_each);
}

gboolean nothing_to_write (GIOChannel *, WireMessage *) { return TRUE; }
void nothing_to_destroy (WireMessage *) {}

} // namespace

TEST_F (Wire, OneMessageMayAllocateOnlySoMuch)
{
  // Since charging_read takes no bytes, the type number alone is a complete message.
  wire_register (1000, charging_read, nothing_to_write, nothing_to_destroy);
  WireMessage msg;
  // Two halves add up to no more than the limit, so both charges pass.
  charge_each = WIRE_MAX_MESSAGE / 2;
  EXPECT_TRUE (mem.decode (be32 (1000), &msg));
  // The budget is per message: the next one starts afresh.
  EXPECT_TRUE (mem.decode (be32 (1000), &msg));

  vesk_test::LogCapture log;
  // Each charge alone is within the limit, but the two exceed it by one or two bytes, so the
  // refusal must come from the running sum.
  charge_each = WIRE_MAX_MESSAGE / 2 + 1;
  EXPECT_FALSE (mem.decode (be32 (1000), &msg));
  EXPECT_TRUE (log.contains ("wire_read: message too large"));
}

TEST_F (Wire, ErrorFlagStopsEveryMessageUntilCleared)
{
  // Static, so that the lambda can use it without a capture; with one it would not convert to the
  // plain function pointer the wire layer takes.
  static int reads = 0;
  auto failing_writer = [] (GIOChannel *, const guint8 *, gulong) -> gboolean { return FALSE; };
  auto counting_reader = [] (GIOChannel *, guint8 *buf, gulong count) -> gboolean {
    reads++;
    // Four zero bytes read as type 0, PROTO_QUIT, which has no payload.
    std::memset (buf, 0, count);
    return TRUE;
  };

  vesk_test::LogCapture log;
  wire_set_writer (failing_writer);
  EXPECT_FALSE (proto_quit_write (nullptr));
  EXPECT_TRUE (log.contains ("wire_write: error"));
  EXPECT_TRUE (wire_error ());

  wire_set_reader (counting_reader);
  WireMessage msg;
  EXPECT_FALSE (wire_read_msg (nullptr, &msg));
  // With the flag set the call fails before it touches the reader, so nothing is taken from the
  // stream.
  EXPECT_EQ (reads, 0);
  wire_clear_error ();
  EXPECT_TRUE (wire_read_msg (nullptr, &msg));
  EXPECT_EQ (msg.type, guint32 (PROTO_QUIT));
  // A single read, for the type.
  EXPECT_EQ (reads, 1);
}

TEST_F (Wire, FlushWithoutAFlusherFails)
{
  // A missing flusher is reported by the return value alone. The error flag stays clear, so later
  // messages are not blocked.
  wire_set_flusher (nullptr);
  EXPECT_FALSE (wire_flush (nullptr));
  EXPECT_FALSE (proto_tile_ack_write (nullptr));
  EXPECT_FALSE (wire_error ());
}

TEST_F (Wire, MessagesCrossARealPipe)
{
  // With no reader or writer set, the wire layer uses the channel itself. The flusher still has to
  // be a function, because a null one counts as a failure.
  wire_set_reader (nullptr);
  wire_set_writer (nullptr);
  wire_set_flusher ([] (GIOChannel *) -> gboolean { return TRUE; });

  int fds[2];
  ASSERT_EQ (pipe (fds), 0);
  GIOChannel *reader = wire_channel_new (fds[0]);
  GIOChannel *writer = wire_channel_new (fds[1]);

  std::vector<std::string> expected;
  // The messages are written before the first is read, on one thread, so together they must fit in
  // the pipe's buffer. These take a few hundred bytes; with much larger ones the write would block
  // for good.
  for (const char *name : { "config", "tile_data", "proc_install", "proc_return" })
    {
      ASSERT_TRUE (wire_write_msg (writer, fixture (name)));
      expected.push_back (mem.encode (fixture (name)));
      // encode has left the writer pointing at memory; without this the next message would not
      // reach the pipe.
      wire_set_writer (nullptr);
    }
  g_io_channel_unref (writer);
  // The reader sees the end of the stream only once the writing end is closed; otherwise the last
  // read below would wait forever.
  close (fds[1]);

  for (const auto &bytes : expected)
    {
      WireMessage msg;
      ASSERT_TRUE (wire_read_msg (reader, &msg));
      // encode changes the writer but not the reader, so the next read still comes from the pipe.
      // decode would not do here, as it redirects the reader to memory.
      EXPECT_EQ (hex (mem.encode (&msg)), hex (bytes));
      wire_set_writer (nullptr);
      wire_destroy (&msg);
    }

  vesk_test::LogCapture log;
  WireMessage msg;
  // An end of stream exactly between two messages is a failure as well, with a log text of its
  // own.
  EXPECT_FALSE (wire_read_msg (reader, &msg));
  EXPECT_TRUE (log.contains ("wire_read: unexpected EOF (plug-in crashed?)"));
  g_io_channel_unref (reader);
  close (fds[0]);
}
