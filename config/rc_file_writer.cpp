// Safe rewriting of personal files.

#include "config/rc_file_writer.h"

#include "config/intl.h"

#include <glib/gstdio.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Takes over temp_path, a mkstemp template beside path.
static gboolean rc_file_writer_open_temp (RcFileWriter *writer, const char *path,
                                          char *temp_path, gboolean private_file)
{
  writer->fp = nullptr;
  writer->failed = FALSE;
  writer->path = g_strdup (path);
  writer->temp_path = temp_path;

  int fd = g_mkstemp_full (writer->temp_path, O_WRONLY, private_file ? 0600 : 0666);
  // The umask can only take bits away; a private file gets exactly its mode.
  if (fd >= 0 && private_file && fchmod (fd, 0600) != 0)
    {
      close (fd);
      g_unlink (writer->temp_path);
      fd = -1;
    }
  if (fd >= 0)
    writer->fp = fdopen (fd, "w");
  if (!writer->fp)
    {
      if (fd >= 0)
        {
          close (fd);
          g_unlink (writer->temp_path);
        }
      g_free (writer->path);
      g_free (writer->temp_path);
      writer->path = writer->temp_path = nullptr;
      return FALSE;
    }
  return TRUE;
}

gboolean rc_file_writer_open (RcFileWriter *writer, const char *path)
{
  return rc_file_writer_open_temp (writer, path, g_strconcat (path, ".XXXXXX", nullptr),
                                   FALSE);
}

gboolean rc_file_writer_open_private (RcFileWriter *writer, const char *path,
                                      const char *temp_name)
{
  char *folder = g_path_get_dirname (path);
  char *temp_path = g_strconcat (folder, G_DIR_SEPARATOR_S, temp_name, "XXXXXX", nullptr);
  g_free (folder);
  return rc_file_writer_open_temp (writer, path, temp_path, TRUE);
}

void rc_file_writer_printf (RcFileWriter *writer, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  if (std::vfprintf (writer->fp, format, args) < 0)
    writer->failed = TRUE;
  va_end (args);
}

void rc_file_writer_puts (RcFileWriter *writer, const char *text)
{
  if (std::fputs (text, writer->fp) < 0)
    writer->failed = TRUE;
}

void rc_file_writer_write (RcFileWriter *writer, const void *bytes, size_t length)
{
  if (length && std::fwrite (bytes, 1, length, writer->fp) != length)
    writer->failed = TRUE;
}

gboolean rc_file_writer_commit (RcFileWriter *writer)
{
  gboolean ok = !writer->failed;
  if (std::fflush (writer->fp) != 0 || std::ferror (writer->fp))
    ok = FALSE;
  if (ok && fsync (fileno (writer->fp)) != 0)
    ok = FALSE;
  if (std::fclose (writer->fp) != 0)
    ok = FALSE;
  writer->fp = nullptr;
  if (ok && !keep_partly_read (writer->path))
    ok = FALSE;
  if (ok && g_rename (writer->temp_path, writer->path) != 0)
    ok = FALSE;
  if (!ok)
    g_unlink (writer->temp_path);
  g_free (writer->path);
  g_free (writer->temp_path);
  writer->path = writer->temp_path = nullptr;
  return ok;
}

void rc_file_writer_abort (RcFileWriter *writer)
{
  if (writer->fp)
    std::fclose (writer->fp);
  writer->fp = nullptr;
  if (writer->temp_path)
    g_unlink (writer->temp_path);
  g_free (writer->path);
  g_free (writer->temp_path);
  writer->path = writer->temp_path = nullptr;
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
