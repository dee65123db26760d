// The "Units" procedure group: the unit database.

#include "procedure_defs/unit_cmds.h"

#include "config/veskunit.h"
#include "procedure_defs/procedure_support.h"

#include <cstring>

// One table holds a record for each unit procedure, and registration walks that table. An invoker
// first turns argument 0 into a checked unit ID where it needs one, then builds its reply from the
// record of its own name, and fills in output values only on success. The units themselves live in
// the unit database behind the vesk_unit functions; nothing is cached here. The four helpers and
// macros exist so that counts, ID checks and string replies are each written once.
#define AUTHOR "Vesk team"
#define DATE "2026"

static Argument *unit_get_number_of_units_invoker (Argument *args);
static Argument *unit_new_invoker (Argument *args);
static Argument *unit_get_deletion_flag_invoker (Argument *args);
static Argument *unit_set_deletion_flag_invoker (Argument *args);
static Argument *unit_get_identifier_invoker (Argument *args);
static Argument *unit_get_factor_invoker (Argument *args);
static Argument *unit_get_digits_invoker (Argument *args);
static Argument *unit_get_symbol_invoker (Argument *args);
static Argument *unit_get_abbreviation_invoker (Argument *args);
static Argument *unit_get_singular_invoker (Argument *args);
static Argument *unit_get_plural_invoker (Argument *args);

static ProcArg number_of_units_out[] = {
  { PDB_INT32, "num_units", "The number of units" },
};
static ProcArg unit_new_args[] = {
  { PDB_STRING, "identifier", "The new unit's identifier" },
  { PDB_FLOAT, "factor", "The new unit's factor" },
  { PDB_INT32, "digits", "The new unit's digits" },
  { PDB_STRING, "symbol", "The new unit's symbol" },
  { PDB_STRING, "abbreviation", "The new unit's abbreviation" },
  { PDB_STRING, "singular", "The new unit's singular form" },
  { PDB_STRING, "plural", "The new unit's plural form" },
};
// Output row of vesk_unit_new alone; the procedures that take an existing unit use unit_id_arg.
static ProcArg unit_id_out[] = { { PDB_INT32, "unit_id", "The new unit's ID" } };
static ProcArg unit_id_arg[] = { { PDB_INT32, "unit_id", "The unit's integer ID" } };
static ProcArg deletion_flag_out[] = { { PDB_INT32, "deletion_flag", "The unit's deletion flag" } };
// The position in this array is the index the invoker reads: 0 for the unit, 1 for the flag.
static ProcArg set_deletion_flag_args[] = {
  { PDB_INT32, "unit_id", "The unit's integer ID" },
  { PDB_INT32, "deletion_flag", "The new deletion flag of the unit" },
};
static ProcArg identifier_out[] = { { PDB_STRING, "identifier", "The unit's textual identifier" } };
static ProcArg factor_out[] = { { PDB_FLOAT, "factor", "The unit's factor" } };
static ProcArg digits_out[] = { { PDB_INT32, "digits", "The unit's number of digits" } };
static ProcArg symbol_out[] = { { PDB_STRING, "symbol", "The unit's symbol" } };
static ProcArg abbreviation_out[] = { { PDB_STRING, "abbreviation", "The unit's abbreviation" } };
static ProcArg singular_out[] = { { PDB_STRING, "singular", "The unit's singular form" } };
static ProcArg plural_out[] = { { PDB_STRING, "plural", "The unit's plural form" } };

// Expands to two record fields, the row count and the row pointer, so the count follows the array
// when rows are added: ROWS (unit_new_args) gives 7, unit_new_args. The argument must be a real
// array, since G_N_ELEMENTS on a pointer would give a wrong count.
#define ROWS(a) G_N_ELEMENTS (a), a
// Fills the same two fields for a procedure without arguments or without outputs.
#define NONE 0, nullptr
// ROWS and NONE expand to text with a comma in it, yet each counts as one macro argument here,
// because the arguments are split before they are expanded. That is how args and values each fill
// two fields of the record.
#define RECORD(name, blurb, help, args, values, invoker) \
  { name, blurb, help, AUTHOR, AUTHOR, DATE, INTERNAL, args, values, { { invoker } } }

// The records are registered by address, so the table has static storage and must stay in place
// for as long as the database uses it. Their order carries no meaning to the invokers, which find
// their record by name.
static ProcRecord unit_procs[] = {
  RECORD ("vesk_unit_get_number_of_units", "Returns the number of units.",
          "This procedure returns the number of defined units.",
          NONE, ROWS (number_of_units_out), unit_get_number_of_units_invoker),
  RECORD ("vesk_unit_new", "Creates a new unit and returns it's integer ID.",
          "This procedure creates a new unit and returns it's integer ID. Note that the new "
          "unit will have it's deletion flag set to TRUE, so you will have to set it to FALSE "
          "with vesk_unit_set_deletion_flag to make it persistent.",
          ROWS (unit_new_args), ROWS (unit_id_out), unit_new_invoker),
  RECORD ("vesk_unit_get_deletion_flag", "Returns the deletion flag of the unit.",
          "This procedure returns the deletion flag of the unit. If this value is TRUE the unit's "
          "definition will not be saved in the user's unitrc file on exit.",
          ROWS (unit_id_arg), ROWS (deletion_flag_out), unit_get_deletion_flag_invoker),
  RECORD ("vesk_unit_set_deletion_flag", "Sets the deletion flag of a unit.",
          "This procedure sets the unit's deletion flag. If the deletion flag of a unit is TRUE "
          "on exit, this unit's definition will not be saved in the user's unitrc.",
          ROWS (set_deletion_flag_args), NONE, unit_set_deletion_flag_invoker),
  RECORD ("vesk_unit_get_identifier", "Returns the textual identifier of the unit.",
          "This procedure returns the textual identifier of the unit. For built-in units it will "
          "be the english singular form of the unit's name. For user-defined units this should "
          "equal to the singular form.",
          ROWS (unit_id_arg), ROWS (identifier_out), unit_get_identifier_invoker),
  RECORD ("vesk_unit_get_factor", "Returns the factor of the unit.",
          "This procedure returns the unit's factor which indicates how many units make up an "
          "inch. Note that asking for the factor of \"pixels\" will produce an error.",
          ROWS (unit_id_arg), ROWS (factor_out), unit_get_factor_invoker),
  RECORD ("vesk_unit_get_digits", "Returns the number of digits of the unit.",
          "This procedure returns the number of digits you should provide in input or output "
          "functions to get approximately the same accuracy as with two digits and inches. Note "
          "that asking for the digits of \"pixels\" will produce an error.",
          ROWS (unit_id_arg), ROWS (digits_out), unit_get_digits_invoker),
  RECORD ("vesk_unit_get_symbol", "Returns the symbol of the unit.",
          "This procedure returns the symbol of the unit (\"''\" for inches).",
          ROWS (unit_id_arg), ROWS (symbol_out), unit_get_symbol_invoker),
  RECORD ("vesk_unit_get_abbreviation", "Returns the abbreviation of the unit.",
          "This procedure returns the abbreviation of the unit (\"in\" for inches).",
          ROWS (unit_id_arg), ROWS (abbreviation_out), unit_get_abbreviation_invoker),
  RECORD ("vesk_unit_get_singular", "Returns the singular form of the unit.",
          "This procedure returns the singular form of the unit.",
          ROWS (unit_id_arg), ROWS (singular_out), unit_get_singular_invoker),
  RECORD ("vesk_unit_get_plural", "Returns the plural form of the unit.",
          "This procedure returns the plural form of the unit.",
          ROWS (unit_id_arg), ROWS (plural_out), unit_get_plural_invoker),
};

// Searches the table for an exact name and returns the address of the very record that was
// registered. The names passed in are literals in this file, so renaming a procedure means
// changing both its record and its invoker.
static ProcRecord *unit_proc (const char *name)
{
  for (ProcRecord &record : unit_procs)
    if (std::strcmp (record.name, name) == 0)
      return &record;
  // A miss is a programming error and aborts here; the return below is reached only in builds that
  // disable GLib's assertions.
  g_assert_not_reached ();
  return nullptr;
}

// Read unsigned, so negative IDs and the percent unit (65536) fail.
static int unit_arg (const Argument *args, gboolean &success)
{
  // The limit is asked for at each call rather than kept, so it follows the unit database as it
  // changes. An ID of -1 read as unsigned is 4294967295, far beyond such a count.
  return pdb_arg_enum (args, 0, static_cast<guint32> (vesk_unit_get_number_of_units ()), success);
}

static Argument *unit_get_number_of_units_invoker (Argument *)
{
  Argument *ret = pdb_return (unit_proc ("vesk_unit_get_number_of_units"), TRUE);
  // Output values are numbered from 1 in the order of the record's value rows, whereas arguments
  // are numbered from 0.
  pdb_return_int (ret, 1, vesk_unit_get_number_of_units ());
  return ret;
}

static Argument *unit_new_invoker (Argument *args)
{
  gboolean success = TRUE;
  // The indexes 0 to 6 follow unit_new_args and must move with it. All five strings are read
  // against the same flag, so one that is missing is enough to fail the call, whichever it is.
  const char *identifier = pdb_arg_string_needed (args, 0, success);
  double factor = pdb_arg_float (args, 1);
  int digits = pdb_arg_int (args, 2);
  const char *symbol = pdb_arg_string_needed (args, 3, success);
  const char *abbreviation = pdb_arg_string_needed (args, 4, success);
  const char *singular = pdb_arg_string_needed (args, 5, success);
  const char *plural = pdb_arg_string_needed (args, 6, success);
  // Only a placeholder: after a failure the 0 is not sent back, because the output is written
  // under success alone.
  int unit = 0;
  // No unit is created until all the strings have been accepted, so a call that fails on its
  // arguments leaves the database as it was.
  if (success)
    unit = vesk_unit_new_user_unit (identifier, factor, digits, symbol, abbreviation, singular,
                                    plural);
  Argument *ret = pdb_return (unit_proc ("vesk_unit_new"), success);
  if (success)
    pdb_return_int (ret, 1, unit);
  return ret;
}

static Argument *unit_get_deletion_flag_invoker (Argument *args)
{
  gboolean success = TRUE;
  int unit = unit_arg (args, success);
  Argument *ret = pdb_return (unit_proc ("vesk_unit_get_deletion_flag"), success);
  // The flag is reduced to exactly 0 or 1, so a plug-in can compare it with either number.
  if (success)
    pdb_return_int (ret, 1, vesk_unit_get_deletion_flag (unit) ? 1 : 0);
  return ret;
}

static Argument *unit_set_deletion_flag_invoker (Argument *args)
{
  gboolean success = TRUE;
  int unit = unit_arg (args, success);
  // The new flag is read only once the unit ID has passed, and nothing is changed for an ID out of
  // range.
  if (success)
    vesk_unit_set_deletion_flag (unit, pdb_arg_bool (args, 1));
  return pdb_return (unit_proc ("vesk_unit_set_deletion_flag"), success);
}

// The string queries differ only in the accessor.
static Argument *unit_string (Argument *args, const char *name, const char *(*get) (int))
{
  gboolean success = TRUE;
  int unit = unit_arg (args, success);
  Argument *ret = pdb_return (unit_proc (name), success);
  // The accessor runs only with a checked ID. Its result is a const string that this function does
  // not own, hence pdb_return_string and not the variant that takes ownership. The name passed in
  // must be the calling procedure's own, as it selects the record the reply is built from.
  if (success)
    pdb_return_string (ret, 1, get (unit));
  return ret;
}

static Argument *unit_get_identifier_invoker (Argument *args)
{
  return unit_string (args, "vesk_unit_get_identifier", vesk_unit_get_identifier);
}

static Argument *unit_get_factor_invoker (Argument *args)
{
  gboolean success = TRUE;
  int unit = unit_arg (args, success);
  // The reply is created before the factor is fetched, so a bad ID still gets a proper failure
  // reply and the accessor is not called for it.
  Argument *ret = pdb_return (unit_proc ("vesk_unit_get_factor"), success);
  if (success)
    pdb_return_float (ret, 1, vesk_unit_get_factor (unit));
  return ret;
}

static Argument *unit_get_digits_invoker (Argument *args)
{
  gboolean success = TRUE;
  int unit = unit_arg (args, success);
  Argument *ret = pdb_return (unit_proc ("vesk_unit_get_digits"), success);
  // Same path as the factor, but the output row is declared PDB_INT32, so the integer writer has
  // to be used.
  if (success)
    pdb_return_int (ret, 1, vesk_unit_get_digits (unit));
  return ret;
}

static Argument *unit_get_symbol_invoker (Argument *args)
{
  return unit_string (args, "vesk_unit_get_symbol", vesk_unit_get_symbol);
}

static Argument *unit_get_abbreviation_invoker (Argument *args)
{
  return unit_string (args, "vesk_unit_get_abbreviation", vesk_unit_get_abbreviation);
}

static Argument *unit_get_singular_invoker (Argument *args)
{
  return unit_string (args, "vesk_unit_get_singular", vesk_unit_get_singular);
}

static Argument *unit_get_plural_invoker (Argument *args)
{
  return unit_string (args, "vesk_unit_get_plural", vesk_unit_get_plural);
}

void register_unit_procedures ()
{
  // The loop variable must be a reference: with a copy, the database would be given the address of
  // a temporary that is gone after each turn.
  for (ProcRecord &record : unit_procs)
    procedural_db_register (&record);
}
