#pragma once

// Helpers shared by the test programs.

#include <glib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk_test {

// A fresh folder under the system temporary folder, removed with everything
// in it when the object goes.
class TempDir
{
public:
  TempDir ();
  ~TempDir ();
  TempDir (const TempDir &) = delete;
  TempDir &operator= (const TempDir &) = delete;

  const std::string &path () const { return path_; }
  std::string file (const std::string &name) const { return path_ + "/" + name; }
  // Writes bytes to a file inside the folder and answers its full path.
  std::string write (const std::string &name, const std::string &bytes) const;

private:
  std::string path_;
};

std::string read_file (const std::string &path);
// Everything a non-blocking descriptor has to give now.
std::string read_available (int fd);
// The permission bits of a file (links followed), 0 when there is none.
unsigned file_mode (const std::string &path);
// How many names a folder holds.
size_t folder_entries (const std::string &folder);

struct RunResult
{
  int status = -1;            // exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

// Runs a program with exactly the environment given (as env -i would) and
// collects its standard output and error.
RunResult run_program (const std::string &program,
                       const std::vector<std::string> &args,
                       const std::map<std::string, std::string> &env);

// How a function run in a child process ended.
enum class ChildEnd
{
  TRUE_ANSWER,    // it returned true
  FALSE_ANSWER,   // it returned false
  TIMED_OUT,      // it did not return in time (blocked, say)
  CRASHED         // the child died another way
};

// Runs fn in a forked copy of this process, which ends with its answer.  A
// child still running after timeout_s seconds is killed.  With a file-size
// limit (bytes, 0 for none) the child's writes past that size fail with
// EFBIG, SIGXFSZ ignored, as on a full disk.  The child must not talk to
// the X server: its connection is the parent's.
ChildEnd run_in_child (const std::function<bool ()> &fn, int timeout_s = 10,
                       long long file_size_limit = 0);

// For a test whose scenario must start from a process that nothing else has
// touched (the editor starts once per process, and a forked child shares
// the parent's X connection).  In a process that runs this test alone it
// answers false and the test goes on.  Otherwise it runs the test again,
// alone, in a fresh copy of the program, records that copy's failures as
// this test's, and answers true: the test returns at once.
bool rerun_alone ();

// Full path of one of the built programs (zandrel, zandrelb, zandrelc).
std::string built_program (const std::string &name);

// Collects the messages logged while it lives instead of printing them.
class LogCapture
{
public:
  LogCapture ();
  ~LogCapture ();
  LogCapture (const LogCapture &) = delete;
  LogCapture &operator= (const LogCapture &) = delete;

  const std::vector<std::string> &messages () const { return messages_; }
  bool contains (const std::string &text) const;
  void clear () { messages_.clear (); }

private:
  static void handler (const gchar *domain, GLogLevelFlags level,
                       const gchar *message, gpointer data);
  std::vector<std::string> messages_;
  GLogFunc old_handler_;
  gpointer old_data_;
};

// Collects everything printed with g_print while it lives.
class PrintCapture
{
public:
  PrintCapture () { old_ = g_set_print_handler (&PrintCapture::print); active_ = this; }
  ~PrintCapture () { g_set_print_handler (old_); active_ = nullptr; }
  PrintCapture (const PrintCapture &) = delete;
  PrintCapture &operator= (const PrintCapture &) = delete;
  const std::string &text () const { return text_; }

private:
  static void print (const gchar *text) { active_->text_ += text; }
  static inline PrintCapture *active_ = nullptr;
  GPrintFunc old_;
  std::string text_;
};

} // namespace vesk_test
