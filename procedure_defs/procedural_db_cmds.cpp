// The procedures that look into the procedure database and the store of
// named data blobs that plug-ins keep for the life of the process.

#include "procedure_defs/procedural_db_cmds.h"

#include "platform/safe_file.h"
#include "procedure_defs/cmd_cells.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers questions about the registered procedures and keeps named byte blocks in memory. The
// dump walks the database through dump_one, which builds text with dump_rows and dump_quoted; the
// query passes seven patterns on; the description procedures look a record up by name and copy its
// fields into value cells. The data procedures share the vector behind data_store, searched by
// data_find, so what one call sets a later call can get. An unusable argument or a failed lookup
// yields a failure status with no values filled in. init_records has to run before the records are
// registered.
struct DataEntry
{
  std::string identifier;
  std::vector<guint8> bytes;
};

// In order of creation; entries are replaced, never removed.
std::vector<DataEntry> &data_store ()
{
  // Built on the first call and kept until the process ends, so its use does not depend on the
  // order in which globals are initialized.
  static std::vector<DataEntry> store;
  return store;
}

// A linear search for the exact identifier, which must not be NULL because it is compared with a
// std::string; the callers test that first. The pointer leads into the vector and holds only until
// the next push_back, which may move the entries, so use it at once and do not keep it.
DataEntry *data_find (const char *identifier)
{
  for (DataEntry &entry : data_store ())
    if (entry.identifier == identifier)
      return &entry;
  return nullptr;
}

// A quoted string of the dump: \ " { @ } escaped, then a newline.
void dump_quoted (std::string &out, const char *text)
{
  out += '"';
  // NULL is written like an empty text, as a bare pair of quotes. The at sign escapes braces and
  // so has to be doubled itself: a{b@c comes out as "a@{b@@c".
  for (const char *p = text ? text : ""; *p; p++)
    switch (*p)
      {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '{': out += "@{"; break;
      case '@': out += "@@"; break;
      case '}': out += "@}"; break;
      default: out += *p;
      }
  out += "\"\n";
}

// Writes one parenthesised group per row, holding name, type and description in that order, inside
// an outer group. With n = 0 rows is not read and may be NULL, but the outer group is still
// written, so a record keeps the same shape.
void dump_rows (std::string &out, const ProcArg *rows, int n)
{
  out += "( ";
  for (int i = 0; i < n; i++)
    {
      out += "( ";
      dump_quoted (out, rows[i].name);
      // If the type name is a temporary string, it lives until the end of this full expression, so
      // the pointer from c_str stays valid throughout the call.
      dump_quoted (out, procedural_db_type_name (rows[i].arg_type).c_str ());
      dump_quoted (out, rows[i].description);
      out += " ) ";
    }
  out += " ) ";
}

// A callback for procedural_db_foreach that receives a name and the list of records under it. data
// must be the address of a std::string, as the dump invoker passes, because the cast is unchecked.
void dump_one (const char *name, GList *records, gpointer data)
{
  std::string &out = *static_cast<std::string *> (data);
  // A number is added only when the name has more than one record: a lone record of foo is written
  // as foo, two as foo <1> and foo <2> in list order.
  bool several = records && records->next;
  int number = 1;
  for (GList *l = records; l; l = l->next, number++)
    {
      const ProcRecord *rec = static_cast<const ProcRecord *> (l->data);
      out += "\n(register-procedure ";
      if (several)
        {
          char *numbered = g_strdup_printf ("%s <%d>", name, number);
          dump_quoted (out, numbered);
          g_free (numbered);
        }
      else
        dump_quoted (out, name);
      dump_quoted (out, rec->blurb);
      dump_quoted (out, rec->help);
      dump_quoted (out, rec->author);
      dump_quoted (out, rec->copyright);
      dump_quoted (out, rec->date);
      dump_quoted (out, procedural_db_proc_type_name (rec->proc_type));
      // Arguments come before values and no label tells the two groups apart, so anything that
      // reads the dump relies on this order.
      dump_rows (out, rec->args, rec->num_args);
      dump_rows (out, rec->values, rec->num_values);
      out += " ) ";
    }
}

ProcRecord procedural_db_dump_proc;
ProcRecord procedural_db_query_proc;
ProcRecord procedural_db_proc_info_proc;
ProcRecord procedural_db_proc_arg_proc;
ProcRecord procedural_db_proc_val_proc;
ProcRecord procedural_db_get_data_proc;
ProcRecord procedural_db_get_data_size_proc;
ProcRecord procedural_db_set_data_proc;

Argument *procedural_db_dump_invoker (Argument *args)
{
  const char *filename = pdb_arg_string (args, 0);
  bool success = filename != nullptr;
  if (success)
    {
      // The whole text is built in memory before the write is attempted, and the result of the
      // write becomes the status of the call.
      std::string out;
      procedural_db_foreach (dump_one, &out);
      success = safe_file_write_all (filename, out, true);
    }
  return pdb_return (&procedural_db_dump_proc, success);
}

Argument *procedural_db_query_invoker (Argument *args)
{
  const char *texts[7];
  bool success = true;
  // One NULL among the seven is enough to refuse the call, so procedural_db_query is never handed
  // a NULL pattern.
  for (int i = 0; i < 7; i++)
    {
      texts[i] = pdb_arg_string (args, i);
      if (!texts[i])
        success = false;
    }
  gint num = 0;
  char **names = nullptr;
  if (success)
    success = procedural_db_query (texts[0], texts[1], texts[2], texts[3], texts[4],
                                   texts[5], texts[6], &num, &names);
  Argument *ret = pdb_return (&procedural_db_query_proc, success);
  if (success)
    {
      pdb_return_int (ret, 1, num);
      // With matches the array passes to the value cell and must not be freed here. With none the
      // cell gets NULL and names is freed; g_free accepts NULL.
      cell_set_pointer (ret, 2, num > 0 ? names : nullptr);
      if (num == 0)
        g_free (names);
    }
  return ret;
}

// A NULL name is treated as unknown without a lookup. The texts go out as copies, so releasing the
// answer leaves the record intact. Cells 1 to 8 follow the rows of proc_info_values.
Argument *procedural_db_proc_info_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  ProcRecord *rec = name ? procedural_db_lookup (name) : nullptr;
  Argument *ret = pdb_return (&procedural_db_proc_info_proc, rec != nullptr);
  if (rec)
    {
      pdb_return_string (ret, 1, rec->blurb);
      pdb_return_string (ret, 2, rec->help);
      pdb_return_string (ret, 3, rec->author);
      pdb_return_string (ret, 4, rec->copyright);
      pdb_return_string (ret, 5, rec->date);
      pdb_return_int (ret, 6, rec->proc_type);
      pdb_return_int (ret, 7, rec->num_args);
      pdb_return_int (ret, 8, rec->num_values);
    }
  return ret;
}

// Shared by the argument and value descriptions, which differ only in the table read and in self,
// the record whose value array is returned. One body serves both because proc_arg_values and
// proc_val_values have the same types in the same order.
Argument *proc_row (ProcRecord *self, Argument *args, bool values)
{
  const char *name = pdb_arg_string (args, 0);
  gint32 index = pdb_arg_int (args, 1);
  ProcRecord *rec = name ? procedural_db_lookup (name) : nullptr;
  const ProcArg *row = nullptr;
  if (rec)
    {
      int n = values ? rec->num_values : rec->num_args;
      // Positions count from 0: with three rows 0, 1 and 2 are accepted, while -1 and 3 leave row
      // NULL and so give a failure status. A record without rows refuses every index before its
      // table pointer is used.
      if (index >= 0 && index < n)
        row = values ? &rec->values[index] : &rec->args[index];
    }
  Argument *ret = pdb_return (self, row != nullptr);
  if (row)
    {
      pdb_return_int (ret, 1, row->arg_type);
      pdb_return_string (ret, 2, row->name);
      pdb_return_string (ret, 3, row->description);
    }
  return ret;
}

Argument *procedural_db_proc_arg_invoker (Argument *args)
{
  return proc_row (&procedural_db_proc_arg_proc, args, false);
}

Argument *procedural_db_proc_val_invoker (Argument *args)
{
  return proc_row (&procedural_db_proc_val_proc, args, true);
}

// Hands out a copy of the block, so a later set does not alter an answer already given and
// changing the answer does not touch the store.
Argument *procedural_db_get_data_invoker (Argument *args)
{
  const char *identifier = pdb_arg_string (args, 0);
  DataEntry *entry = identifier ? data_find (identifier) : nullptr;
  Argument *ret = pdb_return (&procedural_db_get_data_proc, entry != nullptr);
  if (entry)
    {
      // The size is at least 1 here, since the set procedure refuses shorter data.
      pdb_return_int (ret, 1, static_cast<gint32> (entry->bytes.size ()));
      cell_set_pointer (ret, 2, g_memdup2 (entry->bytes.data (), entry->bytes.size ()));
    }
  return ret;
}

// Lets a caller learn the length without having the block copied.
Argument *procedural_db_get_data_size_invoker (Argument *args)
{
  const char *identifier = pdb_arg_string (args, 0);
  DataEntry *entry = identifier ? data_find (identifier) : nullptr;
  Argument *ret = pdb_return (&procedural_db_get_data_size_proc, entry != nullptr);
  if (entry)
    pdb_return_int (ret, 1, static_cast<gint32> (entry->bytes.size ()));
  return ret;
}

Argument *procedural_db_set_data_invoker (Argument *args)
{
  const char *identifier = pdb_arg_string (args, 0);
  gint32 bytes = pdb_arg_int (args, 1);
  const guint8 *data = static_cast<const guint8 *> (pdb_arg_pointer (args, 2));
  // All three are checked before the store is touched, so a refused call leaves earlier data as it
  // was. A length of 0 is refused too, so a stored block cannot be emptied or removed this way.
  bool success = identifier && bytes >= 1 && data;
  if (success)
    {
      DataEntry *entry = data_find (identifier);
      if (!entry)
        {
          // The new entry starts empty and is filled by the same assign that serves replacement.
          // Its pointer is taken after push_back because growing the vector may move the entries.
          data_store ().push_back ({ identifier, {} });
          entry = &data_store ().back ();
        }
      // Contents and length are replaced together: storing 4 bytes over a block of 10 leaves a
      // size of 4. The caller must supply at least as many readable bytes as it states.
      entry->bytes.assign (data, data + bytes);
    }
  return pdb_return (&procedural_db_set_data_proc, success);
}

ProcArg dump_args[] = {
  { PDB_STRING, "filename", "The file to write" },
};

// The rows stand in the order in which the invoker fills texts[0] to texts[6] and passes them to
// procedural_db_query.
ProcArg query_args[] = {
  { PDB_STRING, "name", "Expression matched against the name" },
  { PDB_STRING, "blurb", "Expression matched against the blurb" },
  { PDB_STRING, "help", "Expression matched against the help" },
  { PDB_STRING, "author", "Expression matched against the author" },
  { PDB_STRING, "copyright", "Expression matched against the copyright" },
  { PDB_STRING, "date", "Expression matched against the date" },
  { PDB_STRING, "proc_type",
    "Expression matched against the type text: { 'Internal VESK procedure', 'VESK Plug-In', "
    "'VESK Extension', 'Temporary Procedure' }" },
};

ProcArg query_values[] = {
  { PDB_INT32, "num_matches", "The number of matching procedures" },
  { PDB_STRINGARRAY, "procedure_names", "The list of procedure names" },
};

ProcArg proc_info_args[] = {
  { PDB_STRING, "procedure", "The procedure name" },
};

ProcArg proc_info_values[] = {
  { PDB_STRING, "blurb", "A short blurb" },
  { PDB_STRING, "help", "Detailed procedure help" },
  { PDB_STRING, "author", "Author(s) of the procedure" },
  { PDB_STRING, "copyright", "The copyright" },
  { PDB_STRING, "date", "Copyright date" },
  { PDB_INT32, "proc_type",
    "The procedure type: { INTERNAL (0), PLUGIN (1), EXTENSION (2), TEMPORARY (3) }" },
  { PDB_INT32, "num_args", "The number of input arguments" },
  { PDB_INT32, "num_values", "The number of return values" },
};

ProcArg proc_arg_args[] = {
  { PDB_STRING, "procedure", "The procedure name" },
  { PDB_INT32, "arg_num", "The argument number" },
};

ProcArg proc_arg_values[] = {
  { PDB_INT32, "arg_type", "The type of argument" },
  { PDB_STRING, "arg_name", "The name of the argument" },
  { PDB_STRING, "arg_desc", "A description of the argument" },
};

ProcArg proc_val_args[] = {
  { PDB_STRING, "procedure", "The procedure name" },
  { PDB_INT32, "val_num", "The return value number" },
};

ProcArg proc_val_values[] = {
  { PDB_INT32, "val_type", "The type of return value" },
  { PDB_STRING, "val_name", "The name of the return value" },
  { PDB_STRING, "val_desc", "A description of the return value" },
};

// Serves both the get and the size procedure, which take the same single identifier.
ProcArg get_data_args[] = {
  { PDB_STRING, "identifier", "The identifier associated with data" },
};

ProcArg get_data_values[] = {
  { PDB_INT32, "bytes", "The number of bytes in the data" },
  { PDB_INT8ARRAY, "data", "A byte array containing data" },
};

ProcArg get_data_size_values[] = {
  { PDB_INT32, "bytes", "The number of bytes in the data" },
};

ProcArg set_data_args[] = {
  { PDB_STRING, "identifier", "The identifier associated with data" },
  { PDB_INT32, "bytes", "The number of bytes in the data" },
  { PDB_INT8ARRAY, "data", "A byte array containing data" },
};

constexpr const char *author = "VESK developers";
constexpr const char *date = "2026";

void init_records ()
{
  procedural_db_dump_proc = {
    "vesk_procedural_db_dump", "Writes every procedure of the database to a file",
    "Writes each registered record, with its texts and its argument and value rows, to the "
    "named file, replacing it.",
    author, author, date, INTERNAL, 1, dump_args, 0, nullptr,
    { { procedural_db_dump_invoker } } };
  procedural_db_query_proc = {
    "vesk_procedural_db_query", "Finds procedures by regular expressions on their texts",
    "Seven POSIX basic regular expressions, matched case-sensitively anywhere in the name, "
    "blurb, help, author, copyright, date and type text of the newest record of each name; "
    "answers the names that match all seven. Type texts: 'Internal VESK procedure', "
    "'VESK Plug-In', 'VESK Extension', 'Temporary Procedure'.",
    author, author, date, INTERNAL, 7, query_args, 2, query_values,
    { { procedural_db_query_invoker } } };
  procedural_db_proc_info_proc = {
    "vesk_procedural_db_proc_info", "Describes a procedure",
    "The blurb, help, author, copyright, date, type and the numbers of arguments and values "
    "of the named procedure. Its rows are described by 'vesk_procedural_db_proc_arg' and "
    "'vesk_procedural_db_proc_val'.",
    author, author, date, INTERNAL, 1, proc_info_args, 8, proc_info_values,
    { { procedural_db_proc_info_invoker } } };
  procedural_db_proc_arg_proc = {
    "vesk_procedural_db_proc_arg", "Describes one argument of a procedure",
    "The type, name and description of argument arg_num (from 0) of the named procedure.",
    author, author, date, INTERNAL, 2, proc_arg_args, 3, proc_arg_values,
    { { procedural_db_proc_arg_invoker } } };
  procedural_db_proc_val_proc = {
    "vesk_procedural_db_proc_val", "Describes one return value of a procedure",
    "The type, name and description of value val_num (from 0) of the named procedure.",
    author, author, date, INTERNAL, 2, proc_val_args, 3, proc_val_values,
    { { procedural_db_proc_val_invoker } } };
  procedural_db_get_data_proc = {
    "vesk_procedural_db_get_data", "Returns the data stored under an identifier",
    "The bytes last stored under the identifier with 'vesk_procedural_db_set_data'; an error "
    "when nothing is stored under it.",
    author, author, date, INTERNAL, 1, get_data_args, 2, get_data_values,
    { { procedural_db_get_data_invoker } } };
  procedural_db_get_data_size_proc = {
    "vesk_procedural_db_get_data_size", "Returns the size of the data stored under an identifier",
    "The number of bytes stored under the identifier; an error when nothing is stored under it.",
    author, author, date, INTERNAL, 1, get_data_args, 1, get_data_size_values,
    { { procedural_db_get_data_size_invoker } } };
  procedural_db_set_data_proc = {
    "vesk_procedural_db_set_data", "Stores data under an identifier",
    "Keeps a copy of the bytes (at least one) under the identifier for the rest of the run, "
    "replacing what was stored under it before.",
    author, author, date, INTERNAL, 3, set_data_args, 0, nullptr,
    { { procedural_db_set_data_invoker } } };
}

} // namespace

void register_procedural_db_procedures ()
{
  // Until this has run the records carry no names, tables or invokers to register.
  init_records ();
  procedural_db_register (&procedural_db_dump_proc);
  procedural_db_register (&procedural_db_query_proc);
  procedural_db_register (&procedural_db_proc_info_proc);
  procedural_db_register (&procedural_db_proc_arg_proc);
  procedural_db_register (&procedural_db_proc_val_proc);
  procedural_db_register (&procedural_db_get_data_proc);
  procedural_db_register (&procedural_db_get_data_size_proc);
  procedural_db_register (&procedural_db_set_data_proc);
}
