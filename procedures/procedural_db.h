#pragma once

// The procedure database: named procedures with typed argument and return
// rows, run with arrays of typed cells.  A value array starts with a status
// cell; running a procedure always answers num_values + 1 cells.

#include <glib.h>

#include <string>

enum PDBArgType
{
  PDB_INT32 = 0,
  PDB_INT16,
  PDB_INT8,
  PDB_FLOAT,
  PDB_STRING,
  PDB_INT32ARRAY,
  PDB_INT16ARRAY,
  PDB_INT8ARRAY,
  PDB_FLOATARRAY,
  PDB_STRINGARRAY,
  PDB_COLOR,
  PDB_REGION,
  PDB_DISPLAY,
  PDB_IMAGE,
  PDB_LAYER,
  PDB_CHANNEL,
  PDB_DRAWABLE,
  PDB_SELECTION,
  PDB_BOUNDARY,
  PDB_PATH,
  PDB_PARASITE,
  PDB_STATUS,
  PDB_END
};

enum PDBProcType
{
  INTERNAL = 0,
  PLUGIN,
  EXTENSION,
  TEMPORARY
};

enum PDBStatusType
{
  PDB_EXECUTION_ERROR = 0,
  PDB_CALLING_ERROR,
  PDB_PASS_THROUGH,
  PDB_SUCCESS
};

// One cell.  Integers of every width and IDs sit in pdb_int; strings,
// arrays, the three colour bytes and parasites are pointers.  An array
// follows the PDB_INT32 cell that holds its length.
struct Argument
{
  gint32 arg_type;           // PDBArgType
  union
  {
    gint32 pdb_int;
    gdouble pdb_float;
    gpointer pdb_pointer;
  } value;
};

struct ProcArg
{
  gint32 arg_type;           // PDBArgType
  const char *name;
  const char *description;
};

struct PlugIn;

// Runs an internal procedure: reads the cells (at least num_args of them, of
// the declared types) and answers a new value array of num_values + 1 cells.
typedef Argument *(*ArgMarshal) (Argument *args);

struct ProcRecord
{
  const char *name;
  const char *blurb;
  const char *help;
  const char *author;
  const char *copyright;
  const char *date;
  PDBProcType proc_type;
  gint num_args;
  ProcArg *args;
  gint num_values;
  ProcArg *values;
  union
  {
    struct { ArgMarshal marshal_func; } internal;
    struct { char *filename; } plug_in;     // PLUGIN
    struct { char *filename; } extension;   // EXTENSION
    struct { PlugIn *plug_in; } temporary;  // TEMPORARY: the plug-in that installed it
  } exec_method;
};

void procedural_db_init ();
// Forgets every procedure; the records stay their owners'.
void procedural_db_free ();

// The newest registration of a name is the one that runs.
void procedural_db_register (ProcRecord *procedure);
// Removes the newest record of that name.
void procedural_db_unregister (const char *name);
ProcRecord *procedural_db_lookup (const char *name);

// Runs the newest record of the name with num_args cells (the caller keeps
// them) and answers a new value array.  nreturn_vals, when given, receives
// the number of value cells after the status cell.  An unknown name answers
// one calling-error cell (nreturn_vals 0); too few cells or a cell of the
// wrong type answer a calling error of the procedure's size.
Argument *procedural_db_execute (const char *name, Argument *args, gint num_args,
                                 gint *nreturn_vals = nullptr);

// Runs a procedure with its arguments given as pairs of type and value
// (int for integers and IDs, double for PDB_FLOAT, a pointer for strings,
// arrays, colours and parasites, nothing for PDB_REGION), ended by PDB_END.
// Always answers a value array of *nreturn_vals + 1 cells.
Argument *procedural_db_run_proc (const char *name, gint *nreturn_vals, ...);

// A new value array for the procedure: the status cell (PDB_SUCCESS or
// PDB_EXECUTION_ERROR), then the declared value types with zero values.
Argument *procedural_db_return_args (ProcRecord *procedure, gboolean success);
// Frees what the n cells own, then the array.
void procedural_db_destroy_args (Argument *args, gint nargs);

// "PDB_INT32" ... "PDB_STATUS"; any other value "(PDB type %d unknown)".
std::string procedural_db_type_name (gint type);
// "Internal VESK procedure", "VESK Plug-In", "VESK Extension",
// "Temporary Procedure"; nullptr for any other value.
const char *procedural_db_proc_type_name (gint proc_type);

// Calls func with each registered name and its records, newest first.
typedef void (*ProceduralDBForeachFunc) (const char *name, GList *records,
                                         gpointer user_data);
void procedural_db_foreach (ProceduralDBForeachFunc func, gpointer user_data);

// Names of the procedures whose newest record matches all seven POSIX basic
// regular expressions (case-sensitive, anywhere in the text; a missing text
// matches as an empty one): name, blurb, help, author, copyright, date and
// the procedure-type text.  FALSE, with nothing answered, when an expression
// does not compile.  The names are new strings in a new array.
gboolean procedural_db_query (const char *name, const char *blurb,
                              const char *help, const char *author,
                              const char *copyright, const char *date,
                              const char *proc_type,
                              gint *num_matches, char ***names);
