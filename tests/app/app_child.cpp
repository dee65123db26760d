// Forked scenarios and a folder's file events.

#include "app_child.h"

#include "support/forked_child.h"
#include "support/test_support.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace app_test {

// Runs test scenarios in forked children and records a folder's file events through inotify. The
// personal directory is set inside the child, so the parent's environment stays unchanged, and the
// body's answer comes back as failures.
ChildResult run_in_child (const std::string &personal, const std::function<std::string ()> &body)
{
  const vesk_test::ForkedResult run = vesk_test::run_forked ([&] {
    setenv ("VESK_DIRECTORY", personal.c_str (), 1);
    return body ();
  });
  ChildResult result;
  result.status = run.status;
  result.out = run.out;
  result.err = run.err;
  result.failures = run.answer;
  return result;
}

FolderWatch::FolderWatch (const std::string &folder)
{
  // Non-blocking, so that events () returns once the queue is empty instead of waiting.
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
        // Events on the folder itself carry no name and are skipped.
        if (event->len)
          {
            const char *kind = (event->mask & IN_OPEN) ? "open " : "write ";
            events_.push_back (kind + std::string (event->name));
          }
        // Records vary in length: len counts the name with its padding zeros.
        p += sizeof (inotify_event) + event->len;
      }
  // Earlier events stay in the list, so each call answers everything since construction.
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
