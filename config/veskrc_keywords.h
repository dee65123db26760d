#pragma once

// The keyword table of the resource files: every keyword with its value
// type and the setting (config/settings.h) it writes, and the typed value
// handlers.  At start-up the system resource file is read first and the
// personal one second, so the personal file overrides the system file and
// both override the built-in defaults.

#include <glib.h>

enum RcValueType
{
  RC_STRING = 0,
  RC_PATH = 1,
  RC_DOUBLE = 2,
  RC_FLOAT = 3,
  RC_INT = 4,
  RC_BOOLEAN = 5,
  RC_POSITION = 6,
  RC_MEMSIZE = 7,
  RC_IMAGE_TYPE = 8,
  RC_INTERPOLATION = 9,
  RC_COLOR_CUBE = 10,
  RC_PREVIEW_SIZE = 11,
  RC_UNIT = 12,
  RC_PLUG_IN = 13,
  RC_PLUG_IN_DEF = 14,
  RC_MENU_PATH = 15,
  RC_DEVICE = 16,
  RC_SESSION_INFO = 17,
  RC_UNIT_INFO = 18,
  RC_PARASITE = 19,
  RC_NAV_PREVIEW_SIZE = 20
};

// One row of the table.  A boolean row with val1p NULL and val2p set is an
// inverse row: it stores the negation of its value into val2p's setting.
// Rows whose handler writes fixed settings (colour cube, preview sizes) and
// the structured statements have both pointers NULL.  Numbers outside
// [min, max] (after truncation, for integer settings) fail the statement.
struct RcKeyword
{
  const char *keyword;
  RcValueType type;
  void *val1p;
  void *val2p;
  double min;
  double max;
};

// A statement handler: (val1p, val2p) as in the table, PARSE_OK or
// PARSE_ERROR.
using RcStatementHandler = int (*) (void *val1p, void *val2p);

// The handlers of the statements whose records belong to folders above
// this one: plug-in definitions and menu entries, menu paths, input
// devices and parasites.  The application fills them in at start-up; a
// statement whose handler is unset is passed over as one the file can do
// without (veskrc_skip_statement).
struct RcStatementHooks
{
  RcStatementHandler plug_in;        // "plug-in"
  RcStatementHandler plug_in_def;    // "plug-in-def"
  RcStatementHandler menu_path;      // "menu-path"
  RcStatementHandler device;         // "device"
  RcStatementHandler parasite;       // "parasite"
};
extern RcStatementHooks veskrc_statement_hooks;

inline constexpr int N_VESKRC_KEYWORDS = 76;
extern const RcKeyword veskrc_keywords[N_VESKRC_KEYWORDS];

// The row of a keyword (exact, case-sensitive), or NULL.
const RcKeyword *veskrc_find_keyword (const char *keyword);
// Reads the values of a statement whose keyword (already consumed) is the
// row's, with the handler of the row's type.  PARSE_OK or PARSE_ERROR.
int veskrc_parse_keyword_value (const RcKeyword *row);

// Value handlers, (val1p, val2p) as in the table; each consumes the
// statement's values and its closing ")" and answers PARSE_OK, or
// PARSE_ERROR leaving the offending token unconsumed.  Called directly, the
// numeric ones accept the whole range of their C type.
//
// A string or path statement that fails keeps the setting's previous value;
// a path is stored expanded (transform_path), and one that refers to an
// undefined token fails.  Integers are truncated toward zero.  A boolean
// takes nothing (TRUE), a number, or yes/true/on, no/false/off.  A memory size is a number of kilobytes or a symbol with a
// unit letter: 4096, 4M and 4194304B are the same 4 MiB.
int parse_string (void *val1p, void *val2p);
int parse_path (void *val1p, void *val2p);
int parse_double (void *val1p, void *val2p);
int parse_float (void *val1p, void *val2p);
int parse_int (void *val1p, void *val2p);
int parse_boolean (void *val1p, void *val2p);
int parse_position (void *val1p, void *val2p);
int parse_mem_size (void *val1p, void *val2p);
int parse_image_type (void *val1p, void *val2p);
int parse_interpolation_type (void *val1p, void *val2p);
int parse_color_cube (void *val1p, void *val2p);
int parse_preview_size (void *val1p, void *val2p);
int parse_nav_preview_size (void *val1p, void *val2p);
int parse_units (void *val1p, void *val2p);

// Start-up reading: predefines the directory tokens, parses the system
// resource file (or system_veskrc_override), then the personal one (or
// personal_veskrc_override) unless it is empty or names the same file, and
// gives "image-title-format" its default when no file set it.  Missing or
// failing files are reported by the parser and start-up goes on.
void load_veskrc_files ();
