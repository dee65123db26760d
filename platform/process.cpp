// Child processes on POSIX: spawn with an argument vector, reap with a bound.

#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// The lowest number a pipe end may have: above the standard descriptors and
// the numbers the child's descriptors are moved to, so that moving one can
// never overwrite another.
constexpr int PROCESS_LOWEST_FD = PROCESS_FIRST_CHILD_FD + 2;

// Moves fd up to PROCESS_LOWEST_FD or above, close-on-exec.
bool raise_fd (int *fd)
{
  if (*fd >= PROCESS_LOWEST_FD)
    return true;
  int moved = fcntl (*fd, F_DUPFD_CLOEXEC, PROCESS_LOWEST_FD);
  if (moved < 0)
    return false;
  close (*fd);
  *fd = moved;
  return true;
}

gint64 now_ms ()
{
  return g_get_monotonic_time () / 1000;
}

// TRUE once the child has been reaped; retries on EINTR.
bool reaped (pid_t pid, int flags)
{
  for (;;)
    {
      int status;
      pid_t r = waitpid (pid, &status, flags);
      if (r == pid)
        return true;
      if (r < 0 && errno == EINTR)
        continue;
      // ECHILD: nothing left to reap.
      return r < 0;
    }
}

// Waits up to ms for the child to become reapable: on a process descriptor
// when the system has them, else in short sleeps.
void wait_for_exit (pid_t pid, int ms)
{
#ifdef SYS_pidfd_open
  int pidfd = int (syscall (SYS_pidfd_open, pid, 0));
  if (pidfd >= 0)
    {
      pollfd fd = { pidfd, POLLIN, 0 };
      while (poll (&fd, 1, ms) < 0 && errno == EINTR)
        ;
      close (pidfd);
      return;
    }
#endif
  gint64 deadline = now_ms () + ms;
  int pause_us = 20;
  while (now_ms () < deadline)
    {
      siginfo_t info = {};
      if (waitid (P_PID, id_t (pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0
          || info.si_pid != 0)
        return;
      process_sleep_us (pause_us);
      pause_us = pause_us < 5000 ? pause_us * 2 : 5000;
    }
}

} // namespace

void process_ignore_sigpipe ()
{
  signal (SIGPIPE, SIG_IGN);
}

gboolean process_pipe (int fds[2])
{
  if (pipe2 (fds, O_CLOEXEC) != 0)
    return FALSE;
  if (raise_fd (&fds[0]) && raise_fd (&fds[1]))
    return TRUE;
  int saved = errno;
  close (fds[0]);
  close (fds[1]);
  errno = saved;
  return FALSE;
}

void process_set_binary_mode (int)
{
}

void process_set_nonblocking (int fd)
{
  int flags = fcntl (fd, F_GETFL);
  if (flags >= 0)
    fcntl (fd, F_SETFL, flags | O_NONBLOCK);
}

gboolean process_write_parts (int fd, iovec *parts, int count,
                              gboolean (*wait_for_room) (int fd, void *data), void *data)
{
  while (count > 0)
    {
      if (parts->iov_len == 0)
        {
          parts++;
          count--;
          continue;
        }
      ssize_t n = writev (fd, parts, count);
      if (n > 0)
        {
          size_t done = size_t (n);
          while (count > 0 && done >= parts->iov_len)
            {
              done -= parts->iov_len;
              parts++;
              count--;
            }
          if (count > 0)
            {
              parts->iov_base = static_cast<char *> (parts->iov_base) + done;
              parts->iov_len -= done;
            }
          continue;
        }
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0 && errno == EAGAIN && wait_for_room && wait_for_room (fd, data))
        continue;
      return FALSE;
    }
  return TRUE;
}

pid_t process_spawn (const char *program, char *const argv[], const int *child_fds,
                     int n_child_fds)
{
  // The handed descriptors must lie above the numbers they are moved to.
  std::vector<int> sources;
  for (int i = 0; i < n_child_fds; i++)
    {
      if (child_fds[i] < PROCESS_LOWEST_FD)
        {
          errno = EBADF;
          return -1;
        }
      sources.push_back (child_fds[i]);
    }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init (&actions);
  posix_spawnattr_init (&attributes);

  // dup2 clears close-on-exec on the copy; everything else above them goes.
  for (int i = 0; i < n_child_fds; i++)
    posix_spawn_file_actions_adddup2 (&actions, sources[size_t (i)], PROCESS_FIRST_CHILD_FD + i);
  posix_spawn_file_actions_addclosefrom_np (&actions, PROCESS_FIRST_CHILD_FD + n_child_fds);

  sigset_t defaults;
  sigemptyset (&defaults);
  sigaddset (&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault (&attributes, &defaults);
  sigset_t none;
  sigemptyset (&none);
  posix_spawnattr_setsigmask (&attributes, &none);
  posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = posix_spawn (&pid, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy (&actions);
  posix_spawnattr_destroy (&attributes);
  if (rc != 0)
    {
      errno = rc;
      return -1;
    }
  return pid;
}

gboolean process_reap (pid_t pid, int timeout_ms)
{
  if (pid <= 0)
    return TRUE;
  if (reaped (pid, WNOHANG))
    return TRUE;
  if (timeout_ms > 0)
    {
      wait_for_exit (pid, timeout_ms);
      if (reaped (pid, WNOHANG))
        return TRUE;
    }
  process_kill (pid);
  reaped (pid, 0);
  return FALSE;
}

void process_kill (pid_t pid)
{
  if (pid > 0)
    kill (pid, SIGKILL);
}

void process_sleep_us (int microseconds)
{
  timespec pause = { microseconds / 1000000, long (microseconds % 1000000) * 1000 };
  while (nanosleep (&pause, &pause) != 0 && errno == EINTR)
    ;
}
