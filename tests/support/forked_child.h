#pragma once

// A scenario run in a forked child process: whatever it does to the
// process (a crash, an exit, a hang, global state) stays there.  Its
// standard output and error go to files that the parent reads back.

#include <functional>
#include <string>

namespace vesk_test {

struct ForkedResult
{
  int status = -1;        // exit status; 128 + signal when killed; -2 when it ran too long
  std::string answer;     // the text the scenario answered
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs the scenario in a child that then exits with status 0 (leak checks
// and exit handlers run there).  With seconds above 0 a child still running
// after that long is killed.
ForkedResult run_forked (const std::function<std::string ()> &scenario, int seconds = 0);

} // namespace vesk_test
