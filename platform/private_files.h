#pragma once

// Files that hold one user's pixels (the tile swap file, parked temporary
// buffers) in a folder other users may write into.  Such a file is made in
// a folder of the user's own, is readable by the user alone, is never
// reached through a planted symbolic link and is not inherited by child
// processes (plug-ins).

#include <sys/types.h>

#include <cstddef>
#include <string>

// The folder to keep private files in, for the configured folder `path`:
// `path` itself when no other user can write into it; otherwise (the shared
// temporary folder) the folder "vesk-<uid>" inside it, mode 0700, made when
// missing.  When that name is taken by something that is not this user's
// own folder, a fresh "vesk-<uid>-XXXXXX" folder is made instead and the
// user is told.  Empty when no usable folder can be had (reported).
std::string private_files_folder (const char *path);

// Creates `filename` and opens it for reading and writing: mode 0600, never
// an existing file, never through a symbolic link, closed on exec.  An
// existing regular file of this user by that name is a leftover of an
// earlier run of the same name (the names carry the process ID) and is
// replaced.  -1 with errno on failure.
int private_file_create (const char *filename);

// Opens an existing private file again (flags O_RDONLY or O_RDWR), never
// through a symbolic link, closed on exec.  Refused (-1, errno EPERM) when
// it is not a regular file of this user.
int private_file_open (const char *filename, int flags);

// pread and pwrite, through which the fault injection below works.
ssize_t private_file_pread (int fd, void *buffer, size_t count, off_t offset);
ssize_t private_file_pwrite (int fd, const void *buffer, size_t count, off_t offset);

// Fault injection for tests (a full disk, a failing device): the next
// `count` reads or writes through the functions above fail with `error`
// (count -1: every one until the next call; count 0: none).
enum PrivateFileOp
{
  PRIVATE_FILE_READ,
  PRIVATE_FILE_WRITE
};
void private_files_inject_errors (PrivateFileOp op, int error, int count);
