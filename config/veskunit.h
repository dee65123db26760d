#pragma once

// The unit database.  A unit is an integer: five built-in units, the user
// units after them (read from the personal "unitrc" at start-up, written
// back at exit) and a percent pseudo-unit.  For each unit the database knows
// its factor (units per inch), the decimal digits to show, and its
// identifier (the name resource files use), symbol, abbreviation and
// singular and plural names.
//
// An accessor given a unit that does not exist logs the assertion message
// and answers the inch unit's value.  The texts are owned by the database.

#include <glib.h>

enum
{
  UNIT_PIXEL = 0,
  UNIT_INCH = 1,
  UNIT_MM = 2,
  UNIT_POINT = 3,
  UNIT_PICA = 4,
  UNIT_END = 5,          // the first user unit
  UNIT_PERCENT = 65536
};

struct UnitRecord
{
  int delete_on_exit;    // TRUE: not written to "unitrc" at exit
  double factor;         // units per inch; 0 for pixels and percent
  int digits;            // suggested number of decimal digits
  char *identifier;
  char *symbol;
  char *abbreviation;
  char *singular;        // untranslated; the accessors translate
  char *plural;
};

int vesk_unit_get_number_of_units ();           // UNIT_END + user units
int vesk_unit_get_number_of_built_in_units ();  // UNIT_END

// Appends a user unit holding copies of the texts (any may be NULL), with
// its deletion flag set; answers its number.
int vesk_unit_new_user_unit (const char *identifier, double factor, int digits,
                             const char *symbol, const char *abbreviation,
                             const char *singular, const char *plural);

gboolean vesk_unit_get_deletion_flag (int unit);   // FALSE for built-in units
void vesk_unit_set_deletion_flag (int unit, gboolean deletion_flag);   // user units only

double vesk_unit_get_factor (int unit);
int vesk_unit_get_digits (int unit);
// These five also accept UNIT_PERCENT.
const char *vesk_unit_get_identifier (int unit);
const char *vesk_unit_get_symbol (int unit);
const char *vesk_unit_get_abbreviation (int unit);
const char *vesk_unit_get_singular (int unit);   // translated
const char *vesk_unit_get_plural (int unit);     // translated

// Drops every user unit (tests and tools; the editor never removes one).
void vesk_unit_free_user_units ();

// Handler of (unit-info "identifier" (factor F) (digits D) (symbol "s")
// (abbreviation "a") (singular "s") (plural "p")): the sub-statements in any
// order, each optional and repeatable (the last wins; defaults factor 1.0,
// digits 2, texts NULL).  The unit is created with its deletion flag clear,
// so it is written back at exit.
int parse_unit_info (void *val1p, void *val2p);

// Reads the personal "unitrc"; a missing file gives the parser's "error
// opening" message and no user units.
void unitrc_load ();
// Writes the personal "unitrc" with every user unit whose deletion flag is
// clear, through a temporary file renamed over the old one.  FALSE when
// the file could not be written (the old one is then left as it was).
gboolean unitrc_save ();
