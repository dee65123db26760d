// Forked scenarios and a folder's file events.

#include "app_child.h"

#include "support/test_support.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace app_test {

ChildResult run_in_child (const std::string &personal, const std::function<std::string ()> &body)
{
  vesk_test::TempDir io;
  const std::string out_path = io.file ("out"), err_path = io.file ("err");
  int pipe_fds[2];
  if (pipe (pipe_fds) != 0)
    return {};
  std::fflush (stdout);
  std::fflush (stderr);
  const pid_t pid = fork ();
  if (pid == 0)
    {
      close (pipe_fds[0]);
      setenv ("VESK_DIRECTORY", personal.c_str (), 1);
      const int out = open (out_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open (err_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2 (out, 1);
      dup2 (err, 2);
      close (out);
      close (err);
      const std::string failures = body ();
      if (write (pipe_fds[1], failures.data (), failures.size ()) < 0)
        _exit (3);
      close (pipe_fds[1]);
      std::exit (0);
    }
  close (pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read (pipe_fds[0], buffer, sizeof buffer)) > 0)
    result.failures.append (buffer, size_t (n));
  close (pipe_fds[0]);
  int status = 0;
  waitpid (pid, &status, 0);
  result.status = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
  result.out = vesk_test::read_file (out_path);
  result.err = vesk_test::read_file (err_path);
  return result;
}

FolderWatch::FolderWatch (const std::string &folder)
{
  fd_ = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch (fd_, folder.c_str (), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO);
}

FolderWatch::~FolderWatch ()
{
  close (fd_);
}

std::vector<std::string> FolderWatch::events ()
{
  alignas (inotify_event) char buffer[8192];
  ssize_t n;
  while ((n = read (fd_, buffer, sizeof buffer)) > 0)
    for (char *p = buffer; p < buffer + n;)
      {
        const inotify_event *event = reinterpret_cast<const inotify_event *> (p);
        if (event->len)
          {
            const char *kind = (event->mask & IN_OPEN) ? "open " : "write ";
            events_.push_back (kind + std::string (event->name));
          }
        p += sizeof (inotify_event) + event->len;
      }
  return events_;
}

std::vector<std::string> only (const std::vector<std::string> &events,
                               const std::vector<std::string> &names)
{
  std::vector<std::string> kept;
  for (const std::string &event : events)
    if (std::find (names.begin (), names.end (), event) != names.end ())
      kept.push_back (event);
  return kept;
}

} // namespace app_test
