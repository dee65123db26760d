// The plug-in manager's start-up: scanning the plug-in path, "pluginrc",
// querying new and changed programs, registering their procedures.

#include "procedures/plug_in_private.h"

#include "config/datafiles.h"
#include "config/rc_file_writer.h"
#include "config/settings.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "platform/intl.h"
#include "platform/process.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

// Builds the list of plug-in procedures at start-up. The path scan gives each program a PlugInDef
// marked for query; a matching "pluginrc" entry takes its place and clears the mark, and the
// programs still marked are started and asked. Menu entries from the resource files go into
// plug_in_proc_def_list first, so that procedures of the same name take over their menu paths.
// Then the procedures are registered, and extensions without arguments are run. A definition is
// shared by its PlugInDef and plug_in_proc_def_list until plug_in_init frees the PlugInDefs; after
// that the list holds it alone.
GSList *plug_in_def_list = nullptr;
GSList *plug_in_proc_def_list = nullptr;
GSList *rc_menu_entry_list = nullptr;
gboolean pluginrc_dirty = FALSE;

namespace {

const char INDENT[] = "                       ";   // 23 blanks

// Definitions the editor made itself: not the manager's to free.
GSList *internal_proc_defs = nullptr;

gboolean verbose ()
{
  return verbose_startup || skip_startup_window;
}

const char *base_name (const char *path)
{
  const char *slash = std::strrchr (path, '/');
  return slash ? slash + 1 : path;
}

PlugInProcDef *find_by_name (GSList *list, const char *name)
{
  if (!name)
    return nullptr;
  for (GSList *l = list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (proc_def->db_info.name && !std::strcmp (proc_def->db_info.name, name))
        return proc_def;
    }
  return nullptr;
}

// The definition of that name: the queried program's first.
PlugInProcDef *find_proc_def (const char *name)
{
  if (active_plug_in && active_plug_in->plug_in_def)
    if (PlugInProcDef *proc_def = find_by_name (active_plug_in->plug_in_def->proc_defs, name))
      return proc_def;
  return find_by_name (plug_in_proc_def_list, name);
}

// With free_proc_defs off only the list nodes go, for the definitions themselves live on in
// plug_in_proc_def_list, as at the end of plug_in_init.
void plug_in_def_free (PlugInDef *def, gboolean free_proc_defs)
{
  if (free_proc_defs)
    for (GSList *l = def->proc_defs; l; l = l->next)
      plug_in_proc_def_destroy (static_cast<PlugInProcDef *> (l->data), FALSE);
  g_slist_free (def->proc_defs);
  g_free (def->prog);
  g_free (def);
}

char *pluginrc_filename ()
{
  if (pluginrc_path && *pluginrc_path)
    {
      if (g_path_is_absolute (pluginrc_path))
        return g_strdup (pluginrc_path);
      return g_strdup_printf ("%s/%s", vesk_directory (), pluginrc_path);
    }
  return vesk_personal_rc_file ("pluginrc");
}

// The resource-file statements of "pluginrc".  Each reader copies what it
// reads at once: the token texts live only until the next token.

bool read_string (char **out)
{
  if (peek_next_token () != TOKEN_STRING)
    return false;
  consume_token ();
  *out = g_strdup (token_str);
  return true;
}

// A string stored as none when it is empty.
bool read_optional_string (char **out)
{
  if (!read_string (out))
    return false;
  if (!**out)
    {
      g_free (*out);
      *out = nullptr;
    }
  return true;
}

bool read_int (int *out)
{
  if (peek_next_token () != TOKEN_NUMBER)
    return false;
  consume_token ();
  *out = token_int;
  return true;
}

bool read_keyword (const char *keyword)
{
  if (peek_next_token () != TOKEN_LEFT_PAREN)
    return false;
  consume_token ();
  if (peek_next_token () != TOKEN_SYMBOL)
    return false;
  consume_token ();
  return std::strcmp (token_sym, keyword) == 0;
}

bool read_close ()
{
  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return false;
  consume_token ();
  return true;
}

// (proc-arg type "name" "description")
bool parse_proc_arg (ProcArg *arg)
{
  char *name = nullptr, *description = nullptr;
  if (!read_keyword ("proc-arg") || !read_int (&arg->arg_type) || !read_string (&name))
    {
      g_free (name);
      return false;
    }
  // The row owns the name from here on, so when the description fails the name is freed with the
  // whole definition.
  arg->name = name;
  if (!read_string (&description))
    return false;
  arg->description = description;
  return read_close ();
}

// Sets the count before it reads the rows, so a failure at row 2 of 5 leaves five filled or zeroed
// rows for free_rows. The limit keeps a damaged file from asking for a huge array.
bool parse_proc_args (ProcArg **rows, gint *count, int n)
{
  if (n < 0 || n > PROTO_MAX_PARAMS)
    return false;
  if (n == 0)
    return true;
  *rows = g_new0 (ProcArg, n);
  *count = n;
  for (int i = 0; i < n; i++)
    if (!parse_proc_arg (&(*rows)[i]))
      return false;
  return true;
}

// The part of (proc-def ...) after its keyword.
bool parse_proc_def (PlugInProcDef *proc_def)
{
  ProcRecord *rec = &proc_def->db_info;
  char *texts[6] = {};
  int proc_type = 0;
  bool ok = read_string (&texts[0]) && read_int (&proc_type)
            && (proc_type == PLUGIN || proc_type == EXTENSION);
  for (int i = 1; ok && i < 6; i++)
    ok = read_string (&texts[i]);
  // Stored before ok is checked, so that the texts read up to a failure are freed with the
  // definition. Unread ones are null.
  rec->name = texts[0];
  rec->blurb = texts[1];
  rec->help = texts[2];
  rec->author = texts[3];
  rec->copyright = texts[4];
  rec->date = texts[5];
  rec->proc_type = proc_type == EXTENSION ? EXTENSION : PLUGIN;
  if (!ok)
    return false;

  if (!read_optional_string (&proc_def->menu_path)
      || !read_optional_string (&proc_def->extensions)
      || !read_optional_string (&proc_def->prefixes)
      || !read_optional_string (&proc_def->magics)
      || !read_optional_string (&proc_def->image_types))
    return false;
  if (proc_def->image_types)
    proc_def->image_types_val = plug_in_image_types_parse (proc_def->image_types);
  proc_def->extensions_list = plug_in_extensions_parse (proc_def->extensions);
  proc_def->prefixes_list = plug_in_extensions_parse (proc_def->prefixes);
  proc_def->magics_list = plug_in_extensions_parse (proc_def->magics);

  int nargs, nvalues;
  return read_int (&nargs) && read_int (&nvalues)
         && parse_proc_args (&rec->args, &rec->num_args, nargs)
         && parse_proc_args (&rec->values, &rec->num_values, nvalues)
         && read_close ();
}

// Texts longer than the tokenizer reads back are cut, so that one long
// help text cannot make the whole file unreadable.
constexpr gsize RC_STRING_LIMIT = VESKRC_TOKENBUF_SIZE - 1;

// The order of the fields must stay that of parse_proc_def, which knows them by position only.
// Null texts are written as "" and come back as none for the menu path, extensions, prefixes,
// magics and image types.
void write_proc_def (GString *out, PlugInProcDef *proc_def)
{
  ProcRecord *rec = &proc_def->db_info;
  g_string_append (out, "\n             (proc-def ");
  plug_in_write_rc_string (out, rec->name);
  g_string_append_printf (out, " %d\n", int (rec->proc_type));
  g_string_append (out, INDENT);
  plug_in_write_rc_string (out, rec->blurb);
  for (const char *text : { rec->help, rec->author, rec->copyright, rec->date,
                            const_cast<const char *> (proc_def->menu_path),
                            const_cast<const char *> (proc_def->extensions),
                            const_cast<const char *> (proc_def->prefixes),
                            const_cast<const char *> (proc_def->magics),
                            const_cast<const char *> (proc_def->image_types) })
    {
      g_string_append_c (out, '\n');
      g_string_append (out, INDENT);
      plug_in_write_rc_string (out, text);
    }
  g_string_append_printf (out, "\n%s%d %d\n", INDENT, rec->num_args, rec->num_values);

  // Arguments and values form one run of rows: with 2 arguments and 1 value, i = 2 is values[0].
  // The reader tells them apart by the two counts written above.
  const int rows = rec->num_args + rec->num_values;
  for (int i = 0; i < rows; i++)
    {
      const ProcArg *arg = i < rec->num_args ? &rec->args[i] : &rec->values[i - rec->num_args];
      g_string_append_printf (out, "%s(proc-arg %d ", INDENT, int (arg->arg_type));
      plug_in_write_rc_string (out, arg->name);
      plug_in_write_rc_string (out, arg->description);
      g_string_append (out, i + 1 < rows ? ")\n" : ")");
    }
  g_string_append_c (out, ')');
}

// A plug-in procedure of a built-in procedure's name takes its place for
// every caller; the user is told once which program does that.
void report_built_in_taken (const ProcRecord *rec, const char *prog)
{
  static std::set<std::string> reported;
  // Must be asked before the new procedure is registered, while the name still leads to the
  // built-in one. insert tells whether the name is new to the set, which keeps the message to one
  // per name.
  const ProcRecord *current = procedural_db_lookup (rec->name);
  if (!current || current->proc_type != INTERNAL || !reported.insert (rec->name).second)
    return;
  g_message (_("plug-in \"%s\" takes the place of the built-in procedure \"%s\""), prog,
             current->name);
}

} // namespace

void plug_in_init ()
{
  // A plug-in may exit while the editor writes to its pipe; that must come back as a failed write,
  // not as a signal that ends the process.
  process_ignore_sigpipe ();
  proto_init ();
  wire_set_reader (plug_in_read);
  wire_set_writer (plug_in_write);
  wire_set_flusher (plug_in_flush);

  datafiles_scan_path (plug_in_path, plug_in_init_file, DATAFILES_MODE_EXECUTABLE);

  char *filename = pluginrc_filename ();
  app_init_update_status (_("Resource configuration"), filename, -1);
  parse_veskrc_file (filename);

  app_init_update_status (_("Plug-ins"), "", 0);
  const guint n_programs = g_slist_length (plug_in_def_list);
  guint index = 0;
  for (GSList *l = plug_in_def_list; l; l = l->next, index++)
    {
      PlugInDef *def = static_cast<PlugInDef *> (l->data);
      if (def->query)
        {
          pluginrc_dirty = TRUE;
          if (verbose ())
            g_print (_("query plug-in: \"%s\"\n"), def->prog);
          plug_in_query (def->prog, def);
        }
      // With 4 programs the reported fractions are 0, 0.25, 0.5 and 0.75.
      app_init_update_status (nullptr, def->prog, float (index) / float (n_programs));
    }

  for (GSList *l = rc_menu_entry_list; l; l = l->next)
    {
      PlugInProcDef *entry = static_cast<PlugInProcDef *> (l->data);
      // A copy, because plug_in_proc_def_insert takes over what it is given, while
      // rc_menu_entry_list keeps its own until plug_in_rc_proc_defs_free. It has no prog, so as
      // long as no procedure takes its place it is neither registered nor put into the menu.
      PlugInProcDef *copy = g_new0 (PlugInProcDef, 1);
      copy->db_info.name = g_strdup (entry->db_info.name);
      copy->menu_path = g_strdup (entry->menu_path);
      copy->accelerator = g_strdup (entry->accelerator);
      plug_in_proc_def_insert (copy, nullptr);
    }

  for (GSList *l = plug_in_def_list; l; l = l->next)
    {
      PlugInDef *def = static_cast<PlugInDef *> (l->data);
      for (GSList *p = def->proc_defs; p;)
        {
          PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (p->data);
          p = p->next;
          proc_def->mtime = def->mtime;
          // An entry of the same name from the loop above gives up its menu path and accelerator
          // to the procedure, which is how a user's menu placement wins over the plug-in's own. Of
          // two procedures of one name the later stays.
          plug_in_proc_def_insert (proc_def, plug_in_proc_def_remove_duplicate);
        }
    }

  if (pluginrc_dirty)
    {
      if (verbose ())
        g_print (_("writing \"%s\"\n"), filename);
      plug_in_write_rc (filename);
    }
  g_free (filename);

  plug_in_add_to_db ();
  plug_in_make_menu ();

  if (verbose ())
    g_print (_("Starting extensions: "));
  app_init_update_status (_("Extensions"), "", 0);
  GSList *extensions = nullptr;
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      // The extensions are gathered before one is started, because a running extension may install
      // temporary procedures, which would change plug_in_proc_def_list during the walk.
      if (proc_def->prog && proc_def->db_info.num_args == 0
          && proc_def->db_info.proc_type == EXTENSION)
        extensions = g_slist_append (extensions, proc_def);
    }
  for (GSList *l = extensions; l; l = l->next)
    {
      ProcRecord *rec = &static_cast<PlugInProcDef *> (l->data)->db_info;
      if (verbose ())
        g_print ("%s ", rec->name);
      app_init_update_status (nullptr, rec->name, -1);
      plug_in_run (rec, nullptr, 0, FALSE, TRUE, -1);
    }
  g_slist_free (extensions);
  if (verbose ())
    g_print ("\n");

  // FALSE, since the definitions now belong to plug_in_proc_def_list.
  for (GSList *l = plug_in_def_list; l; l = l->next)
    plug_in_def_free (static_cast<PlugInDef *> (l->data), FALSE);
  g_slist_free (plug_in_def_list);
  plug_in_def_list = nullptr;
}

// Base names are compared without regard to case and the first program found stays: after
// "/a/blur", "/b/Blur" is skipped. The query mark holds until plug_in_def_add finds a matching
// "pluginrc" entry.
void plug_in_init_file (const char *filename)
{
  if (!plug_in_program_guarded (filename))
    return;
  const char *name = base_name (filename);
  for (GSList *l = plug_in_def_list; l; l = l->next)
    if (!g_ascii_strcasecmp (base_name (static_cast<PlugInDef *> (l->data)->prog), name))
      {
        g_print (_("duplicate plug-in: \"%s\" (skipping)\n"), filename);
        return;
      }

  PlugInDef *def = g_new0 (PlugInDef, 1);
  def->prog = g_strdup (filename);
  def->mtime = datafiles_last_mtime ();
  def->query = TRUE;
  plug_in_def_list = g_slist_append (plug_in_def_list, def);
}

// Starts the program and handles its messages until it is closed. Its installs land in
// def->proc_defs by way of plug_in_def, which must be set before the first message. A program that
// cannot be opened leaves def without procedures, and start-up goes on.
void plug_in_query (const char *filename, PlugInDef *def)
{
  PlugIn *plug_in = plug_in_new (filename);
  if (!plug_in)
    return;
  plug_in->query = TRUE;
  plug_in->synchronous = TRUE;
  plug_in->plug_in_def = def;
  if (!plug_in_open (plug_in))
    {
      plug_in_destroy (plug_in);
      return;
    }

  // Monotonic time is in microseconds, so the division brings it to milliseconds, the unit of the
  // deadline.
  plug_in->deadline = g_get_monotonic_time () / 1000 + plug_in_query_timeout;
  plug_in_push (plug_in);
  while (plug_in->open)
    {
      WireMessage msg;
      // Tested before each read, so that a program which keeps sending messages is stopped as
      // well.
      if (g_get_monotonic_time () / 1000 >= plug_in->deadline)
        {
          g_message (_("plug-in \"%s\" did not answer in time (killing)"), plug_in->args[0]);
          plug_in_close (plug_in, TRUE);
        }
      else if (!wire_read_msg (plug_in->my_read, &msg))
        plug_in_close (plug_in, TRUE);
      else
        {
          plug_in_handle_message (&msg);
          wire_destroy (&msg);
        }
    }
  plug_in_pop ();
  plug_in_destroy (plug_in);
}

// Takes over def: it either replaces the scanned PlugInDef of its program or is freed, so the
// caller must not use it afterwards.
void plug_in_def_add (PlugInDef *def)
{
  vesk_return_if_fail (def != nullptr && def->prog != nullptr);

  for (GSList *l = def->proc_defs; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      // An empty text is not null, and that alone makes the procedure a file handler:
      // plug_in_make_menu skips it and plug_in_add_to_db registers it as a handler. In "pluginrc"
      // it is written as "", which reads back as none, so it is set again at each start.
      if (!proc_def->extensions && !proc_def->prefixes && !proc_def->magics
          && proc_def->menu_path
          && (!std::strncmp (proc_def->menu_path, "<Load>", 6)
              || !std::strncmp (proc_def->menu_path, "<Save>", 6)))
        proc_def->extensions = g_strdup ("");
    }

  const char *name = base_name (def->prog);
  for (GSList *l = plug_in_def_list; l; l = l->next)
    {
      PlugInDef *scanned = static_cast<PlugInDef *> (l->data);
      if (std::strcmp (base_name (scanned->prog), name) != 0)
        continue;
      // Full path and file time must both agree. A program that was moved or rebuilt keeps its
      // scanned PlugInDef, whose query mark makes plug_in_init ask it again.
      if (!std::strcmp (scanned->prog, def->prog) && scanned->mtime == def->mtime)
        {
          def->query = FALSE;
          l->data = def;
          plug_in_def_free (scanned, TRUE);
        }
      else
        plug_in_def_free (def, TRUE);
      return;
    }

  pluginrc_dirty = TRUE;
  g_print (_("\"%s\" executable not found\n"), def->prog);
  plug_in_def_free (def, TRUE);
}

// Takes over the three strings. A missing prefix is added, "blur" becoming "plug_in_blur", since
// the entry meets its procedure only under the same full name. Of several statements for one name
// the last counts.
void plug_in_add_rc_proc_def (char *name, char *menu_path, char *accelerator)
{
  vesk_return_if_fail (name != nullptr);
  if (std::strncmp (name, "plug_in_", 8) != 0)
    {
      char *prefixed = g_strdup_printf ("plug_in_%s", name);
      g_free (name);
      name = prefixed;
    }

  PlugInProcDef *entry = find_by_name (rc_menu_entry_list, name);
  if (entry)
    {
      g_free (const_cast<char *> (entry->db_info.name));
      for (char **text : { &entry->menu_path, &entry->accelerator, &entry->extensions,
                           &entry->prefixes, &entry->magics, &entry->image_types })
        {
          g_free (*text);
          *text = nullptr;
        }
    }
  else
    {
      entry = g_new0 (PlugInProcDef, 1);
      rc_menu_entry_list = g_slist_prepend (rc_menu_entry_list, entry);
    }
  entry->db_info.name = name;
  entry->menu_path = menu_path;
  entry->accelerator = accelerator;
}

void plug_in_rc_proc_defs_free ()
{
  for (GSList *l = rc_menu_entry_list; l; l = l->next)
    plug_in_proc_def_destroy (static_cast<PlugInProcDef *> (l->data), FALSE);
  g_slist_free (rc_menu_entry_list);
  rc_menu_entry_list = nullptr;
}

gboolean plug_in_write_rc (const char *filename)
{
  GString *out = g_string_new (nullptr);
  gboolean first = TRUE;
  for (GSList *l = plug_in_def_list; l; l = l->next)
    {
      PlugInDef *def = static_cast<PlugInDef *> (l->data);
      // A program that installed nothing is left out. It then has no entry to clear its query mark
      // and is asked again at the next start.
      if (!def->proc_defs)
        continue;
      if (!first)
        g_string_append_c (out, '\n');
      first = FALSE;
      g_string_append (out, "(plug-in-def ");
      plug_in_write_rc_string (out, def->prog);
      g_string_append_printf (out, " %ld", long (def->mtime));
      for (GSList *p = def->proc_defs; p; p = p->next)
        write_proc_def (out, static_cast<PlugInProcDef *> (p->data));
      g_string_append (out, ")\n");
    }

  RcFileWriter writer;
  gboolean written = FALSE;
  if (rc_file_writer_open (&writer, filename))
    {
      rc_file_writer_puts (&writer, out->str);
      written = rc_file_writer_commit (&writer);
    }
  if (!written)
    g_message (_("unable to write \"%s\""), filename);
  g_string_free (out, TRUE);
  return written;
}

// Ends the running plug-ins first, while their definitions still exist. Internal definitions are
// left to their owner; for them only the list nodes go. repeat_plug_in_proc is cleared because it
// points into a definition.
void plug_in_proc_defs_free ()
{
  plug_in_kill ();
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (g_slist_find (internal_proc_defs, proc_def))
        continue;
      plug_in_menu_delete_entry (proc_def);
      if (proc_def->prog)
        procedural_db_unregister (proc_def->db_info.name);
      plug_in_proc_def_destroy (proc_def, FALSE);
    }
  g_slist_free (plug_in_proc_def_list);
  plug_in_proc_def_list = nullptr;
  g_slist_free (internal_proc_defs);
  internal_proc_defs = nullptr;
  repeat_plug_in_proc = nullptr;
  plug_in_rc_proc_defs_free ();
  pluginrc_dirty = FALSE;
}

// Writes a quoted string, with null as "". The limit counts bytes before escaping.
void plug_in_write_rc_string (GString *out, const char *text)
{
  g_string_append_c (out, '"');
  if (text)
    {
      gsize length = std::strlen (text);
      if (length > RC_STRING_LIMIT)
        {
          // Cut at a character boundary of UTF-8 text.
          length = RC_STRING_LIMIT;
          // Bytes of the form 10xxxxxx continue a character. If a two-byte letter has its second
          // byte at RC_STRING_LIMIT, length steps back once and the whole letter is dropped rather
          // than half of it written.
          while (length > 0 && (guchar (text[length]) & 0xC0) == 0x80)
            length--;
        }
      for (gsize i = 0; i < length; i++)
        switch (text[i])
          {
          case '\n': g_string_append (out, "\\n"); break;
          case '\r': g_string_append (out, "\\r"); break;
          case 26: g_string_append (out, "\\z"); break;
          case '"':
          case '\\':
            g_string_append_c (out, '\\');
            g_string_append_c (out, text[i]);
            break;
          default:
            g_string_append_c (out, text[i]);
            break;
          }
    }
  g_string_append_c (out, '"');
}

// Takes over proc_def. A new name is placed by menu path in ascending order, or in front when it
// has no path. A name already listed keeps its place in the list, and the old definition is
// destroyed.
void plug_in_proc_def_insert (PlugInProcDef *proc_def, void (*superseded) (PlugInProcDef *))
{
  // A definition of the same name is replaced wherever it stands.
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *entry = static_cast<PlugInProcDef *> (l->data);
      if (!entry->db_info.name || !proc_def->db_info.name
          || std::strcmp (entry->db_info.name, proc_def->db_info.name) != 0)
        continue;
      l->data = proc_def;
      g_free (proc_def->menu_path);
      g_free (proc_def->accelerator);
      // The old paths move to the new definition, even when they are null, and are cleared in the
      // old one so that its destruction does not free them.
      proc_def->menu_path = entry->menu_path;
      proc_def->accelerator = entry->accelerator;
      entry->menu_path = nullptr;
      entry->accelerator = nullptr;
      if (superseded)
        superseded (entry);
      plug_in_proc_def_destroy (entry, FALSE);
      return;
    }

  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *entry = static_cast<PlugInProcDef *> (l->data);
      // With "A" and "C" in the list, "B" goes in front of "C"; an equal path goes behind the one
      // already there.
      if (!proc_def->menu_path
          || (entry->menu_path && std::strcmp (entry->menu_path, proc_def->menu_path) > 0))
        {
          plug_in_proc_def_list = g_slist_insert_before (plug_in_proc_def_list, l, proc_def);
          return;
        }
    }
  plug_in_proc_def_list = g_slist_append (plug_in_proc_def_list, proc_def);
}

// Takes the definition out of its PlugInDef, or plug_in_write_rc would read it after
// plug_in_proc_def_insert has freed it. All programs are searched, as the callback is not told
// which one it came from.
void plug_in_proc_def_remove_duplicate (PlugInProcDef *proc_def)
{
  // A menu entry of a "plug-in" statement is no procedure of its own.
  if (proc_def->prog)
    g_warning (_("removing duplicate PDB procedure \"%s\""), proc_def->db_info.name);
  for (GSList *l = plug_in_def_list; l; l = l->next)
    {
      PlugInDef *def = static_cast<PlugInDef *> (l->data);
      def->proc_defs = g_slist_remove (def->proc_defs, proc_def);
    }
}

// Works in two passes, so that every program's procedure is in the database before the first file
// handler is set up.
void plug_in_add_to_db ()
{
  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      ProcRecord *rec = &proc_def->db_info;
      if (!proc_def->prog || rec->proc_type == INTERNAL)
        continue;
      if (rec->proc_type == PLUGIN || rec->proc_type == EXTENSION)
        {
          g_free (rec->exec_method.plug_in.filename);
          rec->exec_method.plug_in.filename = g_strdup (proc_def->prog);
        }
      report_built_in_taken (rec, proc_def->prog);
      procedural_db_register (rec);
    }

  for (GSList *l = plug_in_proc_def_list; l; l = l->next)
    {
      PlugInProcDef *proc_def = static_cast<PlugInProcDef *> (l->data);
      if (!proc_def->extensions && !proc_def->prefixes && !proc_def->magics)
        continue;
      Argument args[4] = {};
      const char *texts[4] = { proc_def->db_info.name, proc_def->extensions,
                               proc_def->prefixes, proc_def->magics };
      for (int i = 0; i < 4; i++)
        {
          args[i].arg_type = PDB_STRING;
          args[i].value.pdb_pointer = const_cast<char *> (texts[i]);
        }
      // Image types tell the direction: a save procedure lists the types it accepts, a load
      // procedure has none.
      const char *handler = proc_def->image_types ? "vesk_register_save_handler"
                                                  : "vesk_register_magic_load_handler";
      gint nreturn_vals = 0;
      Argument *values = procedural_db_execute (handler, args, 4, &nreturn_vals);
      // The status cell comes in addition to the nreturn_vals values.
      procedural_db_destroy_args (values, nreturn_vals + 1);
    }
}

PlugInProcDef *plug_in_file_handler (const char *name, const char *extensions,
                                     const char *prefixes, const char *magics)
{
  PlugInProcDef *proc_def = find_proc_def (name);
  if (!proc_def)
    return nullptr;

  struct
  {
    char **text;
    GSList **list;
    const char *value;
  } fields[] = { { &proc_def->extensions, &proc_def->extensions_list, extensions },
                 { &proc_def->prefixes, &proc_def->prefixes_list, prefixes },
                 { &proc_def->magics, &proc_def->magics_list, magics } };
  for (auto &field : fields)
    {
      // plug_in_add_to_db passes the definition's own texts to the handler procedures, so value
      // may be the very pointer stored here. Freeing it first would then copy from freed memory.
      if (*field.text != field.value)
        {
          g_free (*field.text);
          *field.text = g_strdup (field.value);
        }
      g_slist_free_full (*field.list, g_free);
      *field.list = plug_in_extensions_parse (*field.text);
    }
  return proc_def;
}

// Two separators in a row give an empty word, which is dropped: "png, jpg" gives png and jpg. The
// words are prepended and the list is turned round at the end to keep their order. The caller owns
// the list and its texts.
GSList *plug_in_extensions_parse (const char *extensions)
{
  GSList *list = nullptr;
  if (!extensions)
    return nullptr;
  char **words = g_strsplit_set (extensions, " \t,", -1);
  for (char **w = words; *w; w++)
    if (**w)
      list = g_slist_prepend (list, g_strdup (*w));
  g_strfreev (words);
  return g_slist_reverse (list);
}

// Entered in both lists: the second one is what makes plug_in_proc_defs_free leave the definition
// to its owner.
void plug_in_add_internal (PlugInProcDef *proc_def)
{
  vesk_return_if_fail (proc_def != nullptr);
  plug_in_proc_def_list = g_slist_prepend (plug_in_proc_def_list, proc_def);
  internal_proc_defs = g_slist_prepend (internal_proc_defs, proc_def);
}

const char *plug_in_proc_image_types (const char *name)
{
  PlugInProcDef *proc_def = find_proc_def (name);
  return proc_def ? proc_def->image_types : nullptr;
}

const char *plug_in_proc_menu_path (const char *name)
{
  PlugInProcDef *proc_def = find_proc_def (name);
  return proc_def ? proc_def->menu_path : nullptr;
}

// Gives the mask of the image types a procedure accepts; "RGB*, GRAY" gives 9 | 2 = 11. No text at
// all gives 7, the bits of RGB, GRAY and INDEXED.
int plug_in_image_types_parse (const char *image_types)
{
  if (!image_types)
    return 7;

  // The first matching prefix wins, so the longer forms come first. With "RGB" in front, "RGBA"
  // would set bit 1 and leave the A as an unknown word.
  static const struct
  {
    const char *prefix;
    int bits;
  } types[] = { { "RGBA", 8 },      { "RGB*", 9 },     { "RGB", 1 },
                { "GRAYA", 16 },    { "GRAY*", 18 },   { "GRAY", 2 },
                { "INDEXEDA", 32 }, { "INDEXED*", 36 }, { "INDEXED", 4 } };

  int mask = 0;
  const char *p = image_types;
  while (*p)
    {
      while (*p == ' ' || *p == '\t' || *p == ',')
        p++;
      if (!*p)
        break;
      bool matched = false;
      for (const auto &type : types)
        {
          size_t length = std::strlen (type.prefix);
          if (!std::strncmp (p, type.prefix, length))
            {
              mask |= type.bits;
              p += length;
              matched = true;
              break;
            }
        }
      if (!matched)
        {
          // Steps over one character at least, as an unknown word may itself begin with R, G or I;
          // "RED" would otherwise hold the loop for ever. Then the next possible start is sought:
          // in "CMYK,GRAY" that is the G.
          p++;
          while (*p && *p != 'R' && *p != 'G' && *p != 'I')
            p++;
        }
    }
  return mask;
}

// Reads a program's entry up to its closing bracket. One bad procedure discards the whole entry,
// so a scanned program keeps its query mark and is asked again.
int parse_plug_in_def (void *, void *)
{
  PlugInDef *def = g_new0 (PlugInDef, 1);
  bool ok = read_string (&def->prog) && peek_next_token () == TOKEN_NUMBER;
  if (ok)
    {
      consume_token ();
      // The time is a number of seconds, read whole.
      double mtime = std::trunc (token_num);
      // A negative time, or one too large for a 64-bit integer, becomes 0; converting the latter
      // would be undefined.
      def->mtime = mtime >= 0 && mtime < 9.2e18 ? time_t (mtime) : 0;
    }

  while (ok)
    {
      RcToken token = peek_next_token ();
      if (token == TOKEN_RIGHT_PAREN)
        {
          consume_token ();
          break;
        }
      PlugInProcDef *proc_def = g_new0 (PlugInProcDef, 1);
      // In the list before it is read, so that a half-read procedure is freed with def on failure.
      def->proc_defs = g_slist_append (def->proc_defs, proc_def);
      ok = read_keyword ("proc-def") && parse_proc_def (proc_def);
      proc_def->prog = g_strdup (def->prog);
      proc_def->mtime = def->mtime;
    }

  if (!ok)
    {
      g_message (_("error parsing pluginrc"));
      plug_in_def_free (def, TRUE);
      return PARSE_ERROR;
    }
  plug_in_def_add (def);
  return PARSE_OK;
}

// Reads one to three strings: a name, a menu path and an accelerator. A fourth string leaves token
// at TOKEN_STRING and so counts as an error.
int parse_plug_in (void *, void *)
{
  char *texts[3] = {};
  int n = 0;
  RcToken token = peek_next_token ();
  while (n < 3 && token == TOKEN_STRING)
    {
      consume_token ();
      texts[n++] = g_strdup (token_str);
      token = peek_next_token ();
    }
  if (n == 0 || token != TOKEN_RIGHT_PAREN)
    {
      for (char *text : texts)
        g_free (text);
      return PARSE_ERROR;
    }
  consume_token ();

  // A statement with a name only is accepted and has no effect; otherwise the strings now belong
  // to the menu entry.
  if (texts[1])
    plug_in_add_rc_proc_def (texts[0], texts[1], texts[2]);
  else
    g_free (texts[0]);
  return PARSE_OK;
}
