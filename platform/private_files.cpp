// Private per-user files in folders that others may share.

#include "platform/private_files.h"

#include "platform/intl.h"

#include <glib.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Picks a folder for a user's private files, creates and reopens files by name, and reads and
// writes them at given offsets. Folders and reopened files are checked for type and owner through
// their open descriptor, so the object checked is the one used. The injected failures are
// process-wide state that the read and write functions consult before each system call.
struct InjectedErrors
{
  int error = 0;
  int count = 0;
};

// Indexed by PrivateFileOp, so its size has to follow that enum.
InjectedErrors injected[2];

// Takes one injected failure for `op`, if one is armed.
bool take_injected (PrivateFileOp op)
{
  InjectedErrors &e = injected[op];
  if (e.count == 0)
    return false;
  // A negative count is left alone and so never runs out; a count of 2 fails two calls, then
  // stops.
  if (e.count > 0)
    e.count--;
  errno = e.error;
  return true;
}

// A folder others may create names in: planting a file or link there is
// how the attacks on predictable names work.
bool others_may_write (const struct stat &st)
{
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The folder `path`, which must be this user's own real folder; its mode is
// narrowed to 0700 when it is wider.
bool own_private_folder (const std::string &path)
{
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks and fchmod then
  // work on the descriptor, so renaming things meanwhile cannot redirect them.
  int fd = open (path.c_str (), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = fstat (fd, &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == geteuid ();
  if (ok && (st.st_mode & 077) != 0)
    ok = fchmod (fd, 0700) == 0;
  close (fd);
  return ok;
}

} // namespace

std::string private_files_folder (const char *path)
{
  if (!path || !*path)
    return std::string ();

  struct stat st;
  if (stat (path, &st) != 0 || !S_ISDIR (st.st_mode))
    {
      g_message (_("Cannot use the folder \"%s\": %s"), path, g_strerror (errno));
      return std::string ();
    }
  if (!others_may_write (st))
    return path;

  std::string own = std::string (path) + "/vesk-" + std::to_string (geteuid ());
  // EEXIST is expected once an earlier run has made the folder. Even a folder just made goes
  // through the ownership check.
  if (mkdir (own.c_str (), 0700) == 0 || errno == EEXIST)
    if (own_private_folder (own))
      return own;

  // mkdtemp replaces the X's inside this string, so afterwards it holds the real name.
  std::string fresh = own + "-XXXXXX";
  if (!mkdtemp (fresh.data ()))
    {
      g_message (_("Cannot make a private folder in \"%s\": %s"), path, g_strerror (errno));
      return std::string ();
    }
  g_message (_("\"%s\" is not a private folder of yours; using \"%s\" instead."),
             own.c_str (), fresh.c_str ());
  return fresh;
}

int private_file_create (const char *filename)
{
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open (filename, flags, 0600);
  if (fd >= 0 || errno != EEXIST)
    return fd;

  struct stat st;
  // lstat looks at a link itself, not at its target, so a link is never taken for a leftover file.
  if (lstat (filename, &st) != 0)
    return -1;
  if (!S_ISREG (st.st_mode) || st.st_uid != geteuid ())
    {
      errno = EEXIST;
      return -1;
    }
  if (unlink (filename) != 0)
    return -1;
  // Still O_EXCL: if the name is taken again after the unlink, this fails instead of opening that
  // file.
  return open (filename, flags, 0600);
}

int private_file_open (const char *filename, int flags)
{
  // Only the access mode is kept, so O_CREAT or O_TRUNC in flags has no effect.
  int fd = open (filename, (flags & O_ACCMODE) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode) || st.st_uid != geteuid ())
    {
      close (fd);
      // Set after close, which may change errno itself.
      errno = EPERM;
      return -1;
    }
  return fd;
}

ssize_t private_file_pread (int fd, void *buffer, size_t count, off_t offset)
{
  if (take_injected (PRIVATE_FILE_READ))
    return -1;
  return pread (fd, buffer, count, offset);
}

ssize_t private_file_pwrite (int fd, const void *buffer, size_t count, off_t offset)
{
  if (take_injected (PRIVATE_FILE_WRITE))
    return -1;
  return pwrite (fd, buffer, count, offset);
}

void private_files_inject_errors (PrivateFileOp op, int error, int count)
{
  injected[op].error = error;
  injected[op].count = count;
}
