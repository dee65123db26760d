// Opening named files for reading, and the rule for files of code.

#include "platform/regular_file.h"

#include <glib.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

// Opens a file for reading once its descriptor proves to be a regular file, and separately finds
// whether the group or others may write a file or its folder. The stream function builds on the
// descriptor function, and the permission test reads mode bits only.
int regular_file_open_fd (const char *filename)
{
  // O_NONBLOCK keeps open from waiting for a pipe's writer; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  int fd = open (filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  int error = 0;
  if (fstat (fd, &st) != 0)
    error = errno;
  else if (!S_ISREG (st.st_mode))
    error = S_ISDIR (st.st_mode) ? EISDIR : EINVAL;
  if (error)
    {
      close (fd);
      errno = error;
      return -1;
    }
  fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE *regular_file_open (const char *filename, const char *mode)
{
  int fd = regular_file_open_fd (filename);
  if (fd < 0)
    return nullptr;
  FILE *fp = fdopen (fd, mode);
  if (!fp)
    {
      // A failed fdopen leaves the descriptor open, and closing it could overwrite the errno meant
      // for the caller.
      int saved = errno;
      close (fd);
      errno = saved;
    }
  return fp;
}

bool regular_file_mode_guarded (mode_t mode)
{
  // 0755 passes; 0775 leaves the group write bit and fails.
  return (mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

bool folder_unguarded (const char *filename, std::string *folder_name)
{
  char *folder = g_path_get_dirname (filename);
  struct stat st;
  const bool unguarded = stat (folder, &st) == 0 && !regular_file_mode_guarded (st.st_mode);
  if (unguarded)
    *folder_name = folder;
  g_free (folder);
  return unguarded;
}

} // namespace

std::string regular_file_unguarded_part (const char *filename)
{
  struct stat st;
  if (stat (filename, &st) == 0 && !regular_file_mode_guarded (st.st_mode))
    return filename;
  std::string folder;
  if (folder_unguarded (filename, &folder))
    return folder;
  // A link may lead into another folder, which then holds the code.
  if (char *real = realpath (filename, nullptr))
    {
      folder_unguarded (real, &folder);
      std::free (real);
    }
  // Still empty when neither folder broke the rule.
  return folder;
}
