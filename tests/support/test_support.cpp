// Helpers shared by the test programs.

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk_test {

ChildEnd run_in_child (const std::function<bool ()> &fn, int timeout_s,
                       long long file_size_limit)
{
  std::fflush (stdout);
  std::fflush (stderr);
  pid_t pid = fork ();
  if (pid < 0)
    return ChildEnd::CRASHED;
  if (pid == 0)
    {
      // SIGALRM ends the child by default, and the parent reads that signal as TIMED_OUT. A
      // timeout of 0 sets no alarm.
      alarm (unsigned (timeout_s));
      if (file_size_limit > 0)
        {
          signal (SIGXFSZ, SIG_IGN);
          struct rlimit limit;
          getrlimit (RLIMIT_FSIZE, &limit);
          limit.rlim_cur = rlim_t (file_size_limit);
          setrlimit (RLIMIT_FSIZE, &limit);
        }
      const bool answer = fn ();
      // _exit skips the exit handlers and stdio buffers inherited from the parent, so the parent's
      // cleanup does not run twice.
      _exit (answer ? 0 : 1);
    }
  int status = 0;
  while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    ;
  // An fn that itself ends the process with a non-zero status also counts as FALSE_ANSWER; only
  // death by a signal can give the other two results.
  if (WIFEXITED (status))
    return WEXITSTATUS (status) == 0 ? ChildEnd::TRUE_ANSWER : ChildEnd::FALSE_ANSWER;
  if (WIFSIGNALED (status) && WTERMSIG (status) == SIGALRM)
    return ChildEnd::TIMED_OUT;
  return ChildEnd::CRASHED;
}

TempDir::TempDir ()
{
  std::string tmpl = (std::filesystem::temp_directory_path () / "vesk-test-XXXXXX").string ();
  if (!mkdtemp (tmpl.data ()))
    throw std::runtime_error ("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir ()
{
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all (path_, ec);
}

std::string TempDir::write (const std::string &name, const std::string &bytes) const
{
  std::string full = file (name);
  // The name may contain folders: "a/b.txt" creates "a" first.
  std::filesystem::create_directories (std::filesystem::path (full).parent_path ());
  std::ofstream out (full, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream is closed as the function returns, so the caller finds the bytes in the file.
  return full;
}

unsigned file_mode (const std::string &path)
{
  struct stat st;
  // The mask drops the file type but keeps the set-id and sticky bits: 0100644 gives 0644.
  return stat (path.c_str (), &st) == 0 ? st.st_mode & 07777 : 0;
}

size_t folder_entries (const std::string &folder)
{
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator (folder);
       it != std::filesystem::directory_iterator (); ++it)
    n++;
  return n;
}

std::string read_file (const std::string &path)
{
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in (path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf ();
  return s.str ();
}

std::string read_available (int fd)
{
  std::string got;
  char buf[65536];
  ssize_t n;
  // Ends at end of file (0) or when nothing is waiting (-1). On a blocking descriptor this would
  // wait until the other side closes.
  while ((n = read (fd, buf, sizeof buf)) > 0)
    got.append (buf, size_t (n));
  return got;
}

RunResult run_program (const std::string &program,
                       const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env)
{
  RunResult result;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; the dup2 copies on 1 and 2 do
  // not carry the flag and survive.
  if (pipe2 (out_pipe, O_CLOEXEC) != 0 || pipe2 (err_pipe, O_CLOEXEC) != 0)
    return result;

  std::vector<std::string> argv_s{ program };
  argv_s.insert (argv_s.end (), args.begin (), args.end ());
  std::vector<char *> argv;
  // The pointers lead into the strings of argv_s, so that vector must be complete before they are
  // taken and must outlive the spawn. The environment below follows the same rule.
  for (auto &a : argv_s)
    argv.push_back (a.data ());
  argv.push_back (nullptr);

  std::vector<std::string> env_s;
  for (const auto &[k, v] : env)
    env_s.push_back (k + "=" + v);
  std::vector<char *> envp;
  for (auto &e : env_s)
    envp.push_back (e.data ());
  envp.push_back (nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  posix_spawn_file_actions_adddup2 (&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2 (&actions, err_pipe[1], 2);
  pid_t pid;
  int rc = posix_spawn (&pid, program.c_str (), &actions, nullptr, argv.data (), envp.data ());
  posix_spawn_file_actions_destroy (&actions);
  // While the parent held these write ends, the pipes would never report their end and the loop
  // below would not finish.
  close (out_pipe[1]);
  close (err_pipe[1]);
  if (rc != 0)
    {
      close (out_pipe[0]);
      close (err_pipe[0]);
      return result;
    }

  // Both pipes are watched together: reading one to its end first could block for ever once the
  // program had filled the other.
  pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
  std::string *sinks[2] = { &result.out, &result.err };
  int open_count = 2;
  char buf[4096];
  while (open_count > 0)
    {
      if (poll (fds, 2, -1) < 0)
        break;
      for (int i = 0; i < 2; i++)
        if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)))
          {
            ssize_t n = read (fds[i].fd, buf, sizeof buf);
            if (n > 0)
              sinks[i]->append (buf, n);
            else
              {
                close (fds[i].fd);
                // poll ignores negative descriptors, so a finished stream no longer wakes the loop
                // while the other goes on.
                fds[i].fd = -1;
                open_count--;
              }
          }
    }
  int status = 0;
  waitpid (pid, &status, 0);
  if (WIFEXITED (status))
    result.status = WEXITSTATUS (status);
  return result;
}

bool rerun_alone ()
{
  const testing::TestInfo *test = testing::UnitTest::GetInstance ()->current_test_info ();
  const std::string name = std::string (test->test_suite_name ()) + "." + test->name ();
  // Either sign means the test is already alone: a filter naming exactly this test, or the
  // variable set below, which keeps the copy from starting a further copy.
  if (GTEST_FLAG_GET (filter) == name || g_getenv ("VESK_TEST_ALONE"))
    return false;

  std::map<std::string, std::string> env;
  // Splits at the first equals sign, so "A=b=c" stores "b=c" under A.
  for (char **e = environ; *e; e++)
    if (const char *equals = std::strchr (*e, '='))
      env[std::string (*e, size_t (equals - *e))] = equals + 1;
  env["VESK_TEST_ALONE"] = "1";
  char *self = g_file_read_link ("/proc/self/exe", nullptr);
  const RunResult alone = run_program (self ? self : "", { "--gtest_filter=" + name }, env);
  g_free (self);
  // Status 0 is not enough, because a filter that matches no test can also end with 0. The summary
  // line proves that one test ran and passed.
  if (alone.status != 0 || alone.out.find ("[  PASSED  ] 1 test.") == std::string::npos)
    ADD_FAILURE () << "run alone, the test failed:\n" << alone.out << alone.err;
  return true;
}

std::string built_program (const std::string &name)
{
  return std::string (VESK_BINARY_DIR) + "/" + name;
}

LogCapture::LogCapture ()
{
  // The object's address is registered with GLib, so it must stay put until the destructor
  // restores the old handler. Nested captures have to end in reverse order.
  old_handler_ = g_log_set_default_handler (&LogCapture::handler, this);
  old_data_ = nullptr;
}

LogCapture::~LogCapture ()
{
  g_log_set_default_handler (old_handler_, old_data_);
}

bool LogCapture::contains (const std::string &text) const
{
  for (const auto &m : messages_)
    if (m.find (text) != std::string::npos)
      return true;
  return false;
}

void LogCapture::handler (const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
{
  static_cast<LogCapture *> (data)->messages_.push_back (message ? message : "");
}

} // namespace vesk_test
