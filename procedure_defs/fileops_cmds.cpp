// The procedures that load and save through the registered file handlers,
// make temporary file names and register handlers.

#include "procedure_defs/fileops_cmds.h"

#include "config/settings.h"
#include "procedure_defs/cmd_cells.h"
#include "procedures/file_handlers.h"
#include "procedures/plug_in.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Finds the handler for a file name and runs it as another database procedure, and also hands out
// temporary names and passes handler registrations on. Load and save pick a handler from
// load_procs or save_procs by the raw file name, then leave the call to run_handler, which fits
// the arguments to the handler's own record and turns its answer into one for the calling record.
// The records start out blank and are filled by init_records, which has to run before they are
// registered.
ProcRecord file_load_proc;
ProcRecord file_save_proc;
ProcRecord temp_name_proc;
ProcRecord register_magic_load_handler_proc;
ProcRecord register_load_handler_proc;
ProcRecord register_save_handler_proc;

// Grows with each candidate name, not just each answer, so later calls in the same run do not
// offer a number again.
int temp_file_counter = 0;
// Zero means the process id has not been asked for yet; it is fetched on the first request for a
// name.
pid_t temp_file_pid = 0;

// Runs the handler with the caller's first `given` cells followed by the
// further arguments the handler declares, each zero or an empty string,
// and answers the handler's status (and its first value, when it is
// `value_type`) in the record's own value array: a handler that answers
// fewer or other values than it should cannot reach the caller's cells.
Argument *run_handler (ProcRecord *self, PlugInProcDef *handler, const Argument *args,
                       int given, PDBArgType value_type)
{
  const char *name = handler->db_info.name;
  // The handler entry supplies only the name; the argument count and types used below come from
  // the record the database holds under it. An unknown name ends the call before anything is
  // built.
  ProcRecord *rec = procedural_db_lookup (name);
  if (!rec)
    return pdb_return (self, FALSE);

  // The larger of the two counts. A save handler that declares 8 arguments gets the caller's 5
  // cells and 3 padded ones; one that declares fewer than 5 still gets 5, and the padding loop
  // then does not run, so it reads no argument entry that the record lacks.
  int count = std::max (rec->num_args, given);
  std::vector<Argument> cells (count);
  // Zeroing first gives the padded cells that are not strings their value; the loop then has only
  // to set their types.
  std::memset (cells.data (), 0, sizeof (Argument) * count);
  std::copy (args, args + given, cells.begin ());
  // Remembers just the strings made here, so that they can be freed after the call without
  // touching the strings the caller's cells point to.
  std::vector<char *> padding;
  for (int i = given; i < count; i++)
    {
      cells[i].arg_type = rec->args[i].arg_type;
      if (cells[i].arg_type == PDB_STRING)
        {
          // A string cell gets an allocated empty string instead of a null pointer, so the handler
          // can read it as text.
          padding.push_back (g_strdup (""));
          cells[i].value.pdb_pointer = padding.back ();
        }
    }

  gint nvalues = 0;
  Argument *result = procedural_db_execute (name, cells.data (), count, &nvalues);
  // Must wait until the handler has run, as its cells point at these strings.
  for (char *text : padding)
    g_free (text);

  // No answer at all counts as an execution error. Otherwise cell 0 of the result holds the
  // handler's status.
  gint32 status = result ? result[0].value.pdb_int : PDB_EXECUTION_ERROR;
  Argument *ret = pdb_return (self, status == PDB_SUCCESS);
  // pdb_return knows only success or failure; writing the status over it lets the caller see the
  // handler's exact code.
  ret[0].value.pdb_int = status;
  // Decided by the calling record: vesk_file_load declares one value and enters here,
  // vesk_file_save declares none and passes by.
  if (status == PDB_SUCCESS && self->num_values > 0)
    {
      // Both count and type must fit before the value is taken over. A load handler that reports
      // success but answers, say, a string instead of an image is turned into an execution error
      // with 0 as the image.
      if (nvalues >= 1 && result[1].arg_type == value_type)
        ret[1].value = result[1].value;
      else
        {
          ret[0].value.pdb_int = PDB_EXECUTION_ERROR;
          ret[1].value.pdb_int = 0;
        }
      result[1].value.pdb_int = 0;
    }
  // nvalues leaves out the status cell, hence the + 1: a result with one value is two cells long.
  if (result)
    procedural_db_destroy_args (result, nvalues + 1);
  return ret;
}

Argument *file_load_invoker (Argument *args)
{
  // The handler is chosen by cell 2, the name as the user gave it; the file name in cell 1 is
  // passed on to the handler but plays no part in the choice.
  const char *raw_filename = pdb_arg_string (args, 2);
  PlugInProcDef *handler = raw_filename ? file_proc_find (load_procs, raw_filename) : nullptr;
  if (!handler)
    return pdb_return (&file_load_proc, FALSE);
  // The 3 must equal the number of entries in load_args, since that many cells are copied from the
  // caller.
  return run_handler (&file_load_proc, handler, args, 3, PDB_IMAGE);
}

Argument *file_save_invoker (Argument *args)
{
  const char *raw_filename = pdb_arg_string (args, 4);
  PlugInProcDef *handler = raw_filename ? file_proc_find (save_procs, raw_filename) : nullptr;
  if (!handler)
    return pdb_return (&file_save_proc, FALSE);
  // PDB_END only fills the parameter: the save record has no values, so run_handler never compares
  // it.
  return run_handler (&file_save_proc, handler, args, 5, PDB_END);
}

// The folder part is the "temp-path" setting; the extension may not lead
// out of it.  A name that exists already is skipped, so the answer names
// no file another process made in the meantime of this run.
Argument *temp_name_invoker (Argument *args)
{
  const char *extension = pdb_arg_string (args, 0);
  // A missing extension fails; an empty one is accepted and gives a name that ends in a dot.
  bool success = extension && !std::strchr (extension, '/');
  Argument *ret = pdb_return (&temp_name_proc, success);
  if (success)
    {
      if (temp_file_pid == 0)
        temp_file_pid = getpid ();
      // An unset or empty setting falls back to the system's temporary folder.
      const char *folder = temp_path && *temp_path ? temp_path : g_get_tmp_dir ();
      char *name = nullptr;
      for (int attempt = 0; attempt < 1000; attempt++)
        {
          // Drops the candidate that turned out to be taken; on the first pass name is null, which
          // g_free ignores.
          g_free (name);
          // With process id 4321, counter 7 and extension "png" the last part is
          // vesk_temp.43217.png.
          name = g_strdup_printf ("%s/vesk_temp.%d%d.%s", folder, static_cast<int> (temp_file_pid),
                                  temp_file_counter++, extension);
          struct stat st;
          // lstat looks at a link itself, so a symbolic link whose target is gone still counts as
          // a taken name.
          if (lstat (name, &st) != 0)
            break;
        }
      pdb_return_string_owned (ret, 1, name);
    }
  return ret;
}

Argument *register_magic_load_handler_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  // Only the procedure name is required here. The other three strings are handed on as they come,
  // null included.
  bool success = name && file_ops_register_load_handler (name, pdb_arg_string (args, 1),
                                                         pdb_arg_string (args, 2),
                                                         pdb_arg_string (args, 3));
  return pdb_return (&register_magic_load_handler_proc, success);
}

Argument *register_load_handler_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  // The same registration as with magic tests, with null in their place.
  bool success = name && file_ops_register_load_handler (name, pdb_arg_string (args, 1),
                                                         pdb_arg_string (args, 2), nullptr);
  return pdb_return (&register_load_handler_proc, success);
}

Argument *register_save_handler_invoker (Argument *args)
{
  const char *name = pdb_arg_string (args, 0);
  bool success = name && file_ops_register_save_handler (name, pdb_arg_string (args, 1),
                                                         pdb_arg_string (args, 2));
  return pdb_return (&register_save_handler_proc, success);
}

ProcArg load_args[] = {
  { PDB_INT32, "run_mode", "The run mode: RUN_INTERACTIVE (0), RUN_NONINTERACTIVE (1)" },
  { PDB_STRING, "filename", "The file to load" },
  { PDB_STRING, "raw_filename", "The file name as the user gave it" },
};

ProcArg load_values[] = {
  { PDB_IMAGE, "image", "The loaded image" },
};

ProcArg save_args[] = {
  { PDB_INT32, "run_mode", "The run mode: RUN_INTERACTIVE (0), RUN_NONINTERACTIVE (1)" },
  { PDB_IMAGE, "image", "The image to save" },
  { PDB_DRAWABLE, "drawable", "The drawable to save" },
  { PDB_STRING, "filename", "The file to save to" },
  { PDB_STRING, "raw_filename", "The file name as the user gave it" },
};

ProcArg temp_name_args[] = {
  { PDB_STRING, "extension", "The extension of the file name" },
};

ProcArg temp_name_values[] = {
  { PDB_STRING, "name", "The temporary file name" },
};

// Also serves vesk_register_load_handler, whose record counts just the first 3 entries; the magic
// tests must therefore stay last.
ProcArg magic_args[] = {
  { PDB_STRING, "procedure_name", "The load procedure" },
  { PDB_STRING, "extensions", "File-name extensions, separated by commas or blanks" },
  { PDB_STRING, "prefixes", "File-name prefixes, separated by commas or blanks" },
  { PDB_STRING, "magics", "Magic tests: offset, type and value, separated by commas" },
};

ProcArg save_handler_args[] = {
  { PDB_STRING, "procedure_name", "The save procedure" },
  { PDB_STRING, "extensions", "File-name extensions, separated by commas or blanks" },
  { PDB_STRING, "prefixes", "File-name prefixes, separated by commas or blanks" },
};

// The invokers refer to the records by address, so filling them here, after both exist, needs no
// forward declarations. Each count has to match the table beside it, or at most its leading part
// as with magic_args.
void init_records ()
{
  file_load_proc = cmd_record ("vesk_file_load", "Loads a file by its load handler",
    "Finds the load handler for the file (by its first bytes, a prefix of its name or its "
    "extension) and runs it.", 3, load_args, 1, load_values, file_load_invoker);
  file_save_proc = cmd_record ("vesk_file_save", "Saves a file by its save handler",
    "Finds the save handler for the file name (by a prefix or the extension) and runs it; "
    "further arguments of the handler are given as zero or empty.", 5, save_args, 0, nullptr,
    file_save_invoker);
  temp_name_proc = cmd_record ("vesk_temp_name", "Makes a temporary file name",
    "A name in the temporary folder, ending in the extension, that no file had when asked.", 1,
    temp_name_args, 1, temp_name_values, temp_name_invoker);
  register_magic_load_handler_proc = cmd_record ("vesk_register_magic_load_handler",
    "Registers a load handler with magic tests",
    "Makes the procedure, which takes the standard load arguments, the load handler of files "
    "with those extensions, name prefixes or first bytes.", 4, magic_args, 0, nullptr,
    register_magic_load_handler_invoker);
  register_load_handler_proc = cmd_record ("vesk_register_load_handler", "Registers a load handler",
    "Makes the procedure, which takes the standard load arguments, the load handler of files "
    "with those extensions or name prefixes.", 3, magic_args, 0, nullptr,
    register_load_handler_invoker);
  register_save_handler_proc = cmd_record ("vesk_register_save_handler", "Registers a save handler",
    "Makes the procedure, which takes the standard save arguments, the save handler of files "
    "with those extensions or name prefixes.", 3, save_handler_args, 0, nullptr,
    register_save_handler_invoker);
}

} // namespace

void register_fileops_procedures ()
{
  // Has to come first: a record registered before this would still have no name and no invoker.
  init_records ();
  procedural_db_register (&file_load_proc);
  procedural_db_register (&file_save_proc);
  procedural_db_register (&temp_name_proc);
  procedural_db_register (&register_magic_load_handler_proc);
  procedural_db_register (&register_load_handler_proc);
  procedural_db_register (&register_save_handler_proc);
}
