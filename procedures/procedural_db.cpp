// The procedure database: registration, look-up and execution by name.

#include "procedures/procedural_db.h"

#include "platform/intl.h"
#include "config/vesk_check.h"
#include "model/parasite.h"
#include "model/pdb_id.h"
#include "procedures/plug_in.h"

#include <regex.h>

#include <cstdarg>
#include <cstring>

// Keeps a table from procedure name to a stack of records and runs procedures by name. Registering
// pushes a record onto its name's stack and unregistering pops the newest, so a later record
// shadows earlier ones until it goes. Execution checks the argument types, dispatches on the kind
// of procedure and returns a value array whose cell 0 is the status; a pass-through status moves
// on to the next older record. The variadic entry point packs its arguments and joins that same
// path, while queries walk the table matching regular expressions. The table owns its key strings
// and list nodes, not the records.
static GHashTable *procedural_ht = nullptr;   // name -> GList of ProcRecord, newest first

// Indexed directly by the numeric argument type, so the order must follow the enum's values.
static const char *const type_names[] = {
  "PDB_INT32", "PDB_INT16", "PDB_INT8", "PDB_FLOAT", "PDB_STRING",
  "PDB_INT32ARRAY", "PDB_INT16ARRAY", "PDB_INT8ARRAY", "PDB_FLOATARRAY",
  "PDB_STRINGARRAY", "PDB_COLOR", "PDB_REGION", "PDB_DISPLAY", "PDB_IMAGE",
  "PDB_LAYER", "PDB_CHANNEL", "PDB_DRAWABLE", "PDB_SELECTION", "PDB_BOUNDARY",
  "PDB_PATH", "PDB_PARASITE", "PDB_STATUS"
};

// Indexed by proc_type. Queries match their last pattern against these strings, so rewording one
// changes which queries find a procedure.
static const char *const proc_type_names[] = {
  "Internal VESK procedure", "VESK Plug-In", "VESK Extension", "Temporary Procedure"
};

// h = 9·h + c over the name's bytes taken as signed.
static guint procedural_db_hash (gconstpointer key)
{
  // "ab" gives 9 * 97 + 98 = 971. Long names wrap around in unsigned arithmetic, which is well
  // defined.
  guint h = 0;
  for (const signed char *p = static_cast<const signed char *> (key); *p; p++)
    h = 9 * h + static_cast<guint> (static_cast<gint> (*p));
  return h;
}

static void procedural_db_ensure_table ()
{
  // No value destructor is set: replacing a name's list head would otherwise free nodes that the
  // new list still links to.
  if (!procedural_ht)
    procedural_ht = g_hash_table_new_full (procedural_db_hash, g_str_equal, g_free, nullptr);
}

static GList *procedural_db_records (const char *name)
{
  if (!procedural_ht || !name)
    return nullptr;
  return static_cast<GList *> (g_hash_table_lookup (procedural_ht, name));
}

// Frees what cells own without freeing the array.
static void procedural_db_free_cell_contents (Argument *args, gint nargs)
{
  // Length for a string array, taken from the nearest PDB_INT32 cell before it. With cells INT32 =
  // 3, STRINGARRAY, three strings are freed and then the vector; with no such cell only the vector
  // goes.
  gint count = 0;
  for (gint i = 0; i < nargs; i++)
    {
      Argument *cell = &args[i];
      switch (cell->arg_type)
        {
        case PDB_INT32:
          count = cell->value.pdb_int;
          break;
        case PDB_STRING:
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
        case PDB_COLOR:
          g_free (cell->value.pdb_pointer);
          cell->value.pdb_pointer = nullptr;
          break;
        case PDB_PARASITE:
          parasite_free (static_cast<Parasite *> (cell->value.pdb_pointer));
          cell->value.pdb_pointer = nullptr;
          break;
        case PDB_STRINGARRAY:
          {
            char **strings = static_cast<char **> (cell->value.pdb_pointer);
            if (strings)
              for (gint j = 0; j < count; j++)
                g_free (strings[j]);
            g_free (strings);
            cell->value.pdb_pointer = nullptr;
          }
          break;
        default:
          break;
        }
    }
}

// A value array of num_values + 1 cells with the given status and zero values.
static Argument *procedural_db_status_args (gint num_values, PDBStatusType status)
{
  Argument *result = g_new0 (Argument, num_values + 1);
  result[0].arg_type = PDB_STATUS;
  result[0].value.pdb_int = status;
  return result;
}

static gboolean procedural_db_check_args (ProcRecord *procedure, Argument *args,
                                          gint num_args)
{
  // Surplus arguments are accepted and not type-checked: a record declaring two takes three, but
  // not one. A null array passes only when nothing is declared.
  if (num_args < procedure->num_args || (procedure->num_args > 0 && !args))
    return FALSE;
  for (gint i = 0; i < procedure->num_args; i++)
    if (args[i].arg_type != procedure->args[i].arg_type)
      return FALSE;
  return TRUE;
}

static Argument *procedural_db_run_record (ProcRecord *procedure, Argument *args,
                                           gint num_args)
{
  // A null return means that no result array was produced; procedural_db_execute turns it into
  // PDB_EXECUTION_ERROR.
  switch (procedure->proc_type)
    {
    case INTERNAL:
      if (procedure->exec_method.internal.marshal_func)
        return procedure->exec_method.internal.marshal_func (args);
      return nullptr;
    case PLUGIN:
    case EXTENSION:
    case TEMPORARY:
      return plug_in_run (procedure, args, num_args, TRUE, FALSE, -1);
    default:
      return nullptr;
    }
}

void procedural_db_init ()
{
  procedural_db_ensure_table ();
  pdb_id_init ();
}

void procedural_db_free ()
{
  if (!procedural_ht)
    return;

  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init (&iter, procedural_ht);
  // The nodes must go before the table does, as destroying it frees only the keys. The records
  // themselves are left alone.
  while (g_hash_table_iter_next (&iter, nullptr, &value))
    g_list_free (static_cast<GList *> (value));
  g_hash_table_destroy (procedural_ht);
  procedural_ht = nullptr;
}

void procedural_db_register (ProcRecord *procedure)
{
  vesk_return_if_fail (procedure != nullptr);
  vesk_return_if_fail (procedure->name != nullptr);
  vesk_return_if_fail (procedure->num_args >= 0 && procedure->num_values >= 0);

  // Creating the table on demand lets a registration come before procedural_db_init.
  procedural_db_ensure_table ();
  GList *list = procedural_db_records (procedure->name);
  list = g_list_prepend (list, procedure);
  // Prepending changes the list head, so the new head has to be stored again. The record is kept
  // by pointer, not copied, and must stay valid while it is registered.
  g_hash_table_replace (procedural_ht, g_strdup (procedure->name), list);
}

void procedural_db_unregister (const char *name)
{
  GList *list = procedural_db_records (name);
  if (!list)
    return;

  // Pops the newest record only: after registering A and then B, this removes B and look-up finds
  // A again.
  list = g_list_delete_link (list, list);
  if (list)
    g_hash_table_replace (procedural_ht, g_strdup (name), list);
  else
    g_hash_table_remove (procedural_ht, name);
}

ProcRecord *procedural_db_lookup (const char *name)
{
  GList *list = procedural_db_records (name);
  return list ? static_cast<ProcRecord *> (list->data) : nullptr;
}

Argument *procedural_db_execute (const char *name, Argument *args, gint num_args,
                                 gint *nreturn_vals)
{
  if (nreturn_vals)
    *nreturn_vals = 0;

  GList *list = procedural_db_records (name);
  if (!list)
    return procedural_db_status_args (0, PDB_CALLING_ERROR);

  for (;;)
    {
      ProcRecord *procedure = static_cast<ProcRecord *> (list->data);
      // The record may be retired while a plug-in runs it: keep what is
      // needed of it afterwards.
      const gint num_values = procedure->num_values;
      // Counts the return values without the status cell, so the array is one longer. After a
      // pass-through it is overwritten with the older record's count.
      if (nreturn_vals)
        *nreturn_vals = num_values;

      // Repeated for each record tried, since an older record of the same name may declare
      // different arguments.
      if (!procedural_db_check_args (procedure, args, num_args))
        {
          g_message (_("PDB calling error %s"), procedure->name);
          return procedural_db_status_args (num_values, PDB_CALLING_ERROR);
        }

      Argument *result = procedural_db_run_record (procedure, args, num_args);
      if (!result)
        result = procedural_db_status_args (num_values, PDB_EXECUTION_ERROR);

      const gint status = result[0].value.pdb_int;
      // Pass-through counts as not successful here too, so its values are released before an older
      // record is tried. The array must hold num_values + 1 cells whatever its status.
      if (status != PDB_SUCCESS)
        {
          // Nothing in a failed array is owned, so any caller may destroy it.
          procedural_db_free_cell_contents (result + 1, num_values);
          std::memset (result + 1, 0, sizeof (Argument) * num_values);
        }
      if (status != PDB_PASS_THROUGH)
        return result;

      // Pass-through hands the same cells to the next older record of the
      // name, as the table stands now.
      GList *current = g_list_find (procedural_db_records (name), procedure);
      // With no older record left, or this one already unregistered, the caller receives the
      // pass-through status itself.
      if (!current || !current->next)
        return result;
      procedural_db_destroy_args (result, num_values + 1);
      list = current->next;
    }
}

Argument *procedural_db_run_proc (const char *name, gint *nreturn_vals, ...)
{
  gint unused_count;
  gint *count = nreturn_vals ? nreturn_vals : &unused_count;

  ProcRecord *procedure = procedural_db_lookup (name);
  if (!procedure)
    {
      *count = 0;
      return procedural_db_status_args (0, PDB_CALLING_ERROR);
    }

  Argument *params = g_new0 (Argument, procedure->num_args);
  va_list list;
  va_start (list, nreturn_vals);
  // Reads a type and then a value for each declared argument, with no terminator needed. For an
  // INT32 and a STRING the caller passes PDB_INT32, 5, PDB_STRING, "x".
  for (gint i = 0; i < procedure->num_args; i++)
    {
      gint type = va_arg (list, gint);
      params[i].arg_type = type;
      // Stops before fetching the value, because a wrong type means its size in the list can't be
      // relied on.
      if (type != procedure->args[i].arg_type)
        {
          va_end (list);
          std::string expected = procedural_db_type_name (procedure->args[i].arg_type);
          std::string got = procedural_db_type_name (type);
          g_message (_("Incorrect arguments passed to procedural_db_run_proc:\n"
                       "Argument %d to '%s' should be a %s, but got passed a %s"),
                     i + 1, procedure->name, expected.c_str (), got.c_str ());
          g_free (params);
          *count = procedure->num_values;
          return procedural_db_status_args (procedure->num_values, PDB_CALLING_ERROR);
        }

      switch (type)
        {
        case PDB_FLOAT:
          // Must be passed as a floating value: a plain 1 would be read as a double, which is
          // undefined.
          params[i].value.pdb_float = va_arg (list, gdouble);
          break;
        case PDB_STRING:
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
        case PDB_STRINGARRAY:
        case PDB_COLOR:
        case PDB_PARASITE:
          params[i].value.pdb_pointer = va_arg (list, gpointer);
          break;
        // Takes nothing from the list, so the cell stays zero and the caller must not pass a value
        // after the type.
        case PDB_REGION:
        case PDB_END:
          break;
        default:
          params[i].value.pdb_int = va_arg (list, gint);
          break;
        }
    }
  va_end (list);

  Argument *result = procedural_db_execute (name, params, procedure->num_args, count);
  // Frees only the cells; strings, arrays and parasites passed in still belong to the caller.
  g_free (params);
  return result;
}

Argument *procedural_db_return_args (ProcRecord *procedure, gboolean success)
{
  vesk_return_val_if_fail (procedure != nullptr, nullptr);

  Argument *result = procedural_db_status_args (
    procedure->num_values, success ? PDB_SUCCESS : PDB_EXECUTION_ERROR);
  // Setting the types now lets procedural_db_destroy_args release whatever pointers are later
  // stored in the cells.
  for (gint i = 0; i < procedure->num_values; i++)
    result[i + 1].arg_type = procedure->values[i].arg_type;
  return result;
}

void procedural_db_destroy_args (Argument *args, gint nargs)
{
  if (!args)
    return;
  // For a result array nargs must include the status cell: two return values mean passing 3.
  procedural_db_free_cell_contents (args, nargs);
  g_free (args);
}

std::string procedural_db_type_name (gint type)
{
  // The table has 22 names, so type 21 gives "PDB_STATUS" and 22 gives "(PDB type 22 unknown)".
  if (type >= 0 && type < static_cast<gint> (G_N_ELEMENTS (type_names)))
    return type_names[type];
  char *text = g_strdup_printf ("(PDB type %d unknown)", type);
  std::string name = text;
  g_free (text);
  return name;
}

const char *procedural_db_proc_type_name (gint proc_type)
{
  if (proc_type >= 0 && proc_type < static_cast<gint> (G_N_ELEMENTS (proc_type_names)))
    return proc_type_names[proc_type];
  return nullptr;
}

void procedural_db_foreach (ProceduralDBForeachFunc func, gpointer user_data)
{
  if (!procedural_ht)
    return;
  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init (&iter, procedural_ht);
  // Visits each name once with its whole list. The callback must not register or unregister, since
  // changing the table invalidates the iterator.
  while (g_hash_table_iter_next (&iter, &key, &value))
    func (static_cast<const char *> (key), static_cast<GList *> (value), user_data);
}

namespace {

struct QueryState
{
  // Shares its index order with the expressions in procedural_db_query and the texts in query_one;
  // all three must change together.
  regex_t patterns[7];
  GPtrArray *names;
};

gboolean query_matches (const regex_t *pattern, const char *text)
{
  // Missing text is matched as empty, so ".*" still accepts it. Patterns are unanchored: "blur"
  // matches anywhere in the text.
  return regexec (pattern, text ? text : "", 0, nullptr, 0) == 0;
}

void query_one (const char *name, GList *records, gpointer data)
{
  QueryState *state = static_cast<QueryState *> (data);
  // Only the newest record is judged; shadowed ones can't make a name match.
  ProcRecord *p = static_cast<ProcRecord *> (records->data);
  const char *texts[7] = { name, p->blurb, p->help, p->author, p->copyright, p->date,
                           procedural_db_proc_type_name (p->proc_type) };
  // All seven patterns must match for the name to be listed.
  for (int i = 0; i < 7; i++)
    if (!query_matches (&state->patterns[i], texts[i]))
      return;
  g_ptr_array_add (state->names, g_strdup (name));
}

} // namespace

gboolean procedural_db_query (const char *name, const char *blurb,
                              const char *help, const char *author,
                              const char *copyright, const char *date,
                              const char *proc_type,
                              gint *num_matches, char ***names)
{
  *num_matches = 0;
  *names = nullptr;

  const char *expressions[7] = { name, blurb, help, author, copyright, date, proc_type };
  for (const char *expression : expressions)
    vesk_return_val_if_fail (expression != nullptr, FALSE);

  QueryState state;
  int compiled = 0;
  // Without REG_EXTENDED these are basic expressions, where a bare "+" is an ordinary character.
  for (; compiled < 7; compiled++)
    if (regcomp (&state.patterns[compiled], expressions[compiled], REG_NOSUB) != 0)
      break;
  if (compiled < 7)
    {
      // Only patterns that compiled may be freed: if the third fails, compiled is 2 and entries 0
      // and 1 are released.
      for (int i = 0; i < compiled; i++)
        regfree (&state.patterns[i]);
      return FALSE;
    }

  state.names = g_ptr_array_new ();
  procedural_db_foreach (query_one, &state);
  for (int i = 0; i < 7; i++)
    regfree (&state.patterns[i]);

  *num_matches = static_cast<gint> (state.names->len);
  // Hands the vector and its strings to the caller. It has no null terminator, so num_matches is
  // the only bound. No match still returns TRUE, with names left null.
  if (state.names->len > 0)
    *names = reinterpret_cast<char **> (g_ptr_array_free (state.names, FALSE));
  else
    g_ptr_array_free (state.names, TRUE);
  return TRUE;
}
