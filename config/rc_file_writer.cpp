// Safe rewriting of personal files.

#include "config/rc_file_writer.h"

#include <cstdarg>
#include <cstring>

gboolean rc_file_writer_open (RcFileWriter *writer, const char *path)
{
  return safe_file_open (writer, path);
}

gboolean rc_file_writer_open_private (RcFileWriter *writer, const char *path,
                                      const char *temp_name)
{
  return safe_file_open (writer, path, temp_name, SAFE_FILE_PRIVATE);
}

gboolean rc_file_writer_open_like (RcFileWriter *writer, const char *path, const char *like)
{
  return safe_file_open (writer, path, nullptr, 0, like);
}

void rc_file_writer_printf (RcFileWriter *writer, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  safe_file_vprintf (writer, format, args);
  va_end (args);
}

void rc_file_writer_puts (RcFileWriter *writer, const char *text)
{
  safe_file_puts (writer, text);
}

void rc_file_writer_write (RcFileWriter *writer, const void *bytes, size_t length)
{
  safe_file_write (writer, bytes, length);
}

gboolean rc_file_writer_commit (RcFileWriter *writer)
{
  return safe_file_commit (writer);
}

void rc_file_writer_abort (RcFileWriter *writer)
{
  safe_file_abort (writer);
}

char *veskrc_escape_string (const char *text)
{
  if (!text)
    return g_strdup ("");
  GString *out = g_string_sized_new (std::strlen (text) + 8);
  for (const char *p = text; *p; p++)
    {
      if (*p == '\\' || *p == '"')
        g_string_append_c (out, '\\');
      g_string_append_c (out, *p);
    }
  return g_string_free (out, FALSE);
}
