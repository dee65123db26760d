// Parasite records, the application's parasites and "parasiterc".

#include "model/parasite.h"

#include "config/rc_file_writer.h"
#include "config/startup.h"
#include "config/vesk_check.h"
#include "config/vesk_dirs.h"
#include "config/veskrc.h"
#include "model/parasite_list.h"
#include "platform/intl.h"

#include <cstring>
#include <string>

// The application's list; none until vesk_init_parasites.
static ParasiteList *parasites = NULL;

// Appends bytes so that the resource-file reader reads them back between
// double quotes: NUL as \0 (a NUL would end the reader's load) and 26 as \z
// (text-mode readers stop at it), quote and backslash escaped, every other
// byte as it is.
static void parasiterc_append_escaped (std::string &out, const char *bytes, size_t length)
{
  for (size_t i = 0; i < length; i++)
    {
      const char c = bytes[i];
      // The replacement is chosen byte by byte, so the three bytes A, NUL and quote go out as the
      // five characters A\0\". The length comes from the caller because data may hold NUL
      // anywhere.
      switch (c)
        {
        case '\0': out += "\\0"; break;
        case 26: out += "\\z"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
}

// The reader keeps at most this many bytes of one string.
static constexpr size_t parasiterc_string_limit = VESKRC_TOKENBUF_SIZE - 1;

// Callback that vesk_parasiterc_save runs over the list, with its RcFileWriter as data. A skipped
// parasite returns early without stopping the walk, so the others are still written.
static void vesk_parasiterc_write_entry (const char *, Parasite *parasite, gpointer data)
{
  if (!parasite_is_persistent (parasite))
    return;

  // An entry the reader cannot take back would end the parse of the file
  // there and lose every parasite after it at the next save.
  const size_t name_length = std::strlen (parasite->name);
  // Lengths are compared before escaping adds bytes, and one of exactly the limit still passes.
  if (name_length > parasiterc_string_limit || parasite->size > parasiterc_string_limit)
    {
      g_message (_("Parasite \"%s\" is too large for parasiterc and is not saved."),
                 parasite->name);
      return;
    }

  // The entry is built whole before it is written. Name a"b with flags 1 and data x, NUL becomes
  // (parasite "a\"b" 1 "x\0").
  std::string entry = "(parasite \"";
  parasiterc_append_escaped (entry, parasite->name, name_length);
  // The text around the number closes the name's quotes and opens those of the data. A 32-bit
  // value has at most 10 digits, so with 4 characters around it and the terminator it needs 15
  // bytes.
  char flags[32];
  g_snprintf (flags, sizeof flags, "\" %lu \"", (unsigned long) parasite->flags);
  entry += flags;
  parasiterc_append_escaped (entry, static_cast<const char *> (parasite->data), parasite->size);
  entry += "\")\n\n";
  rc_file_writer_write (static_cast<RcFileWriter *> (data), entry.data (), entry.size ());
}

// Name and data are duplicated, so the caller keeps its own buffers and releases the result with
// parasite_free. Only the low 8 flag bits are kept: 0x103 is stored as 0x03. A size of 0 stores
// null data, whatever pointer came in.
Parasite *parasite_new (const char *name, guint32 flags, guint32 size, const void *data)
{
  if (!name)
    return nullptr;
  vesk_return_val_if_fail (size == 0 || data != NULL, nullptr);

  Parasite *parasite = g_new (Parasite, 1);
  parasite->name = g_strdup (name);
  parasite->flags = flags & 0xFF;
  parasite->size = size;
  parasite->data = size ? g_memdup2 (data, size) : nullptr;
  return parasite;
}

Parasite *parasite_copy (const Parasite *parasite)
{
  if (!parasite)
    return nullptr;
  return parasite_new (parasite->name, parasite->flags, parasite->size, parasite->data);
}

void parasite_free (Parasite *parasite)
{
  if (!parasite)
    return;
  g_free (parasite->name);
  g_free (parasite->data);
  g_free (parasite);
}

// Sizes must match before the bytes are looked at, which keeps memcmp inside both buffers. Two
// parasites without data are equal if name and flags agree; a null parasite equals nothing, not
// even another null.
gboolean parasite_compare (const Parasite *a, const Parasite *b)
{
  if (!a || !b || !a->name || !b->name)
    return FALSE;
  if (std::strcmp (a->name, b->name) != 0 || a->flags != b->flags || a->size != b->size)
    return FALSE;
  if (!a->data || !b->data)
    return !a->data && !b->data;
  return std::memcmp (a->data, b->data, a->size) == 0;
}

gboolean parasite_is_type (const Parasite *parasite, const char *name)
{
  if (!parasite || !parasite->name || !name)
    return FALSE;
  return std::strcmp (parasite->name, name) == 0;
}

guint32 parasite_flags (const Parasite *parasite)
{
  return parasite ? parasite->flags : 0;
}

gboolean parasite_is_persistent (const Parasite *parasite)
{
  return parasite && (parasite->flags & PARASITE_PERSISTENT);
}

gboolean parasite_is_undoable (const Parasite *parasite)
{
  return parasite && (parasite->flags & PARASITE_UNDOABLE);
}

// Returns the matching bits themselves, not TRUE or FALSE: flags 3 with mask 2 give 2.
guint32 parasite_has_flag (const Parasite *parasite, guint32 mask)
{
  return parasite ? parasite->flags & mask : 0;
}

const char *parasite_name (const Parasite *parasite)
{
  return parasite ? parasite->name : nullptr;
}

// The pointer still belongs to the parasite and dies with it. Null means either no parasite or one
// of size 0.
void *parasite_data (const Parasite *parasite)
{
  return parasite ? parasite->data : nullptr;
}

guint32 parasite_data_size (const Parasite *parasite)
{
  return parasite ? parasite->size : 0;
}

void parasite_shift_parent (Parasite *parasite)
{
  if (parasite)
    parasite->flags >>= 8;
}

// The name counts with its terminator: a name of 3 characters and 10 data bytes give sizeof
// (Parasite) + 14.
gsize parasite_memsize (const Parasite *parasite)
{
  if (!parasite)
    return 0;
  return sizeof (Parasite) + (parasite->name ? std::strlen (parasite->name) + 1 : 0)
         + parasite->size;
}

void vesk_init_parasites ()
{
  vesk_return_if_fail (parasites == NULL);

  // The list must exist before the load, since parse_parasite attaches each entry it reads to it.
  parasites = PARASITE_LIST (g_object_ref_sink (parasite_list_new ()));
  vesk_parasiterc_load ();
}

void vesk_free_parasites ()
{
  if (!parasites)
    return;
  // The static is cleared before the reference is dropped, so code run by the unref finds no list
  // instead of a dying one.
  ParasiteList *list = parasites;
  parasites = nullptr;
  g_object_unref (list);
}

// Entries read by parse_parasite come in this way too, just like those attached while running.
void vesk_attach_parasite (const Parasite *parasite)
{
  parasite_list_add (parasites, parasite);
}

void vesk_detach_parasite (const char *name)
{
  parasite_list_remove (parasites, name);
}

Parasite *vesk_find_parasite (const char *name)
{
  return parasite_list_find (parasites, name);
}

char **vesk_parasite_list (gint *count)
{
  return parasite_list_names (parasites, count);
}

void vesk_parasiterc_load ()
{
  char *path = vesk_personal_rc_file ("parasiterc");
  app_init_update_status (nullptr, path, -1);
  parse_veskrc_file (path);
  g_free (path);
}

gboolean vesk_parasiterc_save ()
{
  // Without a list nothing was loaded: writing would empty the file.
  if (!parasites)
    return FALSE;

  char *path = vesk_personal_rc_file ("parasiterc");
  RcFileWriter writer;
  gboolean opened = rc_file_writer_open_private (&writer, path, "#parasiterc.tmp~");
  g_free (path);
  if (!opened)
    return FALSE;

  rc_file_writer_puts (&writer,
    _("# VESK parasiterc\n"
      "# This file will be entirely rewritten every time you quit the vesk.\n\n"));
  parasite_list_foreach (parasites, vesk_parasiterc_write_entry, &writer);
  return rc_file_writer_commit (&writer);
}

// (parasite "name" flags "data"), each token taken without looking ahead.
int parse_parasite (void *, void *)
{
  // Later string tokens reuse token_str, so the name is copied before the next token is consumed.
  if (consume_token () != TOKEN_STRING)
    return PARSE_ERROR;
  // A name stops at its first NUL.
  std::string name (token_str);

  guint32 flags = 0;
  if (consume_token () == TOKEN_NUMBER)
    flags = guint32 (token_int);

  if (consume_token () != TOKEN_STRING)
    return PARSE_ERROR;
  // The size is taken from token_int, not from strlen, so data with NUL bytes inside keeps its
  // full length.
  Parasite *parasite = parasite_new (name.c_str (), flags, guint32 (token_int), token_str);
  vesk_attach_parasite (parasite);
  parasite_free (parasite);

  // The parasite is already attached here, so an error at this point does not take it out again.
  if (consume_token () != TOKEN_RIGHT_PAREN)
    return PARSE_ERROR;
  return PARSE_OK;
}
