// Test, fuzz and benchmark programs use the core without starting the
// editor; this fills the core's hooks before their main runs, as app_init
// does for the editor.

#include "app/app_hooks.h"

namespace {

const bool hooks_installed = [] {
  app_install_hooks ();
  return true;
} ();

} // namespace
