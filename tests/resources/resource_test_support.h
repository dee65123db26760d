#pragma once

// Fixtures of the data-resource tests: a scratch folder, the search-path
// settings pointed into it, and the resource lists emptied afterwards
// without writing anything back.

#include "config/settings.h"
#include "resources/gradient.h"
#include "resources/palette.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace resource_test {

// Replaces a string setting for the life of the object.
class SettingOverride
{
public:
  SettingOverride (char **setting, const std::string &value)
    : setting_ (setting), old_ (*setting)
  {
    *setting_ = g_strdup (value.c_str ());
  }
  SettingOverride (char **setting, std::nullptr_t)
    : setting_ (setting), old_ (*setting)
  {
    *setting_ = nullptr;
  }
  ~SettingOverride ()
  {
    g_free (*setting_);
    *setting_ = old_;
  }
  SettingOverride (const SettingOverride &) = delete;
  SettingOverride &operator= (const SettingOverride &) = delete;

private:
  char **setting_;
  char *old_;
};

// Frees every palette and gradient without saving them.
inline void drop_resources ()
{
  for (Palette *palette : palette_list)
    palette->dirty = FALSE;
  palette_free_palettes ();
  for (Gradient *grad : gradient_list)
    grad->dirty = FALSE;
  grad_free_all ();
}

class ResourceTest : public testing::Test
{
protected:
  void SetUp () override { drop_resources (); }
  void TearDown () override { drop_resources (); }

  vesk_test::TempDir dir;
  vesk_test::LogCapture log;
};

} // namespace resource_test
