// The preferences' state without a window: pending settings, the checks of
// OK, what Save writes into the personal resource file, and Cancel.

#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "dialogs/preferences_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// The tests drive the dialog's callbacks directly, with null arguments in place of widgets. What a
// test sets before prefs_begin is the old state, and what it changes afterwards stands for the
// user's edits. Immediate settings are edited in the running globals, while those that need a
// restart are edited in prefs_pending. The tests then look at the globals, the pending copies, the
// captured messages and the personal file. The fixture saves and restores the globals, so no test
// depends on another's values.
const char restart_notice[] = "You will need to restart VESK for these changes to take effect.";

std::string personal_file ()
{
  char *path = vesk_personal_rc_file ("veskrc");
  std::string p = path;
  g_free (path);
  return p;
}

// Gives an empty text if there is no file. The writer's time stamps are replaced by a fixed mark,
// so that a whole file can be compared whatever the clock says.
std::string saved_file ()
{
  static const std::regex stamp ("by VESK on \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  if (!fs::exists (personal_file ()))
    return "";
  return std::regex_replace (vesk_test::read_file (personal_file ()), stamp, "<stamp>");
}

// Every setting the dialog edits, put back after each test.
struct SavedSettings
{
  // The sizes must be at least those of the tables below, as SetUp fills the slots by table index.
  // There is room to spare for ints and doubles, but the nine paths fill their array exactly.
  int ints[40];
  double doubles[6];
  char *title;
  char *paths[9];
};

int *const int_settings[] = {
  &levels_of_undo, &marching_speed, &allow_resize_windows, &auto_save, &no_cursor_updating,
  &show_tool_tips, &show_rulers, &show_statusbar, &interpolation_type, &confirm_on_close,
  &save_session_info, &save_device_status, &show_indicators, &always_restore_session,
  &default_width, &default_height, &default_units, &default_resolution_units, &default_type,
  &preview_size, &nav_preview_size, &perfectmouse, &transparency_type, &transparency_size,
  &num_processors, &monitor_res_from_xserver, &global_paint_options, &max_new_image_size,
  &thumbnail_mode, &stingy_memory_use, &tile_cache_size, &install_cmap, &cycled_marching_ants,
  &last_opened_size,
};
double *const double_settings[] = { &default_xresolution, &default_yresolution, &monitor_xres,
                                    &monitor_yres };
// These are the addresses of the string pointers, not the strings, so that TearDown can put the
// saved pointers back into the globals.
char **const path_settings[] = { &temp_path, &swap_path, &brush_path, &brush_vbr_path,
                                  &pattern_path, &palette_path, &gradient_path, &plug_in_path,
                                  &module_path };

// A setting listed in the tables above is saved and restored without further code, while one left
// out would carry its value over into later tests.
struct Preferences : testing::Test
{
  SavedSettings saved = {};

  void SetUp () override
  {
    for (size_t i = 0; i < G_N_ELEMENTS (int_settings); i++)
      saved.ints[i] = *int_settings[i];
    for (size_t i = 0; i < G_N_ELEMENTS (double_settings); i++)
      saved.doubles[i] = *double_settings[i];
    saved.title = g_strdup (image_title_format);
    for (size_t i = 0; i < G_N_ELEMENTS (path_settings); i++)
      saved.paths[i] = g_strdup (*path_settings[i]);
    std::error_code ec;
    // With an error code passed in, remove doesn't throw, so a file that isn't there is no
    // trouble.
    fs::remove (personal_file (), ec);
    fs::remove (personal_file () + ".old", ec);
    // Without a personal file the writer starts from the system file.
    g_file_set_contents (vesk_system_rc_file (), "", 0, nullptr);
    // As after reading the resource files.
    prefs_strset (&image_title_format, "%f-%p.%i (%t)");
    forget_pending ();
  }
  void TearDown () override
  {
    for (size_t i = 0; i < G_N_ELEMENTS (int_settings); i++)
      *int_settings[i] = saved.ints[i];
    for (size_t i = 0; i < G_N_ELEMENTS (double_settings); i++)
      *double_settings[i] = saved.doubles[i];
    // The string left by the test is freed and the saved copy becomes the global's own, so the
    // copy must not be freed here. The paths below change hands the same way.
    g_free (image_title_format);
    image_title_format = saved.title;
    for (size_t i = 0; i < G_N_ELEMENTS (path_settings); i++)
      {
        g_free (*path_settings[i]);
        *path_settings[i] = saved.paths[i];
      }
  }
  // As at the start of a run: the next opening fills the pending copies.
  static void forget_pending ()
  {
    // Without this, path edits left pending by one test would still be there at the next test's
    // prefs_begin. Only the paths are cleared here, not the numbers in prefs_pending.
    for (char **p : { &prefs_pending.temp_path, &prefs_pending.swap_path,
                      &prefs_pending.brush_path, &prefs_pending.brush_vbr_path,
                      &prefs_pending.pattern_path, &prefs_pending.palette_path,
                      &prefs_pending.gradient_path, &prefs_pending.plug_in_path,
                      &prefs_pending.module_path })
      {
        g_free (*p);
        *p = nullptr;
      }
  }
};

} // namespace

TEST_F (Preferences, APendingSettingIsSavedButNotAppliedAndKeptForTheNextOpening)
{
  tile_cache_size = 4194304;
  stingy_memory_use = 0;
  prefs_begin ();
  prefs_pending.tile_cache_size = 8388608;
  prefs_pending.stingy_memory_use = 1;
  vesk_test::LogCapture log;
  prefs_save_callback (nullptr, nullptr);

  const std::string text = saved_file ();
  // The size is written in the largest fitting unit: 8388608 is 8 * 1024 * 1024, so 8M. The
  // running value stays at 4194304, since the new one takes effect after a restart.
  EXPECT_NE (text.find ("(tile-cache-size 8M)\n"), std::string::npos) << text;
  EXPECT_NE (text.find ("(stingy-memory-use yes)\n"), std::string::npos) << text;
  EXPECT_TRUE (log.contains (restart_notice));
  EXPECT_EQ (tile_cache_size, 4194304);
  EXPECT_EQ (stingy_memory_use, 0);

  // A later opening keeps what was entered, not the running values.
  prefs_begin ();
  EXPECT_EQ (prefs_pending.tile_cache_size, 8388608);
  EXPECT_EQ (prefs_pending.stingy_memory_use, 1);
}

TEST_F (Preferences, OkWritesNothingAndALaterSaveWritesThePendingValues)
{
  install_cmap = 0;
  last_opened_size = 4;
  prefs_begin ();
  prefs_pending.install_cmap = 1;
  prefs_pending.last_opened_size = 9;
  prefs_strset (&prefs_pending.pattern_path, "/p/one:/p/two");
  {
    // This capture ends with its block, so the one further down holds only what Save logs, and the
    // restart notice can't have come from OK.
    vesk_test::LogCapture log;
    prefs_check_settings (nullptr, nullptr);
    EXPECT_TRUE (log.messages ().empty ());
  }
  EXPECT_FALSE (fs::exists (personal_file ()));
  EXPECT_EQ (install_cmap, 0);

  prefs_begin ();
  vesk_test::LogCapture log;
  prefs_save_callback (nullptr, nullptr);
  const std::string text = saved_file ();
  EXPECT_NE (text.find ("(install-colormap yes)\n"), std::string::npos) << text;
  EXPECT_NE (text.find ("(last-opened-size 9)\n"), std::string::npos) << text;
  EXPECT_NE (text.find ("(pattern-path \"/p/one:/p/two\")\n"), std::string::npos) << text;
  EXPECT_TRUE (log.contains (restart_notice));
  EXPECT_EQ (install_cmap, 0);
  EXPECT_EQ (last_opened_size, 4);
}

TEST_F (Preferences, SaveWritesOnlyChangedImmediateSettings)
{
  ASSERT_TRUE (g_file_set_contents (personal_file ().c_str (),
                                    "(show-rulers no)\n(undo-levels 5)\n", -1, nullptr));
  show_rulers = 0;
  levels_of_undo = 5;
  default_xresolution = 72.0;
  prefs_begin ();
  show_rulers = 1;
  // The change is 2^-17, half the limit of 2^-16, so it counts as no change. The comparison of the
  // whole file below would show any resolution line written for it.
  default_xresolution = 72.0 + 1.0 / 131072.0;   // closer than 2^-16
  vesk_test::LogCapture log;
  prefs_save_callback (nullptr, nullptr);

  // The old show-rulers line is commented out and the new one put after it, while the undo-levels
  // line stays as it was because its value didn't change.
  EXPECT_EQ (saved_file (), "#- Next line commented out <stamp>\n"
                            "# (show-rulers no)\n\n"
                            "#- Next line added <stamp>\n"
                            "(show-rulers yes)\n"
                            "(undo-levels 5)\n");
  EXPECT_FALSE (log.contains (restart_notice));
}

TEST_F (Preferences, ShowIndicatorsAsksForARestart)
{
  show_indicators = 1;
  prefs_begin ();
  // This is an immediate setting, changed in the running global, yet it brings up the restart
  // notice just as the pending ones do.
  show_indicators = 0;
  vesk_test::LogCapture log;
  prefs_save_callback (nullptr, nullptr);
  EXPECT_NE (saved_file ().find ("(show-indicators no)\n"), std::string::npos) << saved_file ();
  EXPECT_TRUE (log.contains (restart_notice));
}

TEST_F (Preferences, TheXServerSourceWritesZeroResolutions)
{
  monitor_res_from_xserver = 0;
  monitor_xres = monitor_yres = 96.0;
  prefs_begin ();
  monitor_res_from_xserver = 1;
  prefs_save_callback (nullptr, nullptr);
  const std::string text = saved_file ();
  // Both resolutions are written as zero although the test changes only the source setting: the
  // running 96.0 isn't what goes into the file.
  EXPECT_NE (text.find ("(monitor-xresolution 0.000000)\n"), std::string::npos) << text;
  EXPECT_NE (text.find ("(monitor-yresolution 0.000000)\n"), std::string::npos) << text;
  // Without an X server the running values stay as they were.
  EXPECT_EQ (monitor_xres, 96.0);
  EXPECT_EQ (monitor_yres, 96.0);
}

TEST_F (Preferences, EachFailedCheckShowsItsMessageAndRestoresOnlyItsSetting)
{
  struct Case
  {
    std::function<void ()> spoil;
    const char *message;
    std::function<bool ()> restored;
  };
  // The bad values mostly lie just past a limit, such as 31 processors or a speed of 49. The 1e-6
  // shows that a tiny resolution is refused like zero. One bad resolution brings back both the x
  // and y values.
  const Case cases[] = {
    { [] { levels_of_undo = -1; }, "Error: Levels of undo must be zero or greater.",
      [] { return levels_of_undo == 5; } },
    { [] { num_processors = 31; }, "Error: Number of processors must be between 1 and 30.",
      [] { return num_processors == 2; } },
    { [] { marching_speed = 49; }, "Error: Marching speed must be 50 or greater.",
      [] { return marching_speed == 300; } },
    { [] { default_width = 0; }, "Error: Default width must be one or greater.",
      [] { return default_width == 256; } },
    { [] { default_height = 0; }, "Error: Default height must be one or greater.",
      [] { return default_height == 256; } },
    { [] { default_units = 0; }, "Error: Default unit must be within unit range.",
      [] { return default_units == 1; } },
    { [] { default_yresolution = 0.0; }, "Error: default resolution must not be zero.",
      [] { return default_xresolution == 72.0 && default_yresolution == 72.0; } },
    { [] { default_resolution_units = 9999; },
      "Error: Default resolution unit must be within unit range.",
      [] { return default_resolution_units == 1; } },
    { [] { monitor_xres = 1e-6; }, "Error: Monitor resolution must not be zero.",
      [] { return monitor_xres == 96.0 && monitor_yres == 96.0; } },
    { [] { g_free (image_title_format); image_title_format = nullptr; },
      "Error: Image title format must not be NULL.",
      [] { return image_title_format && std::string (image_title_format) == "%f"; } },
  };
  for (const Case &c : cases)
    {
      levels_of_undo = 5;
      num_processors = 2;
      marching_speed = 300;
      default_width = default_height = 256;
      default_units = default_resolution_units = 1;
      default_xresolution = default_yresolution = 72.0;
      monitor_xres = monitor_yres = 96.0;
      g_free (image_title_format);
      image_title_format = g_strdup ("%f");
      prefs_begin ();
      c.spoil ();
      // A bad setting later in the order waits for the next OK.
      const bool last = &c == &cases[G_N_ELEMENTS (cases) - 1];
      if (!last)
        {
          g_free (image_title_format);
          image_title_format = nullptr;
        }

      vesk_test::LogCapture log;
      prefs_check_settings (nullptr, nullptr);
      ASSERT_EQ (log.messages ().size (), 1u) << c.message;
      EXPECT_NE (log.messages ()[0].find (c.message), std::string::npos) << log.messages ()[0];
      if (!last)
        {
          EXPECT_EQ (image_title_format, nullptr) << c.message;
        }
      EXPECT_TRUE (c.restored ()) << c.message;
    }
}

TEST_F (Preferences, ABadValueFromTheFileKeepsOkRefusingExceptForProcessors)
{
  levels_of_undo = -1;
  // The bad value is already there when the old state is taken, so restoring it brings back -1 and
  // OK fails again each time.
  prefs_begin ();
  for (int i = 0; i < 2; i++)
    {
      vesk_test::LogCapture log;
      prefs_check_settings (nullptr, nullptr);
      EXPECT_TRUE (log.contains ("Error: Levels of undo must be zero or greater."));
    }
  EXPECT_EQ (levels_of_undo, -1);

  // The processor count has no widget, so it falls back to the default.
  levels_of_undo = 5;
  num_processors = 99;
  prefs_begin ();
  {
    vesk_test::LogCapture log;
    prefs_check_settings (nullptr, nullptr);
    EXPECT_TRUE (log.contains ("Error: Number of processors must be between 1 and 30."));
  }
  // The fallback is 1, not the 99 held at prefs_begin, and so the next OK passes without a
  // message.
  EXPECT_EQ (num_processors, 1);
  vesk_test::LogCapture log;
  prefs_check_settings (nullptr, nullptr);
  EXPECT_TRUE (log.messages ().empty ());
}

TEST_F (Preferences, SaveContinuesAfterAFailedCheckWithTheRestoredValue)
{
  levels_of_undo = 5;
  marching_speed = 300;
  prefs_begin ();
  levels_of_undo = -3;
  marching_speed = 400;
  vesk_test::LogCapture log;
  prefs_save_callback (nullptr, nullptr);
  EXPECT_TRUE (log.contains ("Error: Levels of undo must be zero or greater."));
  const std::string text = saved_file ();
  EXPECT_NE (text.find ("(marching-ants-speed 400)\n"), std::string::npos) << text;
  // The refused -3 was set back to 5, which equals the value at prefs_begin, so there is no change
  // to write. The valid speed is saved all the same.
  EXPECT_EQ (text.find ("undo-levels"), std::string::npos) << text;
}

TEST_F (Preferences, CancelRestoresImmediateSettingsAndForgetsPendingEdits)
{
  always_restore_session = 0;
  transparency_type = 1;
  preview_size = 64;
  nav_preview_size = 80;
  g_free (image_title_format);
  image_title_format = g_strdup ("%f-%p");
  g_free (brush_path);
  brush_path = g_strdup ("/brushes");
  prefs_begin ();
  ASSERT_STREQ (prefs_pending.brush_path, "/brushes");

  always_restore_session = 1;
  transparency_type = 4;
  preview_size = 128;
  nav_preview_size = 112;
  prefs_strset (&image_title_format, "%z");
  // Cancel has to undo two kinds of edit: the globals above return to their values at prefs_begin,
  // and the pending copies return to the running values.
  prefs_strset (&prefs_pending.brush_path, "/elsewhere");
  prefs_pending.tile_cache_size = 1024;
  prefs_cancel_callback (nullptr, nullptr);

  EXPECT_EQ (always_restore_session, 0);
  EXPECT_EQ (transparency_type, 1);
  EXPECT_EQ (preview_size, 64);
  EXPECT_EQ (nav_preview_size, 80);
  EXPECT_STREQ (image_title_format, "%f-%p");
  EXPECT_STREQ (prefs_pending.brush_path, "/brushes");
  EXPECT_EQ (prefs_pending.tile_cache_size, tile_cache_size);
  EXPECT_FALSE (fs::exists (personal_file ()));
}

TEST_F (Preferences, MissingPathsBecomeEmptyPendingTexts)
{
  g_free (swap_path);
  swap_path = nullptr;
  prefs_begin ();
  EXPECT_STREQ (prefs_pending.swap_path, "");
  // Unchanged: none and "" are the same text, so nothing is written.
  prefs_save_callback (nullptr, nullptr);
  EXPECT_EQ (saved_file ().find ("swap-path"), std::string::npos);
}
