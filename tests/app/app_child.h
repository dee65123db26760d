#pragma once

// The editor starts and exits once per process, and its quit and fatal
// paths end the process: those tests run their scenario in a forked child
// and check what it printed, how it ended and which files it touched.  The
// child inherits whatever earlier tests of the process left (the X
// connection above all), so each such test begins with
// vesk_test::rerun_alone ().

#include <functional>
#include <string>
#include <vector>

namespace app_test {

struct ChildResult
{
  int status = -1;          // exit status; 128 + signal when killed
  std::string out;          // standard output
  std::string err;          // standard error
  std::string failures;     // what the scenario reported, empty when it passed
};

// Runs the scenario in a child whose personal directory is `personal` (the
// child computes its directories afresh).  The scenario answers its failed
// checks as text; the child then exits with status 0.
ChildResult run_in_child (const std::string &personal, const std::function<std::string ()> &body);

// Records, in order, what happens to the files of one folder: "open NAME"
// for each open and "write NAME" for each file completed there (closed
// after writing or renamed into place).
class FolderWatch
{
public:
  explicit FolderWatch (const std::string &folder);
  ~FolderWatch ();
  FolderWatch (const FolderWatch &) = delete;
  FolderWatch &operator= (const FolderWatch &) = delete;

  // The events so far.
  std::vector<std::string> events ();

private:
  int fd_;
  std::vector<std::string> events_;
};

// The events of the list that are in `names`, in order.
std::vector<std::string> only (const std::vector<std::string> &events,
                               const std::vector<std::string> &names);

// Appends a line to failures when the values differ.
template <typename T>
void check_eq (std::string &failures, const char *what, const T &actual, const T &expected)
{
  if (!(actual == expected))
    failures += std::string (what) + " differs\n";
}

} // namespace app_test
