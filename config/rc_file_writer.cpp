// Safe rewriting of personal files.

#include "config/rc_file_writer.h"

#include "platform/intl.h"

#include <glib/gstdio.h>

#include <errno.h>

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>

// The files whose last reading took in only part of them.
static std::set<std::string> &partly_read ()
{
  static auto *paths = new std::set<std::string>;
  return *paths;
}

// Moves a file read only in part out of the way of its rewrite.  FALSE
// when it is still in the way.
static gboolean keep_partly_read (const char *path)
{
  auto found = partly_read ().find (path);
  if (found == partly_read ().end ())
    return TRUE;
  char *old = g_strconcat (path, ".old", nullptr);
  gboolean kept = TRUE;
  if (g_rename (path, old) == 0)
    g_message (_("%s could not be read in full; it is kept as %s"), path, old);
  else if (errno != ENOENT)
    {
      g_message (_("Can't rename %s to %s.old; %s"), path, path, g_strerror (errno));
      kept = FALSE;
    }
  g_free (old);
  if (kept)
    partly_read ().erase (found);
  return kept;
}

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
  // The old file is moved aside only once the new one is written whole,
  // so a failed write leaves it where it was.
  bool written = writer->fp && writer->failed == SAFE_FILE_OK
                 && std::fflush (writer->fp) == 0 && !std::ferror (writer->fp);
  if (written && !keep_partly_read (writer->path.c_str ()))
    {
      safe_file_abort (writer);
      return FALSE;
    }
  return safe_file_commit (writer);
}

void rc_file_writer_abort (RcFileWriter *writer)
{
  safe_file_abort (writer);
}

void rc_file_note_reading (const char *path, gboolean whole)
{
  if (!path)
    return;
  if (whole)
    partly_read ().erase (path);
  else
    partly_read ().insert (path);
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
