// The editor's codec against a second, independent reading of the protocol
// in Python: each side decodes what the other encodes, to the byte.

#include "procedures/proto.h"
#include "wire_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using wire_test::hex;

extern char **environ;

namespace {

std::string peer_script ()
{
  return std::string (VESK_SOURCE_DIR) + "/tests/plugins/python/wire_roundtrip.py";
}

// Starts the Python peer; the child keeps only the descriptors that are not
// close-on-exec.
pid_t start_peer (const std::vector<std::string> &args)
{
  char *python = g_find_program_in_path ("python3");
  if (!python)
    return -1;
  std::vector<std::string> argv_s{ python, peer_script () };
  g_free (python);
  argv_s.insert (argv_s.end (), args.begin (), args.end ());
  std::vector<char *> argv;
  for (auto &a : argv_s)
    argv.push_back (a.data ());
  argv.push_back (nullptr);

  pid_t pid;
  if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data (), environ) != 0)
    return -1;
  return pid;
}

int wait_status (pid_t pid)
{
  int status = 0;
  waitpid (pid, &status, 0);
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

std::string read_all (int fd)
{
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while ((n = read (fd, buf, sizeof buf)) > 0)
    bytes.append (buf, n);
  return bytes;
}

// A pipe whose end on this side is close-on-exec and whose other end the
// peer inherits.
void peer_pipe (int fds[2], bool peer_reads)
{
  ASSERT_EQ (pipe (fds), 0);
  fcntl (fds[peer_reads ? 1 : 0], F_SETFD, FD_CLOEXEC);
}

struct PythonPeer : testing::Test
{
  wire_test::MemoryWire mem;
  std::vector<wire_test::Fixture> fixtures = wire_test::make_fixtures ();

  void SetUp () override
  {
    if (char *python = g_find_program_in_path ("python3"))
      g_free (python);
    else
      GTEST_SKIP () << "python3 is not installed";
  }
  void TearDown () override { wire_test::free_fixtures (fixtures); }

  // Splits a stream of messages and compares each with its fixture's bytes.
  void expect_fixture_stream (const std::string &stream)
  {
    size_t pos = 0;
    for (auto &f : fixtures)
      {
        SCOPED_TRACE (f.name);
        std::string expected = mem.encode (&f.msg);
        WireMessage msg;
        size_t consumed = 0;
        ASSERT_TRUE (mem.decode (stream.substr (pos), &msg, &consumed));
        EXPECT_EQ (hex (stream.substr (pos, consumed)), hex (expected));
        EXPECT_EQ (hex (mem.encode (&msg)), hex (expected));
        wire_destroy (&msg);
        pos += consumed;
      }
    EXPECT_EQ (pos, stream.size ()) << "bytes left after the last fixture";
  }
};

} // namespace

TEST_F (PythonPeer, PythonEncodesTheEditorsBytes)
{
  int from_peer[2];
  peer_pipe (from_peer, false);
  pid_t pid = start_peer ({ "emit", std::to_string (from_peer[1]) });
  ASSERT_GT (pid, 0);
  close (from_peer[1]);
  std::string stream = read_all (from_peer[0]);
  close (from_peer[0]);
  ASSERT_EQ (wait_status (pid), 0);

  expect_fixture_stream (stream);
}

TEST_F (PythonPeer, PythonDecodesTheEditorsMessagesOverAPipe)
{
  int to_peer[2], from_peer[2];
  peer_pipe (to_peer, true);
  peer_pipe (from_peer, false);
  pid_t pid = start_peer ({ "check", std::to_string (to_peer[0]), std::to_string (from_peer[1]) });
  ASSERT_GT (pid, 0);
  close (to_peer[0]);
  close (from_peer[1]);

  std::string echo;
  std::thread reader ([&] { echo = read_all (from_peer[0]); });

  // The editor's side writes straight to the channel, as to a plug-in.
  wire_set_writer (nullptr);
  wire_clear_error ();
  GIOChannel *channel = wire_channel_new (to_peer[1]);
  for (auto &f : fixtures)
    EXPECT_TRUE (wire_write_msg (channel, &f.msg)) << f.name;
  g_io_channel_unref (channel);
  close (to_peer[1]);

  reader.join ();
  close (from_peer[0]);
  EXPECT_EQ (wait_status (pid), 0) << "the peer found a message that differs from its own";
  expect_fixture_stream (echo);
}
