// The unit database and the "unitrc" file.

#include "config/veskunit.h"

#include "config/rc_file_writer.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "platform/intl.h"

#include <cstring>
#include <vector>

namespace {

// Keeps two stores behind one integer numbering: a constant table for the built-in units and a
// growing vector for the user units, whose numbers start at UNIT_END. The accessors check the
// number, then pick the table or the vector. parse_unit_info turns statements of "unitrc" into
// user units, and unitrc_save writes the unflagged ones back in the same syntax. The vector and
// number_of_user_units must change together, because the range checks trust the count alone before
// the vector is indexed.
struct BuiltInUnit
{
  double factor;
  int digits;
  const char *identifier;
  const char *symbol;
  const char *abbreviation;
  const char *singular;
  const char *plural;
};

// Indexed by the unit constants, so the rows must stay in the order of the enum. N_ only marks the
// names for translation; the accessors translate them on each call.
constexpr BuiltInUnit built_in_units[UNIT_END] = {
  { 0.0, 0, "pixels", "px", "px", N_("pixel"), N_("pixels") },
  { 1.0, 2, "inches", "''", "in", N_("inch"), N_("inches") },
  { 25.4, 1, "millimeters", "mm", "mm", N_("millimeter"), N_("millimeters") },
  { 72.0, 0, "points", "pt", "pt", N_("point"), N_("points") },
  { 6.0, 1, "picas", "pc", "pc", N_("pica"), N_("picas") },
};

// Kept apart from the table because UNIT_PERCENT is 65536, far outside its five rows.
constexpr BuiltInUnit percent_unit = {
  0.0, 0, "percent", "%", "%", N_("percent"), N_("percent")
};

// Source of the fallback values that the accessors answer for a number out of range.
const BuiltInUnit &inch = built_in_units[UNIT_INCH];

// Allocated on first use and kept for the process.
std::vector<UnitRecord> &user_units ()
{
  // The vector is reached through a pointer that is not deleted, so no destructor runs at exit and
  // late callers still find the units.
  static auto *units = new std::vector<UnitRecord>;
  return *units;
}

// Named so because the range checks print their expression.
int number_of_user_units = 0;

// NULL means "not built in", which covers user units and invalid numbers alike; callers have to
// check the range themselves.
const BuiltInUnit *built_in (int unit)
{
  if (unit == UNIT_PERCENT)
    return &percent_unit;
  if (unit >= UNIT_PIXEL && unit < UNIT_END)
    return &built_in_units[unit];
  return nullptr;
}

// Unit 7 is element 2, as 7 - 5 = 2. The index is not checked here, so call it only after a range
// check. The reference does not outlive the next vesk_unit_new_user_unit, which may move the
// vector's storage.
UnitRecord &user_unit (int unit)
{
  return user_units ()[size_t (unit - UNIT_END)];
}

// gettext of NULL is undefined and of "" answers the catalogue header.
const char *translated (const char *text)
{
  return (text && *text) ? _(text) : text;
}

} // namespace

int vesk_unit_get_number_of_units ()
{
  return UNIT_END + number_of_user_units;
}

int vesk_unit_get_number_of_built_in_units ()
{
  return UNIT_END;
}

int vesk_unit_new_user_unit (const char *identifier, double factor, int digits,
                             const char *symbol, const char *abbreviation,
                             const char *singular, const char *plural)
{
  // The record owns copies, so the caller keeps its own strings; g_strdup answers NULL for NULL,
  // which lets a text be absent.
  user_units ().push_back ({ TRUE, factor, digits, g_strdup (identifier), g_strdup (symbol),
                             g_strdup (abbreviation), g_strdup (singular), g_strdup (plural) });
  number_of_user_units++;
  // The count already includes the new unit: the first user unit gets 5 + 1 - 1 = 5.
  return UNIT_END + number_of_user_units - 1;
}

gboolean vesk_unit_get_deletion_flag (int unit)
{
  vesk_return_val_if_fail ((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                           FALSE);
  if (unit < UNIT_END)
    return FALSE;
  return user_unit (unit).delete_on_exit;
}

void vesk_unit_set_deletion_flag (int unit, gboolean deletion_flag)
{
  vesk_return_if_fail ((unit >= UNIT_END) && (unit < (UNIT_END + number_of_user_units)));
  user_unit (unit).delete_on_exit = (deletion_flag != 0);
}

double vesk_unit_get_factor (int unit)
{
  // UNIT_PERCENT is outside this range too, so asking for its factor gives the inch factor, not
  // the 0.0 of its row.
  vesk_return_val_if_fail ((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                           inch.factor);
  if (unit < UNIT_END)
    return built_in_units[unit].factor;
  return user_unit (unit).factor;
}

int vesk_unit_get_digits (int unit)
{
  vesk_return_val_if_fail ((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units)),
                           inch.digits);
  if (unit < UNIT_END)
    return built_in_units[unit].digits;
  return user_unit (unit).digits;
}

// Generates one text accessor per field. The built-in lookup comes first because percent passes
// the check but has no element in the vector; whatever is left must be a user unit. The convert
// argument is applied to the fallback as well.
#define UNIT_TEXT_ACCESSOR(function, field, convert)                                       \
  const char *function (int unit)                                                          \
  {                                                                                        \
    vesk_return_val_if_fail (((unit >= UNIT_PIXEL) && (unit < (UNIT_END + number_of_user_units))) \
                             || (unit == UNIT_PERCENT),                                    \
                             convert (inch.field));                                        \
    if (const BuiltInUnit *row = built_in (unit))                                          \
      return convert (row->field);                                                         \
    return convert (user_unit (unit).field);                                               \
  }

#define UNCHANGED(text) (text)

UNIT_TEXT_ACCESSOR (vesk_unit_get_identifier, identifier, UNCHANGED)
UNIT_TEXT_ACCESSOR (vesk_unit_get_symbol, symbol, UNCHANGED)
UNIT_TEXT_ACCESSOR (vesk_unit_get_abbreviation, abbreviation, UNCHANGED)
UNIT_TEXT_ACCESSOR (vesk_unit_get_singular, singular, translated)
UNIT_TEXT_ACCESSOR (vesk_unit_get_plural, plural, translated)

void vesk_unit_free_user_units ()
{
  // The records hold plain pointers, so clearing the vector alone would leak the texts. Pointers
  // handed out earlier by the text accessors end here.
  for (UnitRecord &unit : user_units ())
    {
      g_free (unit.identifier);
      g_free (unit.symbol);
      g_free (unit.abbreviation);
      g_free (unit.singular);
      g_free (unit.plural);
    }
  user_units ().clear ();
  number_of_user_units = 0;
}

int parse_unit_info (void *, void *)
{
  if (peek_next_token () != TOKEN_STRING)
    return PARSE_ERROR;
  consume_token ();

  // Copied at once, since token_str belongs to the parser and later string tokens are read through
  // it too.
  char *identifier = g_strdup (token_str);
  double factor = 1.0;
  int digits = 2;
  char *texts[4] = { nullptr, nullptr, nullptr, nullptr };
  static constexpr const char *text_names[4] = { "symbol", "abbreviation", "singular", "plural" };

  // Shared exit for each syntax error after the identifier was copied; it frees what has been
  // collected so far, and no unit is created.
  auto fail = [&] {
    g_free (identifier);
    for (char *t : texts)
      g_free (t);
    return PARSE_ERROR;
  };

  while (peek_next_token () == TOKEN_LEFT_PAREN)
    {
      consume_token ();
      if (peek_next_token () != TOKEN_SYMBOL)
        return fail ();
      consume_token ();

      if (!std::strcmp (token_sym, "factor"))
        {
          if (peek_next_token () != TOKEN_NUMBER)
            return fail ();
          consume_token ();
          factor = token_num;
        }
      else if (!std::strcmp (token_sym, "digits"))
        {
          if (peek_next_token () != TOKEN_NUMBER)
            return fail ();
          consume_token ();
          digits = token_int;
        }
      else
        {
          // Looks the word up among the four text names; which ends at 4 for an unknown word, and
          // that fails the whole statement.
          int which = 0;
          while (which < 4 && std::strcmp (token_sym, text_names[which]) != 0)
            which++;
          if (which == 4 || peek_next_token () != TOKEN_STRING)
            return fail ();
          consume_token ();
          // A repeated sub-statement replaces the earlier text, which has to be freed first.
          g_free (texts[which]);
          texts[which] = g_strdup (token_str);
        }

      if (peek_next_token () != TOKEN_RIGHT_PAREN)
        return fail ();
      consume_token ();
    }

  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return fail ();
  consume_token ();

  int unit = vesk_unit_new_user_unit (identifier, factor, digits, texts[0], texts[1],
                                      texts[2], texts[3]);
  // A new unit starts with the flag set, and unitrc_save would leave it out; clearing it keeps a
  // unit that came from the file in the file.
  vesk_unit_set_deletion_flag (unit, FALSE);
  g_free (identifier);
  for (char *t : texts)
    g_free (t);
  return PARSE_OK;
}

void unitrc_load ()
{
  char *path = vesk_personal_rc_file ("unitrc");
  app_init_update_status (nullptr, path, -1);
  parse_veskrc_file (path);
  g_free (path);
}

gboolean unitrc_save ()
{
  char *path = vesk_personal_rc_file ("unitrc");
  RcFileWriter writer;
  gboolean opened = rc_file_writer_open (&writer, path);
  g_free (path);
  if (!opened)
    return FALSE;

  rc_file_writer_puts (&writer,
    _("# VESK unitrc\n"
      "# This file contains your user unit database. You can\n"
      "# modify this list with the unit editor. You are not\n"
      "# supposed to edit it manually, but of course you can do.\n"
      "# This file will be entirely rewritten every time you\n"
      "# quit the vesk.\n\n"));

  // Units are written in number order and flagged ones are skipped, so numbers can shift at the
  // next load: with 5, 6 and 7 defined and 6 flagged, the old 7 comes back as 6.
  for (int unit = UNIT_END; unit < vesk_unit_get_number_of_units (); unit++)
    {
      if (vesk_unit_get_deletion_flag (unit))
        continue;

      char factor[G_ASCII_DTOSTR_BUF_SIZE];
      // Formats with a decimal point in any locale, such as 25.400000, so the file reads back the
      // same under another language.
      g_ascii_formatd (factor, sizeof factor, "%f", vesk_unit_get_factor (unit));
      char *identifier = veskrc_escape_string (vesk_unit_get_identifier (unit));
      char *symbol = veskrc_escape_string (vesk_unit_get_symbol (unit));
      char *abbreviation = veskrc_escape_string (vesk_unit_get_abbreviation (unit));
      char *singular = veskrc_escape_string (vesk_unit_get_singular (unit));
      char *plural = veskrc_escape_string (vesk_unit_get_plural (unit));

      rc_file_writer_printf (&writer, "(unit-info \"%s\"\n", identifier);
      rc_file_writer_printf (&writer, "   (factor %s)\n", factor);
      rc_file_writer_printf (&writer, "   (digits %d)\n", vesk_unit_get_digits (unit));
      rc_file_writer_printf (&writer, "   (symbol \"%s\")\n", symbol);
      rc_file_writer_printf (&writer, "   (abbreviation \"%s\")\n", abbreviation);
      rc_file_writer_printf (&writer, "   (singular \"%s\")\n", singular);
      rc_file_writer_printf (&writer, "   (plural \"%s\"))\n\n", plural);

      g_free (identifier);
      g_free (symbol);
      g_free (abbreviation);
      g_free (singular);
      g_free (plural);
    }

  // Only the commit puts the new contents in place, so its result is the answer for all the writes
  // above.
  return rc_file_writer_commit (&writer);
}
