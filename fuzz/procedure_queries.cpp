// The procedure-database and plug-in queries on arbitrary expressions, and
// the data store on arbitrary bytes: lines of the input become the seven
// query expressions, the plug-in search text and a data blob, which must
// come back unchanged.

#include "procedure_defs/plug_in_cmds.h"
#include "procedure_defs/procedural_db_cmds.h"
#include "procedures/procedural_db.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

Argument string_cell (const char *s)
{
  Argument a {};
  a.arg_type = PDB_STRING;
  a.value.pdb_pointer = const_cast<char *> (s);
  return a;
}

Argument *run (const char *name, std::vector<Argument> args, gint *count)
{
  return procedural_db_execute (name, args.data (), static_cast<gint> (args.size ()), count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool registered = false;
  if (!registered)
    {
      procedural_db_init ();
      register_procedural_db_procedures ();
      register_plug_in_procedures ();
      registered = true;
    }
  // Back-references make some expressions slow to match; keep them short.
  if (size > 512)
    return 0;

  std::vector<std::string> fields (9);
  size_t field = 0;
  for (size_t i = 0; i < size && field < fields.size (); i++)
    if (data[i] == '\n')
      field++;
    else
      fields[field] += static_cast<char> (data[i]);

  gint count = 0;
  std::vector<Argument> query;
  for (int i = 0; i < 7; i++)
    query.push_back (string_cell (fields[i].c_str ()));
  Argument *r = run ("vesk_procedural_db_query", query, &count);
  procedural_db_destroy_args (r, count + 1);

  r = run ("vesk_plugins_query", { string_cell (fields[7].c_str ()) }, &count);
  procedural_db_destroy_args (r, count + 1);

  const std::string &blob = fields[8];
  if (!blob.empty ())
    {
      Argument bytes {};
      bytes.arg_type = PDB_INT32;
      bytes.value.pdb_int = static_cast<gint32> (blob.size ());
      Argument array {};
      array.arg_type = PDB_INT8ARRAY;
      array.value.pdb_pointer = const_cast<char *> (blob.data ());
      r = run ("vesk_procedural_db_set_data", { string_cell ("fuzz"), bytes, array }, &count);
      procedural_db_destroy_args (r, count + 1);
      r = run ("vesk_procedural_db_get_data", { string_cell ("fuzz") }, &count);
      if (r[0].value.pdb_int != PDB_SUCCESS || r[1].value.pdb_int != static_cast<gint32> (blob.size ())
          || std::memcmp (r[2].value.pdb_pointer, blob.data (), blob.size ()) != 0)
        std::abort ();
      procedural_db_destroy_args (r, count + 1);
    }
  return 0;
}
