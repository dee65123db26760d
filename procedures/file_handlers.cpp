// The load and save handlers: their lists, their registration, and
// matching a file to its handler.

#include "procedures/file_handlers.h"

#include "platform/intl.h"
#include "platform/regular_file.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Registration puts handlers at the front of one of two lists, and file_proc_find searches
// whichever list it is given. The search tries the file's contents first, then the filename's
// prefix, then its extension. Contents are judged by magic lists, flat lists of words read in
// threes as offset, type and value; each triple yields no match, a match on bytes, or a weaker
// match on file size. A shared buffer with the file's first bytes spares most tests a read from
// disk.
GSList *load_procs = nullptr;
GSList *save_procs = nullptr;

// Bytes of a file's head that the magic tests share.
static constexpr int MAGIC_HEAD_SIZE = 256;

// ---------------------------------------------------------------------------
// Numbers of the magic texts.

static bool is_digit (char c)
{
  // The direct comparison does not depend on the locale and copes with negative char values, which
  // isdigit does not.
  return c >= '0' && c <= '9';
}

// A number as C writes it: decimal, hex after "0x", octal after a leading
// "0" (digits that do not belong end it).  Values beyond 32 bits saturate.
static guint32 parse_magic_number (const char *s)
{
  guint64 value = 0;
  int base = 10;
  // The hex prefix must be tested before the lone "0", since both begin with the same character.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    {
      base = 16;
      s += 2;
    }
  else if (s[0] == '0')
    base = 8;
  for (;; s++)
    {
      int digit;
      if (is_digit (*s))
        digit = *s - '0';
      else if (base == 16 && g_ascii_isxdigit (*s))
        digit = g_ascii_xdigit_value (*s);
      else
        break;
      // A digit too large for the base ends the number: "019" is octal, takes 0 and 1, stops at 9
      // and gives 1.
      if (digit >= base)
        break;
      // Clamping at every step keeps the product small: at most 32 bits times 16 plus 15, which a
      // 64-bit value holds easily however long the text is.
      value = std::min<guint64> (value * guint64 (base) + guint64 (digit), G_MAXUINT32);
    }
  return guint32 (value);
}

// The offset word: a decimal number after optional blanks and a sign.
static bool parse_magic_offset (const char *s, gint64 *offset)
{
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
    s++;
  bool negative = false;
  if (*s == '+' || *s == '-')
    negative = *s++ == '-';
  // At least one digit is required, so an empty word or a bare sign is no offset.
  if (!is_digit (*s))
    return false;
  gint64 value = 0;
  // The cap leaves room for the next multiplication by 10 and for adding a byte count later
  // without overflow. Reading stops at the first non-digit and ignores what follows, so "4&"
  // parses as 4 and the chain mark does no harm.
  for (; is_digit (*s); s++)
    value = std::min<gint64> (value * 10 + (*s - '0'), G_MAXINT64 / 16);
  // "-0" is accepted as 0, but any other negative offset is refused; the magic tests rely on this
  // when they index the head.
  if (negative && value > 0)
    return false;
  *offset = value;
  return true;
}

// ---------------------------------------------------------------------------
// Magic tests.

void file_magic_unescape (const char *text, guchar *buffer, int capacity, int *length)
{
  // The result is counted bytes, not a terminated string, because a pattern may contain a zero
  // byte written as "\000". Text that does not fit the capacity is cut off.
  int n = 0;
  while (*text && n < capacity)
    {
      if (*text != '\\')
        {
          buffer[n++] = guchar (*text++);
          continue;
        }
      text++;
      // A backslash at the very end has nothing to escape and stands for itself.
      if (!*text)
        {
          buffer[n++] = '\\';
          break;
        }
      if (*text >= '0' && *text <= '3')
        {
          int value = 0;
          // Up to four octal digits are taken and the low eight bits kept, so "\101" gives 65 and
          // both "\377" and "\0377" give 255.
          for (int digits = 0; digits < 4 && *text >= '0' && *text <= '7'; digits++)
            value = value * 8 + (*text++ - '0');
          buffer[n++] = guchar (value & 0xff);
          continue;
        }
      switch (*text)
        {
        case 'a': buffer[n++] = 7; break;
        case 'b': buffer[n++] = 8; break;
        case 'f': buffer[n++] = 12; break;
        case 'n': buffer[n++] = 10; break;
        case 'r': buffer[n++] = 13; break;
        case 't': buffer[n++] = 9; break;
        case 'v': buffer[n++] = 11; break;
        // Any other escaped character loses its backslash, which is how a literal backslash or a
        // leading blank can be written.
        default: buffer[n++] = guchar (*text); break;
        }
      text++;
    }
  *length = n;
}

// count bytes at offset, from the head when it holds them, else from the
// file.  FALSE when they cannot all be read.
static bool magic_bytes (gint64 offset, int count, int head_size, const guchar *head, FILE *file,
                         guchar *out)
{
  // The head is used only if it holds all the bytes; a range that crosses its end is read entirely
  // from the file.
  if (offset + count <= head_size)
    {
      std::memcpy (out, head + offset, size_t (count));
      return true;
    }
  // Each read seeks for itself, so the tests do not depend on where an earlier one left the file
  // position.
  if (!file || fseeko (file, off_t (offset), SEEK_SET) != 0)
    return false;
  for (int i = 0; i < count; i++)
    {
      int c = std::fgetc (file);
      if (c == EOF)
        return false;
      out[i] = guchar (c);
    }
  return true;
}

static int check_string_magic (gint64 offset, const char *value, int head_size,
                               const guchar *head, FILE *file)
{
  guchar wanted[MAGIC_HEAD_SIZE];
  int length = 0;
  file_magic_unescape (value, wanted, sizeof wanted, &length);
  // An empty pattern would compare equal at any offset and claim every file, so it counts as no
  // match.
  if (length == 0)
    return FILE_MATCH_NONE;
  if (offset + length <= head_size)
    return std::memcmp (head + offset, wanted, size_t (length)) == 0 ? FILE_MATCH_MAGIC
                                                                      : FILE_MATCH_NONE;
  if (!file || fseeko (file, off_t (offset), SEEK_SET) != 0)
    return FILE_MATCH_NONE;
  // The pattern is compared while reading, so the first difference or the end of the file stops it
  // early.
  for (int i = 0; i < length; i++)
    {
      int c = std::fgetc (file);
      if (c == EOF || guchar (c) != wanted[i])
        return FILE_MATCH_NONE;
    }
  return FILE_MATCH_MAGIC;
}

// Evaluates one triple. Malformed words give no match rather than an error, so a faulty entry from
// a handler merely never applies.
int file_check_single_magic (const char *offset_word, const char *type, const char *value,
                             int head_size, const guchar *head, FILE *file)
{
  gint64 offset;
  if (!offset_word || !type || !value || !parse_magic_offset (offset_word, &offset))
    return FILE_MATCH_NONE;

  if (std::strcmp (type, "string") == 0)
    return check_string_magic (offset, value, head_size, head, file);

  int width = 0;           // 0: the file's size
  // Points just behind the type name, where a mask may follow; it stays null for a size test,
  // which takes no mask.
  const char *rest;
  if (g_str_has_prefix (type, "byte"))
    width = 1, rest = type + 4;
  else if (g_str_has_prefix (type, "short"))
    width = 2, rest = type + 5;
  else if (g_str_has_prefix (type, "long"))
    width = 4, rest = type + 4;
  else if (g_str_has_prefix (type, "size"))
    rest = nullptr;
  else
    return FILE_MATCH_NONE;

  guint32 mask = G_MAXUINT32;
  // For example, "byte&0xf0" on a byte 0x4A leaves 0x40 to compare. Without a mask all bits count.
  if (rest && rest[0] == '&' && is_digit (rest[1]))
    mask = parse_magic_number (rest + 1);

  // The operator is optional: "100" and "=100" both test for equality.
  char comparison = '=';
  if (*value == '<' || *value == '=' || *value == '>')
    comparison = *value++;
  if (!is_digit (*value))
    return FILE_MATCH_NONE;
  const guint32 wanted = parse_magic_number (value);

  guint32 found = 0;
  if (width == 0)
    {
      struct stat st;
      if (!file || fstat (fileno (file), &st) != 0)
        return FILE_MATCH_NONE;
      // Sizes beyond 32 bits saturate instead of wrapping, so a huge file cannot look like a small
      // one.
      found = guint32 (std::min<gint64> (st.st_size, G_MAXUINT32));
    }
  else
    {
      guchar bytes[4];
      if (!magic_bytes (offset, width, head_size, head, file, bytes))
        return FILE_MATCH_NONE;
      // Bytes are joined with the first as the highest, whatever the machine's own order: 0x12
      // followed by 0x34 gives 0x1234.
      for (int i = 0; i < width; i++)
        found = found << 8 | bytes[i];
    }
  // Only the file's value is masked, so the wanted number must be written with the masked-out bits
  // already zero.
  found &= mask;

  const bool match = comparison == '<' ? found < wanted
                     : comparison == '>' ? found > wanted
                                         : found == wanted;
  if (!match)
    return FILE_MATCH_NONE;
  // The separate code lets file_proc_find treat a size as weaker evidence than bytes.
  return width == 0 ? FILE_MATCH_SIZE : FILE_MATCH_MAGIC;
}

int file_check_magic_list (GSList *magics, int head_size, const guchar *head, FILE *file)
{
  // Triples joined by "&" form a chain that must hold as a whole; separate chains are
  // alternatives, and the first that holds decides. With "0&" then "8", both tests must match, and
  // the code of the last one is returned.
  bool chain_holds = true;
  // One or two words left over at the end do not make a triple and are ignored.
  while (magics && magics->next && magics->next->next)
    {
      const char *offset = static_cast<const char *> (magics->data);
      const char *type = static_cast<const char *> (magics->next->data);
      const char *value = static_cast<const char *> (magics->next->next->data);
      magics = magics->next->next->next;

      int code = file_check_single_magic (offset, type, value, head_size, head, file);
      if (code == FILE_MATCH_NONE)
        chain_holds = false;
      // "&" in the offset joins the triple to the next one.
      if (std::strchr (offset, '&'))
        continue;
      if (chain_holds && code != FILE_MATCH_NONE)
        return code;
      // A chain has ended without success, so the next one starts afresh and does not inherit its
      // failure.
      chain_holds = true;
    }
  return FILE_MATCH_NONE;
}

// ---------------------------------------------------------------------------
// Finding the handler.

PlugInProcDef *file_proc_find (GSList *handlers, const char *filename)
{
  if (!filename)
    return nullptr;

  FILE *file = nullptr;
  // The file is opened at most once, and only when a handler has magics to test; a failed open is
  // not tried again for the next handler.
  bool head_read = false;
  guchar head[MAGIC_HEAD_SIZE];
  int head_size = 0;
  PlugInProcDef *size_match = nullptr;
  int size_matches = 0;

  for (GSList *l = handlers; l; l = l->next)
    {
      PlugInProcDef *def = static_cast<PlugInProcDef *> (l->data);
      if (!def->magics_list)
        continue;
      if (!head_read)
        {
          // Only a regular file: a pipe or a device would block the editor.
          head_read = true;
          file = regular_file_open (filename, "rb");
          if (file)
            head_size = int (std::fread (head, 1, sizeof head, file));
        }
      // Files under four bytes are not tested by contents at all. A file that could not be opened
      // has size 0 and ends here too, so file is not null further down.
      if (head_size < 4)
        continue;
      int code = file_check_magic_list (def->magics_list, head_size, head, file);
      if (code == FILE_MATCH_MAGIC)
        {
          std::fclose (file);
          return def;
        }
      // A size match is only remembered, since a later handler may still match on bytes.
      if (code == FILE_MATCH_SIZE)
        {
          size_matches++;
          size_match = def;
        }
    }
  if (file)
    std::fclose (file);
  // A size decides only when exactly one handler claims it; with two or more it is ambiguous and
  // the filename has to settle the matter.
  if (size_matches == 1)
    return size_match;

  for (GSList *l = handlers; l; l = l->next)
    {
      PlugInProcDef *def = static_cast<PlugInProcDef *> (l->data);
      for (GSList *p = def->prefixes_list; p; p = p->next)
        {
          const char *prefix = static_cast<const char *> (p->data);
          if (std::strncmp (filename, prefix, std::strlen (prefix)) == 0)
            return def;
        }
    }

  // Only the part after the last dot counts, so "a.tar.gz" is looked up as "gz". A name without a
  // dot has no handler left to find.
  const char *dot = std::strrchr (filename, '.');
  if (!dot)
    return nullptr;
  const char *extension = dot + 1;
  for (GSList *l = handlers; l; l = l->next)
    {
      PlugInProcDef *def = static_cast<PlugInProcDef *> (l->data);
      for (GSList *e = def->extensions_list; e; e = e->next)
        if (g_ascii_strcasecmp (static_cast<const char *> (e->data), extension) == 0)
          return def;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Registration and start-up.

static bool takes_args (const ProcArg *rows, int n, std::initializer_list<int> types)
{
  // Checked before the loop, which would otherwise read past the rows. Only the leading types are
  // compared, so a procedure may declare further arguments after them.
  if (n < int (types.size ()))
    return false;
  int i = 0;
  for (int type : types)
    if (rows[i++].arg_type != type)
      return false;
  return true;
}

gboolean file_ops_register_load_handler (const char *name, const char *extensions,
                                         const char *prefixes, const char *magics)
{
  if (!name)
    return FALSE;
  // The signature is checked only if the name is already in the database; otherwise
  // plug_in_file_handler decides below whether such a handler exists.
  if (ProcRecord *rec = procedural_db_lookup (name))
    if (!takes_args (rec->args, rec->num_args, { PDB_INT32, PDB_STRING, PDB_STRING })
        || !takes_args (rec->values, rec->num_values, { PDB_IMAGE }))
      {
        g_message (_("load handler \"%s\" does not take the standard load handler args"), name);
        return FALSE;
      }
  PlugInProcDef *def = plug_in_file_handler (name, extensions, prefixes, magics);
  if (!def)
    {
      g_message (_("attempt to register non-existant load handler \"%s\""), name);
      return FALSE;
    }
  // Prepending means a handler registered later is searched earlier, so it wins when both match
  // equally well.
  load_procs = g_slist_prepend (load_procs, def);
  return TRUE;
}

gboolean file_ops_register_save_handler (const char *name, const char *extensions,
                                         const char *prefixes)
{
  if (!name)
    return FALSE;
  // Besides the strings, a save handler needs an image and a drawable. Its outputs are not
  // checked, unlike those of a load handler, which must return an image.
  if (ProcRecord *rec = procedural_db_lookup (name))
    if (!takes_args (rec->args, rec->num_args,
                     { PDB_INT32, PDB_IMAGE, PDB_DRAWABLE, PDB_STRING, PDB_STRING }))
      {
        g_message (_("save handler \"%s\" does not take the standard save handler args"), name);
        return FALSE;
      }
  // No magics are passed, because a file about to be written has no contents to recognise it by.
  PlugInProcDef *def = plug_in_file_handler (name, extensions, prefixes, nullptr);
  if (!def)
    {
      g_message (_("attempt to register non-existant save handler \"%s\""), name);
      return FALSE;
    }
  save_procs = g_slist_prepend (save_procs, def);
  return TRUE;
}
