// Procedures that plug-ins install, their menu entries, and the conversion
// between argument cells and wire parameters.

#include "procedures/plug_in_private.h"

#include "config/vesk_check.h"
#include "model/parasite.h"
#include "platform/intl.h"

#include <cstring>
#include <ctime>

// Takes in the procedures plug-ins install, gives them menu entries and turns argument cells into
// wire parameters and back. An install is checked, then either filed with the program being
// queried (PLUGIN, EXTENSION) or put into plug_in_proc_def_list, the procedural database and the
// menu at once (TEMPORARY). A menu item carries the address of its ProcRecord to plug_in_callback,
// which builds the cells and starts the run. Arrays carry no length of their own: copying and
// freeing both read it from the PDB_INT32 before the array, so that cell must stay unchanged
// between the two.
PlugInMenuHooks plug_in_menu_hooks = {};
PlugInDisplayHooks plug_in_display_hooks = {};

namespace {

bool is_array_type (gint32 type)
{
  return type == PDB_INT32ARRAY || type == PDB_INT16ARRAY || type == PDB_INT8ARRAY
         || type == PDB_FLOATARRAY || type == PDB_STRINGARRAY;
}

gsize element_size (gint32 type)
{
  switch (type)
    {
    case PDB_INT32ARRAY: return sizeof (gint32);
    case PDB_INT16ARRAY: return sizeof (gint16);
    case PDB_INT8ARRAY: return sizeof (gint8);
    case PDB_FLOATARRAY: return sizeof (gdouble);
    default: return sizeof (char *);
    }
}

// The length of the array at index i: the PDB_INT32 just before it; 0 when
// there is none or it is negative.
gint cell_array_length (const Argument *args, gint i)
{
  if (i == 0 || args[i - 1].arg_type != PDB_INT32 || args[i - 1].value.pdb_int < 0)
    return 0;
  return args[i - 1].value.pdb_int;
}

// The rule of cell_array_length for wire parameters. A count of -5, or a parameter of another type
// before the array, gives 0, so a malformed message leads to no copy rather than to a huge one.
gint param_array_length (const ProtoParam *params, gint i)
{
  if (i == 0 || params[i - 1].type != PDB_INT32 || params[i - 1].data.d_int32 < 0)
    return 0;
  return params[i - 1].data.d_int32;
}

// Gives none for no data and for size 0, so an empty array arrives as a null pointer, which g_free
// accepts later.
gpointer copy_block (gconstpointer data, gsize size)
{
  return data && size ? g_memdup2 (data, size) : nullptr;
}

// A parasite record of a wire parameter, or none for one without a name.
// The record is filled field by field: parasite_new keeps only a
// parasite's own flag byte, and a plug-in's parasite may carry the bits
// that ask for copies on the owner's parent and grandparent.
Parasite *parasite_from_param (const ProtoParasite *p)
{
  if (!p->name)
    return nullptr;
  Parasite *parasite = g_new (Parasite, 1);
  parasite->name = g_strdup (p->name);
  parasite->flags = guint32 (p->flags);
  // The size counts only when there are bytes behind it: a size of 12 with no data becomes 0, so
  // no reader of the record is led past its block.
  parasite->size = p->size > 0 && p->data ? guint32 (p->size) : 0;
  parasite->data = copy_block (p->data, parasite->size);
  return parasite;
}

// The copy has exactly n entries and no closing null, so free_strings needs the same n. A null
// entry stays null.
char **copy_strings (char *const *strings, gint n)
{
  if (!strings || n <= 0)
    return nullptr;
  char **copy = g_new0 (char *, n);
  for (gint i = 0; i < n; i++)
    copy[i] = g_strdup (strings[i]);
  return copy;
}

void free_strings (char **strings, gint n)
{
  if (strings)
    for (gint i = 0; i < n; i++)
      g_free (strings[i]);
  g_free (strings);
}

void region_not_supported ()
{
  g_message (_("the \"region\" arg type is not currently supported"));
}

char *copy_text (const char *text)
{
  return g_strdup (text);
}

ProcArg *copy_rows (const ProtoParamDef *defs, gint n)
{
  if (n <= 0)
    return nullptr;
  ProcArg *rows = g_new0 (ProcArg, n);
  for (gint i = 0; i < n; i++)
    {
      rows[i].arg_type = defs[i].type;
      rows[i].name = copy_text (defs[i].name);
      rows[i].description = copy_text (defs[i].description);
    }
  return rows;
}

void free_rows (ProcArg *rows, gint n)
{
  if (!rows)
    return;
  for (gint i = 0; i < n; i++)
    {
      g_free (const_cast<char *> (rows[i].name));
      g_free (const_cast<char *> (rows[i].description));
    }
  g_free (rows);
}

const struct
{
  const char *location;
  int n_types;
  gint32 types[5];
} standard_args[] = {
  { "<Toolbox>", 1, { PDB_INT32 } },
  { "<Image>", 3, { PDB_INT32, PDB_IMAGE, PDB_DRAWABLE } },
  { "<Load>", 3, { PDB_INT32, PDB_STRING, PDB_STRING } },
  { "<Save>", 5, { PDB_INT32, PDB_IMAGE, PDB_DRAWABLE, PDB_STRING, PDB_STRING } },
};

// The menu location of an install fits its leading parameters.
bool install_location_fits (const ProtoProcInstall *install, const char *prog)
{
  for (const auto &row : standard_args)
    {
      // Only the start of the path is compared: "<Image>/Filters/Blur" falls under the "<Image>"
      // row.
      if (std::strncmp (install->menu_path, row.location, std::strlen (row.location)) != 0)
        continue;
      // The count is tested first so that the loop cannot read past the parameters. Further
      // parameters after the standard ones are allowed and not looked at.
      bool fits = install->nparams >= row.n_types;
      for (int i = 0; fits && i < row.n_types; i++)
        fits = install->params[i].type == row.types[i];
      if (!fits)
        g_message (_("plug-in \"%s\" attempted to install procedure \"%s\" which does not take "
                     "the standard plug-in args"),
                   prog, install->name);
      return fits;
    }
  g_message (_("plug-in \"%s\" attempted to install procedure \"%s\" in an invalid menu "
               "location.  Use either \"<Toolbox>\", \"<Image>\", \"<Load>\", or \"<Save>\"."),
             prog, install->name);
  return false;
}

// Every array row follows the PDB_INT32 that holds its length.  A value
// row 0 follows the status, so it cannot be an array either.
bool install_arrays_fit (const ProtoProcInstall *install, const char *prog)
{
  // A PDB_INT32 followed by a PDB_FLOATARRAY passes. The other way round fails at i = 0 and is
  // reported as argument 0, for the rows are counted from zero.
  for (gint32 i = 0; i < install->nparams; i++)
    if (is_array_type (install->params[i].type)
        && (i == 0 || install->params[i - 1].type != PDB_INT32))
      {
        g_message (_("plug_in \"%s\" attempted to install procedure \"%s\" which fails to comply "
                     "with the array parameter passing standard.  Argument %d is noncompliant."),
                   prog, install->name, i);
        return false;
      }
  for (gint32 i = 0; i < install->nreturn_vals; i++)
    if (is_array_type (install->return_vals[i].type)
        && (i == 0 || install->return_vals[i - 1].type != PDB_INT32))
      {
        g_message (_("plug_in \"%s\" attempted to install procedure \"%s\" which fails to comply "
                     "with the array parameter passing standard.  Return value %d is "
                     "noncompliant."),
                   prog, install->name, i);
        return false;
      }
  return true;
}

PlugInProcDef *find_proc_def (GSList *list, const char *name)
{
  for (GSList *l = list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (proc_def->db_info.name && !std::strcmp (proc_def->db_info.name, name))
        return proc_def;
    }
  return nullptr;
}

// Copies every text, so nothing points into the wire message. The old fields are overwritten
// without being freed: proc_def must be newly allocated with zeros or emptied by
// plug_in_proc_def_destroy. exec_method is left alone; the TEMPORARY case sets it after the call,
// and plug_in_add_to_db sets it for the others.
void fill_proc_def (PlugInProcDef *proc_def, const ProtoProcInstall *install, const char *prog)
{
  proc_def->prog = g_strdup (prog);
  proc_def->menu_path = g_strdup (install->menu_path);
  proc_def->image_types = g_strdup (install->image_types);
  proc_def->image_types_val = plug_in_image_types_parse (proc_def->image_types);
  proc_def->mtime = std::time (nullptr);

  ProcRecord *rec = &proc_def->db_info;
  rec->name = copy_text (install->name);
  rec->blurb = copy_text (install->blurb);
  rec->help = copy_text (install->help);
  rec->author = copy_text (install->author);
  rec->copyright = copy_text (install->copyright);
  rec->date = copy_text (install->date);
  rec->proc_type = PDBProcType (install->type);
  rec->num_args = install->nparams;
  rec->args = copy_rows (install->params, install->nparams);
  rec->num_values = install->nreturn_vals;
  rec->values = copy_rows (install->return_vals, install->nreturn_vals);
}

// The item keeps the address of db_info as its callback data, so the definition must stay at that
// address until plug_in_menu_delete_entry has removed the item.
void add_menu_entry (PlugInProcDef *proc_def)
{
  if (plug_in_menu_hooks.add_item)
    plug_in_menu_hooks.add_item (proc_def->menu_path, proc_def->accelerator, plug_in_callback,
                                 &proc_def->db_info);
}

} // namespace

// Walks from cell 0 even when from is higher, since the length of an array at from stands in a
// cell that is kept. The array of cells is freed in any case, so the contents of the kept cells
// must have been taken over before the call.
void plug_in_values_destroy_from (Argument *values, gint count, gint from)
{
  if (!values)
    return;
  gint length = 0;
  for (gint i = 0; i < count; i++)
    {
      Argument *cell = &values[i];
      // Has to come before the skip below, or a PDB_STRINGARRAY at index from could be freed with
      // a length of 0 and its strings would leak.
      if (cell->arg_type == PDB_INT32)
        length = cell->value.pdb_int;
      if (i < from)
        continue;
      switch (cell->arg_type)
        {
        case PDB_STRING:
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
        case PDB_COLOR:
          g_free (cell->value.pdb_pointer);
          break;
        case PDB_STRINGARRAY:
          free_strings (static_cast<char **> (cell->value.pdb_pointer), length);
          break;
        case PDB_PARASITE:
          parasite_free (static_cast<Parasite *> (cell->value.pdb_pointer));
          break;
        default:
          break;
        }
    }
  g_free (values);
}

void plug_in_values_destroy (Argument *values, gint count)
{
  plug_in_values_destroy_from (values, count, 0);
}

// Rejects a bad install before it touches any list, so a refused request leaves an earlier
// definition of that name as it was. Nothing of install is kept, as plug_in_query destroys the
// message afterwards.
void plug_in_handle_proc_install (ProtoProcInstall *install)
{
  PlugIn *plug_in = active_plug_in;
  const char *prog = plug_in->args[0];

  if (!install->name || !install->name[0])
    {
      g_message (_("plug-in \"%s\" attempted to install a procedure without a name"), prog);
      return;
    }
  if (install->menu_path && !install_location_fits (install, prog))
    return;
  if (!install_arrays_fit (install, prog))
    return;

  PlugInProcDef *proc_def = nullptr;
  switch (install->type)
    {
    case PLUGIN:
    case EXTENSION:
      {
        PlugInDef *def = plug_in->plug_in_def;
        if (!def)
          {
            g_message (_("plug-in \"%s\" attempted to install procedure \"%s\" while it was "
                         "not queried"),
                       prog, install->name);
            return;
          }
        proc_def = find_proc_def (def->proc_defs, install->name);
        // A second install of a name within one query replaces the first: the contents go, but the
        // struct and its list node stay and are filled again below.
        if (proc_def)
          plug_in_proc_def_destroy (proc_def, TRUE);
        else
          {
            proc_def = g_new0 (PlugInProcDef, 1);
            def->proc_defs = g_slist_prepend (def->proc_defs, proc_def);
          }
        // The procedure is not callable yet. After the queries plug_in_init puts it into
        // plug_in_proc_def_list and plug_in_add_to_db registers it.
        fill_proc_def (proc_def, install, def->prog);
        return;
      }

    case TEMPORARY:
      proc_def = find_proc_def (plug_in->temp_proc_defs, install->name);
      // Takes the old definition out of the menu, the database and plug_in_proc_def_list but
      // leaves the emptied struct in temp_proc_defs. That is why only the other branch adds a list
      // node.
      if (proc_def)
        plug_in_proc_def_remove (proc_def);
      else
        {
          // A temporary procedure must not take the place of a built-in
          // procedure or of another plug-in's.
          if (procedural_db_lookup (install->name))
            {
              g_message (_("plug-in \"%s\" attempted to install temporary procedure \"%s\" "
                           "which would replace an existing procedure"),
                         prog, install->name);
              return;
            }
          proc_def = g_new0 (PlugInProcDef, 1);
          plug_in->temp_proc_defs = g_slist_prepend (plug_in->temp_proc_defs, proc_def);
        }
      // A temporary procedure has no program file of its own, but prog must not be null:
      // plug_in_proc_defs_free unregisters only definitions that have one.
      fill_proc_def (proc_def, install, "none");
      proc_def->db_info.exec_method.temporary.plug_in = plug_in;
      plug_in_proc_def_list = g_slist_append (plug_in_proc_def_list, proc_def);
      procedural_db_register (&proc_def->db_info);
      if (proc_def->menu_path)
        add_menu_entry (proc_def);
      return;

    default:
      return;
    }
}

void plug_in_handle_proc_uninstall (ProtoProcUninstall *uninstall)
{
  PlugIn *plug_in = active_plug_in;
  if (!uninstall->name)
    return;
  // Only the plug-in's own temporary procedures are searched, so a name that belongs to someone
  // else is ignored in silence.
  PlugInProcDef *proc_def = find_proc_def (plug_in->temp_proc_defs, uninstall->name);
  if (!proc_def)
    return;
  plug_in->temp_proc_defs = g_slist_remove (plug_in->temp_proc_defs, proc_def);
  plug_in_proc_def_remove (proc_def);
  // plug_in_proc_def_remove frees only the contents, so the struct is freed here, once neither
  // list holds it any more.
  g_free (proc_def);
}

// Undoes what the TEMPORARY install did, except for the entry in temp_proc_defs and the struct
// itself, which stay with the caller. The order matters: the menu hook needs menu_path and the
// database needs the name, and both are gone after plug_in_proc_def_destroy.
void plug_in_proc_def_remove (PlugInProcDef *proc_def)
{
  vesk_return_if_fail (proc_def != nullptr);
  plug_in_menu_delete_entry (proc_def);
  procedural_db_unregister (proc_def->db_info.name);
  plug_in_proc_def_list = g_slist_remove (plug_in_proc_def_list, proc_def);
  // Otherwise plug_in_repeat would read an emptied or freed record.
  if (repeat_plug_in_proc == &proc_def->db_info)
    repeat_plug_in_proc = nullptr;
  plug_in_proc_def_destroy (proc_def, TRUE);
}

// Frees all the definition owns. With data_only the struct is zeroed and stays, ready for
// fill_proc_def or for a g_free by the caller; without it the struct goes too. Lists that still
// hold the definition are the caller's concern.
void plug_in_proc_def_destroy (PlugInProcDef *proc_def, gboolean data_only)
{
  if (!proc_def)
    return;
  g_free (proc_def->prog);
  g_free (proc_def->menu_path);
  g_free (proc_def->accelerator);
  g_free (proc_def->extensions);
  g_free (proc_def->prefixes);
  g_free (proc_def->magics);
  g_free (proc_def->image_types);
  g_slist_free_full (proc_def->extensions_list, g_free);
  g_slist_free_full (proc_def->prefixes_list, g_free);
  g_slist_free_full (proc_def->magics_list, g_free);

  ProcRecord *rec = &proc_def->db_info;
  for (const char *text : { rec->name, rec->blurb, rec->help, rec->author, rec->copyright,
                            rec->date })
    g_free (const_cast<char *> (text));
  free_rows (rec->args, rec->num_args);
  free_rows (rec->values, rec->num_values);
  // Only these two types own a file name in exec_method; for a TEMPORARY procedure it holds the
  // pointer to its plug-in.
  if (rec->proc_type == PLUGIN || rec->proc_type == EXTENSION)
    g_free (rec->exec_method.plug_in.filename);

  // Zeroing turns every freed pointer into null, so a second destroy of the same struct frees
  // nothing twice.
  if (data_only)
    std::memset (proc_def, 0, sizeof *proc_def);
  else
    g_free (proc_def);
}

// With full_copy the cells own their strings and arrays. Without it they borrow them from params,
// which must then outlive the cells. Colors and parasites are allocated either way. The same flag
// belongs in plug_in_args_destroy, which follows this split.
Argument *plug_in_params_to_args (ProtoParam *params, gint nparams, gboolean full_copy)
{
  if (nparams <= 0 || !params)
    return nullptr;

  Argument *args = g_new0 (Argument, nparams);
  for (gint i = 0; i < nparams; i++)
    {
      const ProtoParam *param = &params[i];
      Argument *arg = &args[i];
      arg->arg_type = param->type;
      switch (param->type)
        {
        case PDB_INT32:
        case PDB_DISPLAY:
        case PDB_IMAGE:
        case PDB_LAYER:
        case PDB_CHANNEL:
        case PDB_DRAWABLE:
        case PDB_SELECTION:
        case PDB_BOUNDARY:
        case PDB_PATH:
        case PDB_STATUS:
          arg->value.pdb_int = param->data.d_int32;
          break;
        case PDB_INT16:
          arg->value.pdb_int = param->data.d_int16;
          break;
        case PDB_INT8:
          arg->value.pdb_int = param->data.d_int8;
          break;
        case PDB_FLOAT:
          arg->value.pdb_float = param->data.d_float;
          break;
        case PDB_STRING:
          arg->value.pdb_pointer = full_copy ? g_strdup (param->data.d_string)
                                             : param->data.d_string;
          break;
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
          // One pointer member is read for all four array types; only the byte count differs. A
          // length of 5 before a PDB_FLOATARRAY copies 5 * 8 = 40 bytes.
          arg->value.pdb_pointer =
            full_copy ? copy_block (param->data.d_int32array,
                                    gsize (param_array_length (params, i))
                                      * element_size (param->type))
                      : param->data.d_int32array;
          break;
        case PDB_STRINGARRAY:
          arg->value.pdb_pointer =
            full_copy ? copy_strings (param->data.d_stringarray, param_array_length (params, i))
                      : param->data.d_stringarray;
          break;
        case PDB_COLOR:
          {
            // A cell holds a color as a pointer to three bytes in the order red, green, blue, so
            // even a borrowing conversion has to allocate.
            guint8 *color = g_new (guint8, 3);
            color[0] = param->data.d_color.red;
            color[1] = param->data.d_color.green;
            color[2] = param->data.d_color.blue;
            arg->value.pdb_pointer = color;
          }
          break;
        case PDB_PARASITE:
          {
            arg->value.pdb_pointer = parasite_from_param (&param->data.d_parasite);
          }
          break;
        case PDB_REGION:
          region_not_supported ();
          break;
        default:
          break;
        }
    }
  return args;
}

// The way back. With full_copy off, strings, arrays and the parts of a parasite are borrowed, so
// args must outlive the parameters. The flag has to match the one given to plug_in_params_destroy,
// or borrowed texts would be freed twice.
ProtoParam *plug_in_args_to_params (Argument *args, gint nargs, gboolean full_copy)
{
  if (nargs <= 0 || !args)
    return nullptr;

  ProtoParam *params = g_new0 (ProtoParam, nargs);
  for (gint i = 0; i < nargs; i++)
    {
      const Argument *arg = &args[i];
      ProtoParam *param = &params[i];
      param->type = arg->arg_type;
      switch (arg->arg_type)
        {
        case PDB_INT32:
        case PDB_DISPLAY:
        case PDB_IMAGE:
        case PDB_LAYER:
        case PDB_CHANNEL:
        case PDB_DRAWABLE:
        case PDB_SELECTION:
        case PDB_BOUNDARY:
        case PDB_PATH:
        case PDB_STATUS:
          param->data.d_int32 = arg->value.pdb_int;
          break;
        case PDB_INT16:
          // Keeps the low 16 bits: 70000 is sent as 4464.
          param->data.d_int16 = gint16 (arg->value.pdb_int);
          break;
        case PDB_INT8:
          param->data.d_int8 = gint8 (arg->value.pdb_int);
          break;
        case PDB_FLOAT:
          param->data.d_float = arg->value.pdb_float;
          break;
        case PDB_STRING:
          param->data.d_string = full_copy ? g_strdup (static_cast<char *> (arg->value.pdb_pointer))
                                           : static_cast<char *> (arg->value.pdb_pointer);
          break;
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
          param->data.d_int32array = static_cast<gint32 *> (
            full_copy ? copy_block (arg->value.pdb_pointer,
                                    gsize (cell_array_length (args, i)) * element_size (arg->arg_type))
                      : arg->value.pdb_pointer);
          break;
        case PDB_STRINGARRAY:
          param->data.d_stringarray =
            full_copy ? copy_strings (static_cast<char **> (arg->value.pdb_pointer),
                                      cell_array_length (args, i))
                      : static_cast<char **> (arg->value.pdb_pointer);
          break;
        case PDB_COLOR:
          // Copied by value into the parameter, so there is nothing to free for it later. A cell
          // without a color is sent as 0, 0, 0.
          if (const guint8 *color = static_cast<const guint8 *> (arg->value.pdb_pointer))
            {
              param->data.d_color.red = color[0];
              param->data.d_color.green = color[1];
              param->data.d_color.blue = color[2];
            }
          break;
        case PDB_PARASITE:
          {
            const Parasite *parasite = static_cast<const Parasite *> (arg->value.pdb_pointer);
            ProtoParasite *p = &param->data.d_parasite;
            // The parameter then stays without a name, which parasite_from_param turns back into
            // no parasite.
            if (!parasite)
              break;
            p->flags = gint32 (parasite->flags);
            p->size = parasite->data ? gint32 (parasite->size) : 0;
            if (full_copy)
              {
                p->name = g_strdup (parasite->name);
                p->data = copy_block (parasite->data, gsize (p->size));
              }
            else
              {
                p->name = parasite->name;
                p->data = parasite->data;
              }
          }
          break;
        case PDB_REGION:
          region_not_supported ();
          break;
        default:
          break;
        }
    }
  return params;
}

// full_destroy is for parameters that own their contents, as after a full copy; without it only
// the array goes. Colors need no case, as they are stored in the parameter itself.
void plug_in_params_destroy (ProtoParam *params, gint nparams, gboolean full_destroy)
{
  if (!params)
    return;
  if (full_destroy)
    for (gint i = 0; i < nparams; i++)
      {
        ProtoParam *param = &params[i];
        switch (param->type)
          {
          case PDB_STRING:
          case PDB_INT32ARRAY:
          case PDB_INT16ARRAY:
          case PDB_INT8ARRAY:
          case PDB_FLOATARRAY:
            g_free (param->data.d_string);
            break;
          case PDB_STRINGARRAY:
            free_strings (param->data.d_stringarray, param_array_length (params, i));
            break;
          case PDB_PARASITE:
            g_free (param->data.d_parasite.name);
            g_free (param->data.d_parasite.data);
            param->data.d_parasite = {};
            break;
          case PDB_REGION:
            region_not_supported ();
            break;
          default:
            break;
          }
      }
  g_free (params);
}

// Colors and parasites are freed even without full_destroy, because plug_in_params_to_args
// allocates them in both modes. Cells that merely borrow either of them must therefore not come
// here. Strings and arrays go only with full_destroy.
void plug_in_args_destroy (Argument *args, gint nargs, gboolean full_destroy)
{
  if (!args)
    return;
  for (gint i = 0; i < nargs; i++)
    {
      Argument *arg = &args[i];
      switch (arg->arg_type)
        {
        case PDB_STRING:
        case PDB_INT32ARRAY:
        case PDB_INT16ARRAY:
        case PDB_INT8ARRAY:
        case PDB_FLOATARRAY:
          if (full_destroy)
            g_free (arg->value.pdb_pointer);
          break;
        case PDB_STRINGARRAY:
          if (full_destroy)
            free_strings (static_cast<char **> (arg->value.pdb_pointer), cell_array_length (args, i));
          break;
        case PDB_COLOR:
          g_free (arg->value.pdb_pointer);
          arg->value.pdb_pointer = nullptr;
          break;
        case PDB_PARASITE:
          parasite_free (static_cast<Parasite *> (arg->value.pdb_pointer));
          arg->value.pdb_pointer = nullptr;
          break;
        case PDB_REGION:
          if (full_destroy)
            region_not_supported ();
          break;
        default:
          break;
        }
    }
  g_free (args);
}

// Leaves out definitions without a program, such as menu entries that no procedure has claimed,
// and definitions with extensions, prefixes or magics, which plug_in_add_to_db hands to the file
// handlers. Temporary procedures add their item at install.
void plug_in_make_menu ()
{
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (proc_def->prog && proc_def->menu_path && !proc_def->extensions
          && !proc_def->prefixes && !proc_def->magics)
        add_menu_entry (proc_def);
    }
}

// The cells of a run from a display: interactive, the image, the drawable.
static gboolean plug_in_display_args (ProcRecord *proc_rec, Argument *args, gint *display_ID,
                                      const char *warning)
{
  gint image_ID, drawable_ID;
  if (!plug_in_display_hooks.active_ids
      || !plug_in_display_hooks.active_ids (display_ID, &image_ID, &drawable_ID))
    {
      g_warning ("%s", warning);
      return FALSE;
    }
  // Only a hand-edited "pluginrc" can give a menu entry fewer arguments.
  if (proc_rec->num_args < 3)
    {
      g_message (_("procedure \"%s\" does not take the standard plug-in args"), proc_rec->name);
      return FALSE;
    }
  // args has num_args cells, so the test above is what keeps these writes inside it.
  args[0].value.pdb_int = 0;
  args[1].value.pdb_int = image_ID;
  args[2].value.pdb_int = drawable_ID;
  return TRUE;
}

// Runs the procedure behind a menu item. The cells get their types from the definition, but only
// the first argc are passed on: 3 for a procedure run on an image, 1 or 0 for the rest.
void plug_in_callback (GtkWidget *, gpointer data)
{
  ProcRecord *proc_rec = static_cast<ProcRecord *> (data);
  vesk_return_if_fail (proc_rec != nullptr);

  Argument *args = g_new0 (Argument, proc_rec->num_args);
  for (gint i = 0; i < proc_rec->num_args; i++)
    args[i].arg_type = proc_rec->args[i].arg_type;

  gint argc = 0;
  gint display_ID = -1;
  gboolean run = TRUE;
  switch (proc_rec->proc_type)
    {
    case PLUGIN:
      run = plug_in_display_args (proc_rec, args, &display_ID,
                                  "Uh-oh, no active vdisplay for the plug-in!");
      argc = 3;
      break;
    case EXTENSION:
      argc = proc_rec->num_args > 0 ? 1 : 0;
      break;
    case TEMPORARY:
      if (proc_rec->num_args > 2 && proc_rec->args[1].arg_type == PDB_IMAGE
          && proc_rec->args[2].arg_type == PDB_DRAWABLE)
        {
          run = plug_in_display_args (proc_rec, args, &display_ID,
                                      "Uh-oh, no active vdisplay for the temporary procedure!");
          argc = 3;
        }
      else
        argc = proc_rec->num_args > 0 ? 1 : 0;
      break;
    default:
      g_message (_("Unknown procedure type."));
      run = FALSE;
      break;
    }

  if (run)
    {
      plug_in_run (proc_rec, args, argc, FALSE, TRUE, display_ID);
      if (proc_rec->proc_type == PLUGIN)
        repeat_plug_in_proc = proc_rec;
    }
  // A plain g_free is enough, for the filled cells hold nothing but integers.
  g_free (args);
}

// Runs the last plug-in again on whatever is active now, not on the image of the first run. It
// returns in silence when nothing was run yet or no display is active.
void plug_in_repeat (gboolean with_interface)
{
  ProcRecord *proc_rec = repeat_plug_in_proc;
  if (!proc_rec || proc_rec->num_args < 3)
    return;
  gint display_ID, image_ID, drawable_ID;
  if (!plug_in_display_hooks.active_ids
      || !plug_in_display_hooks.active_ids (&display_ID, &image_ID, &drawable_ID))
    return;

  Argument args[3] = {};
  for (int i = 0; i < 3; i++)
    args[i].arg_type = proc_rec->args[i].arg_type;
  // 0 asks for the interface again, as in a menu run; 2 asks for a run without it.
  args[0].value.pdb_int = with_interface ? 0 : 2;
  args[1].value.pdb_int = image_ID;
  args[2].value.pdb_int = drawable_ID;
  plug_in_run (proc_rec, args, 3, FALSE, TRUE, display_ID);
}

// type is an index from 0 to 5; any other value makes the items insensitive. Definitions with an
// empty mask or without a menu path are passed over, and their items stay as they were.
void plug_in_set_menu_sensitivity (gint type)
{
  // Turns the index into the bits of plug_in_image_types_parse. Type 1 gives 8, the bit of "RGBA";
  // a procedure for "RGB*" has 9 = 1 + 8 and is sensitive for types 0 and 1.
  static const int type_bits[] = { 1, 8, 2, 16, 4, 32 };
  const PlugInMenuHooks &menus = plug_in_menu_hooks;
  if (!menus.set_sensitive || !menus.set_sensitive_in_menu)
    return;
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (!proc_def->image_types_val || !proc_def->menu_path)
        continue;
      gboolean sensitive = type >= 0 && type < 6 && (proc_def->image_types_val & type_bits[type]);
      menus.set_sensitive (proc_def->menu_path, sensitive);
      if (repeat_plug_in_proc == &proc_def->db_info)
        {
          menus.set_sensitive_in_menu ("<Image>", "/Filters/Repeat last", sensitive);
          menus.set_sensitive_in_menu ("<Image>", "/Filters/Re-show last", sensitive);
        }
    }
}

void plug_in_menu_delete_entry (PlugInProcDef *proc_def)
{
  if (proc_def->menu_path && plug_in_menu_hooks.delete_item)
    plug_in_menu_hooks.delete_item (gettext (proc_def->menu_path));
}
