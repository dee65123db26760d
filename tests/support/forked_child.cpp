// Forked scenarios.

#include "support/forked_child.h"

#include "support/test_support.h"

#include <glib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vesk_test {

ForkedResult run_forked (const std::function<std::string ()> &scenario, int seconds)
{
  TempDir io;
  const std::string out_path = io.file ("out"), err_path = io.file ("err");
  int pipe_fds[2];
  // Not inherited by programs the scenario starts.
  if (pipe2 (pipe_fds, O_CLOEXEC) != 0)
    return {};
  // Text still buffered here would be copied into the child by fork and appear a second time, in
  // the scenario's captured output.
  std::fflush (stdout);
  std::fflush (stderr);
  const pid_t pid = fork ();
  if (pid == 0)
    {
      close (pipe_fds[0]);
      const int out = open (out_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open (err_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2 (out, 1);
      dup2 (err, 2);
      close (out);
      close (err);
      const std::string answer = scenario ();
      if (write (pipe_fds[1], answer.data (), answer.size ()) < 0)
        _exit (3);
      close (pipe_fds[1]);
      // exit flushes stdio into the two output files, which _exit would lose. It does not unwind
      // the stack, so the child's copy of io leaves the folder for the parent to read.
      std::exit (0);
    }
  // read reports end of file once every write end is closed, so the parent gives up its own before
  // it starts reading.
  close (pipe_fds[1]);

  ForkedResult result;
  const gint64 end = g_get_monotonic_time () + gint64 (seconds) * G_USEC_PER_SEC;
  bool timed_out = false;
  char buffer[4096];
  for (;;)
    {
      int wait_ms = -1;
      if (seconds > 0)
        {
          const gint64 left = (end - g_get_monotonic_time ()) / 1000;
          if (left <= 0)
            {
              timed_out = true;
              break;
            }
          wait_ms = int (std::min<gint64> (left, 1000));
        }
      pollfd p = { pipe_fds[0], POLLIN, 0 };
      // A wait that runs out or is interrupted goes round again, and the time left is worked out
      // afresh from the fixed end.
      if (poll (&p, 1, wait_ms) <= 0)
        continue;
      const ssize_t n = read (pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0)
        break;
      result.answer.append (buffer, size_t (n));
    }
  close (pipe_fds[0]);
  if (timed_out)
    kill (pid, SIGKILL);
  int status = 0;
  waitpid (pid, &status, 0);
  // The timeout is tested first, since the SIGKILL sent above would otherwise show as 128 + 9 =
  // 137.
  result.status = timed_out             ? -2
                  : WIFEXITED (status) ? WEXITSTATUS (status)
                                       : 128 + WTERMSIG (status);
  result.out = read_file (out_path);
  result.err = read_file (err_path);
  return result;
}

} // namespace vesk_test
