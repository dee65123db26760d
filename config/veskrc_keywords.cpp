// The keyword table and the typed value handlers.

#include "config/veskrc_keywords.h"

#include "config/session.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "platform/intl.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// The limits are doubles because token_num is one: a number is compared with its range while still
// a double and converted to int afterwards, so a value beyond the int range is refused instead of
// being cast, which would be undefined. Every int is exactly representable as a double, so neither
// limit is rounded.
constexpr double INT_LO = INT_MIN;
constexpr double INT_HI = INT_MAX;
// Lower limit of the two default resolution rows. It keeps zero and negative resolutions out,
// while the monitor rows take 0 as their own minimum.
constexpr double RESOLUTION_MIN = 1.0 / 65536.0;

constexpr RcKeyword text (const char *k, char **setting)
{
  // The zero range is a filler: the string and path handlers are not given min and max.
  return { k, RC_STRING, setting, nullptr, 0, 0 };
}
constexpr RcKeyword path (const char *k, char **setting)
{
  return { k, RC_PATH, setting, nullptr, 0, 0 };
}
constexpr RcKeyword real (const char *k, double *setting, double min = -DBL_MAX,
                          double max = DBL_MAX)
{
  // Even the default range refuses something: infinities lie outside it and NaN compares false
  // with both ends.
  return { k, RC_DOUBLE, setting, nullptr, min, max };
}
constexpr RcKeyword integer (const char *k, int *setting, double min = INT_LO,
                             double max = INT_HI)
{
  return { k, RC_INT, setting, nullptr, min, max };
}
// A number is accepted over the whole int range and stored as it is, not reduced to 0 or 1, so
// (auto-save 3) stores 3.
constexpr RcKeyword boolean (const char *k, int *setting)
{
  return { k, RC_BOOLEAN, setting, nullptr, INT_LO, INT_HI };
}
// The empty first pointer is what marks the row as inverse, so boolean_value must find the setting
// in the second one. Such a row shares its setting with a plain row, and whichever statement is
// read last wins.
constexpr RcKeyword inverse (const char *k, int *setting)
{
  return { k, RC_BOOLEAN, nullptr, setting, INT_LO, INT_HI };
}
constexpr RcKeyword memsize (const char *k, int *setting)
{
  return { k, RC_MEMSIZE, setting, nullptr, 0, INT_HI };
}
// For types that need no helper of their own. The range matters for the colour cube and the two
// preview sizes; the unit, image type, interpolation and structured statements are dispatched
// without it.
constexpr RcKeyword typed (const char *k, RcValueType type, void *setting = nullptr,
                           double min = INT_LO, double max = INT_HI)
{
  return { k, type, setting, nullptr, min, max };
}

} // namespace

// Zero-initialised, so until the application assigns a handler its statement goes to
// veskrc_skip_statement.
RcStatementHooks veskrc_statement_hooks = {};

// The rows must be constant expressions, because the sorted index and the uniqueness check below
// are computed from them while compiling. A new row needs N_VESKRC_KEYWORDS raised with it: a
// surplus row does not fit the array, and a missing one leaves a null keyword that stops the
// constant evaluation. Row order has no effect on lookup.
extern constexpr RcKeyword veskrc_keywords[N_VESKRC_KEYWORDS] = {
  path ("temp-path", &temp_path),
  path ("swap-path", &swap_path),
  path ("brush-path", &brush_path),
  path ("brush-vbr-path", &brush_vbr_path),
  path ("pattern-path", &pattern_path),
  path ("plug-in-path", &plug_in_path),
  path ("palette-path", &palette_path),
  path ("gradient-path", &gradient_path),
  path ("pluginrc-path", &pluginrc_path),
  path ("module-path", &module_path),
  text ("default-brush", &default_brush_name),
  text ("default-pattern", &default_pattern_name),
  text ("default-palette", &default_palette_name),
  text ("default-gradient", &default_gradient_name),
  real ("gamma-correction", &gamma_val),
  typed ("color-cube", RC_COLOR_CUBE, nullptr, 0, INT_HI),
  memsize ("tile-cache-size", &tile_cache_size),
  integer ("marching-ants-speed", &marching_speed, 1),
  integer ("last-opened-size", &last_opened_size, 0),
  integer ("undo-levels", &levels_of_undo, 0),
  integer ("transparency-type", &transparency_type, 0, 5),
  boolean ("perfect-mouse", &perfectmouse),
  integer ("transparency-size", &transparency_size, 0, 2),
  boolean ("install-colormap", &install_cmap),
  boolean ("colormap-cycling", &cycled_marching_ants),
  integer ("default-threshold", &default_threshold, 0, 255),
  boolean ("stingy-memory-use", &stingy_memory_use),
  boolean ("allow-resize-windows", &allow_resize_windows),
  inverse ("dont-allow-resize-windows", &allow_resize_windows),
  inverse ("cursor-updating", &no_cursor_updating),
  boolean ("no-cursor-updating", &no_cursor_updating),
  typed ("preview-size", RC_PREVIEW_SIZE, nullptr, 0, INT_HI),
  typed ("nav-preview-size", RC_NAV_PREVIEW_SIZE, nullptr, 0, INT_HI),
  boolean ("show-rulers", &show_rulers),
  inverse ("dont-show-rulers", &show_rulers),
  boolean ("show-statusbar", &show_statusbar),
  inverse ("dont-show-statusbar", &show_statusbar),
  typed ("default-units", RC_UNIT, &default_units),
  boolean ("auto-save", &auto_save),
  inverse ("dont-auto-save", &auto_save),
  typed ("interpolation-type", RC_INTERPOLATION, &interpolation_type),
  boolean ("confirm-on-close", &confirm_on_close),
  inverse ("dont-confirm-on-close", &confirm_on_close),
  boolean ("save-session-info", &save_session_info),
  inverse ("dont-save-session-info", &save_session_info),
  boolean ("save-device-status", &save_device_status),
  inverse ("dont-save-device-status", &save_device_status),
  boolean ("always-restore-session", &always_restore_session),
  boolean ("show-tips", &show_tips),
  inverse ("dont-show-tips", &show_tips),
  // The session file writes the value plus one.
  integer ("last-tip-shown", &last_tip, -1, INT_HI - 1),
  boolean ("show-tool-tips", &show_tool_tips),
  inverse ("dont-show-tool-tips", &show_tool_tips),
  { "default-image-size", RC_POSITION, &default_width, &default_height, 1, INT_HI },
  typed ("default-image-type", RC_IMAGE_TYPE, &default_type),
  real ("default-xresolution", &default_xresolution, RESOLUTION_MIN),
  real ("default-yresolution", &default_yresolution, RESOLUTION_MIN),
  typed ("default-resolution-units", RC_UNIT, &default_resolution_units),
  typed ("plug-in", RC_PLUG_IN),
  typed ("plug-in-def", RC_PLUG_IN_DEF),
  typed ("menu-path", RC_MENU_PATH),
  typed ("device", RC_DEVICE),
  typed ("session-info", RC_SESSION_INFO),
  typed ("unit-info", RC_UNIT_INFO),
  // 0 asks for the X server's resolution at start-up.
  real ("monitor-xresolution", &monitor_xres, 0),
  real ("monitor-yresolution", &monitor_yres, 0),
  integer ("num-processors", &num_processors, 1),
  text ("image-title-format", &image_title_format),
  typed ("parasite", RC_PARASITE),
  boolean ("global-paint-options", &global_paint_options),
  boolean ("show-indicators", &show_indicators),
  inverse ("dont-show-indicators", &show_indicators),
  inverse ("no-global-paint-options", &global_paint_options),
  path ("module-load-inhibit", &module_db_load_inhibit),
  memsize ("max-new-image-size", &max_new_image_size),
  integer ("thumbnail-mode", &thumbnail_mode),
};

namespace {

// Row numbers sorted by keyword, for a binary search.  Keywords are unique,
// so this finds the row the table-order search would.
constexpr auto keyword_order = [] {
  // An unsigned char holds row numbers up to 255, which bounds how far the table can grow before
  // this element type must widen.
  std::array<unsigned char, N_VESKRC_KEYWORDS> order{};
  for (int i = 0; i < N_VESKRC_KEYWORDS; i++)
    order[size_t (i)] = (unsigned char) i;
  std::sort (order.begin (), order.end (), [] (unsigned char a, unsigned char b) {
    // Compares the characters of the keywords; comparing the char pointers would order by address.
    // veskrc_find_keyword must use this same ordering or its binary search misses rows.
    return std::string_view (veskrc_keywords[a].keyword)
           < std::string_view (veskrc_keywords[b].keyword);
  });
  return order;
} ();

// Equal keywords end up next to each other once sorted, so comparing neighbours is enough to find
// a duplicate.
constexpr bool keywords_unique = [] {
  for (int i = 1; i < N_VESKRC_KEYWORDS; i++)
    if (std::string_view (veskrc_keywords[keyword_order[size_t (i - 1)]].keyword)
        == std::string_view (veskrc_keywords[keyword_order[size_t (i)]].keyword))
      return false;
  return true;
} ();
static_assert (keywords_unique, "every keyword names one row");

// The hook is looked up when a statement is read, so hooks have to be in place before
// load_veskrc_files runs; assigning one later does not bring back statements already skipped.
int hooked_statement (RcStatementHandler handler, void *val1p, void *val2p)
{
  return handler ? handler (val1p, val2p) : veskrc_skip_statement ();
}

// The statement's closing ")".
int close_statement ()
{
  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return PARSE_ERROR;
  consume_token ();
  return PARSE_OK;
}

// The number just consumed, truncated toward zero, when it lies in range.
bool truncated_in_range (double min, double max, int *out)
{
  double value = std::trunc (token_num);
  // Written as a negated conjunction so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(value >= min && value <= max))
    return false;
  *out = int (value);
  return true;
}

// The leading integer of a text "as by atoi", saturated to 64 bits.
long long leading_integer (const char *text)
{
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    p++;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = (*p++ == '-');
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    value = value > LLONG_MAX / 10 ? LLONG_MAX : value * 10 + (*p - '0');
  return negative ? -value : value;
}

// Shared by the string and path handlers. The setting owns its string, and the new one is kept in
// a local until every check has passed, which is why each failure after the copy has to free it.
int string_value (char **setting, bool expand)
{
  if (peek_next_token () != TOKEN_STRING)
    return PARSE_ERROR;
  consume_token ();
  // Copied before the next token is peeked, since token_str belongs to the tokenizer and describes
  // the current token.
  char *value = g_strdup (token_str);

  // Only a complete statement replaces the value it had.
  if (close_statement () != PARSE_OK)
    {
      g_free (value);
      return PARSE_ERROR;
    }
  // A reference to nothing fails the statement and keeps the old value.
  if (expand)
    {
      // With TRUE, transform_path frees the old text when it returns a new string, and returns the
      // same pointer when nothing needed expanding. Either way the result is the one string left
      // to own. On NULL it has freed nothing, so value is released here.
      char *expanded = transform_path (value, TRUE);
      if (!expanded)
        {
          g_free (value);
          return PARSE_ERROR;
        }
      value = expanded;
    }
  // The setting must therefore hold NULL or a string allocated by GLib; a string literal as its
  // starting value would be passed to g_free.
  g_free (*setting);
  *setting = value;
  return PARSE_OK;
}

int double_value (double *setting, double min, double max)
{
  if (peek_next_token () != TOKEN_NUMBER)
    return PARSE_ERROR;
  consume_token ();
  if (!(token_num >= min && token_num <= max))
    return PARSE_ERROR;
  *setting = token_num;
  return close_statement ();
}

// The extra test against FLT_MAX protects the conversion, as the caller's range is given in
// doubles and may be wider than a float.
int float_value (float *setting, double min, double max)
{
  if (peek_next_token () != TOKEN_NUMBER)
    return PARSE_ERROR;
  consume_token ();
  if (!(token_num >= min && token_num <= max && std::fabs (token_num) <= FLT_MAX))
    return PARSE_ERROR;
  *setting = float (token_num);
  return close_statement ();
}

// Integers one after another (an int, a position, the colour cube), each
// stored as soon as it is read.
int int_values (int *const *settings, int count, double min, double max)
{
  for (int i = 0; i < count; i++)
    {
      if (peek_next_token () != TOKEN_NUMBER)
        return PARSE_ERROR;
      consume_token ();
      if (!truncated_in_range (min, max, settings[i]))
        return PARSE_ERROR;
    }
  return close_statement ();
}

// Exactly one pointer is expected, and val1p wins if both are given. The value is collected in a
// local first, so an unknown word or a number out of range leaves the setting alone.
int boolean_value (int *val1p, int *val2p, double min, double max)
{
  int *target = val1p ? val1p : val2p;
  bool inverse_row = !val1p;
  int value;

  RcToken token = peek_next_token ();
  // The ")" is only peeked here and remains for close_statement.
  if (token == TOKEN_RIGHT_PAREN)
    value = 1;   // the keyword alone
  else
    {
      if (token == TOKEN_NUMBER)
        {
          consume_token ();
          if (!truncated_in_range (min, max, &value))
            return PARSE_ERROR;
        }
      else if (token == TOKEN_SYMBOL)
        {
          consume_token ();
          if (!std::strcmp (token_sym, "yes") || !std::strcmp (token_sym, "true")
              || !std::strcmp (token_sym, "on"))
            value = 1;
          else if (!std::strcmp (token_sym, "no") || !std::strcmp (token_sym, "false")
                   || !std::strcmp (token_sym, "off"))
            value = 0;
          else
            return PARSE_ERROR;
        }
      else
        return PARSE_ERROR;
    }

  // An inverse row stores what its keyword means even when the closing ")"
  // turns out missing.
  *target = inverse_row ? (value == 0) : value;
  // Worked through for show_rulers: (dont-show-rulers) reads as 1 and stores 0, (dont-show-rulers
  // no) reads as 0 and stores 1, and (dont-show-rulers 3) stores 0, since any nonzero number
  // counts as true when negated.
  return close_statement ();
}

// Both forms are brought to bytes in a double before the range test, so a large product cannot
// overflow an int. 2047M is 2146435072 bytes and passes; 2048M is 2147483648, one more than
// INT_MAX, and fails.
int mem_size_value (int *setting, double min, double max)
{
  RcToken token = peek_next_token ();
  double bytes;
  if (token == TOKEN_NUMBER)
    {
      consume_token ();
      // Scaled first and truncated after, so a fraction of a kilobyte counts: 0.5 gives 512 bytes,
      // where truncating first would give 0.
      bytes = std::trunc (token_num * 1024.0);
    }
  else if (token == TOKEN_SYMBOL)
    {
      consume_token ();
      double unit;
      switch (token_sym[std::strlen (token_sym) - 1])
        {
        case 'm': case 'M': unit = 1048576.0; break;
        case 'k': case 'K': unit = 1024.0; break;
        case 'b': case 'B': unit = 1.0; break;
        default: return PARSE_ERROR;
        }
      // The digits are read separately from the unit letter: 4M is 4 times 1048576, or 4194304,
      // the same as the plain number 4096 gives above.
      bytes = double (leading_integer (token_sym)) * unit;
    }
  else
    return PARSE_ERROR;

  // A 32-bit byte count: 2 GiB and more, or less than nothing, fail.
  if (!(bytes >= min && bytes <= max))
    return PARSE_ERROR;
  *setting = int (bytes);
  return close_statement ();
}

// Names are matched exactly and with case. A symbol that is not listed fails and keeps the old
// setting, unlike size_value, which stores its fallback.
int symbol_choice (int *setting, std::initializer_list<std::pair<const char *, int>> choices)
{
  if (peek_next_token () != TOKEN_SYMBOL)
    return PARSE_ERROR;
  consume_token ();
  for (const auto &[name, value] : choices)
    if (!std::strcmp (token_sym, name))
      {
        *setting = value;
        return close_statement ();
      }
  return PARSE_ERROR;
}

// A symbol among the named sizes (others give fallback), or a number.
int size_value (int *setting, std::initializer_list<std::pair<const char *, int>> sizes,
                int fallback, double min, double max)
{
  RcToken token = peek_next_token ();
  if (token == TOKEN_SYMBOL)
    {
      consume_token ();
      int value = fallback;
      for (const auto &[name, size] : sizes)
        if (!std::strcmp (token_sym, name))
          {
            value = size;
            break;
          }
      *setting = value;
    }
  else if (token == TOKEN_NUMBER)
    {
      consume_token ();
      // Writes straight into the setting, which is unchanged if the number is out of range.
      if (!truncated_in_range (min, max, setting))
        return PARSE_ERROR;
    }
  else
    return PARSE_ERROR;
  return close_statement ();
}

// An unrecognised word has the same effect as "none" and stores 0, and a number is taken as the
// size itself.
int preview_size_value (double min, double max)
{
  return size_value (&preview_size,
                     { { "none", 0 }, { "small", 32 }, { "medium", 64 }, { "large", 128 } },
                     0, min, max);
}

// Any word other than "small" and "medium", "large" included, stores 112.
int nav_preview_size_value (double min, double max)
{
  return size_value (&nav_preview_size, { { "small", 48 }, { "medium", 80 } }, 112, min, max);
}

} // namespace

// The result points into the static table, so callers do not free it. The keyword must not be
// NULL, because its length is taken at once.
const RcKeyword *veskrc_find_keyword (const char *keyword)
{
  std::string_view key (keyword);
  auto it = std::lower_bound (keyword_order.begin (), keyword_order.end (), key,
                              [] (unsigned char row, std::string_view k) {
                                return std::string_view (veskrc_keywords[row].keyword) < k;
                              });
  // The search yields the first row not less than the key, which need not be equal to it:
  // "show-tip" lands on "show-tips" and must answer NULL. The end test comes first because a key
  // after the last keyword has no row to read.
  if (it != keyword_order.end () && key == veskrc_keywords[*it].keyword)
    return &veskrc_keywords[*it];
  return nullptr;
}

// Reached with the keyword already consumed. The row's type decides what its untyped pointers are
// cast to, so a table row whose type disagrees with its setting would write through the wrong
// pointer type without any warning.
int veskrc_parse_keyword_value (const RcKeyword *row)
{
  void *p1 = row->val1p;
  void *p2 = row->val2p;
  switch (row->type)
    {
    case RC_STRING: return parse_string (p1, p2);
    case RC_PATH: return parse_path (p1, p2);
    case RC_DOUBLE: return double_value (static_cast<double *> (p1), row->min, row->max);
    case RC_FLOAT: return float_value (static_cast<float *> (p1), row->min, row->max);
    case RC_INT:
      {
        // A single int is passed as a list of one, so that it shares the reading loop with
        // positions and the colour cube.
        int *settings[] = { static_cast<int *> (p1) };
        return int_values (settings, 1, row->min, row->max);
      }
    case RC_BOOLEAN:
      return boolean_value (static_cast<int *> (p1), static_cast<int *> (p2), row->min, row->max);
    case RC_POSITION:
      {
        // The order of the pointers is the order of the numbers in the file: width first, then
        // height for default-image-size.
        int *settings[] = { static_cast<int *> (p1), static_cast<int *> (p2) };
        return int_values (settings, 2, row->min, row->max);
      }
    case RC_MEMSIZE: return mem_size_value (static_cast<int *> (p1), row->min, row->max);
    case RC_IMAGE_TYPE: return parse_image_type (p1, p2);
    case RC_INTERPOLATION: return parse_interpolation_type (p1, p2);
    case RC_COLOR_CUBE:
      {
        // The cube's settings are named here since its row carries no pointers; the four numbers
        // fill the shades from index 0 to 3.
        int *settings[] = { &color_cube_shades[0], &color_cube_shades[1],
                            &color_cube_shades[2], &color_cube_shades[3] };
        return int_values (settings, 4, row->min, row->max);
      }
    case RC_PREVIEW_SIZE: return preview_size_value (row->min, row->max);
    case RC_UNIT: return parse_units (p1, p2);
    case RC_PLUG_IN: return hooked_statement (veskrc_statement_hooks.plug_in, p1, p2);
    case RC_PLUG_IN_DEF: return hooked_statement (veskrc_statement_hooks.plug_in_def, p1, p2);
    case RC_MENU_PATH: return hooked_statement (veskrc_statement_hooks.menu_path, p1, p2);
    case RC_DEVICE: return hooked_statement (veskrc_statement_hooks.device, p1, p2);
    case RC_SESSION_INFO: return parse_session_info (p1, p2);
    case RC_UNIT_INFO: return parse_unit_info (p1, p2);
    case RC_PARASITE: return hooked_statement (veskrc_statement_hooks.parasite, p1, p2);
    case RC_NAV_PREVIEW_SIZE: return nav_preview_size_value (row->min, row->max);
    }
  // The switch has no default, so a compiler can warn when a new RcValueType lacks a case. A row
  // with a type outside the enum ends here and is read as a token definition, (keyword "string").
  return parse_unknown (row->keyword);
}

int parse_string (void *val1p, void *)
{
  return string_value (static_cast<char **> (val1p), false);
}

int parse_path (void *val1p, void *)
{
  return string_value (static_cast<char **> (val1p), true);
}

// Uses the full double range, so a limit set in a table row, such as the minimum resolution,
// applies through veskrc_parse_keyword_value and not through a direct call.
int parse_double (void *val1p, void *)
{
  return double_value (static_cast<double *> (val1p), -DBL_MAX, DBL_MAX);
}

int parse_float (void *val1p, void *)
{
  return float_value (static_cast<float *> (val1p), -FLT_MAX, FLT_MAX);
}

int parse_int (void *val1p, void *)
{
  int *settings[] = { static_cast<int *> (val1p) };
  return int_values (settings, 1, INT_LO, INT_HI);
}

// One of the two pointers must be set, as in a table row; passing the setting second makes the
// call store the negation.
int parse_boolean (void *val1p, void *val2p)
{
  return boolean_value (static_cast<int *> (val1p), static_cast<int *> (val2p), INT_LO, INT_HI);
}

// Both pointers are written, so neither may be NULL.
int parse_position (void *val1p, void *val2p)
{
  int *settings[] = { static_cast<int *> (val1p), static_cast<int *> (val2p) };
  return int_values (settings, 2, INT_LO, INT_HI);
}

int parse_mem_size (void *val1p, void *)
{
  return mem_size_value (static_cast<int *> (val1p), 0, INT_HI);
}

// Both spellings of grey store 1.
int parse_image_type (void *val1p, void *)
{
  return symbol_choice (static_cast<int *> (val1p), { { "rgb", 0 }, { "gray", 1 }, { "grey", 1 } });
}

// The stored numbers do not follow the order of the list, so the pairs must be kept together when
// it is edited.
int parse_interpolation_type (void *val1p, void *)
{
  return symbol_choice (static_cast<int *> (val1p),
                        { { "nearest-neighbor", 2 }, { "linear", 0 }, { "cubic", 1 } });
}

// Ignores its arguments and writes the same global shades as the table's row, with the same range.
int parse_color_cube (void *, void *)
{
  int *settings[] = { &color_cube_shades[0], &color_cube_shades[1], &color_cube_shades[2],
                      &color_cube_shades[3] };
  return int_values (settings, 4, 0, INT_HI);
}

int parse_preview_size (void *, void *)
{
  return preview_size_value (0, INT_HI);
}

int parse_nav_preview_size (void *, void *)
{
  return nav_preview_size_value (0, INT_HI);
}

// The setting is changed as soon as a symbol has been read, so a missing ")" still leaves the new
// unit in place.
int parse_units (void *val1p, void *)
{
  if (peek_next_token () != TOKEN_SYMBOL)
    return PARSE_ERROR;
  consume_token ();

  // Pixels are not among the units compared: "pixels", like any identifier
  // the database lacks, stores inches.
  int *setting = static_cast<int *> (val1p);
  *setting = 1;
  int units = vesk_unit_get_number_of_units ();
  for (int unit = 1; unit < units; unit++)
    {
      const char *identifier = vesk_unit_get_identifier (unit);
      // An entry may have no identifier, and strcmp must not be given NULL.
      if (identifier && !std::strcmp (token_sym, identifier))
        {
          *setting = unit;
          break;
        }
    }
  return close_statement ();
}

void load_veskrc_files ()
{
  // The tokens come before any parsing because a path is expanded while its statement is read: a
  // ${vesk_dir} met earlier would not be found in the token list.
  veskrc_add_dir_tokens (vesk_directory ());
  // Without X11ROOT in the environment g_getenv answers NULL and no token is added.
  veskrc_add_x11root_token (g_getenv ("X11ROOT"));

  const char *system_file = system_veskrc_override ? system_veskrc_override
                                                   : vesk_system_rc_file ();
  app_init_update_status (_("Resource configuration"), system_file, -1);
  parse_veskrc_file (system_file);

  // The override is copied so that both branches give a string this function owns and can free
  // below, whereas system_file is borrowed and is not freed.
  char *personal_file = personal_veskrc_override ? g_strdup (personal_veskrc_override)
                                                 : vesk_personal_rc_file ("veskrc");
  // The names are compared as text, after any overrides have been applied. An empty name means
  // there is no personal file to read.
  if (*personal_file && std::strcmp (personal_file, system_file) != 0)
    {
      app_init_update_status (nullptr, personal_file, -1);
      parse_veskrc_file (personal_file);
    }
  g_free (personal_file);

  // Set after both files so that either can supply the format first. It is a copy, not the
  // literal, because string_value frees the previous value if the setting is read again.
  if (!image_title_format)
    image_title_format = g_strdup ("%f-%p.%i (%t)");
}
