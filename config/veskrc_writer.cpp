// The writer of the personal resource file.

#include "config/veskrc_writer.h"

#include "config/rc_file_writer.h"
#include "config/settings.h"
#include "config/vesk_dirs.h"
#include "config/veskrc_keywords.h"
#include "config/veskrc_tokens.h"
#include "config/veskunit.h"
#include "platform/intl.h"
#include "platform/regular_file.h"

#include <errno.h>

#include <cstring>
#include <ctime>

namespace {

constexpr int KEYWORD_LIMIT = 50;

// One rewrite: the template read whole lines at a time, the new file, and
// the template's bytes for the ".old" copy.
struct Rewrite
{
  char *personal = nullptr;
  char *template_path = nullptr;
  FILE *in = nullptr;
  RcFileWriter out = {};
  bool keep_old = false;      // the template is the personal file
  GString *old_bytes = nullptr;
  char *line = nullptr;
  size_t line_size = 0;
  char *pending = nullptr;    // a "#-" marker not yet written
  char stamp[64] = {};
};

bool can_read (const char *path)
{
  FILE *fp = regular_file_open (path, "r");
  if (fp)
    std::fclose (fp);
  return fp != nullptr;
}

// With start_empty, a missing template is no failure: neither a personal
// nor a system file to copy gives a new personal file of the added lines.
bool rewrite_open (Rewrite *r, bool start_empty)
{
  r->personal = vesk_personal_rc_file ("veskrc");
  if (start_empty && !can_read (r->personal) && !can_read (vesk_system_rc_file ()))
    {
      if (!rc_file_writer_open (&r->out, r->personal))
        {
          g_message (_("Can't write to %s; %s"), r->personal, g_strerror (errno));
          g_free (r->personal);
          return false;
        }
    }
  else if (char *error = veskrc_open_backup (r->personal, vesk_system_rc_file (),
                                             &r->template_path, &r->out, &r->in))
    {
      g_message ("%s", error);
      g_free (error);
      g_free (r->personal);
      return false;
    }
  r->keep_old = r->template_path && std::strcmp (r->template_path, r->personal) == 0;
  // The rewrite copies the personal file whole and keeps it as ".old"
  // itself, whatever its last reading took in.
  if (r->keep_old)
    rc_file_note_reading (r->personal, TRUE);
  r->old_bytes = g_string_new (nullptr);
  g_snprintf (r->stamp, sizeof r->stamp, "by VESK on %s", format_date_time (nullptr));
  return true;
}

// The next template line with its line end, or NULL at the end (a read
// error ends the template as well).
const char *rewrite_next_line (Rewrite *r)
{
  if (!r->in)
    return nullptr;
  ssize_t n = getline (&r->line, &r->line_size, r->in);
  if (n < 0)
    return nullptr;
  g_string_append_len (r->old_bytes, r->line, n);
  return r->line;
}

void write_marker (Rewrite *r, const char *kind)
{
  rc_file_writer_printf (&r->out, "#- Next line %s %s\n", kind, r->stamp);
}

void write_pending (Rewrite *r)
{
  if (r->pending)
    rc_file_writer_puts (&r->out, r->pending);
  g_free (r->pending);
  r->pending = nullptr;
}

void drop_pending (Rewrite *r)
{
  g_free (r->pending);
  r->pending = nullptr;
}

void write_commented_out (Rewrite *r, const char *line)
{
  write_marker (r, "commented out");
  rc_file_writer_printf (&r->out, "# %s\n", line);
}

// Markers of a line replaced by a new value: the user's line is kept as a
// comment; a line the writer added before is just replaced.
void write_replacement_markers (Rewrite *r, const char *line)
{
  if (r->pending)
    {
      drop_pending (r);
      write_marker (r, "modified");
    }
  else
    {
      write_commented_out (r, line);
      write_marker (r, "added");
    }
}

// A template line that stays as it is, after its marker.
void copy_line (Rewrite *r, const char *line)
{
  write_pending (r);
  rc_file_writer_puts (&r->out, line);
}

// A line that must no longer count stays as a comment, in place of the
// marker it had.
void comment_out_line (Rewrite *r, const char *line)
{
  drop_pending (r);
  write_commented_out (r, line);
}

// The user's line that set the keyword gives way to its new value.
void write_replacement (Rewrite *r, const char *line, const char *keyword, const char *value)
{
  write_replacement_markers (r, line);
  rc_file_writer_printf (&r->out, "(%s %s)\n", keyword, value);
}

// A keyword the template did not set, after its last line.
void write_added (Rewrite *r, const char *keyword, const char *value)
{
  write_marker (r, "added");
  rc_file_writer_printf (&r->out, "(%s %s)\n\n", keyword, value);
}

// Copies the template line by line.  A "#-" marker waits in pending for
// the line it belongs to; every other line goes to handle_line with the
// keyword it sets (NULL: none), which writes what stands in its place.
template <typename LineHandler>
void rewrite_lines (Rewrite *r, LineHandler handle_line)
{
  char keyword[KEYWORD_LIMIT + 1];
  while (const char *line = rewrite_next_line (r))
    {
      if (!std::strncmp (line, "#-", 2))
        {
          write_pending (r);
          r->pending = g_strdup (line);
          continue;
        }
      int length = line_first_keyword (line, keyword, KEYWORD_LIMIT);
      handle_line (line, length ? keyword : static_cast<const char *> (nullptr));
    }
}

// Keeps the old file as "%s.old" and puts the new one in its place; on
// failure nothing is replaced.
void rewrite_finish (Rewrite *r)
{
  drop_pending (r);
  bool ok = !r->in || !std::ferror (r->in);
  int read_error = errno;
  if (r->in)
    std::fclose (r->in);
  free (r->line);

  // A template that could not be read to its end would lose its tail.
  if (!ok)
    {
      g_message (_("Can't read %s; %s"), r->template_path, g_strerror (read_error));
      rc_file_writer_abort (&r->out);
    }
  else if (r->keep_old)
    {
      char *old = g_strconcat (r->personal, ".old", nullptr);
      RcFileWriter copy;
      int saved = 0;
      // The copy is as private as the file it copies.
      ok = rc_file_writer_open_like (&copy, old, r->personal);
      if (ok)
        {
          rc_file_writer_puts (&copy, r->old_bytes->str);
          ok = rc_file_writer_commit (&copy);
        }
      saved = errno;
      g_free (old);
      if (!ok)
        {
          g_message (_("Can't rename %s to %s.old; %s"), r->personal, r->personal,
                     g_strerror (saved));
          rc_file_writer_abort (&r->out);
        }
    }
  if (ok && !rc_file_writer_commit (&r->out))
    g_message (_("Can't write to %s; %s"), r->personal, g_strerror (errno));

  g_string_free (r->old_bytes, TRUE);
  g_free (r->template_path);
  g_free (r->personal);
}

char *quoted (const char *text)
{
  char *escaped = veskrc_escape_string (text);
  char *result = g_strdup_printf ("\"%s\"", escaped);
  g_free (escaped);
  return result;
}

char *number_text (double value)
{
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_strdup (g_ascii_formatd (buffer, sizeof buffer, "%f", value));
}

char *memsize_text (int bytes)
{
  if (bytes % 1048576 == 0)
    return g_strdup_printf ("%dM", bytes / 1048576);
  if (bytes % 1024 == 0)
    return g_strdup_printf ("%dK", bytes / 1024);
  return g_strdup_printf ("%dB", bytes);
}

const char *size_name (int size, int large, int medium, int small, const char *fallback)
{
  if (size > large)
    return "large";
  if (size > medium)
    return "medium";
  if (size > small)
    return "small";
  return fallback;
}

} // namespace

void save_veskrc (GList **updated_options, GList **conflicting_options)
{
  g_assert (updated_options != NULL);
  g_assert (conflicting_options != NULL);

  Rewrite r;
  if (!rewrite_open (&r, false))
    return;

  rewrite_lines (&r, [&] (const char *line, const char *keyword) {
    GList *node = keyword ? veskrc_find_in_list (*updated_options, keyword) : nullptr;
    if (char *value = node ? veskrc_value_to_string (keyword) : nullptr)
      {
        write_replacement (&r, line, keyword, value);
        g_free (value);
        *updated_options = g_list_remove_link (*updated_options, node);
        *conflicting_options = g_list_concat (*conflicting_options, node);
      }
    else if (keyword && veskrc_find_in_list (*conflicting_options, keyword))
      comment_out_line (&r, line);
    else
      copy_line (&r, line);
  });

  for (GList *l = *updated_options; l; l = l->next)
    {
      const char *option = static_cast<const char *> (l->data);
      if (char *value = veskrc_value_to_string (option))
        {
          write_added (&r, option, value);
          g_free (value);
        }
    }
  rewrite_finish (&r);
}

void save_veskrc_strings (const char *token, const char *value)
{
  g_assert (token != NULL);
  g_assert (value != NULL);

  // The running program knows the value whether or not the file can be
  // written.
  veskrc_unknown_token_define (token, value);

  Rewrite r;
  if (!rewrite_open (&r, true))
    return;

  char *text = quoted (value);
  bool found = false;
  rewrite_lines (&r, [&] (const char *line, const char *keyword) {
    if (!keyword || g_ascii_strcasecmp (keyword, token) != 0)
      copy_line (&r, line);
    else if (!found)
      {
        found = true;
        write_replacement (&r, line, token, text);
      }
    else
      {
        comment_out_line (&r, line);
        rc_file_writer_printf (&r.out, "#- (%s %s)\n", token, text);
      }
  });
  if (!found)
    write_added (&r, token, text);
  g_free (text);
  rewrite_finish (&r);
}

char *veskrc_open_backup (const char *personal_path, const char *system_path,
                          char **template_path, RcFileWriter *out, FILE **in)
{
  *template_path = nullptr;
  *in = regular_file_open (personal_path, "r");
  if (*in)
    *template_path = g_strdup (personal_path);
  else
    {
      *in = regular_file_open (system_path, "r");
      if (!*in)
        return g_strdup_printf (_("Can't open %s; %s"), system_path, g_strerror (errno));
      *template_path = g_strdup (system_path);
    }

  if (!rc_file_writer_open (out, personal_path))
    {
      int saved = errno;
      std::fclose (*in);
      *in = nullptr;
      g_free (*template_path);
      *template_path = nullptr;
      return g_strdup_printf (_("Can't write to %s; %s"), personal_path, g_strerror (saved));
    }
  return nullptr;
}

int line_first_keyword (const char *line, char *keyword, int limit)
{
  keyword[0] = '\0';
  const char *p = std::strpbrk (line, "(#");
  if (!p || *p == '#')
    return 0;
  p++;
  // A statement without a value, such as (dont-show-rulers), has its
  // keyword too: the rewrite must find it to comment it out.
  auto ends_keyword = [] (char c) { return c == ' ' || c == '\t' || c == ')'; };
  int length = 0;
  while (p[length] && !ends_keyword (p[length]) && length < limit)
    {
      keyword[length] = p[length];
      length++;
    }
  if (!length || !ends_keyword (p[length]))
    {
      keyword[0] = '\0';
      return 0;
    }
  keyword[length] = '\0';
  return length;
}

char *format_date_time (char *buffer)
{
  static char own[24];
  if (!buffer)
    buffer = own;
  time_t now = std::time (nullptr);
  struct tm local;
  localtime_r (&now, &local);
  g_snprintf (buffer, 24, "%04d-%02d-%02d%c%02d:%02d:%02d%c", local.tm_year + 1900,
              local.tm_mon + 1, local.tm_mday, ' ', local.tm_hour, local.tm_min, local.tm_sec,
              '\0');
  return buffer;
}

GList *veskrc_find_in_list (GList *list, const char *keyword)
{
  for (GList *l = list; l; l = l->next)
    if (!std::strcmp (static_cast<const char *> (l->data), keyword))
      return l;
  return nullptr;
}

char *veskrc_value_to_string (const char *keyword)
{
  const RcKeyword *row = veskrc_find_keyword (keyword);
  if (!row)
    return nullptr;

  const int *int1 = static_cast<const int *> (row->val1p);
  const int *int2 = static_cast<const int *> (row->val2p);
  switch (row->type)
    {
    case RC_STRING:
    case RC_PATH:
      return quoted (*static_cast<char *const *> (row->val1p));
    case RC_DOUBLE:
      return number_text (*static_cast<const double *> (row->val1p));
    case RC_FLOAT:
      return number_text (*static_cast<const float *> (row->val1p));
    case RC_INT:
      return g_strdup_printf ("%d", *int1);
    case RC_BOOLEAN:
      if (int1)
        return g_strdup (*int1 ? "yes" : "no");
      return g_strdup (*int2 ? "no" : "yes");
    case RC_POSITION:
      return g_strdup_printf ("%d %d", *int1, *int2);
    case RC_MEMSIZE:
      return memsize_text (*int1);
    case RC_IMAGE_TYPE:
      return g_strdup (*int1 == 1 ? "gray" : "rgb");
    case RC_INTERPOLATION:
      switch (*int1)
        {
        case 0: return g_strdup ("linear");
        case 1: return g_strdup ("cubic");
        case 2: return g_strdup ("nearest-neighbor");
        default: return g_strdup ("bad interpolation type");
        }
    case RC_COLOR_CUBE:
      return g_strdup_printf ("%d %d %d  %d", color_cube_shades[0], color_cube_shades[1],
                              color_cube_shades[2], color_cube_shades[3]);
    case RC_PREVIEW_SIZE:
      return g_strdup (size_name (preview_size, 127, 63, 31, "none"));
    case RC_NAV_PREVIEW_SIZE:
      return g_strdup (size_name (nav_preview_size, 111, 79, 47, "large"));
    case RC_UNIT:
      return g_strdup (vesk_unit_get_identifier (*int1));
    default:
      return nullptr;
    }
}

char *veskrc_query (const char *keyword)
{
  return veskrc_value_to_string (keyword);
}
