// The procedures of plug-in progress, temporary procedure names and the
// list of installed plug-in procedures.

#include "procedure_defs/plug_in_cmds.h"

#include "config/startup.h"
#include "procedure_defs/cmd_cells.h"
#include "procedures/plug_in.h"

#include <regex.h>

#include <cstring>
#include <vector>

namespace {

// Implements four internal database procedures: two drive the progress display of the active
// plug-in, one makes temporary names and one lists plug-in procedures. An invoker reads the
// argument cells it takes, does its work and answers with an array from pdb_return, filling
// further cells when it has values to give. The static records are shared by the invokers and the
// registration code, and init_records must fill them before register_plug_in_procedures hands
// their addresses to the database. The tables must keep the row order that the invokers' cell
// numbers assume.
constexpr const char *author = "VESK developers";
constexpr const char *date = "2026";

// Only temp_PDB_name_invoker changes it; the post-increment there makes the first name
// temp_plugin_number_0 and the next temp_plugin_number_1.
int temp_proc_counter = 0;

ProcRecord progress_init_proc;
ProcRecord progress_update_proc;
ProcRecord temp_PDB_name_proc;
ProcRecord plugins_query_proc;

// The pointer is tested before open is read, so a call with no active plug-in answers false
// instead of dereferencing null.
bool plug_in_serving ()
{
  return active_plug_in && active_plug_in->open;
}

Argument *progress_init_invoker (Argument *args)
{
  bool success = plug_in_serving ();
  // Without an interface the display is skipped but success stays true, so a plug-in reporting
  // progress in such a run gets no error.
  if (success && !run_without_interface)
    plug_in_progress_init (active_plug_in, pdb_arg_string (args, 0), pdb_arg_int (args, 1));
  return pdb_return (&progress_init_proc, success);
}

Argument *progress_update_invoker (Argument *args)
{
  bool success = plug_in_serving ();
  if (success && !run_without_interface)
    plug_in_progress_update (active_plug_in, pdb_arg_float (args, 0));
  return pdb_return (&progress_update_proc, success);
}

Argument *temp_PDB_name_invoker (Argument *)
{
  Argument *ret = pdb_return (&temp_PDB_name_proc, true);
  cell_set_pointer (ret, 1, g_strdup_printf ("temp_plugin_number_%d", temp_proc_counter++));
  return ret;
}

// Points into menu_path instead of copying, so the result lives only as long as the argument.
// "<Image>/Filters/Blur" gives "Blur", and a path with no slash comes back whole.
const char *last_component (const char *menu_path)
{
  const char *slash = std::strrchr (menu_path, '/');
  return slash ? slash + 1 : menu_path;
}

Argument *plugins_query_invoker (Argument *args)
{
  const char *search = pdb_arg_string (args, 0);
  regex_t filter;
  // NULL and an empty text both mean no filter; the regex is then never compiled and must not
  // reach regexec or regfree.
  bool filtering = search && *search;
  // A search text that does not compile matches nothing.
  bool compiled = !filtering || regcomp (&filter, search, REG_ICASE | REG_NOSUB) == 0;

  std::vector<PlugInProcDef *> found;
  if (compiled)
    for (GSList *l = plug_in_proc_def_list; l; l = l->next)
      {
        auto *def = static_cast<PlugInProcDef *> (l->data);
        // The menu path test has to precede last_component, which hands the pointer to strrchr.
        if (!def->prog || !def->menu_path)
          continue;
        if (filtering && regexec (&filter, last_component (def->menu_path), 0, nullptr, 0) != 0)
          continue;
        found.push_back (def);
      }
  // regfree may only be given a pattern that regcomp accepted, hence both flags.
  if (filtering && compiled)
    regfree (&filter);

  // Matches are collected first so that the count is known before the six parallel arrays are
  // allocated; index i means the same procedure in all of them. With no match the arrays stay NULL
  // and the counts are 0.
  gint32 n = static_cast<gint32> (found.size ());
  char **menu_paths = n ? g_new (char *, n) : nullptr;
  char **accelerators = n ? g_new (char *, n) : nullptr;
  char **locations = n ? g_new (char *, n) : nullptr;
  char **image_types = n ? g_new (char *, n) : nullptr;
  gint32 *times = n ? g_new (gint32, n) : nullptr;
  char **real_names = n ? g_new (char *, n) : nullptr;
  for (gint32 i = 0; i < n; i++)
    {
      PlugInProcDef *def = found[i];
      // g_strdup passes NULL through, so an absent accelerator stays a NULL entry.
      menu_paths[i] = g_strdup (def->menu_path);
      accelerators[i] = g_strdup (def->accelerator);
      locations[i] = g_strdup (def->prog);
      image_types[i] = g_strdup (def->image_types);
      times[i] = static_cast<gint32> (def->mtime);
      real_names[i] = g_strdup (def->db_info.name);
    }

  Argument *ret = pdb_return (&plugins_query_proc, true);
  gpointer arrays[6] = { menu_paths, accelerators, locations, image_types, times, real_names };
  for (int k = 0; k < 6; k++)
    {
      // Each array follows its own copy of the count: k = 0 fills cells 1 and 2, k = 4 puts the
      // times in 9 and 10, and k = 5 ends at cell 12, the last declared value.
      pdb_return_int (ret, 1 + 2 * k, n);
      cell_set_pointer (ret, 2 + 2 * k, arrays[k]);
    }
  return ret;
}

ProcArg progress_init_args[] = {
  { PDB_STRING, "message", "The text shown beside the progress bar" },
  { PDB_INT32, "vdisplay", "The display to show the progress in (-1 for none)" },
};

ProcArg progress_update_args[] = {
  { PDB_FLOAT, "percentage", "Fraction of the work done (0 <= percentage <= 1)" },
};

ProcArg temp_PDB_name_values[] = {
  { PDB_STRING, "temp_name", "A unique temporary name for a temporary procedure" },
};

ProcArg plugins_query_args[] = {
  { PDB_STRING, "search_string", "Regular expression matched against the last part of each menu path" },
};

ProcArg plugins_query_values[] = {
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_STRINGARRAY, "menu_path", "The menu path of each plug-in" },
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_STRINGARRAY, "plugin_accelerator", "The accelerator of each plug-in" },
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_STRINGARRAY, "plugin_location", "The program of each plug-in" },
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_STRINGARRAY, "plugin_image_type", "The image types each plug-in takes" },
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_INT32ARRAY, "plugin_install_time", "The modification time of each plug-in's program" },
  { PDB_INT32, "num_plugins", "The number of plug-ins" },
  { PDB_STRINGARRAY, "plugin_real_name", "The procedure name of each plug-in" },
};

// The initializers are positional: each row count stands before its table and must equal the rows
// in it.
void init_records ()
{
  progress_init_proc = {
    "vesk_progress_init", "Starts the progress display of the running plug-in",
    "Shows the message with an empty progress bar, in the given display when it has one, else "
    "in a window of its own. Only a running plug-in may call it.",
    author, author, date, INTERNAL, 2, progress_init_args, 0, nullptr,
    { { progress_init_invoker } } };
  progress_update_proc = {
    "vesk_progress_update", "Updates the progress display of the running plug-in",
    "Sets the progress bar to the fraction given. Only a running plug-in may call it.",
    author, author, date, INTERNAL, 1, progress_update_args, 0, nullptr,
    { { progress_update_invoker } } };
  temp_PDB_name_proc = {
    "vesk_temp_PDB_name", "Makes a name for a temporary procedure",
    "A name no other temporary procedure of this run has been given.",
    author, author, date, INTERNAL, 0, nullptr, 1, temp_PDB_name_values,
    { { temp_PDB_name_invoker } } };
  plugins_query_proc = {
    "vesk_plugins_query", "Lists the installed plug-in procedures",
    "For each plug-in procedure with a menu path, its menu path, accelerator, program, image "
    "types, install time and procedure name. A search string that is neither empty nor NULL "
    "keeps only those whose last menu-path component matches it, as a case-insensitive POSIX "
    "basic regular expression.",
    "VESK developers", "VESK developers", date, INTERNAL, 1, plugins_query_args, 12,
    plugins_query_values, { { plugins_query_invoker } } };
}

} // namespace

void register_plug_in_procedures ()
{
  init_records ();
  procedural_db_register (&progress_init_proc);
  procedural_db_register (&progress_update_proc);
  procedural_db_register (&temp_PDB_name_proc);
  procedural_db_register (&plugins_query_proc);
}
