// The keyword table and the typed value handlers.

#include "app/app_procs.h"
#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "config/veskrc_keywords.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "rc_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

using rc_test::parse_text;

// The keywords are the file format: every name, in table order, with its
// value type.
TEST (VeskrcKeywords, TableRowsInOrder)
{
  // A second copy of the table, held against the real one row by row, so that a renamed, moved or
  // retyped keyword fails with its index. A new keyword has to be added here at the same position.
  static const struct { const char *keyword; RcValueType type; } rows[] = {
    { "temp-path", RC_PATH }, { "swap-path", RC_PATH }, { "brush-path", RC_PATH },
    { "brush-vbr-path", RC_PATH }, { "pattern-path", RC_PATH }, { "plug-in-path", RC_PATH },
    { "palette-path", RC_PATH }, { "gradient-path", RC_PATH }, { "pluginrc-path", RC_PATH },
    { "module-path", RC_PATH }, { "default-brush", RC_STRING }, { "default-pattern", RC_STRING },
    { "default-palette", RC_STRING }, { "default-gradient", RC_STRING },
    { "gamma-correction", RC_DOUBLE }, { "color-cube", RC_COLOR_CUBE },
    { "tile-cache-size", RC_MEMSIZE }, { "marching-ants-speed", RC_INT },
    { "last-opened-size", RC_INT }, { "undo-levels", RC_INT }, { "transparency-type", RC_INT },
    { "perfect-mouse", RC_BOOLEAN }, { "transparency-size", RC_INT },
    { "install-colormap", RC_BOOLEAN }, { "colormap-cycling", RC_BOOLEAN },
    { "default-threshold", RC_INT }, { "stingy-memory-use", RC_BOOLEAN },
    { "allow-resize-windows", RC_BOOLEAN }, { "dont-allow-resize-windows", RC_BOOLEAN },
    { "cursor-updating", RC_BOOLEAN }, { "no-cursor-updating", RC_BOOLEAN },
    { "preview-size", RC_PREVIEW_SIZE }, { "nav-preview-size", RC_NAV_PREVIEW_SIZE },
    { "show-rulers", RC_BOOLEAN }, { "dont-show-rulers", RC_BOOLEAN },
    { "show-statusbar", RC_BOOLEAN }, { "dont-show-statusbar", RC_BOOLEAN },
    { "default-units", RC_UNIT }, { "auto-save", RC_BOOLEAN }, { "dont-auto-save", RC_BOOLEAN },
    { "interpolation-type", RC_INTERPOLATION }, { "confirm-on-close", RC_BOOLEAN },
    { "dont-confirm-on-close", RC_BOOLEAN }, { "save-session-info", RC_BOOLEAN },
    { "dont-save-session-info", RC_BOOLEAN }, { "save-device-status", RC_BOOLEAN },
    { "dont-save-device-status", RC_BOOLEAN }, { "always-restore-session", RC_BOOLEAN },
    { "show-tips", RC_BOOLEAN }, { "dont-show-tips", RC_BOOLEAN }, { "last-tip-shown", RC_INT },
    { "show-tool-tips", RC_BOOLEAN }, { "dont-show-tool-tips", RC_BOOLEAN },
    { "default-image-size", RC_POSITION }, { "default-image-type", RC_IMAGE_TYPE },
    { "default-xresolution", RC_DOUBLE }, { "default-yresolution", RC_DOUBLE },
    { "default-resolution-units", RC_UNIT }, { "plug-in", RC_PLUG_IN },
    { "plug-in-def", RC_PLUG_IN_DEF }, { "menu-path", RC_MENU_PATH }, { "device", RC_DEVICE },
    { "session-info", RC_SESSION_INFO }, { "unit-info", RC_UNIT_INFO },
    { "monitor-xresolution", RC_DOUBLE }, { "monitor-yresolution", RC_DOUBLE },
    { "num-processors", RC_INT }, { "image-title-format", RC_STRING }, { "parasite", RC_PARASITE },
    { "global-paint-options", RC_BOOLEAN }, { "show-indicators", RC_BOOLEAN },
    { "dont-show-indicators", RC_BOOLEAN }, { "no-global-paint-options", RC_BOOLEAN },
    { "module-load-inhibit", RC_PATH }, { "max-new-image-size", RC_MEMSIZE },
    { "thumbnail-mode", RC_INT },
  };
  // The loop indexes both tables with one counter, so a difference in length stops the build
  // instead of reading past the end.
  static_assert (std::size (rows) == N_VESKRC_KEYWORDS);
  for (int i = 0; i < N_VESKRC_KEYWORDS; i++)
    {
      EXPECT_STREQ (veskrc_keywords[i].keyword, rows[i].keyword) << i;
      EXPECT_EQ (veskrc_keywords[i].type, rows[i].type) << i;
      // Compares addresses, not names: the lookup has to return this very row, which also rules
      // out an earlier row with the same keyword.
      EXPECT_EQ (veskrc_find_keyword (rows[i].keyword), &veskrc_keywords[i]) << i;
    }
  // Lookup respects case and wants the whole word; a prefix of a keyword does not match.
  EXPECT_EQ (veskrc_find_keyword ("Undo-Levels"), nullptr);
  EXPECT_EQ (veskrc_find_keyword ("undo-level"), nullptr);

  // Inverse rows share the setting of their partner.
  EXPECT_EQ (veskrc_keywords[28].val1p, nullptr);
  // Row 28 is dont-allow-resize-windows and row 27 its plain form. The inverse row has no first
  // pointer and reaches the shared setting through its second.
  EXPECT_EQ (veskrc_keywords[28].val2p, veskrc_keywords[27].val1p);
  // Here the plain keyword is the inverse one, because the setting itself is the negative
  // no_cursor_updating.
  EXPECT_EQ (veskrc_keywords[29].val2p, veskrc_keywords[30].val1p);
  // Partners need not be neighbours: global-paint-options is row 69 and no-global-paint-options
  // row 72.
  EXPECT_EQ (veskrc_keywords[72].val2p, veskrc_keywords[69].val1p);
}

namespace {

// One row of the handler test. The setting is given as a function because the table is built
// before any text is parsed; a plain value would be the one from before the parse.
struct ValueCase
{
  const char *text;                 // one or more statements
  bool ok;                          // the file parses to its end
  std::function<int ()> setting;    // read after the parse
  int expected;
};

} // namespace

TEST (VeskrcKeywords, ValueHandlers)
{
  // The readers return the stored setting, not the sense of the keyword. So (dont-show-rulers no)
  // expects 1, and (cursor-updating yes) expects 0 from no_cursor_updating.
  auto rulers = [] { return show_rulers; };
  auto cursor_off = [] { return no_cursor_updating; };
  auto cache = [] { return tile_cache_size; };
  auto units = [] { return default_units; };
  // A memory size without a suffix counts in units of 1024 bytes: 4096 gives 4096 * 1024 =
  // 4194304, and 1.5 gives 1536. With a suffix the fraction is dropped first, so 1.5M is 1 *
  // 1048576. The largest size in M is 2047, or 2146435072 bytes; 2048M would be 2147483648, one
  // more than a 32-bit int can hold.
  const ValueCase cases[] = {
    // Booleans: the keyword alone, numbers (truncated) and the six words.
    { "(dont-show-rulers)", true, rulers, 0 },
    { "(dont-show-rulers no)", true, rulers, 1 },
    { "(show-rulers 0.9)", true, rulers, 0 },
    { "(show-rulers 5)", true, rulers, 5 },
    { "(show-rulers off) (show-rulers on)", true, rulers, 1 },
    { "(show-rulers false)", true, rulers, 0 },
    { "(show-rulers true)", true, rulers, 1 },
    { "(show-rulers maybe)", false, rulers, 1 },
    { "(show-rulers \"yes\")", false, rulers, 1 },
    { "(no-cursor-updating)", true, cursor_off, 1 },
    { "(no-cursor-updating) (cursor-updating yes)", true, cursor_off, 0 },
    // An inverse row stores what it means even when its ")" is missing.
    { "(dont-show-rulers yes\n", false, rulers, 0 },
    // Memory sizes.
    { "(tile-cache-size 4096)", true, cache, 4194304 },
    { "(tile-cache-size 4M)", true, cache, 4194304 },
    { "(tile-cache-size 4194304B)", true, cache, 4194304 },
    { "(tile-cache-size 4096k)", true, cache, 4194304 },
    { "(tile-cache-size 1.5M)", true, cache, 1048576 },
    { "(tile-cache-size 1.5)", true, cache, 1536 },
    { "(tile-cache-size 4X)", false, cache, 0 },
    { "(tile-cache-size 2048M)", false, cache, 0 },     // 2 GiB does not fit
    { "(tile-cache-size 2047M)", true, cache, 2146435072 },
    { "(tile-cache-size -1)", false, cache, 0 },
    { "(tile-cache-size \"4M\")", false, cache, 0 },
    // Units: pixels is not compared, unknown identifiers are inches.
    { "(default-units pixels)", true, units, 1 },
    { "(default-units furlongs)", true, units, 1 },
    { "(default-units millimeters)", true, units, 2 },
    { "(default-units picas)", true, units, 4 },
    { "(default-units 2)", false, units, 0 },
    // Preview sizes.
    { "(preview-size huge)", true, [] { return preview_size; }, 0 },
    { "(preview-size large)", true, [] { return preview_size; }, 128 },
    { "(preview-size 48)", true, [] { return preview_size; }, 48 },
    { "(nav-preview-size huge)", true, [] { return nav_preview_size; }, 112 },
    { "(nav-preview-size large)", true, [] { return nav_preview_size; }, 112 },
    { "(nav-preview-size small)", true, [] { return nav_preview_size; }, 48 },
    // Symbol choices.
    { "(default-image-type grey)", true, [] { return default_type; }, 1 },
    { "(default-image-type gray) (default-image-type rgb)", true, [] { return default_type; }, 0 },
    { "(default-image-type cmyk)", false, [] { return default_type; }, 0 },
    { "(interpolation-type cubic)", true, [] { return interpolation_type; }, 1 },
    { "(interpolation-type nearest-neighbor)", true, [] { return interpolation_type; }, 2 },
    { "(interpolation-type Linear)", false, [] { return interpolation_type; }, 0 },
    // Numbers: truncated toward zero, inside the setting's range.
    { "(undo-levels 5.9)", true, [] { return levels_of_undo; }, 5 },
    { "(undo-levels -1)", false, [] { return levels_of_undo; }, 2 },
    { "(undo-levels 99999999999)", false, [] { return levels_of_undo; }, 2 },
    { "(undo-levels five)", false, [] { return levels_of_undo; }, 2 },
    { "(transparency-type 6)", false, [] { return transparency_type; }, 1 },
    { "(num-processors 0)", false, [] { return num_processors; }, 1 },
    { "(last-tip-shown -1.5)", true, [] { return last_tip; }, -1 },
    { "(default-threshold 256)", false, [] { return default_threshold; }, 15 },
    // Positions store each value as it is read.
    { "(default-image-size 640 480)", true, [] { return default_height; }, 480 },
    { "(default-image-size 640)", false, [] { return default_width; }, 640 },
    { "(color-cube 1 2 3 4)", true, [] { return color_cube_shades[3]; }, 4 },
    { "(color-cube 5 6 7)", false, [] { return color_cube_shades[2]; }, 7 },
  };

  // Every row starts from the same settings, so rows can be added or moved without changing the
  // result of others.
  for (const ValueCase &c : cases)
    {
      // Failing rows mostly expect to find these starting values again: (undo-levels five) leaves
      // 2 and (default-threshold 256) leaves 15. The starting value therefore has to change
      // together with the rows that name it.
      show_rulers = 1;
      no_cursor_updating = 0;
      tile_cache_size = 0;
      default_units = 0;
      // No row expects -5, so a preview size that the handler leaves alone is noticed.
      preview_size = nav_preview_size = -5;
      default_type = interpolation_type = 0;
      levels_of_undo = 2;
      transparency_type = 1;
      num_processors = 1;
      last_tip = 0;
      default_threshold = 15;
      // Width and height start at 256, so the 640 found after the failed one-value statement can
      // only come from a store made before the failure. The colour cube is not reset, as its rows
      // write the elements they check.
      default_width = default_height = 256;
      auto r = parse_text (c.text);
      EXPECT_EQ (r.ok, c.ok) << c.text << "\n" << r.output;
      // Read after failed parses as well, since what a failure leaves behind is part of the
      // expected behaviour.
      EXPECT_EQ (c.setting (), c.expected) << c.text;
    }
}

// A host that fills in none of the statement handlers of the folders above
// still reads the rest of its files: each such statement is reported and
// passed over.
TEST (VeskrcKeywords, StatementsWithoutHandlerArePassedOver)
{
  // Puts the undo level changed below back when the test ends.
  rc_test::KeptSettings kept;
  // The hooks are global. They are copied here and put back straight after the parse, ahead of the
  // checks, so that no outcome leaves later tests without handlers.
  const RcStatementHooks filled = veskrc_statement_hooks;
  veskrc_statement_hooks = {};
  // The first statement holds a nested one, so passing over it has to match parentheses. The undo
  // level comes last because it is stored only if all five statements before it were skipped
  // correctly.
  rc_test::ParseResult result = parse_text (
    "(plug-in-def \"prog\" 0 (proc-def \"p\" 1 \"b\" \"h\" \"a\" \"c\" \"d\"))\n"
    "(plug-in \"p\" \"<Image>/P\")\n"
    "(menu-path \"<Image>/X\" \"\")\n"
    "(device \"pen\" (mode screen))\n"
    "(parasite \"name\" 1 \"value\")\n"
    "(undo-levels 7)\n");
  veskrc_statement_hooks = filled;

  EXPECT_TRUE (result.ok);
  EXPECT_EQ (levels_of_undo, 7);
  size_t reports = 0;
  // The step moves the search one character past the last match, or the same report would be found
  // forever.
  for (size_t at = 0; (at = result.output.find ("error parsing", at)) != std::string::npos; at++)
    reports++;
  EXPECT_EQ (reports, 5u);
}

TEST (VeskrcKeywords, DoublesAndStrings)
{
  // Zero is a valid monitor resolution, but it is refused below as a default image resolution.
  ASSERT_TRUE (parse_text ("(gamma-correction 2.2) (monitor-xresolution 0) "
                           "(default-xresolution 300.5)").ok);
  EXPECT_DOUBLE_EQ (gamma_val, 2.2);
  EXPECT_DOUBLE_EQ (monitor_xres, 0.0);
  EXPECT_DOUBLE_EQ (default_xresolution, 300.5);
  EXPECT_FALSE (parse_text ("(default-yresolution 0)").ok);
  EXPECT_FALSE (parse_text ("(gamma-correction yes)").ok);

  ASSERT_TRUE (parse_text ("(default-brush \"Circle (11)\")").ok);
  EXPECT_STREQ (default_brush_name, "Circle (11)");
  // A string statement that fails keeps the previous value.
  EXPECT_FALSE (parse_text ("(default-brush \"Other\"").ok);
  EXPECT_STREQ (default_brush_name, "Circle (11)");
  // The string itself is well formed here; the extra value stands where the closing parenthesis is
  // due. The new name may be stored only once the statement is complete.
  EXPECT_FALSE (parse_text ("(default-brush \"Other\" \"x\")").ok);
  EXPECT_STREQ (default_brush_name, "Circle (11)");
  EXPECT_FALSE (parse_text ("(default-brush Other)").ok);
  EXPECT_STREQ (default_brush_name, "Circle (11)");

  // Paths are stored expanded.
  ASSERT_TRUE (parse_text ("(brush-path \"~/brushes;/x\")").ok);
  // Only the tilde is replaced. The separator and the absolute second folder stay as written.
  EXPECT_EQ (std::string (brush_path), std::string (g_get_home_dir ()) + "/brushes;/x");
  // Paths follow the rule for strings: with the closing parenthesis missing, the earlier value
  // stays.
  EXPECT_FALSE (parse_text ("(brush-path \"/y\"").ok);
  EXPECT_EQ (std::string (brush_path), std::string (g_get_home_dir ()) + "/brushes;/x");
}

TEST (VeskrcKeywords, LoadReadsSystemThenPersonalFile)
{
  vesk_test::TempDir dir;
  // Both files set the undo level and only the system file sets show-tips. A result of 4 shows
  // that the personal file is read later, and show_tips at 0 shows that what it does not mention
  // is kept.
  std::string system_file = dir.write ("system", "(undo-levels 3) (show-tips no)\n");
  std::string personal_file = dir.write ("personal", "(undo-levels 4)\n");
  g_free (image_title_format);
  // Neither file sets a title format, so the text found after the load must be the default that
  // load_veskrc_files supplies for a null one.
  image_title_format = nullptr;

  // The overrides point into the two local strings, which must outlive both loads. They are set to
  // null again before the strings go.
  system_veskrc_override = const_cast<char *> (system_file.c_str ());
  personal_veskrc_override = const_cast<char *> (personal_file.c_str ());
  rc_test::PrintCapture capture;
  load_veskrc_files ();
  EXPECT_EQ (levels_of_undo, 4);
  EXPECT_EQ (show_tips, 0);
  EXPECT_STREQ (image_title_format, "%f-%p.%i (%t)");

  // A personal file named as the system file is read once.
  int units = vesk_unit_get_number_of_units ();
  // Writes over the earlier system file, so the override that already names that path now leads to
  // the new text.
  dir.write ("system", "(unit-info \"once\")\n");
  personal_veskrc_override = const_cast<char *> (system_file.c_str ());
  load_veskrc_files ();
  EXPECT_EQ (vesk_unit_get_number_of_units (), units + 1);

  system_veskrc_override = personal_veskrc_override = nullptr;
  // Units belong to the whole process, so the one added here is taken out again for later tests.
  vesk_unit_free_user_units ();
  EXPECT_EQ (capture.text (), "");
}

// The system resource file the build installs holds every setting at its
// built-in default, but for the folders of the data and the resources that
// start active.
TEST (VeskrcKeywords, ShippedResourceFileHoldsTheDefaults)
{
  std::string text = vesk_test::read_file (std::string (VESK_SOURCE_DIR) + "/data/veskrc");
  ASSERT_FALSE (text.empty ());
  // Another test of the program may have defined the tokens already.
  veskrc_add_dir_tokens (vesk_directory ());
  // The expected folders are built from the token values, which exist only after
  // veskrc_add_dir_tokens has run.
  const std::string personal = veskrc_unknown_token_get ("vesk_dir");
  const std::string data = veskrc_unknown_token_get ("vesk_install_dir");
  // Start from values that differ from every default.
  for (int *setting : { &color_cube_shades[0], &color_cube_shades[1], &color_cube_shades[2],
                        &color_cube_shades[3], &install_cmap, &tile_cache_size,
                        &max_new_image_size, &stingy_memory_use, &levels_of_undo,
                        &num_processors, &marching_speed, &cycled_marching_ants,
                        &transparency_type, &transparency_size, &perfectmouse,
                        &allow_resize_windows, &no_cursor_updating, &preview_size,
                        &nav_preview_size, &show_rulers, &show_statusbar, &confirm_on_close,
                        &show_tool_tips, &show_indicators, &global_paint_options,
                        &default_width, &default_height, &default_type,
                        &default_resolution_units, &default_units, &interpolation_type,
                        &default_threshold, &auto_save, &save_session_info,
                        &save_device_status, &always_restore_session, &show_tips, &last_tip,
                        &last_opened_size, &thumbnail_mode })
    *setting = 3;
  // The doubles are expected to be 1.0 or 72.0 and no integer below is expected to be 3. A setting
  // missing from the file thus keeps its 3 and fails, instead of passing on a default left from
  // the program start.
  gamma_val = monitor_xres = monitor_yres = default_xresolution = default_yresolution = 3.0;

  // Parses the text alone, without load_veskrc_files, so no personal file and no fallback of the
  // loader can stand in for a missing statement.
  ASSERT_TRUE (parse_text (text).ok);
  // The array copies the settings as it is built, so it has to come after the parse. The tile
  // cache of 4194304 bytes is 4 * 1024 * 1024, and the largest new image, 33554432, is 32 * 1024 *
  // 1024.
  const int ints[][2] = {
    { color_cube_shades[0], 6 }, { color_cube_shades[1], 7 }, { color_cube_shades[2], 4 },
    { color_cube_shades[3], 24 }, { install_cmap, 0 }, { tile_cache_size, 4194304 },
    { max_new_image_size, 33554432 }, { stingy_memory_use, 0 }, { levels_of_undo, 2 },
    { num_processors, 1 }, { marching_speed, 150 }, { cycled_marching_ants, 0 },
    { transparency_type, 1 }, { transparency_size, 1 }, { perfectmouse, 0 },
    { allow_resize_windows, 0 }, { no_cursor_updating, 0 }, { preview_size, 64 },
    { nav_preview_size, 112 }, { show_rulers, 1 }, { show_statusbar, 1 },
    { confirm_on_close, 1 }, { show_tool_tips, 1 }, { show_indicators, 1 },
    { global_paint_options, 1 }, { default_width, 256 }, { default_height, 256 },
    { default_type, 0 }, { default_resolution_units, 1 }, { default_units, 1 },
    { interpolation_type, 0 }, { default_threshold, 15 }, { auto_save, 1 },
    { save_session_info, 1 }, { save_device_status, 0 }, { always_restore_session, 0 },
    { show_tips, 1 }, { last_tip, -1 }, { last_opened_size, 4 }, { thumbnail_mode, 1 },
  };
  // The number printed on a failure is the position in the list above, not a row of the keyword
  // table.
  for (size_t i = 0; i < std::size (ints); i++)
    EXPECT_EQ (ints[i][0], ints[i][1]) << "setting " << i;
  for (double value : { gamma_val })
    EXPECT_DOUBLE_EQ (value, 1.0);
  for (double value : { monitor_xres, monitor_yres, default_xresolution, default_yresolution })
    EXPECT_DOUBLE_EQ (value, 72.0);
  EXPECT_STREQ (image_title_format, "%f-%p.%i (%t)");

  // Data of both folders, palettes only of the personal one (the personal
  // installation copies them there); the temporary files stay where they
  // are by default.
  const struct { char *setting; std::string folders; } paths[] = {
    { brush_path, personal + "/brushes;" + data + "/brushes" },
    { brush_vbr_path, personal + "/brushes" },
    { pattern_path, personal + "/patterns;" + data + "/patterns" },
    { palette_path, personal + "/palettes" },
    { gradient_path, personal + "/gradients;" + data + "/gradients" },
    { plug_in_path, personal + "/plug-ins;" + data + "/plug-ins" },
    { module_path, personal + "/modules;" + data + "/modules" },
  };
  // A null path is compared as an empty text, because a std::string cannot be made from a null
  // pointer; it then fails as an ordinary mismatch.
  for (const auto &path : paths)
    EXPECT_EQ (path.setting ? path.setting : "", path.folders);
  // These four are not given other values before the parse, so the check also relies on their
  // being null when the test begins.
  for (char *unset : { temp_path, swap_path, pluginrc_path, module_db_load_inhibit })
    EXPECT_EQ (unset, nullptr);
  // Each default names a resource of the data folder.
  EXPECT_STREQ (default_brush_name, "Circle (11)");
  // The setting holds the brush's name while the file is called circle-11.vbr, so the two are
  // checked separately.
  EXPECT_TRUE (std::filesystem::exists (std::string (VESK_SOURCE_DIR) + "/data/brushes/circle-11.vbr"));
  EXPECT_STREQ (default_pattern_name, "bricks.pat");
  // Looked for under the binary directory, unlike the brush, palette and gradient, which are found
  // in the source tree.
  EXPECT_TRUE (std::filesystem::exists (std::string (VESK_BINARY_DIR)
                                        + "/share/vesk/patterns/bricks.pat"));
  EXPECT_STREQ (default_palette_name, "Primaries");
  EXPECT_TRUE (std::filesystem::exists (std::string (VESK_SOURCE_DIR) + "/data/palettes/Primaries"));
  EXPECT_STREQ (default_gradient_name, "Greys");
  EXPECT_TRUE (std::filesystem::exists (std::string (VESK_SOURCE_DIR) + "/data/gradients/Greys"));
}
