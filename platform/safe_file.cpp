// Replacing files through a temporary file beside them.

#include "platform/safe_file.h"

#include "platform/intl.h"

#include <glib/gstdio.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

void clear_names (SafeFile *file)
{
  file->target.clear ();
  file->temp_path.clear ();
}

// The file the name leads to: links followed, so that they stay links.
std::string resolve_target (const char *path)
{
  std::string target = path;
  if (char *resolved = realpath (path, nullptr))
    {
      target = resolved;
      std::free (resolved);
    }
  return target;
}

// A terminal, a pipe or a device is written as it is.  A pipe without a
// reader fails at once (ENXIO) instead of blocking the editor.
bool open_in_place (SafeFile *file)
{
  int fd = open (file->target.c_str (), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat (fd, &st) == 0 && S_ISREG (st.st_mode))
    {
      // It became a regular file meanwhile: that one is replaced instead.
      close (fd);
      errno = EAGAIN;
      return false;
    }
  fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) & ~O_NONBLOCK);
  file->fp = fdopen (fd, "w");
  if (!file->fp)
    {
      int saved = errno;
      close (fd);
      errno = saved;
      return false;
    }
  return true;
}

bool open_temporary (SafeFile *file, const char *temp_name, const struct stat *old)
{
  if (temp_name)
    {
      char *folder = g_path_get_dirname (file->target.c_str ());
      file->temp_path = std::string (folder) + G_DIR_SEPARATOR_S + temp_name + "XXXXXX";
      g_free (folder);
    }
  else
    file->temp_path = file->target + ".XXXXXX";

  // A file that replaces another is made private until it takes the old
  // one's mode at the end, so no one opens it in between who could not
  // read the old one.
  const bool private_file = (file->flags & SAFE_FILE_PRIVATE) != 0;
  file->keep_mode = old && !private_file;
  if (file->keep_mode)
    file->mode = old->st_mode & 0777;
  int fd = g_mkstemp_full (file->temp_path.data (), O_WRONLY | O_CLOEXEC,
                           private_file || old ? 0600 : 0666);
  if (fd < 0)
    {
      file->temp_path.clear ();
      return false;
    }
  // The umask can only take bits away; a private file gets exactly its mode.
  if (!(private_file && fchmod (fd, 0600) != 0))
    file->fp = fdopen (fd, "w");
  if (!file->fp)
    {
      int saved = errno;
      close (fd);
      g_unlink (file->temp_path.c_str ());
      file->temp_path.clear ();
      errno = saved;
      return false;
    }
  return true;
}

// Flushes what the stream holds, to disk when it is a file of ours, and
// closes it.  FALSE with errno set.
bool finish_stream (SafeFile *file)
{
  bool ok = file->failed == SAFE_FILE_OK;
  int error = file->error;
  if (std::fflush (file->fp) != 0 && ok)
    {
      ok = false;
      error = errno;
    }
  if (std::ferror (file->fp) && ok)
    {
      ok = false;
      error = errno ? errno : EIO;
    }
  const int fd = fileno (file->fp);
  if (ok && !file->temp_path.empty ())
    {
      if (file->keep_mode)
        fchmod (fd, file->mode);
      // A file system that cannot sync (EINVAL) has nothing more to flush.
      if (fsync (fd) != 0 && errno != EINVAL)
        {
          ok = false;
          error = errno;
        }
    }
  if (std::fclose (file->fp) != 0 && ok)
    {
      ok = false;
      error = errno;
    }
  file->fp = nullptr;
  if (!ok)
    safe_file_fail (file, SAFE_FILE_WRITE, error ? error : EIO);
  return ok;
}

} // namespace

SafeFile::~SafeFile ()
{
  if (fp)
    safe_file_abort (this);
}

gboolean safe_file_open (SafeFile *file, const char *path, const char *temp_name,
                         unsigned flags, const char *mode_of)
{
  file->fp = nullptr;
  file->path = path;
  file->target = resolve_target (path);
  file->temp_path.clear ();
  file->mode = 0;
  file->keep_mode = false;
  file->flags = flags;
  file->failed = SAFE_FILE_OK;
  file->error = 0;

  struct stat st;
  const bool exists = g_stat (file->target.c_str (), &st) == 0;
  bool opened = false;
  if (exists && !S_ISREG (st.st_mode) && !(flags & SAFE_FILE_CREATE))
    {
      opened = open_in_place (file);
      if (!opened && errno == EAGAIN)
        opened = g_stat (file->target.c_str (), &st) == 0
                 && open_temporary (file, temp_name, &st);
    }
  else
    {
      struct stat like;
      const struct stat *old = exists && S_ISREG (st.st_mode) ? &st : nullptr;
      if (mode_of)
        old = g_stat (mode_of, &like) == 0 && S_ISREG (like.st_mode) ? &like : nullptr;
      opened = open_temporary (file, temp_name, old);
    }

  if (!opened)
    {
      int saved = errno;
      clear_names (file);
      file->failed = SAFE_FILE_OPEN;
      file->error = saved;
      errno = saved;
      return FALSE;
    }
  return TRUE;
}

void safe_file_write (SafeFile *file, const void *bytes, size_t length)
{
  if (length && file->fp && std::fwrite (bytes, 1, length, file->fp) != length)
    safe_file_fail (file, SAFE_FILE_WRITE, errno);
}

void safe_file_puts (SafeFile *file, const char *text)
{
  safe_file_write (file, text, std::strlen (text));
}

void safe_file_vprintf (SafeFile *file, const char *format, va_list args)
{
  if (file->fp && std::vfprintf (file->fp, format, args) < 0)
    safe_file_fail (file, SAFE_FILE_WRITE, errno);
}

void safe_file_printf (SafeFile *file, const char *format, ...)
{
  va_list args;
  va_start (args, format);
  safe_file_vprintf (file, format, args);
  va_end (args);
}

void safe_file_fail (SafeFile *file, SafeFileStep step, int error)
{
  if (file->failed != SAFE_FILE_OK)
    return;
  file->failed = step;
  file->error = error ? error : EIO;
}

gboolean safe_file_commit (SafeFile *file)
{
  if (!file->fp)
    {
      safe_file_fail (file, SAFE_FILE_OPEN, EBADF);
      errno = file->error;
      return FALSE;
    }
  bool ok = finish_stream (file);
  if (ok && !file->temp_path.empty ())
    {
      const char *temp = file->temp_path.c_str ();
      if (file->flags & SAFE_FILE_CREATE)
        ok = link (temp, file->target.c_str ()) == 0;
      else
        ok = g_rename (temp, file->target.c_str ()) == 0;
      if (!ok)
        safe_file_fail (file, SAFE_FILE_RENAME, errno);
      if (!ok || (file->flags & SAFE_FILE_CREATE))
        g_unlink (temp);
    }
  else if (!file->temp_path.empty ())
    g_unlink (file->temp_path.c_str ());
  clear_names (file);
  if (!ok)
    errno = file->error;
  return ok;
}

void safe_file_abort (SafeFile *file)
{
  if (file->fp)
    std::fclose (file->fp);
  file->fp = nullptr;
  if (!file->temp_path.empty ())
    g_unlink (file->temp_path.c_str ());
  clear_names (file);
}

void safe_file_report (const SafeFile *file)
{
  const char *error = g_strerror (file->error);
  const char *name = file->path.c_str ();
  switch (file->failed)
    {
    case SAFE_FILE_OPEN:
      g_message (_("open failed on %s: %s\n"), name, error);
      break;
    case SAFE_FILE_WRITE:
      g_message (_("write failed on %s: %s\n"), name, error);
      break;
    case SAFE_FILE_RENAME:
      g_message (_("rename failed on %s: %s\n"), name, error);
      break;
    case SAFE_FILE_OK:
      break;
    }
}

gboolean safe_file_write_all (const char *path, std::string_view contents, bool report,
                              const char *temp_name, unsigned flags)
{
  SafeFile file;
  gboolean ok = safe_file_open (&file, path, temp_name, flags);
  if (ok)
    {
      safe_file_write (&file, contents.data (), contents.size ());
      ok = safe_file_commit (&file);
    }
  int saved = errno;
  if (!ok && report)
    safe_file_report (&file);
  errno = saved;
  return ok;
}
