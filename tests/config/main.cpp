// The resource-file tests run with a private home and personal directory:
// the directories are fixed at their first use in a process, and the writers
// must not touch a real user's files.  Every test leaves the settings as it
// found them, so the tests pass in any order within one process.

#include "rc_test_support.h"
#include "support/private_dirs.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class KeepSettings : public testing::EmptyTestEventListener
{
  void OnTestStart (const testing::TestInfo &) override
  {
    kept_ = std::make_unique<rc_test::KeptSettings> ();
  }
  void OnTestEnd (const testing::TestInfo &) override { kept_.reset (); }

  std::unique_ptr<rc_test::KeptSettings> kept_;
};

} // namespace

int main (int argc, char **argv)
{
  testing::UnitTest::GetInstance ()->listeners ().Append (new KeepSettings);
  return vesk_test::run_tests_in_private_dirs (argc, argv, "config");
}
