#pragma once

// A module folder on the module path, filled with copies of the test
// modules, and a module database started and torn down around each test.

#include "app/module_db.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

class ModuleDbTest : public testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;

  // Copies the built test module built_name into the folder as name
  // (built_name when empty) and answers the copy's path.
  std::string add (const std::string &built_name, const std::string &name = "");
  // Starts the module database on the folder.
  void start ();
  // Unloads and forgets every module, and the database with them.
  void stop ();
  module_info *record (const std::string &name) const;
  // Calls the "later" module's own function that completes its unload.
  static void finish_later_unload (module_info *mod);
  static void run_main_loop ();
  static std::string modulerc_path ();

  vesk_test::TempDir folder;
  vesk_test::LogCapture log;

private:
  char *saved_module_path = nullptr;
  char *saved_inhibit = nullptr;
  gboolean saved_verbose = FALSE;
  gboolean saved_skip_window = FALSE;
};
