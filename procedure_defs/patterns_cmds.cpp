// The procedures of the pattern list and the active pattern.

#include "procedure_defs/patterns_cmds.h"

#include "pixels/temp_buf.h"
#include "procedure_defs/cmd_cells.h"
#include "resources/patterns.h"

namespace {

// Answers queries about the loaded patterns and sets the active one. Invokers find a pattern by
// name in loaded_patterns or take the active one, then copy its details into the cells of a reply
// from pdb_return. Reading leaves the patterns unchanged; only patterns_set_pattern_invoker
// changes state, through select_pattern. The records must be filled by init_records before they
// are registered.
ProcRecord patterns_get_pattern_proc;
ProcRecord patterns_set_pattern_proc;
ProcRecord patterns_list_proc;
ProcRecord patterns_get_pattern_data_proc;

// Fails only when no pattern is active. An active pattern without pixels still succeeds and
// reports a width and height of 0.
Argument *patterns_get_pattern_invoker (Argument *)
{
  VPattern *pattern = get_active_pattern ();
  Argument *ret = pdb_return (&patterns_get_pattern_proc, pattern != nullptr);
  if (pattern)
    {
      pdb_return_string (ret, 1, pattern->name.c_str ());
      pdb_return_int (ret, 2, pattern->pixels ? pattern->pixels->width : 0);
      pdb_return_int (ret, 3, pattern->pixels ? pattern->pixels->height : 0);
    }
  return ret;
}

Argument *patterns_set_pattern_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  VPattern *pattern = name ? pattern_list_get_pattern (loaded_patterns, name) : nullptr;
  // An unknown or missing name leaves the active pattern as it was and returns a failure.
  if (pattern)
    select_pattern (pattern);
  return pdb_return (&patterns_set_pattern_proc, pattern != nullptr);
}

Argument *patterns_list_invoker (Argument *)
{
  gint32 n = static_cast<gint32> (loaded_patterns.size ());
  // An empty pattern list is a failure here, unlike an image without paths in the path list
  // procedure.
  Argument *ret = pdb_return (&patterns_list_proc, n > 0);
  if (n > 0)
    {
      // No terminating null is stored, so the array is only usable with the count in cell 1. The
      // names are duplicated and stay valid if a pattern is later dropped.
      char **names = g_new (char *, n);
      for (gint32 i = 0; i < n; i++)
        names[i] = g_strdup (loaded_patterns[i]->name.c_str ());
      pdb_return_int (ret, 1, n);
      cell_set_pointer (ret, 2, names);
    }
  return ret;
}

Argument *patterns_get_pattern_data_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  VPattern *pattern = nullptr;
  // A null name and an empty one differ: null fails, while "" asks for the active pattern.
  if (name)
    pattern = *name ? pattern_list_get_pattern (loaded_patterns, name) : get_active_pattern ();
  // Unlike the query for the active pattern, this one needs pixels, so a pattern without them
  // fails.
  TempBuf *pixels = pattern ? pattern->pixels : nullptr;
  Argument *ret = pdb_return (&patterns_get_pattern_data_proc, pixels != nullptr);
  if (pixels)
    {
      // The size in bytes of the whole pixel block: 16 wide, 16 high and 3 bytes per pixel make
      // 768. The same number is reported in cell 5 and used for the copy, so the two cannot
      // disagree.
      gint32 length = pixels->width * pixels->height * pixels->bytes;
      pdb_return_string (ret, 1, pattern->name.c_str ());
      pdb_return_int (ret, 2, pixels->width);
      pdb_return_int (ret, 3, pixels->height);
      pdb_return_int (ret, 4, pixels->bytes);
      pdb_return_int (ret, 5, length);
      // The caller gets a duplicate, so changing or freeing it does not touch the pattern's own
      // pixels.
      cell_set_pointer (ret, 6, g_memdup2 (temp_buf_data (pixels), length));
    }
  return ret;
}

ProcArg pattern_values[] = {
  { PDB_STRING, "name", "The pattern name" },
  { PDB_INT32, "width", "The pattern width" },
  { PDB_INT32, "height", "The pattern height" },
};

ProcArg name_args[] = {
  { PDB_STRING, "name", "The pattern name" },
};

ProcArg list_values[] = {
  { PDB_INT32, "num_patterns", "The number of patterns in the pattern list" },
  { PDB_STRINGARRAY, "pattern_list", "The list of pattern names" },
};

ProcArg data_args[] = {
  { PDB_STRING, "name", "The pattern name (\"\" means the active pattern)" },
};

// Six rows for cells 1 to 6. The name is returned as well because a caller that passed "" does not
// know which pattern it got.
ProcArg data_values[] = {
  { PDB_STRING, "name", "The pattern name" },
  { PDB_INT32, "width", "The pattern width" },
  { PDB_INT32, "height", "The pattern height" },
  { PDB_INT32, "mask_bpp", "Pattern bytes per pixel" },
  { PDB_INT32, "length", "Length of pattern mask data" },
  { PDB_INT8ARRAY, "mask_data", "The pattern mask data" },
};

// Each count has to equal the length of the table beside it, for instance 6 for data_values; the
// two procedures without arguments pass 0 and nullptr.
void init_records ()
{
  patterns_get_pattern_proc = cmd_record ("vesk_patterns_get_pattern", "Returns the active pattern",
    "The name, width and height of the active pattern.", 0, nullptr, 3, pattern_values,
    patterns_get_pattern_invoker);
  patterns_set_pattern_proc = cmd_record ("vesk_patterns_set_pattern", "Makes a pattern active",
    "Makes the first pattern of that name the active pattern; an error when no pattern has "
    "the name.", 1, name_args, 0, nullptr, patterns_set_pattern_invoker);
  patterns_list_proc = cmd_record ("vesk_patterns_list", "Lists the patterns",
    "The names of every pattern, in list order.", 0, nullptr, 2, list_values,
    patterns_list_invoker);
  patterns_get_pattern_data_proc = cmd_record ("vesk_patterns_get_pattern_data",
    "Returns a pattern's pixels",
    "The name, size, bytes per pixel and pixel bytes of the named pattern (the active one for "
    "\"\").", 1, data_args, 6, data_values, patterns_get_pattern_data_invoker);
}

} // namespace

void register_patterns_procedures ()
{
  // Fills the records first, since the calls below pass on their addresses.
  init_records ();
  procedural_db_register (&patterns_get_pattern_proc);
  procedural_db_register (&patterns_set_pattern_proc);
  procedural_db_register (&patterns_list_proc);
  procedural_db_register (&patterns_get_pattern_data_proc);
}
